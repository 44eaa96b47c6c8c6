// The tile built-ins: the legacy tiles of the graphics table, the tilemap elements of layers and the tile word built-ins of the layer family.
#pragma once
#include <span>

#include "script/builtin.h"

// The legacy tile rows of the "Graphic.." family, in their order.
std::span<const BuiltinEntry> Tile_LegacyBuiltinRows();

// Tile words: pick them apart and put them together. Words are read as signed 32-bit integers and
// returned as reals.
CL_BUILTIN(F_TileEmpty);
CL_BUILTIN(F_TileIndex);
CL_BUILTIN(F_TileFlip);
CL_BUILTIN(F_TileMirror);
CL_BUILTIN(F_TileRotate);
CL_BUILTIN(F_TileGetEmpty);
CL_BUILTIN(F_TileGetIndex);
CL_BUILTIN(F_TileGetFlip);
CL_BUILTIN(F_TileGetMirror);
CL_BUILTIN(F_TileGetRotate);

// Tilemap elements of the current room's layers.
CL_BUILTIN(F_LayerTilemapGetId);
CL_BUILTIN(F_LayerTilemapExists);
CL_BUILTIN(F_LayerTilemapCreate);
CL_BUILTIN(F_LayerTilemapDestroy);
CL_BUILTIN(F_TilemapTileset);
CL_BUILTIN(F_TilemapX);
CL_BUILTIN(F_TilemapY);
CL_BUILTIN(F_TilemapSetTile);
CL_BUILTIN(F_TilemapSetTileAtPixel);
CL_BUILTIN(F_TilemapGetTileset);
CL_BUILTIN(F_TilemapGetTileWidth);
CL_BUILTIN(F_TilemapGetTileHeight);
CL_BUILTIN(F_TilemapGetWidth);
CL_BUILTIN(F_TilemapGetHeight);
CL_BUILTIN(F_TilemapGetX);
CL_BUILTIN(F_TilemapGetY);
CL_BUILTIN(F_TilemapGetTile);
CL_BUILTIN(F_TilemapGetTileAtPixel);
CL_BUILTIN(F_TilemapGetXAtPixel);
CL_BUILTIN(F_TilemapGetYAtPixel);
CL_BUILTIN(F_TilemapDraw);
