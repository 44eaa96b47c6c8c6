// Tilemaps: a grid of tile words laid over a layer, drawn from a background used as a tile set. A tile
// word names one tile of the set (bits 4..19, 0 empty) and how it is turned (flip, mirror, rotate);
// the other bits are kept as they are.
#pragma once
#include <cstdint>
#include <vector>

#include "world/room_draw.h"

constexpr uint32_t kTileFlipBit = 2;
constexpr uint32_t kTileMirrorBit = 4;
constexpr uint32_t kTileRotateBit = 8;
constexpr uint32_t kTileIndexMask = 0x000FFFF0;
constexpr int32_t kTileIndexShift = 4;
// Cells a map may hold (4 bytes each): enough for a 4096 x 8192 map, small enough that a script asking
// for a huge map gets an error instead of exhausting memory.
constexpr int64_t kTilemapMaxCells = int64_t{1} << 25;

inline uint32_t TileWord_Index(uint32_t word) { return (word & kTileIndexMask) >> kTileIndexShift; }

// The tilemap part of a layer element; its cells are owned (maps read from the data file are copied).
struct Tilemap {
    int32_t tileSet = -1;  // background index
    float x = 0.0f;
    float y = 0.0f;
    int32_t width = 0;   // in cells
    int32_t height = 0;  // in cells
    std::vector<uint32_t> cells;  // width * height words, row by row; empty: a map without cells
};

// Sizes the map and zero-fills its cells. Negative sizes and products above kTilemapMaxCells are
// refused (false, the map left as it was); a width or height of 0 gives a map without cells.
bool Tilemap_Create(Tilemap* map, int32_t tileSet, float x, float y, int32_t width, int32_t height);
// Back to a fresh record: no tile set, no cells.
void Tilemap_Free(Tilemap* map);
// The word of a cell, or null outside the map or for a map without cells.
uint32_t* Tilemap_Cell(Tilemap* map, int32_t column, int32_t row);

// Draws the map with its top-left corner at (x, y) and the 3-D depth given, culled to the view
// rectangle. Nothing when the tile set does not exist or its tiles have no size. Layer drawing
// passes the element's position plus the layer's offsets and the layer's depth; tilemap_draw passes
// its arguments and the calling instance's depth.
void Tilemap_Draw(const Tilemap& map, float x, float y, float depth, ViewRect view);
