// Platform textures: the record behind every texture the runtime draws with (data-file pages,
// images added at run time, surfaces, glyph caches), its pixels kept for late or repeated uploads,
// binding to sampler stages, and the render-target slots with their stack of saved sets.
#pragma once
#include <cstdint>

struct GLTexture;

// Texture format codes as the creators take them.
namespace tex_format {
constexpr int32_t kFromImage = 0, kA8R8G8B8 = 6, kA4R4G4B4 = 11;
}

namespace gr_flag {
constexpr uint32_t kRenderedTo = 0x1, kDefaultPool = 0x8, kManagedPool = 0x10;
}

struct GRTexture {
    int32_t format = 0;
    // bits 0-12: width - 1; 13-25: height - 1; 26-31: mip levels - 1.
    uint32_t packedSize = 0;
    uint32_t flags = 0;
    GLTexture* device = nullptr;
    // Kept copy of the pixels: width x height x 4 bytes (format 11 uses 2 of them per pixel, rows
    // packed at width x 2), B, G, R, A for 32-bit formats; start aligned to 16 bytes.
    uint8_t* pixelAllocation = nullptr;
    uint8_t* pixels = nullptr;
    // The encoded image or "RAW " block the record was made from; not owned (it lives in the
    // loaded data file or the program's image table).
    uint8_t* imageData = nullptr;
    int32_t imageSize = 0;
    bool renderTarget = false;
    GRTexture* next = nullptr;
};

inline int32_t GRTexture_Width(const GRTexture* t) { return static_cast<int32_t>(t->packedSize & 0x1FFF) + 1; }
inline int32_t GRTexture_Height(const GRTexture* t) {
    return static_cast<int32_t>((t->packedSize >> 13) & 0x1FFF) + 1;
}
inline int32_t GRTexture_Levels(const GRTexture* t) { return static_cast<int32_t>(t->packedSize >> 26) + 1; }
uint32_t GRTexture_PackSize(int32_t width, int32_t height, int32_t levels);

// Filled by the creators for their caller.
struct STextureLoadInfo {
    int32_t width = 0, height = 0;
    int32_t bitsPerPixel = 0;
    int32_t mipLevels = 0;
    int32_t requestedFormat = 0;
    int32_t resourceType = -1;
    int32_t resultFormat = 0;
};

GRTexture* GRTexture_ListHead();

// The smaller of the device's maximum texture width and height when both are known, else 8192; never
// above 8192.
int32_t Graphics_GetMaxTextureSize();
// The largest side the device draws at (the smaller of its maximum texture width and height, which no
// viewport exceeds either), or 16384 while there is no device.
int32_t Graphics_GetDeviceMaxSide();
// The smallest power of two >= n, capped at the maximum texture size.
int32_t Texture_RoundSize(int32_t n);

// An empty texture; flags bit 0 asks for a render target. Null when the device texture fails.
GRTexture* Texture_CreateD3D(int32_t width, int32_t height, uint32_t flags, int32_t format);
// From width x height 32-bit pixels (B, G, R, A); the image lands in the top-left corner of the
// rounded texture.
GRTexture* GRTexture_CreateFromPixels(const uint8_t* pixels, int32_t width, int32_t height, STextureLoadInfo* info,
                                      int32_t format);
// From a "RAW " block (converted in place, once) or an encoded image of at most size bytes.
GRTexture* GRTexture_CreateFromData(uint8_t* data, int32_t size, STextureLoadInfo* info, int32_t format);

bool GRTexture_SetPixels(GRTexture* texture, int32_t level, int32_t width, int32_t height, const uint8_t* pixels);
bool GRTexture_UpdateRect(GRTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
bool GRTexture_ReadPNGSize(GRTexture* texture);

void SetupD3DTexture(GRTexture* texture);
void GRTexture_EnsureCreated(GRTexture* texture);
void GRTexture_Prefetch(GRTexture* texture);
void GRTexture_ReleaseDevice(GRTexture* texture);
void Texture_FlushAll();
// Releases the device objects of every record, whatever the creation mode (the device is going away).
void Texture_ReleaseAllDevice();
void GRTexture_Free(GRTexture* texture);
// The device texture for drawing: created first when textures are made on demand. Null for a null
// record or one whose device texture could not be made.
GLTexture* GRTexture_DeviceTexture(GRTexture* texture);

void GRTexture_Bind(int32_t stage, GRTexture* texture);
// Binds a device texture the batch or a vertex buffer draws with, counting a change of texture for
// the frame statistics as GRTexture_Bind does; null unbinds the stage without counting.
void Texture_BindDevice(int32_t stage, GLTexture* texture);
void GRTexture_Resolve(GRTexture* texture);
void Texture_SetStageBlending(bool modulate);

constexpr int32_t kRenderTargetStackSize = 8;
constexpr int32_t kRenderTargetSlots = 4;

struct SavedTargets {
    GLTexture* targets[kRenderTargetSlots] = {};
    GRTexture* bound[kRenderTargetSlots] = {};
};

// The texture records' list, what is bound to each slot, the render-target stack and the options.
struct TextureDeviceState {
    GRTexture* head = nullptr;
    GRTexture* bound[kRenderTargetSlots] = {};
    SavedTargets stack[kRenderTargetStackSize];
    int32_t depth = 0;
    GLTexture* lastBound = nullptr;
    bool onDemand = false;   // "CreateTexturesOnDemand" of options.ini
    bool compress = false;   // -compresstextures (kept; OpenGL textures are never compressed)
    int32_t swapCount = 0;   // device texture changes at binds; the overlay resets it per frame
};
bool RenderTarget_Set(int32_t slot, GRTexture* texture);
bool RenderTarget_Push();
bool RenderTarget_Pop();
void RenderTarget_PopAll();
int32_t RenderTarget_Depth();
GRTexture* RenderTarget_Bound(int32_t slot);
// Back to the start: no records, empty stack, switches off (tests, shut-down).
void Texture_ResetDeviceLayer();
