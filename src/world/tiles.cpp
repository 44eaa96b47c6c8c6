// A room's legacy tiles: the definitions a template places at start and the live tiles the tile
// built-ins edit and the room drawer walks in depth order.
//
// Tiles are kept sorted by depth (stable) before each frame's draw and walked by index, so draw events may add
// or delete tiles.
#include <algorithm>
#include <cfloat>

#include "world/room.h"

namespace {

// Tile ids count on in 32 bits: past 2,147,483,647 the next id is -2,147,483,648 (a last id read from a data file
// or a saved game may lie at the top already).
int32_t NextTileId() {
    const auto id = static_cast<int32_t>(static_cast<uint32_t>(Room_GetLastTileID()) + 1u);
    Room_SetLastTileID(id);
    return id;
}

// Right and bottom edges are outside; computed in double so large scales do not round the edge in.
bool Contains(const RoomTile& tile, double px, double py) {
    const double x = tile.x, y = tile.y;
    return x <= px && px < x + static_cast<double>(tile.width) * tile.xscale && y <= py &&
           py < y + static_cast<double>(tile.height) * tile.yscale;
}

}  // namespace

RoomTile RoomTile_FromDefinition(const TileDefinition& d) {
    RoomTile tile;
    tile.x = static_cast<float>(d.x);
    tile.y = static_cast<float>(d.y);
    tile.background = d.background;
    tile.left = d.left;
    tile.top = d.top;
    tile.width = d.width;
    tile.height = d.height;
    tile.depth = static_cast<float>(d.depth);
    tile.id = d.id;
    tile.xscale = d.scaleX;
    tile.yscale = d.scaleY;
    tile.blend = d.colour & 0xFFFFFFu;
    tile.alpha = static_cast<float>(static_cast<double>(d.colour >> 24) / 255.0);
    tile.visible = true;
    return tile;
}

int32_t CRoom::AddTile(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, int32_t x,
                       int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour) {
    const int32_t id = NextTileId();
    tileDefinitions.push_back({x, y, background, left, top, width, height, depth, id, xscale, yscale, colour});
    // A template without a tile list gets one, or the new definition would never be placed.
    tileMarker = true;
    return id;
}

void CRoom::ClearTileDefinitions() { tileDefinitions.clear(); }

int32_t CRoom::AddTileRecord(const RoomTile& tile) {
    tiles.push_back(tile);
    tiles.back().id = NextTileId();
    tileLookupHint = static_cast<int32_t>(tiles.size()) - 1;
    return tileLookupHint;
}

RoomTile* CRoom::GetTile(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(tiles.size())) return nullptr;
    return &tiles[static_cast<size_t>(index)];
}

int32_t CRoom::FindTileIndex(int32_t id) {
    const auto count = static_cast<int32_t>(tiles.size());
    if (tileLookupHint >= 0 && tileLookupHint < count && tiles[static_cast<size_t>(tileLookupHint)].id == id)
        return tileLookupHint;
    for (int32_t i = 0; i < count; ++i) {
        if (tiles[static_cast<size_t>(i)].id == id) {
            tileLookupHint = i;
            return i;
        }
    }
    return -1;
}

int32_t CRoom::FindTileAt(float depth, float px, float py) const {
    int32_t best = -1;
    float bestDistance = FLT_MAX;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const RoomTile& tile = tiles[i];
        if (tile.depth != depth || !Contains(tile, px, py)) continue;
        const auto cx = static_cast<float>(tile.x + static_cast<double>(tile.width) * tile.xscale * 0.5);
        const auto cy = static_cast<float>(tile.y + static_cast<double>(tile.height) * tile.yscale * 0.5);
        const float dx = cx - px;
        const float dy = cy - py;
        const float distance = dx * dx + dy * dy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

void CRoom::DeleteTileIndex(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(tiles.size())) return;
    tiles.erase(tiles.begin() + index);
    if (tiles.empty()) tiles.shrink_to_fit();
}

void CRoom::DeleteTileDepth(float depth) {
    std::erase_if(tiles, [depth](const RoomTile& tile) { return tile.depth == depth; });
    if (tiles.empty()) tiles.shrink_to_fit();
}

void CRoom::DeleteTilesAt(float depth, float x, float y) {
    std::erase_if(tiles, [=](const RoomTile& tile) { return tile.depth == depth && Contains(tile, x, y); });
    if (tiles.empty()) tiles.shrink_to_fit();
}

void CRoom::HideTileDepth(float depth) {
    for (RoomTile& tile : tiles)
        if (tile.depth == depth) tile.visible = false;
}

void CRoom::ShowTileDepth(float depth) {
    for (RoomTile& tile : tiles)
        if (tile.depth == depth) tile.visible = true;
}

void CRoom::ShiftTileDepth(float depth, float dx, float dy) {
    for (RoomTile& tile : tiles) {
        if (tile.depth != depth) continue;
        tile.x += dx;
        tile.y += dy;
    }
}

void CRoom::ChangeTileDepth(float oldDepth, float newDepth) {
    for (RoomTile& tile : tiles)
        if (tile.depth == oldDepth) tile.depth = newDepth;
}

void CRoom::SortTilesByDepth() {
    // The drawer sorts every frame: a room already in order costs one pass.
    const bool ordered = std::adjacent_find(tiles.begin(), tiles.end(), [](const RoomTile& a, const RoomTile& b) {
                             return b.depth > a.depth;
                         }) == tiles.end();
    if (ordered) return;
    // Stable: equal depths keep their order.
    std::stable_sort(tiles.begin(), tiles.end(), [](const RoomTile& a, const RoomTile& b) { return a.depth > b.depth; });
}
