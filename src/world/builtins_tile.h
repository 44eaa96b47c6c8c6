// The tile built-ins: the legacy tiles of the graphics table (reached through the asset layer's tile
// slots), the tilemap elements of layers and the tile word built-ins of the layer family.
#pragma once
#include "assets/slots.h"
#include "script/builtin.h"

// The routines the composition root installs into g_AssetsSlots.tiles.
AssetsTileRoutines Tile_WorldRoutines();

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
