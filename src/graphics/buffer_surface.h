// Pixels between buffers and surfaces: 32-bit pixels as the device keeps them (bytes blue, green, red,
// alpha), row by row with an optional gap after each row.
//
// Exchanges refuse negative offsets and rows outside the buffer, checking their extent in 64 bits; a negative
// gap steps back from one row to the next. buffer_set_surface honours the row gap.
#pragma once
#include <cstdint>

class IBuffer;

// Each reads or writes width x height pixels of the whole surface at a byte offset of the buffer, each
// row followed by rowGap bytes (a negative gap moves back). Nothing happens for a missing surface, a
// negative offset, or a row that would lie before the buffer's start or pass its end (worked out in
// 64 bits); false then.
bool BufferSurface_Get(IBuffer* buffer, int32_t surfaceId, int32_t offset, int32_t rowGap);
bool BufferSurface_Set(IBuffer* buffer, int32_t surfaceId, int32_t offset, int32_t rowGap);
