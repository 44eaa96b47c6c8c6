// The texture table: ids handed out lowest free first, entries that only grow in number.
#include "graphics/texture_table.h"

#include <vector>

#include "graphics/bitmap32.h"
#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "graphics/texture_device.h"
#include "platform/memory.h"

namespace {

// Scans from 0 for the first entry not in use and appends one when there is none: with ids 0 to 2
// made and 1 freed, the next calls yield 1, then 3. The slot is not marked here, so Fill must set
// inUse before another slot is taken. Entries are allocated singly, so a TextureEntry pointer
// stays valid while the table grows.
int32_t TakeSlot() {
    for (size_t i = 0; i < g_Graphics.textureTable.size(); ++i) {
        if (!g_Graphics.textureTable[i]->inUse) return static_cast<int32_t>(i);
    }
    g_Graphics.textureTable.push_back(new TextureEntry);
    return static_cast<int32_t>(g_Graphics.textureTable.size() - 1);
}

// Takes an id even when texture is null, so the creators built on it return a valid id after a
// failed creation; callers that care must look at the entry's texture.
int32_t Fill(GRTexture* texture, int32_t width, int32_t height, float texelWidth, float texelHeight) {
    int32_t id = TakeSlot();
    TextureEntry& e = *g_Graphics.textureTable[static_cast<size_t>(id)];
    e.inUse = 1;
    e.width = static_cast<int16_t>(width);
    e.height = static_cast<int16_t>(height);
    e.texelWidth = texelWidth;
    e.texelHeight = texelHeight;
    e.texture = texture;
    return id;
}

float Reciprocal(int32_t n) { return 1.0f / static_cast<float>(n); }

}  // namespace

int32_t Texture_CreateRenderTarget(int32_t width, int32_t height, bool renderTarget) {
    GRTexture* t = Texture_CreateD3D(width, height, renderTarget ? 1 : 0, tex_format::kA8R8G8B8);
    // The texel size comes from the record's real size while the entry keeps the requested one. If
    // a request for 100 got a texture 128 wide, texelWidth is 1/128 and Texture_GetWidthUV gives
    // 100/128 = 0.78125.
    float tw = t ? Reciprocal(GRTexture_Width(t)) : 1.0f;
    float th = t ? Reciprocal(GRTexture_Height(t)) : 1.0f;
    return Fill(t, width, height, tw, th);
}

int32_t Texture_CreateFromPixels(int32_t width, int32_t height, uint8_t* data, int32_t size) {
    STextureLoadInfo info;
    GRTexture* t;
    // Widened to 64 bits before multiplying, since 32768 x 65536 already overflows int32. A 64 x
    // 64 image counts as plain pixels only when size is exactly 16384.
    if (static_cast<int64_t>(width) * height * 4 == size) {
        t = GRTexture_CreateFromPixels(data, width, height, &info, tex_format::kA8R8G8B8);
    } else {
        t = GRTexture_CreateFromData(data, size, &info, tex_format::kA8R8G8B8);
    }
    // info starts out zeroed, so a creator that fails before filling it leaves 0 here; the
    // fallback of 1.0 avoids dividing by it.
    float tw = info.width > 0 ? Reciprocal(info.width) : 1.0f;
    float th = info.height > 0 ? Reciprocal(info.height) : 1.0f;
    return Fill(t, width, height, tw, th);
}

int32_t Texture_CreateFromBitmap32(const CBitmap32* bitmap) {
    if (!bitmap || !bitmap->IsValid()) return -1;
    int32_t size = 0;
    uint8_t* pixels = bitmap->GetPixelData(&size);
    return Texture_CreateFromPixels(bitmap->GetWidth(), bitmap->GetHeight(), pixels, size);
}

int32_t Texture_CreateFromFileData(uint8_t* data, int32_t size) {
    STextureLoadInfo info;
    GRTexture* t = GRTexture_CreateFromData(data, size, &info, tex_format::kA8R8G8B8);
    float tw = info.width > 0 ? Reciprocal(info.width) : 1.0f;
    float th = info.height > 0 ? Reciprocal(info.height) : 1.0f;
    // The caller knows no size, so the entry's size is what the loader reported. If nothing was
    // reported the entry is 0 x 0 and its UV extents come out as 0.
    return Fill(t, info.width, info.height, tw, th);
}

int32_t Texture_AddPlatformTexture(GRTexture* texture, int32_t width, int32_t height) {
    // The sizes given are used as divisors directly, so neither may be 0; 256 stores 1/256
    // whatever size the record has.
    return Fill(texture, width, height, Reciprocal(width), Reciprocal(height));
}

