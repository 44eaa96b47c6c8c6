#include "graphics/buffer_surface.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "data/buffer.h"
#include "graphics/device_ops.h"
#include "graphics/surface.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "platform/memory.h"

namespace {

// The surface's size when every row lies inside the buffer. Rows start at offset and follow one
// another by a row and the gap; a negative gap steps back (rows may overlap), so the first and the
// last row bound them all.
bool RowsFit(const IBuffer* buffer, int32_t surfaceId, int32_t offset, int32_t rowGap, int32_t& width,
             int32_t& height) {
    if (!buffer || !buffer->data || offset < 0 || !Surface_Exists(surfaceId)) return false;
    width = Surface_GetWidth(surfaceId);
    height = Surface_GetHeight(surfaceId);
    if (width <= 0 || height <= 0) return false;
    const int64_t row = static_cast<int64_t>(width) * 4;
    const int64_t last = offset + (static_cast<int64_t>(height) - 1) * (row + rowGap);
    return std::min<int64_t>(offset, last) >= 0 && std::max<int64_t>(offset, last) + row <= buffer->size;
}

// The step from one row's start to the next.
ptrdiff_t RowStep(int32_t width, int32_t rowGap) { return static_cast<ptrdiff_t>(width) * 4 + rowGap; }

}  // namespace

bool BufferSurface_Get(IBuffer* buffer, int32_t surfaceId, int32_t offset, int32_t rowGap) {
    int32_t width, height;
    if (!RowsFit(buffer, surfaceId, offset, rowGap, width, height)) return false;
    uint8_t* pixels = Surface_ReadPixels(surfaceId, 0, 0, width, height);
    if (!pixels) return false;
    const size_t row = static_cast<size_t>(width) * 4;
    for (int32_t y = 0; y < height; ++y)
        memcpy(buffer->data + offset + RowStep(width, rowGap) * y, pixels + row * static_cast<size_t>(y), row);
    MemoryManager::Free(pixels);
    return true;
}

bool BufferSurface_Set(IBuffer* buffer, int32_t surfaceId, int32_t offset, int32_t rowGap) {
    int32_t width, height;
    if (!RowsFit(buffer, surfaceId, offset, rowGap, width, height)) return false;
    GLTexture* device = GRTexture_DeviceTexture(Texture_GetHandle(Surface_GetTexture(surfaceId)));
    if (!device) return false;
    const size_t row = static_cast<size_t>(width) * 4;
    const uint8_t* from = buffer->data + offset;
    if (rowGap == 0) return Graphics_WriteTexturePixels(from, device, 0, 0, width, height);
    // The rows are gathered into one block first: the upload takes contiguous rows.
    uint8_t* pixels = static_cast<uint8_t*>(CL_ALLOC(row * static_cast<size_t>(height)));
    for (int32_t y = 0; y < height; ++y)
        memcpy(pixels + row * static_cast<size_t>(y), from + RowStep(width, rowGap) * y, row);
    const bool written = Graphics_WriteTexturePixels(pixels, device, 0, 0, width, height);
    CL_FREE(pixels);
    return written;
}
