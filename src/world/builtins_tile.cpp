// The legacy tile built-ins: tiles of the current room addressed by tile id, or all tiles of one depth.
// They sit in the graphics table, which reaches them through the asset layer's tile slots.
#include <vector>

#include "assets/background.h"
#include "assets/texture_uvs.h"
#include "script/builtin.h"
#include "script/runtime_error.h"
#include "world/builtins_tile.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

// Gives scripts access to the tiles of the running room, which are held in the array room->tiles.
// A tile id is first turned into an array position by FindTileIndex, mostly through TileOf, and
// the field is then read or written in place. The layer routines pass a depth to the room and let
// it find the tiles. Ids and positions are different numbers, so routines that get a position from
// the room translate it into an id before answering. Without a current room a call ends with no
// report and no result.
constexpr const char* kNoTile = "Tile does not exist.";

// Fetched again on every call, because the current room can change between two calls; it may also
// be null.
CRoom* Current() { return g_World.room.current; }

// The tile named by argument 0; null (after the report) when the room has no tile with that id.
RoomTile* TileOf(int32_t argc, RValue* args) {
    CRoom* room = Current();
    if (!room) return nullptr;
    // The result of the search goes straight into GetTile, so a position of -1 for an unknown id
    // has to give null there. The returned pointer leads to the room's own record, so use it at
    // once and do not hold it while tiles are added or deleted.
    RoomTile* tile = room->GetTile(room->FindTileIndex(Arg_Int32(argc, args, 0)));
    if (!tile) Code_RuntimeError(kNoTile, false);
    return tile;
}

// ---- getters: the field, or 0 after the report ----
template <typename Read>
void Get(RValue& result, int32_t argc, RValue* args, Read read) {
    // The reader runs only when there is a tile; otherwise this routine does not write the result.
    if (const RoomTile* tile = TileOf(argc, args)) Result_Real(result, read(*tile));
}

CL_BUILTIN(F_TileGetX) { Get(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.x); }); }
CL_BUILTIN(F_TileGetY) { Get(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.y); }); }
CL_BUILTIN(F_TileGetLeft) { Get(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.left); }); }
CL_BUILTIN(F_TileGetTop) { Get(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.top); }); }
CL_BUILTIN(F_TileGetWidth) { Get(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.width); }); }
CL_BUILTIN(F_TileGetHeight) { Get(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.height); }); }
CL_BUILTIN(F_TileGetDepth) { Get(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.depth); }); }
// Script booleans are reals, hence 1 and 0 instead of a cast.
CL_BUILTIN(F_TileGetVisible) { Get(result, argc, args, [](const RoomTile& t) { return t.visible ? 1.0 : 0.0; }); }
CL_BUILTIN(F_TileGetXScale) { Get(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.xscale); }); }
CL_BUILTIN(F_TileGetYScale) { Get(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.yscale); }); }
CL_BUILTIN(F_TileGetBlend) {
    // Goes through int32_t first, so the value matches what tile_set_blend accepts: a blend of
    // 0xFFFFFFFF reads as -1, where a direct conversion would give 4294967295.
    Get(result, argc, args, [](const RoomTile& t) { return static_cast<double>(static_cast<int32_t>(t.blend)); });
}
CL_BUILTIN(F_TileGetAlpha) { Get(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.alpha); }); }
CL_BUILTIN(F_TileGetBackground) { Get(result, argc, args, [](const RoomTile& t) { return static_cast<double>(t.background); }); }

// ---- setters: values stored as given; no result ----
CL_BUILTIN(F_TileSetVisible) {
    if (RoomTile* tile = TileOf(argc, args)) tile->visible = Arg_Bool(argc, args, 1);
}
CL_BUILTIN(F_TileSetBackground) {
    if (RoomTile* tile = TileOf(argc, args)) tile->background = Arg_Int32(argc, args, 1);
}
CL_BUILTIN(F_TileSetRegion) {
    RoomTile* tile = TileOf(argc, args);
    if (!tile) return;
    // All four values are replaced together; a script that wants to change one has to pass the
    // other three again.
    tile->left = Arg_Int32(argc, args, 1);
    tile->top = Arg_Int32(argc, args, 2);
    tile->width = Arg_Int32(argc, args, 3);
    tile->height = Arg_Int32(argc, args, 4);
}
CL_BUILTIN(F_TileSetPosition) {
    RoomTile* tile = TileOf(argc, args);
    if (!tile) return;
    tile->x = Arg_Float(argc, args, 1);
    tile->y = Arg_Float(argc, args, 2);
}
CL_BUILTIN(F_TileSetDepth) {
    // The drawer sorts the tiles again before it next draws them.
    if (RoomTile* tile = TileOf(argc, args)) tile->depth = Arg_Float(argc, args, 1);
}
CL_BUILTIN(F_TileSetScale) {
    RoomTile* tile = TileOf(argc, args);
    if (!tile) return;
    tile->xscale = Arg_Float(argc, args, 1);
    tile->yscale = Arg_Float(argc, args, 2);
}
CL_BUILTIN(F_TileSetBlend) {
    // The counterpart of tile_get_blend: -1 is stored as 0xFFFFFFFF and reads back as -1.
    if (RoomTile* tile = TileOf(argc, args)) tile->blend = static_cast<uint32_t>(Arg_Int32(argc, args, 1));
}
CL_BUILTIN(F_TileSetAlpha) {
    if (RoomTile* tile = TileOf(argc, args)) tile->alpha = Arg_Float(argc, args, 1);
}

