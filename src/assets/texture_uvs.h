// What the *_get_uvs built-ins of sprites, backgrounds and fonts share: where a page entry lies on its
// texture, and the array of reals they answer with.
#pragma once
#include <cstdint>

#include "script/value.h"

struct TPageEntry;

// The entry's rectangle on its texture as (left, top, right, bottom) in texture units; false when the entry
// or its texture is missing (the caller answers the whole texture).
bool PageEntry_UVs(const TPageEntry* entry, double uvs[4]);

// Makes the result a new array of the given reals (none: an array of one empty row).
void Result_RealArray(RValue& result, const double* values, int32_t count);
