// The tilemap built-ins of the layer family: tilemap elements of the current room's layers, found by
// element id. Cells are written as signed 32-bit words and read back as unsigned.
#include <algorithm>
#include <cmath>
#include <string>

#include "assets/background.h"
#include "graphics/graphics_state.h"
#include "platform/console.h"
#include "script/instance.h"
#include "script/runtime_error.h"
#include "world/builtins_tile.h"
#include "world/layer.h"
#include "world/tilemap.h"
#include "world/world_state.h"

namespace {

// Serves scripts that make, look up, move, read, write and draw tilemaps on layers. A call first
// passes Framed, which sets the result to -1 and checks the arguments, then reaches its element
// through FindMap, or through the layer lookups where a layer is named. Calls that address a cell
// go on through CellAt for a column and row, or PixelCell for a room position. Nothing is cached
// between calls: room and element are looked up anew each time. Since the -1 is set first, a plain
// return at a later step is how failure is answered, and the setters leave it in place on success
// too.
enum class Kinds { kReals, kRealThenString };

// The common frame of the element built-ins: result -1, then the count and kinds checked and reported
// under the report name through the error dialog (the script goes on).
bool Framed(RValue& result, int32_t argc, const RValue* args, const std::string& report, int32_t count,
            const char* kindMessage, Kinds kinds = Kinds::kReals) {
    // Set before the checks, so that callers may return at any later point without touching the
    // result.
    Result_Real(result, -1.0);
    // The exact count is settled first; callers then read their arguments by fixed index without
    // testing argc again.
    if (argc != count) {
        Code_ShowError((report + "() - wrong number of arguments").c_str(), false);
        return false;
    }
    for (int32_t i = 0; i < argc; ++i) {
        // Only argument 1 can be asked for as a string, and only with kRealThenString. A kind that
        // differs is refused here, not converted.
        const uint32_t want = kinds == Kinds::kRealThenString && i == 1 ? VALUE_STRING : VALUE_REAL;
        if (RValue_Kind(Arg_Value(argc, args, i)) != want) {
            Code_ShowError((report + "() - " + kindMessage).c_str(), false);
            return false;
        }
    }
    return true;
}

// Two wordings of the same failure: each built-in passes Framed the one it reports.
constexpr const char* kWrongType = "parameter wrong type";
constexpr const char* kInvalidType = "argument type invalid";

// Null while no room is current, so each caller tests it before looking up a layer or element.
CRoom* Current() { return g_World.room.current; }

// The tilemap element of argument 0 through the element map, or null.
LayerElement* FindMap(int32_t argc, const RValue* args, RoomLayer** layer = nullptr) {
    // The element is searched by id in the whole room, so no layer id is needed. An id that
    // belongs to another kind of element gives null, just like an unknown id. Callers that need
    // the layer's offsets pass the layer pointer to have it filled in.
    CRoom* room = Current();
    if (!room) return nullptr;
    LayerElement* element = LayerElement_Find(room, Arg_Int32(argc, args, 0), layer);
    return element && element->kind == LAYER_ELEMENT_TILEMAP ? element : nullptr;
}

// Goes to the debug console, unlike ShowError, which raises the error dialog.
void NotFound(const std::string& report) { DebugConsole->Output("%s() - couldn't find specified tilemap\n", report.c_str()); }

void ShowError(const std::string& report, const char* what) {
    Code_ShowError((report + "() - " + what).c_str(), false);
}

// Unsigned, as scripts read tile words back.
void ResultCell(RValue& result, uint32_t word) { Result_Real(result, static_cast<double>(word)); }

// A setter of one field of a found tilemap (nothing for another id).
template <typename Set>
void SetField(RValue& result, int32_t argc, RValue* args, const char* report, Set set) {
    // Writes no result of its own: the script gets -1 whether or not the field was set. A missing
    // tilemap is passed over without a report.
    if (!Framed(result, argc, args, report, 2, kWrongType)) return;
    if (LayerElement* map = FindMap(argc, args)) set(*map, argc, args);
}

// A getter: the field, or -1 for a missing tilemap.
template <typename Get>
void GetField(RValue& result, int32_t argc, RValue* args, const char* report, Get get) {
    // A field may itself hold -1, for example the x of a map placed at -1, so that answer alone
    // does not prove that the tilemap is missing.
    if (!Framed(result, argc, args, report, 1, kWrongType)) return;
    if (const LayerElement* map = FindMap(argc, args)) Result_Real(result, get(*map));
}

// The tile size belongs to the tile set, not to the element, so it takes a second lookup and
// follows any change of the map's tile set. A missing map gives -1 silently; a missing tile set
// gives -1 after the dialog.
void TileSize(RValue& result, int32_t argc, RValue* args, const char* report, bool width) {
    if (!Framed(result, argc, args, report, 1, kWrongType)) return;
    const LayerElement* map = FindMap(argc, args);
    if (!map) return;
    const CBackground* set = Background_Data(map->tileSet);
    if (!set) {
        ShowError(report, "could not find tileset for this map");
        return;
    }
    Result_Real(result, width ? set->tileWidth : set->tileHeight);
}

// The cell of (column, row), or null after the report: a missing map on the console, a map without
// cells through the dialog, a cell outside the map on the console.
uint32_t* CellAt(const std::string& report, LayerElement* map, int32_t column, int32_t row) {
    // Callers hand over the outcome of FindMap untested, so null has to be caught before the
    // fields are read.
    if (!map) {
        NotFound(report);
        return nullptr;
    }
    if (!map->cells) {
        ShowError(report, "tilemap element corrupted");
        return nullptr;
    }
    // The first test that fails names the report, columns before rows. Valid columns run from 0 to
    // width - 1: on a map 10 wide, column 10 already counts as larger than the width. Column -1
    // with a bad row reports only the column.
    const char* outside = column < 0             ? "x coordinate smaller than 0"
                          : column >= map->width ? "x coordinate larger than tilemap width"
                          : row < 0              ? "y coordinate smaller than 0"
                          : row >= map->height   ? "y coordinate larger than tilemap height"
                                                 : nullptr;
    if (outside) {
        DebugConsole->Output("%s() - %s\n", report.c_str(), outside);
        return nullptr;
    }
    // Points into the map's own cells, so a setter changes the map by writing through it.
    return Tilemap_Cell(map, column, row);
}

// The cell under a room pixel: column and row through the out parameters, or false (after the report
// for a missing map, one without cells or without a usable tile set; silently for a pixel outside).
bool PixelCell(const std::string& report, int32_t argc, const RValue* args, int32_t xArg, LayerElement** mapOut, int32_t* column,
               int32_t* row) {
    // The out parameters are written only on success; callers must not use them after false.
    RoomLayer* layer = nullptr;
    LayerElement* map = FindMap(argc, args, &layer);
    if (!map || !layer) {
        NotFound(report);
        return false;
    }
    if (!map->cells) {
        ShowError(report, "tilemap element corrupted");
        return false;
    }
    const CBackground* set = Background_Data(map->tileSet);
    if (!set) {
        ShowError(report, "could not find tileset for this map");
        return false;
    }
    const auto tw = static_cast<float>(set->tileWidth), th = static_cast<float>(set->tileHeight);
    // The map's position is relative to its layer, so the layer's offset is added to get the
    // origin in the room.
    const float ox = map->x + layer->xOffset, oy = map->y + layer->yOffset;
    // The y argument must directly follow the x argument. The range test below is phrased as !(dx
    // >= 0) so that a NaN position is refused as well; dx < 0 would let it through to the integer
    // conversion.
    const float dx = Arg_Float(argc, args, xArg) - ox, dy = Arg_Float(argc, args, xArg + 1) - oy;
    // A set whose tiles have no size (or a negative one) spans no pixels, so nothing is divided by it.
    if (!(dx >= 0) || dx >= tw * static_cast<float>(map->width) || !(dy >= 0) || dy >= th * static_cast<float>(map->height))
        return false;
    // With tiles 16 wide, an origin at 100 and a pixel at 137, dx is 37, times 0.0625 is 2.3125,
    // so the column is 2. Multiplying by a rounded reciprocal can lift a pixel at the far edge to
    // the full width; the clamp brings it back to the last column.
    const float rx = 1.0f / tw, ry = 1.0f / th;
    const float fx = std::floor(dx * rx), fy = std::floor(dy * ry);
    *column = std::clamp(static_cast<int32_t>(fx), 0, map->width - 1);
    *row = std::clamp(static_cast<int32_t>(fy), 0, map->height - 1);
    *mapOut = map;
    return true;
}

}  // namespace