int32_t Texture_CreateFromAlphaMap(int32_t width, int32_t height, const uint8_t* alphaMap) {
    if (width < 1 || height < 1 || !alphaMap) return -1;
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* pixels = static_cast<uint32_t*>(CL_ALLOC(count * 4));
    if (!pixels) return -1;
    // Alpha goes in the top byte: 0x80 becomes 0x80FFFFFF, which lies in little-endian memory as
    // FF FF FF 80, the B, G, R, A order that GRTexture_SetPixels is given.
    for (size_t i = 0; i < count; ++i) pixels[i] = static_cast<uint32_t>(alphaMap[i]) << 24 | 0xFFFFFFu;
    int32_t id = Texture_CreateRenderTarget(width, height, false);
    TextureEntry* e = Texture_GetEntry(id);
    // The id alone proves nothing, because Texture_CreateRenderTarget returns one even without a
    // texture; hence the separate check of e->texture.
    if (!e || !e->texture ||
        !GRTexture_SetPixels(e->texture, 0, e->width, e->height, reinterpret_cast<const uint8_t*>(pixels))) {
        // Gives the slot back, so a failed call does not use up an id.
        Texture_Free(id);
        id = -1;
    }
    CL_FREE(pixels);
    return id;
}

bool Texture_Exists(int32_t id) {
    // The sign is tested before the cast, which would turn -1 into a huge index. Ids below the
    // table size can still be dead, hence the inUse test.
    return id >= 0 && static_cast<size_t>(id) < g_Graphics.textureTable.size() && g_Graphics.textureTable[static_cast<size_t>(id)]->inUse;
}

TextureEntry* Texture_GetEntry(int32_t id) { return Texture_Exists(id) ? g_Graphics.textureTable[static_cast<size_t>(id)] : nullptr; }

GRTexture* Texture_GetHandle(int32_t id) {
    TextureEntry* e = Texture_GetEntry(id);
    return e ? e->texture : nullptr;
}

// Counts freed slots as well: it is the upper bound for walking ids, not the number of live
// textures.
int32_t Texture_Count() { return static_cast<int32_t>(g_Graphics.textureTable.size()); }

// The share of the texture's width that the image covers, or 1.0 for a dead id.
float Texture_GetWidthUV(int32_t id) {
    TextureEntry* e = Texture_GetEntry(id);
    return e ? static_cast<float>(e->width) * e->texelWidth : 1.0f;
}

float Texture_GetHeightUV(int32_t id) {
    TextureEntry* e = Texture_GetEntry(id);
    return e ? static_cast<float>(e->height) * e->texelHeight : 1.0f;
}

// OpenGL keeps no residency priorities: preloading makes sure the device texture exists.
void Texture_Preload(int32_t id) { GRTexture_Prefetch(Texture_GetHandle(id)); }

void Texture_SetPriority(int32_t id, int32_t priority) {
    (void)id;
    (void)priority;
}

// The entry stays in the table for TakeSlot to reuse, so other ids do not shift. Freeing a dead id
// again does nothing, as Texture_GetEntry returns null for it.
void Texture_Free(int32_t id) {
    TextureEntry* e = Texture_GetEntry(id);
    if (!e) return;
    GRTexture_Free(e->texture);
    e->texture = nullptr;
    e->inUse = 0;
}

// Deletes the entries but not the textures they point to; Texture_FreeAll therefore frees each id
// first. Any TextureEntry pointer still held is dangling afterwards.
void Texture_ClearTable() {
    for (TextureEntry* e : g_Graphics.textureTable) delete e;
    g_Graphics.textureTable.clear();
    g_Graphics.textureTable.shrink_to_fit();
}

void Texture_FreeAll() {
    for (int32_t id = 0; id < Texture_Count(); ++id) Texture_Free(id);
    Texture_ClearTable();
    Surface_FreeAll();
}

GLTexture* Texture_InitWhite() {
    Texture_ClearTable();
    uint32_t white = 0xFFFFFFFFu;
    // The table was just emptied, so this gets id 0. Size 4 equals 1 x 1 x 4, which selects the
    // plain pixel path.
    int32_t id = Texture_CreateFromPixels(1, 1, reinterpret_cast<uint8_t*>(&white), 4);
    return GRTexture_DeviceTexture(Texture_GetHandle(id));
}

int32_t Texture_ReserveWhite() {
    Texture_ClearTable();
    // The entry Texture_InitWhite fills, its texture still to come.
    return Fill(nullptr, 1, 1, 1.0f, 1.0f);
}

GLTexture* Texture_MakeWhite(int32_t id) {
    TextureEntry* e = Texture_GetEntry(id);
    if (!e) return nullptr;
    // A failed creation leaves the pointer null, so a later call tries again; once made, the same
    // record is reused.
    if (!e->texture) {
        uint32_t white = 0xFFFFFFFFu;
        STextureLoadInfo info;
        e->texture = GRTexture_CreateFromPixels(reinterpret_cast<uint8_t*>(&white), 1, 1, &info, tex_format::kA8R8G8B8);
    }
    return GRTexture_DeviceTexture(e->texture);
}