// ---- the array ----
CL_BUILTIN(F_TileGetCount) {
    if (CRoom* room = Current()) Result_Real(result, static_cast<double>(room->tiles.size()));
}

CL_BUILTIN(F_TileGetId) {
    CRoom* room = Current();
    if (!room) return;
    // Argument 0 is a position from 0 to tile_get_count - 1, not an id. A position without a tile
    // answers -1 and is not reported.
    const RoomTile* tile = room->GetTile(Arg_Int32(argc, args, 0));
    Result_Real(result, tile ? tile->id : -1);
}

CL_BUILTIN(F_TileGetIds) {
    CRoom* room = Current();
    // A room without tiles gives no array at all, so a script has to be ready for that before it
    // indexes the result.
    if (!room || room->tiles.empty()) return;
    if (argc != 0) {
        Code_RuntimeError("Incorrect argument count", false);
        return;
    }
    // Collected as doubles because Result_RealArray builds the script array from reals.
    std::vector<double> ids;
    ids.reserve(room->tiles.size());
    for (const RoomTile& tile : room->tiles) ids.push_back(tile.id);
    Result_RealArray(result, ids.data(), static_cast<int32_t>(ids.size()));
}

CL_BUILTIN(F_TileGetIdsAtDepth) {
    CRoom* room = Current();
    // Leaves before the fallback below: the single 0 is given only when the room has tiles but
    // none at this depth.
    if (!room || room->tiles.empty()) return;
    // Read as a float like the stored depth, so a depth such as 0.1 is rounded the same way on
    // both sides and the exact comparison below finds it. There is no tolerance: 100 does not
    // match 100.5.
    const float depth = Arg_Float(argc, args, 0);
    // No match still gives an array: one element 0.
    std::vector<double> ids;
    for (const RoomTile& tile : room->tiles)
        if (tile.depth == depth) ids.push_back(tile.id);
    if (ids.empty()) ids.push_back(0.0);
    Result_RealArray(result, ids.data(), static_cast<int32_t>(ids.size()));
}

CL_BUILTIN(F_TileAdd) {
    CRoom* room = Current();
    if (!room) return;
    const int32_t background = Arg_Int32(argc, args, 0);
    // Checked before a record is made, so a failed call adds nothing to the room and answers -1.
    if (!Background_Exists(background)) {
        Code_RuntimeError("Background does not exist.", false);
        Result_Real(result, -1.0);
        return;
    }
    // Scale, blend, alpha and visibility are not arguments of tile_add, so they keep the defaults
    // of RoomTile.
    RoomTile tile;
    tile.background = background;
    tile.left = Arg_Int32(argc, args, 1);
    tile.top = Arg_Int32(argc, args, 2);
    tile.width = Arg_Int32(argc, args, 3);
    tile.height = Arg_Int32(argc, args, 4);
    tile.x = Arg_Float(argc, args, 5);
    tile.y = Arg_Float(argc, args, 6);
    tile.depth = Arg_Float(argc, args, 7);
    const int32_t index = room->AddTileRecord(tile);
    // AddTileRecord returns a position, while scripts need the id, so the id is read from the
    // stored record and not from the local copy.
    Result_Real(result, room->tiles[static_cast<size_t>(index)].id);
}

CL_BUILTIN(F_TileExists) {
    CRoom* room = Current();
    if (!room) return;
    // An unknown id is a normal answer here and is not reported, so scripts can ask this before
    // using the routines that do report.
    Result_Real(result, room->FindTileIndex(Arg_Int32(argc, args, 0)) >= 0 ? 1.0 : 0.0);
}

