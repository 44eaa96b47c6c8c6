// Tilemaps: a grid of tile words on a layer element (kind LAYER_ELEMENT_TILEMAP), drawn from a
// background used as a tile set. A tile word names one tile of the set (bits 4..19, 0 empty) and how it
// is turned (flip, mirror, rotate); the other bits are kept as they are.
//
// Sizes are checked in 64 bits and capped at 2^25 cells; negative sizes are refused with a runtime error, and a
// tile set without a tile size draws nothing and is refused by the pixel built-ins. The drawer visits only the
// cells that meet the view; a trimmed tile set draws each cell scaled by the page's own scale.
#pragma once
#include <cstdint>

#include "world/layer.h"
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

// True for sizes a map may have: neither negative, the product (in 64 bits) at most kTilemapMaxCells.
bool Tilemap_SizeAllowed(int64_t width, int64_t height);
// Gives the element width x height zeroed cells of its own, freeing the owned cells it held. Sizes
// Tilemap_SizeAllowed refuses give false and leave the element alone; a width or height of 0 gives a
// map without cells.
bool Tilemap_SetSize(LayerElement* element, int32_t width, int32_t height);
// Frees the element's owned cells (cells of the data file are shared and left alone); no cells after.
void Tilemap_FreeCells(LayerElement* element);
// The word of a cell, or null outside the map or for a map without cells.
uint32_t* Tilemap_Cell(LayerElement* element, int32_t column, int32_t row);

// Draws the map with its top-left corner at (x, y) and the 3-D depth given, culled to the view
// rectangle. Nothing when the tile set does not exist or cannot be cut into tiles.
void Tilemap_Draw(const LayerElement& element, float x, float y, float depth, ViewRect view);
// Layer drawing's entry: on a layer, at the element's position plus the layer's offsets and at the
// layer's depth; without one (tilemap_draw) at the x, y and depth given.
void Layer_DrawTilemapElement(ViewRect view, const RoomLayer* layer, const LayerElement* element, float x, float y,
                              float depth);