// Answers -1 alike for no room, no such layer, no element of that name, or a named element that is
// not a tilemap.
CL_BUILTIN(F_LayerTilemapGetId) {
    if (!Framed(result, argc, args, "layer_tilemap_get_id", 2, kWrongType, Kinds::kRealThenString)) return;
    CRoom* room = Current();
    RoomLayer* layer = room ? Layer_Find(room, Arg_Int32(argc, args, 0)) : nullptr;
    const LayerElement* element = layer ? LayerElement_FindByName(layer, Arg_StringOrNull(argc, args, 1)) : nullptr;
    if (element && element->kind == LAYER_ELEMENT_TILEMAP) Result_Real(result, element->id);
}

// A missing room, layer or element answers 0 here; -1 remains only for wrong arguments. The
// element is looked for on the given layer, not in the whole room.
CL_BUILTIN(F_LayerTilemapExists) {
    if (!Framed(result, argc, args, "layer_tilemap_exists", 2, kWrongType)) return;
    CRoom* room = Current();
    RoomLayer* layer = room ? Layer_Find(room, Arg_Int32(argc, args, 0)) : nullptr;
    const LayerElement* element = layer ? LayerElement_FindOnLayer(layer, Arg_Int32(argc, args, 1)) : nullptr;
    Result_Real(result, element && element->kind == LAYER_ELEMENT_TILEMAP ? 1.0 : 0.0);
}