CL_BUILTIN(F_TileDelete) {
    CRoom* room = Current();
    if (!room) return;
    const int32_t index = room->FindTileIndex(Arg_Int32(argc, args, 0));
    // Position 0 is a valid tile, so only a negative value means "not found".
    if (index < 0) {
        Code_RuntimeError(kNoTile, false);
        return;
    }
    room->DeleteTileIndex(index);
}

// ---- whole depths: compared as floats, never reported ----
CL_BUILTIN(F_TileLayerHide) {
    if (CRoom* room = Current()) room->HideTileDepth(Arg_Float(argc, args, 0));
}
CL_BUILTIN(F_TileLayerShow) {
    if (CRoom* room = Current()) room->ShowTileDepth(Arg_Float(argc, args, 0));
}
CL_BUILTIN(F_TileLayerDelete) {
    if (CRoom* room = Current()) room->DeleteTileDepth(Arg_Float(argc, args, 0));
}
CL_BUILTIN(F_TileLayerShift) {
    if (CRoom* room = Current())
        room->ShiftTileDepth(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), Arg_Float(argc, args, 2));
}
CL_BUILTIN(F_TileLayerFind) {
    CRoom* room = Current();
    if (!room) return;
    const int32_t index = room->FindTileAt(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), Arg_Float(argc, args, 2));
    // The room answers with a position, which is turned into an id here. No tile at that spot
    // gives -1 without a report.
    Result_Real(result, index >= 0 ? room->tiles[static_cast<size_t>(index)].id : -1);
}
CL_BUILTIN(F_TileLayerDeleteAt) {
    if (CRoom* room = Current())
        room->DeleteTilesAt(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), Arg_Float(argc, args, 2));
}
CL_BUILTIN(F_TileLayerDepth) {
    if (CRoom* room = Current()) room->ChangeTileDepth(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1));
}

}  // namespace

namespace {

// The legacy tile rows of the "Graphic.." family.
constexpr BuiltinEntry kLegacyTiles[] = {
    // Legacy tiles of the current room.
    {"tile_get_x", F_TileGetX, 1, 0},
    {"tile_get_y", F_TileGetY, 1, 0},
    {"tile_get_left", F_TileGetLeft, 1, 0},
    {"tile_get_top", F_TileGetTop, 1, 0},
    {"tile_get_width", F_TileGetWidth, 1, 0},
    {"tile_get_height", F_TileGetHeight, 1, 0},
    {"tile_get_depth", F_TileGetDepth, 1, 0},
    {"tile_get_visible", F_TileGetVisible, 1, 0},
    {"tile_get_xscale", F_TileGetXScale, 1, 0},
    {"tile_get_yscale", F_TileGetYScale, 1, 0},
    {"tile_get_blend", F_TileGetBlend, 1, 0},
    {"tile_get_alpha", F_TileGetAlpha, 1, 0},
    {"tile_get_background", F_TileGetBackground, 1, 0},
    {"tile_set_visible", F_TileSetVisible, 2, 0},
    {"tile_set_background", F_TileSetBackground, 2, 0},
    {"tile_set_region", F_TileSetRegion, 5, 0},
    {"tile_set_position", F_TileSetPosition, 3, 0},
    {"tile_set_depth", F_TileSetDepth, 2, 0},
    {"tile_set_scale", F_TileSetScale, 3, 0},
    {"tile_set_blend", F_TileSetBlend, 2, 1},
    {"tile_set_alpha", F_TileSetAlpha, 2, 0},
    {"tile_get_count", F_TileGetCount, 0, 0},
    {"tile_get_id", F_TileGetId, 1, 0},
    {"tile_get_ids", F_TileGetIds, 0, 0},
    {"tile_get_ids_at_depth", F_TileGetIdsAtDepth, 1, 0},
    {"tile_add", F_TileAdd, 8, 0},
    {"tile_exists", F_TileExists, 1, 0},
    {"tile_delete", F_TileDelete, 1, 0},
    {"tile_layer_hide", F_TileLayerHide, 1, 0},
    {"tile_layer_show", F_TileLayerShow, 1, 0},
    {"tile_layer_delete", F_TileLayerDelete, 1, 0},
    {"tile_layer_shift", F_TileLayerShift, 3, 0},
    {"tile_layer_find", F_TileLayerFind, 3, 0},
    {"tile_layer_delete_at", F_TileLayerDeleteAt, 3, 0},
    {"tile_layer_depth", F_TileLayerDepth, 2, 0},
};

}  // namespace

// World_BuiltinRuns places these 35 rows at 199 in the graphics family, so tile_get_x is 199 and
// tile_layer_depth 233. Compiled code calls by index, so the order must not change.
std::span<const BuiltinEntry> Tile_LegacyBuiltinRows() { return kLegacyTiles; }