// Arguments are layer id, x, y, tile set, then width and height in cells. The new element's id is
// the result.
CL_BUILTIN(F_LayerTilemapCreate) {
    if (!Framed(result, argc, args, "layer_tilemap_create", 6, kInvalidType)) return;
    CRoom* room = Current();
    if (!room) return;
    RoomLayer* layer = Layer_Find(room, Arg_Int32(argc, args, 0));
    if (!layer) {
        DebugConsole->Output("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    const int32_t width = Arg_Int32(argc, args, 4), height = Arg_Int32(argc, args, 5);
    // Checked before the element is made, so a refused size leaves nothing to free.
    if (!Tilemap_SizeAllowed(width, height)) {
        Code_RuntimeError("layer_tilemap_create() - tilemap size out of range", false);
        return;
    }
    LayerElement* element = LayerElement_New(LAYER_ELEMENT_TILEMAP);
    if (!element) return;
    element->x = Arg_Float(argc, args, 1);
    element->y = Arg_Float(argc, args, 2);
    // Stored without a lookup: an id with no tile set behind it comes to light only when the tile
    // size or a pixel's cell is asked for.
    element->tileSet = Arg_Int32(argc, args, 3);
    // The size is set before the element joins the layer, so the room gets a map that already has
    // its dimensions.
    Tilemap_SetSize(element, width, height);
    Layer_AddElement(room, layer, element, true);
    Result_Real(result, element->id);
}

CL_BUILTIN(F_LayerTilemapDestroy) {
    if (!Framed(result, argc, args, "layer_tilemap_destroy", 1, kWrongType)) return;
    // Whatever the kind of the element with that id.
    if (CRoom* room = Current()) Layer_DestroyElement(room, Arg_Int32(argc, args, 0));
}

// Changes only the tile set id; the cells keep their words, and pixel lookups use the new set's
// tile size from then on.
CL_BUILTIN(F_TilemapTileset) {
    SetField(result, argc, args, "layer_tilemap_tileset",
             [](LayerElement& m, int32_t argc, const RValue* a) { m.tileSet = Arg_Int32(argc, a, 1); });
}
// Relative to the layer: PixelCell adds the layer's offset to this value.
CL_BUILTIN(F_TilemapX) {
    SetField(result, argc, args, "layer_tilemap_x", [](LayerElement& m, int32_t argc, const RValue* a) { m.x = Arg_Float(argc, a, 1); });
}
CL_BUILTIN(F_TilemapY) {
    SetField(result, argc, args, "layer_tilemap_y", [](LayerElement& m, int32_t argc, const RValue* a) { m.y = Arg_Float(argc, a, 1); });
}

CL_BUILTIN(F_TilemapGetTileset) {
    GetField(result, argc, args, "layer_tilemap_get_tileset", [](const LayerElement& m) { return double(m.tileSet); });
}
// Counted in cells, not pixels.
CL_BUILTIN(F_TilemapGetWidth) {
    GetField(result, argc, args, "layer_tilemap_get_width", [](const LayerElement& m) { return double(m.width); });
}
CL_BUILTIN(F_TilemapGetHeight) {
    GetField(result, argc, args, "layer_tilemap_get_height", [](const LayerElement& m) { return double(m.height); });
}
CL_BUILTIN(F_TilemapGetX) {
    GetField(result, argc, args, "layer_tilemap_get_x", [](const LayerElement& m) { return double(m.x); });
}
CL_BUILTIN(F_TilemapGetY) {
    GetField(result, argc, args, "layer_tilemap_get_y", [](const LayerElement& m) { return double(m.y); });
}
CL_BUILTIN(F_TilemapGetTileWidth) { TileSize(result, argc, args, "layer_tilemap_get_tile_width", true); }
CL_BUILTIN(F_TilemapGetTileHeight) { TileSize(result, argc, args, "layer_tilemap_get_tile_height", false); }

// Arguments are map, tile word, column, row; the word comes before the position.
CL_BUILTIN(F_TilemapSetTile) {
    const std::string report = "layer_tilemap_set_tile";
    if (!Framed(result, argc, args, report, 4, kInvalidType)) return;
    if (uint32_t* cell = CellAt(report, FindMap(argc, args), Arg_Int32(argc, args, 2), Arg_Int32(argc, args, 3)))
        *cell = static_cast<uint32_t>(Arg_Int32(argc, args, 1));
}

// Cells are returned unsigned, so a word stored as -1 reads back as 4294967295 and a result of -1
// can only mean that no cell was read.
CL_BUILTIN(F_TilemapGetTile) {
    const std::string report = "layer_tilemap_get_tile";
    if (!Framed(result, argc, args, report, 3, kInvalidType)) return;
    if (const uint32_t* cell = CellAt(report, FindMap(argc, args), Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2)))
        ResultCell(result, *cell);
}

// The word is argument 1, which moves the pixel position to arguments 2 and 3, hence the 2 given
// to PixelCell. A pixel outside the map changes nothing and reports nothing.
CL_BUILTIN(F_TilemapSetTileAtPixel) {
    const std::string report = "layer_tilemap_set_tile_at_pixel";
    if (!Framed(result, argc, args, report, 4, kInvalidType)) return;
    LayerElement* map = nullptr;
    int32_t column = 0, row = 0;
    if (PixelCell(report, argc, args, 2, &map, &column, &row))
        *Tilemap_Cell(map, column, row) = static_cast<uint32_t>(Arg_Int32(argc, args, 1));
}

CL_BUILTIN(F_TilemapGetTileAtPixel) {
    const std::string report = "layer_tilemap_get_tile_at_pixel";
    if (!Framed(result, argc, args, report, 3, kInvalidType)) return;
    LayerElement* map = nullptr;
    int32_t column = 0, row = 0;
    if (PixelCell(report, argc, args, 1, &map, &column, &row)) ResultCell(result, *Tilemap_Cell(map, column, row));
}

// The result is the column of the cell under the pixel, not a pixel position; -1 when there is
// none.
CL_BUILTIN(F_TilemapGetXAtPixel) {
    const std::string report = "layer_tilemap_get_x_at_pixel";
    if (!Framed(result, argc, args, report, 3, kInvalidType)) return;
    LayerElement* map = nullptr;
    int32_t column = 0, row = 0;
    if (PixelCell(report, argc, args, 1, &map, &column, &row)) Result_Real(result, column);
}

CL_BUILTIN(F_TilemapGetYAtPixel) {
    const std::string report = "layer_tilemap_get_y_at_pixel";
    if (!Framed(result, argc, args, report, 3, kInvalidType)) return;
    LayerElement* map = nullptr;
    int32_t column = 0, row = 0;
    if (PixelCell(report, argc, args, 1, &map, &column, &row)) Result_Real(result, row);
}

// Draws at the position in arguments 1 and 2 instead of the map's own x and y, with the current
// view bounds as the area and the calling instance's depth, or 0 without one.
CL_BUILTIN(F_TilemapDraw) {
    if (!Framed(result, argc, args, "layer_tilemap_draw", 3, kInvalidType)) return;
    const LayerElement* map = FindMap(argc, args);
    if (!map) return;
    const ViewBounds& b = g_Graphics.viewBounds;
    Layer_DrawTilemapElement({b.viewLeft, b.viewTop, b.viewRight, b.viewBottom}, nullptr, map, Arg_Float(argc, args, 1),
                             Arg_Float(argc, args, 2), self ? self->i_depth : 0.0f);
}
