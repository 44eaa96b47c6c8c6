// Platform textures over the OpenGL device: creation now or on first use, kept pixels, uploads,
// binding and the render-target slots with their stack.
#include "graphics/texture_device.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/texture_image.h"
#include "platform/console.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "port/gl_device.h"

namespace {

// The OpenGL device reports no result codes; failures are logged with the generic failure code.
constexpr uint32_t kCreateFailed = 0x80004005u;
// The largest side GRTexture_PackSize can hold: a side is stored less one in 13 bits, and 8191
// fills them.
constexpr int32_t kMaxSide = 8192;
constexpr int32_t kSlots = kRenderTargetSlots;

// The clamp keeps slot numbers inside the arrays of kSlots entries, whatever the device reports.
// Without a device the answer is 1, so slot 0 is still covered.
int32_t SlotCount() {
    // The number of targets is known once the device is made.
    return Graphics_WakeDevice() ? std::clamp(g_Graphics.device.maxRenderTargets, 1, kSlots) : 1;
}

// Render targets go to the default pool on either interface; other textures are managed on the
// plain one.
uint32_t PoolFlag(bool renderTarget) {
    if (renderTarget) return gr_flag::kDefaultPool;
    return g_Graphics.device.plainInterface ? gr_flag::kManagedPool : gr_flag::kDefaultPool;
}

int32_t BytesPerPixel(const GRTexture* t) { return t->format == tex_format::kA4R4G4B4 ? 2 : 4; }

// Reserves 4 bytes a pixel even for the 2-byte format, whose rows then fill the first half. The
// extra 15 bytes leave room to start the pixels on a 16-byte boundary.
bool AllocatePixels(GRTexture* t) {
    size_t bytes = static_cast<size_t>(GRTexture_Width(t)) * static_cast<size_t>(GRTexture_Height(t)) * 4;
    t->pixelAllocation = static_cast<uint8_t*>(CL_CALLOC(bytes + 15));
    if (!t->pixelAllocation) return false;
    // Rounds up to a multiple of 16: an allocation at 0x1008 starts its pixels at 0x1010, 8 bytes
    // in. pixelAllocation keeps the original address because that is the one to free.
    auto start = (reinterpret_cast<uintptr_t>(t->pixelAllocation) + 15) & ~static_cast<uintptr_t>(15);
    t->pixels = t->pixelAllocation + (start - reinterpret_cast<uintptr_t>(t->pixelAllocation));
    return true;
}

// Puts the record at the head of the list that the release and flush loops walk, so from here on
// it has to end through DestroyRecord. Sizes out of range are clamped by the packing, not refused.
GRTexture* NewRecord(int32_t width, int32_t height, int32_t levels, int32_t format) {
    auto* t = new GRTexture;
    t->packedSize = GRTexture_PackSize(width, height, levels);
    t->format = format;
    t->next = g_Graphics.textureDevice.head;
    g_Graphics.textureDevice.head = t;
    return t;
}

void Unlink(GRTexture* t) {
    // p points at the link that leads to the record, so removing the head needs no case of its
    // own. A record that is not in the list changes nothing.
    for (GRTexture** p = &g_Graphics.textureDevice.head; *p; p = &(*p)->next) {
        if (*p == t) {
            *p = t->next;
            return;
        }
    }
}

// Frees the record and its own pixel block. The device texture has to be released beforehand, and
// the block behind imageData is left to whoever supplied it.
void DestroyRecord(GRTexture* t) {
    Unlink(t);
    CL_FREE(t->pixelAllocation);
    delete t;
}

// 4-bit fields A, R, G, B (high to low) widened to bytes B, G, R, A.
void ExpandA4R4G4B4(const uint8_t* src, int32_t count, uint8_t* out) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t word = LE_ReadU16(src + 2 * i);
        // Multiplying by 17 repeats the 4 bits in both halves of the byte, so 0 stays 0, 8 becomes
        // 136 and 15 becomes 255.
        out[4 * i + 0] = static_cast<uint8_t>((word & 0xF) * 17);
        out[4 * i + 1] = static_cast<uint8_t>(((word >> 4) & 0xF) * 17);
        out[4 * i + 2] = static_cast<uint8_t>(((word >> 8) & 0xF) * 17);
        out[4 * i + 3] = static_cast<uint8_t>(((word >> 12) & 0xF) * 17);
    }
}

// Sends a rectangle of source rows (pitch bytes apart, first row at the rectangle's top-left) to
// the device texture in the record's format.
bool UploadRows(GRTexture* t, const uint8_t* source, int32_t pitch, int32_t x, int32_t y, int32_t width,
                int32_t height) {
    if (!t->device || width < 1 || height < 1) return false;
    // Rows of 4 bytes a pixel go to the device as they are, with the caller's pitch; 2-byte rows
    // are first widened into a tightly packed copy.
    if (BytesPerPixel(t) == 4) return GLTexture_Write(t->device, x, y, width, height, source, pitch);
    std::vector<uint8_t> wide(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int32_t row = 0; row < height; ++row) {
        ExpandA4R4G4B4(source + static_cast<ptrdiff_t>(row) * pitch, width,
                       wide.data() + static_cast<size_t>(row) * static_cast<size_t>(width) * 4);
    }
    return GLTexture_Write(t->device, x, y, width, height, wide.data(), width * 4);
}

// Sends the whole kept block. Its rows are as wide as the texture with no padding, so the pitch
// follows from width and format.
bool UploadBlock(GRTexture* t) {
    if (!t->pixels) return false;
    int32_t w = GRTexture_Width(t);
    return UploadRows(t, t->pixels, w * BytesPerPixel(t), 0, 0, w, GRTexture_Height(t));
}

// The block starts with 16 bytes: the tag, then width, height and kind. The size test comes first
// so that the tag and the three numbers can be read.
bool IsRawBlock(const uint8_t* data, int32_t size) {
    return data && size >= 16 && memcmp(data, "RAW ", 4) == 0;
}

// Forgets the record wherever the batch and the target slots still name it.
void Detach(GRTexture* t) {
    // The batch and the saved levels are matched by device pointer, so this has to run before
    // ReleaseDeviceTexture clears it.
    if (t->device && g_Graphics.batch.texture == t->device) {
        // What the batch holds was drawn before the texture went away: draw it now.
        Graphics_FlushBatch();
        g_Graphics.batch.texture = nullptr;
    }
    // Saved levels may name the texture too. Clearing them makes a later RenderTarget_Pop restore
    // an empty slot instead of a released texture.
    for (int32_t level = 0; level < g_Graphics.textureDevice.depth; ++level) {
        for (int32_t slot = 0; slot < kSlots; ++slot) {
            if (g_Graphics.textureDevice.stack[level].bound[slot] == t) g_Graphics.textureDevice.stack[level].bound[slot] = nullptr;
            if (t->device && g_Graphics.textureDevice.stack[level].targets[slot] == t->device) g_Graphics.textureDevice.stack[level].targets[slot] = nullptr;
        }
    }
    for (GRTexture*& slot : g_Graphics.textureDevice.bound) {
        if (slot == t) slot = nullptr;
    }
}

void ReleaseDeviceTexture(GRTexture* t) {
    if (!t->device) return;
    // A later texture could be created at the same address, and Texture_BindDevice would then take
    // it for the one already bound and not count the change.
    if (g_Graphics.textureDevice.lastBound == t->device) g_Graphics.textureDevice.lastBound = nullptr;
    GLTexture_Release(t->device);
    t->device = nullptr;
}

GLTexture* CreateDeviceTexture(int32_t width, int32_t height, bool renderTarget) {
    if (!g_Graphics.device.device) return nullptr;
    return GLDevice_CreateTexture(g_Graphics.device.device, width, height, renderTarget);
}

}  // namespace

// Width takes bits 0 to 12, height 13 to 25 and levels 26 to 31, each stored less one so that 8192
// and 64 fit. 640 x 480 with one level gives 639 | 479 << 13 = 3924607. Values out of range are
// clamped, so a side of 0 is stored as 1.
uint32_t GRTexture_PackSize(int32_t width, int32_t height, int32_t levels) {
    auto w = static_cast<uint32_t>(std::clamp(width, 1, kMaxSide) - 1);
    auto h = static_cast<uint32_t>(std::clamp(height, 1, kMaxSide) - 1);
    auto l = static_cast<uint32_t>(std::clamp(levels, 1, 64) - 1);
    return w | h << 13 | l << 26;
}

GRTexture* GRTexture_ListHead() { return g_Graphics.textureDevice.head; }

// A limit of 0 in either direction counts as not known, and the record's own limit applies.
int32_t Graphics_GetMaxTextureSize() {
    Graphics_WakeDevice();
    int32_t w = g_Graphics.device.caps.maxTextureWidth, h = g_Graphics.device.caps.maxTextureHeight;
    // The record's packed size holds at most 8192 a side, whatever the device takes.
    if (w != 0 && h != 0) return std::min({w, h, kMaxSide});
    return kMaxSide;
}

// The device's own limit, not cut down to what a record can hold, so it may exceed
// Graphics_GetMaxTextureSize. 16384 stands in when the device gives none.
int32_t Graphics_GetDeviceMaxSide() {
    Graphics_WakeDevice();
    const int32_t w = g_Graphics.device.caps.maxTextureWidth, h = g_Graphics.device.caps.maxTextureHeight;
    return w > 0 && h > 0 ? std::min(w, h) : 16384;
}

// Gives the next power of two, cut to the largest texture side: 300 becomes 512, and with a cap of
// 8192 a side of 9000 goes to 16384 and back to 8192. Zero and negative sizes give 1.
int32_t Texture_RoundSize(int32_t n) {
    int32_t cap = Graphics_GetMaxTextureSize();
    // In 64 bits the doubling can pass the largest 32-bit n without overflowing.
    int64_t p = 1;
    while (p < n) p <<= 1;
    return p > cap ? cap : static_cast<int32_t>(p);
}

// Bit 0 of flags asks for a render target. In on-demand mode just the record is made, and the
// device texture follows at first use through SetupD3DTexture.
GRTexture* Texture_CreateD3D(int32_t width, int32_t height, uint32_t flags, int32_t format) {
    bool renderTarget = (flags & 1) != 0;
    // Render targets and on-demand textures keep the exact size asked for.
    if (!(g_Graphics.textureDevice.onDemand || renderTarget)) {
        width = Texture_RoundSize(width);
        height = Texture_RoundSize(height);
    }
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        DebugConsole->Output("CreateTexture failed - %08x\n", kCreateFailed);
        return nullptr;
    }
    GLTexture* device = nullptr;
    // The device texture is made before the record, so a failure leaves nothing in the list.
    if (!g_Graphics.textureDevice.onDemand) {
        device = CreateDeviceTexture(width, height, renderTarget);
        if (!device) {
            DebugConsole->Output("CreateTexture failed - %08x\n", kCreateFailed);
            return nullptr;
        }
    }
    GRTexture* t = NewRecord(width, height, 1, format);
    t->renderTarget = renderTarget;
    t->device = device;
    // An on-demand render target gets no pixel block; with no source at all, SetupD3DTexture knows
    // to create an empty target.
    if (!(renderTarget && g_Graphics.textureDevice.onDemand)) AllocatePixels(t);
    t->flags |= PoolFlag(renderTarget);
    return t;
}

// The image goes in the top-left corner of a texture that may be larger: outside on-demand mode,
// 300 x 200 lands in 512 x 256. info receives the texture's size, not the image's, and is filled
// in even when creation fails.
GRTexture* GRTexture_CreateFromPixels(const uint8_t* pixels, int32_t width, int32_t height, STextureLoadInfo* info,
                                      int32_t format) {
    (void)format;  // every caller asks for 32-bit pixels
    int32_t w = g_Graphics.textureDevice.onDemand ? width : Texture_RoundSize(width);
    int32_t h = g_Graphics.textureDevice.onDemand ? height : Texture_RoundSize(height);
    if (info) *info = {w, h, 32, 0, tex_format::kA8R8G8B8, -1, tex_format::kA8R8G8B8};
    GRTexture* t = Texture_CreateD3D(w, h, 0, tex_format::kA8R8G8B8);
    if (t && pixels) GRTexture_SetPixels(t, 0, width, height, pixels);
    return t;
}

// Takes a RAW block or an encoded image. Where the record keeps imageData, the caller's block must
// outlive the record, because SetupD3DTexture reads it again; a RAW block loaded at once is copied
// and no longer needed.
GRTexture* GRTexture_CreateFromData(uint8_t* data, int32_t size, STextureLoadInfo* info, int32_t format) {
    STextureLoadInfo local;
    // With a local to fall back on, the branches below can write through info without testing it.
    if (!info) info = &local;
    if (!data || size <= 0) return nullptr;
    if (IsRawBlock(data, size)) {
        int32_t width = LE_ReadI32(data + 4), height = LE_ReadI32(data + 8), kind = LE_ReadI32(data + 12);
        if (kind != 0 && kind != 1) return nullptr;
        int32_t bpp = kind == 0 ? 4 : 2;
        // The header is outside input: its size must fit the block before any pixel is touched.
        if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide ||
            16 + static_cast<int64_t>(width) * height * bpp > size) {
            DebugConsole->Output("Texture: RAW block of %d x %d does not fit its %d bytes\n", width, height, size);
            return nullptr;
        }
        int32_t code = kind == 0 ? tex_format::kA8R8G8B8 : tex_format::kA4R4G4B4;
        *info = {width, height, kind == 0 ? 32 : 16, 0, code, -1, code};
        // The conversion below rewrites the caller's block in place. Both forms undo themselves
        // when repeated, so a block must be passed through here just once.
        uint8_t* p = data + 16;
        size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
        if (kind == 0) {
            // Swaps the first and third byte of each pixel, which exchanges red and blue.
            for (size_t i = 0; i < count; ++i) std::swap(p[4 * i], p[4 * i + 2]);
        } else {
            for (size_t i = 0; i < count; ++i) {
                uint32_t w = LE_ReadU16(p + 2 * i);
                // Reverses the order of the four 4-bit fields: 0x1234 becomes 0x4321.
                uint32_t r = (w >> 12 & 0xF) | (w >> 8 & 0xF) << 4 | (w >> 4 & 0xF) << 8 | (w & 0xF) << 12;
                LE_WriteU16(p + 2 * i, static_cast<uint16_t>(r));
            }
        }
        if (g_Graphics.textureDevice.onDemand) {
            GRTexture* t = NewRecord(width, height, 1, code);
            // No pixels are copied; SetupD3DTexture later reads them from behind the header,
            // already converted above.
            t->imageData = data;
            t->imageSize = size;
            t->flags |= PoolFlag(false);
            return t;
        }
        // The block's texel basis is its own size (callers take texel sizes from the header), so the
        // texture is made at that exact size rather than rounded up with the image in one corner.
        GLTexture* device = CreateDeviceTexture(width, height, false);
        if (!device) {
            DebugConsole->Output("CreateTexture failed - %08x\n", kCreateFailed);
            return nullptr;
        }
        GRTexture* t = NewRecord(width, height, 1, code);
        t->device = device;
        t->flags |= PoolFlag(false);
        AllocatePixels(t);
        // Fills the kept pixels and uploads them in one go; the row widths match because the
        // texture has the image's exact size.
        GRTexture_SetPixels(t, 0, width, height, p);
        return t;
    }
    if (g_Graphics.textureDevice.onDemand) {
        // The 1 x 1 size is a placeholder until the image header has been read.
        GRTexture* t = NewRecord(1, 1, 1, format);
        t->imageData = data;
        t->imageSize = size;
        if (TextureImage_IsPNG(data, size)) {
            // For a PNG this also sets the format to 32-bit. If the size cannot be read the record
            // stays 1 x 1, while other image kinds return null in that case.
            GRTexture_ReadPNGSize(t);
        } else {
            int32_t w = 0, h = 0;
            if (!TextureImage_ReadSize(data, size, &w, &h)) {
                DestroyRecord(t);
                return nullptr;
            }
            t->packedSize = GRTexture_PackSize(w, h, 1);
        }
        int32_t code = t->format;
        *info = {GRTexture_Width(t), GRTexture_Height(t), code == tex_format::kA8R8G8B8 ? 32 : 16, 0, format, -1,
                 code};
        t->flags |= PoolFlag(false);
        return t;
    }
    int32_t width = 0, height = 0;
    uint8_t* decoded = TextureImage_Decode(data, size, &width, &height);
    // Data that cannot be decoded still yields a record, 1 x 1 and without a device texture, so a
    // non-null result does not prove that the image loaded.
    GRTexture* t = NewRecord(decoded ? width : 1, decoded ? height : 1, 1, format);
    t->imageData = data;
    t->imageSize = size;
    *info = {decoded ? width : 1, decoded ? height : 1, 32, 1, format, 0, format};
    if (decoded) {
        t->device = CreateDeviceTexture(width, height, false);
        if (t->device) {
            GLTexture_Write(t->device, 0, 0, width, height, decoded, width * 4);
            t->flags |= PoolFlag(false);
        }
        // The decoded pixels are not kept: t->pixels stays null, and a later SetupD3DTexture
        // decodes imageData again.
        CL_FREE(decoded);
    }
    return t;
}

// Reads just the image's size, without decoding it. On failure the record's size and format stay
// as they were.
bool GRTexture_ReadPNGSize(GRTexture* t) {
    int32_t w = 0, h = 0;
    if (!TextureImage_ReadSize(t->imageData, t->imageSize, &w, &h) || w < 1 || h < 1 || w > kMaxSide ||
        h > kMaxSide) {
        DebugConsole->Output("an error occured");
        return false;
    }
    t->packedSize = GRTexture_PackSize(w, h, GRTexture_Levels(t));
    t->format = tex_format::kA8R8G8B8;
    return true;
}

// Copies the part that fits into the kept pixels and then uploads the whole block. An image of 300
// x 200 put in a 512 x 256 texture fills 200 rows of 300 pixels; the rest of the block keeps its
// content.
bool GRTexture_SetPixels(GRTexture* t, int32_t level, int32_t width, int32_t height, const uint8_t* pixels) {
    if (!t || !pixels) return false;
    if (!t->pixels && !AllocatePixels(t)) return false;
    int32_t tw = GRTexture_Width(t), th = GRTexture_Height(t), bpp = BytesPerPixel(t);
    int32_t rows = std::min(height, th), cols = std::min(width, tw);
    for (int32_t row = 0; row < rows; ++row) {
        // The two blocks have different row lengths: the target steps by the texture's width, the
        // source by the image's.
        memcpy(t->pixels + static_cast<size_t>(row) * static_cast<size_t>(tw) * bpp,
               pixels + static_cast<size_t>(row) * static_cast<size_t>(width) * bpp, static_cast<size_t>(cols) * bpp);
    }
    // Comes after the copy, because SetupD3DTexture may fill the new device texture from these
    // very pixels.
    if (g_Graphics.textureDevice.onDemand && !t->device) SetupD3DTexture(t);
    if (level != 0) return false;  // one level is all the device textures have
    return UploadBlock(t);
}

// Sends a rectangle of the kept pixels, which the caller has already changed, to the device
// texture. False means there are no kept pixels or the upload failed.
bool GRTexture_UpdateRect(GRTexture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!t || !t->pixels) return false;
    // Nothing to update yet: SetupD3DTexture uploads the kept pixels when it makes the device
    // texture.
    if (!t->device) return true;
    int32_t tw = GRTexture_Width(t), th = GRTexture_Height(t);
    int32_t left = std::max(x, 0), top = std::max(y, 0);
    // Clips the rectangle to the texture: x = -10 with a width of 30 leaves columns 0 to 19. A
    // rectangle wholly outside counts as done.
    int32_t right = std::min(x + width, tw), bottom = std::min(y + height, th);
    if (left >= tw || top >= th || x + width < 0 || y + height < 0 || right - left <= 0 || bottom - top <= 0) {
        return true;
    }
    int32_t bpp = BytesPerPixel(t);
    // Starts at the rectangle's first pixel; the pitch stays that of a whole texture row, so each
    // step lands on the same column one row down.
    const uint8_t* source = t->pixels + (static_cast<size_t>(top) * static_cast<size_t>(tw) + left) * bpp;
    return UploadRows(t, source, tw * bpp, left, top, right - left, bottom - top);
}

// Makes the device texture anew from what the record still holds, in this order: a RAW block, an
// encoded image, the kept pixels. Without a device it does nothing, and on failure t->device stays
// null, so callers have to allow for that.
void SetupD3DTexture(GRTexture* t) {
    if (!t || !g_Graphics.device.device) return;
    int32_t w = GRTexture_Width(t), h = GRTexture_Height(t);
    const uint8_t* raw = nullptr;
    bool encoded = false;
    if (t->imageData && IsRawBlock(t->imageData, t->imageSize)) {
        raw = t->imageData + 16;
    } else if (t->imageData) {
        encoded = true;
    } else if (t->pixels) {
        raw = t->pixels;
    }
    if (t->device) ReleaseDeviceTexture(t);
    if (encoded) {
        int32_t iw = 0, ih = 0;
        uint8_t* decoded = TextureImage_Decode(t->imageData, t->imageSize, &iw, &ih);
        if (!decoded) return;
        // The size comes from the decoded image, not from the record.
        t->device = CreateDeviceTexture(iw, ih, false);
        if (t->device) GLTexture_Write(t->device, 0, 0, iw, ih, decoded, iw * 4);
        CL_FREE(decoded);
        return;
    }
    // A record with no source has nothing to upload, so its texture is made as a render target
    // even if the record is not marked as one.
    bool renderTarget = raw == nullptr || t->renderTarget;
    t->device = CreateDeviceTexture(w, h, renderTarget);
    if (!t->device) {
        DebugConsole->Output("SetupD3DTexture failed - %08x\n", kCreateFailed);
        return;
    }
    // A render target starts without the kept pixels, even when the record has some.
    if (raw && !renderTarget) UploadRows(t, raw, w * BytesPerPixel(t), 0, 0, w, h);
}

// Creates the device texture in either mode, unlike GRTexture_Prefetch and
// GRTexture_DeviceTexture, which do so just in on-demand mode.
void GRTexture_EnsureCreated(GRTexture* t) {
    if (t && !t->device) SetupD3DTexture(t);
}

void GRTexture_Prefetch(GRTexture* t) {
    if (g_Graphics.textureDevice.onDemand) GRTexture_EnsureCreated(t);
}

// May still return null: for a null record, when creation fails, or outside on-demand mode when
// the device texture is gone.
GLTexture* GRTexture_DeviceTexture(GRTexture* t) {
    if (!t) return nullptr;
    if (g_Graphics.textureDevice.onDemand && !t->device) SetupD3DTexture(t);
    return t->device;
}

void GRTexture_ReleaseDevice(GRTexture* t) {
    // Outside on-demand mode binding does not recreate a device texture, so it is not given up
    // here.
    if (!t || !g_Graphics.textureDevice.onDemand) return;
    Detach(t);
    ReleaseDeviceTexture(t);
}

// Frees device memory in on-demand mode; the textures are made again at their next use. A render
// target comes back without its picture, since SetupD3DTexture uploads nothing into one.
void Texture_FlushAll() {
    for (GRTexture* t = g_Graphics.textureDevice.head; t; t = t->next) GRTexture_ReleaseDevice(t);
}

// Unlike Texture_FlushAll this works in both modes. The records, their kept pixels and their image
// data stay.
void Texture_ReleaseAllDevice() {
    for (GRTexture* t = g_Graphics.textureDevice.head; t; t = t->next) {
        Detach(t);
        ReleaseDeviceTexture(t);
    }
}

void GRTexture_Free(GRTexture* t) {
    if (!t) return;
    // The order matters: Detach draws what the batch still holds with this texture, then the
    // device texture goes, and the record that points to it goes last.
    Detach(t);
    ReleaseDeviceTexture(t);
    DestroyRecord(t);
}

void GRTexture_Bind(int32_t stage, GRTexture* t) {
    if (stage < 0 || stage > 8 || !g_Graphics.device.device) return;
    // A null record empties the stage and leaves lastBound as it is, so binding the same texture
    // again afterwards does not count as a swap.
    if (!t) {
        GLDevice_SetTexture(g_Graphics.device.device, static_cast<uint32_t>(stage), nullptr);
        return;
    }
    if (g_Graphics.textureDevice.onDemand) GRTexture_EnsureCreated(t);
    // The mark was set when the texture became a render target; resolving clears it before the
    // texture is read.
    if (t->flags & gr_flag::kRenderedTo) GRTexture_Resolve(t);
    Texture_BindDevice(stage, t->device);
}

void Texture_BindDevice(int32_t stage, GLTexture* texture) {
    if (stage < 0 || stage > 8 || !g_Graphics.device.device) return;
    GLDevice_SetTexture(g_Graphics.device.device, static_cast<uint32_t>(stage), texture);
    // swapCount counts changes of texture, not calls: binding A, A, B after some other texture
    // adds 2. The stage plays no part in the comparison.
    if (texture && texture != g_Graphics.textureDevice.lastBound) {
        ++g_Graphics.textureDevice.swapCount;
        g_Graphics.textureDevice.lastBound = texture;
    }
}

void GRTexture_Resolve(GRTexture* t) {
    if (!t || (g_Graphics.textureDevice.onDemand && !t->device)) return;
    // Render targets draw straight into their texture: nothing to copy.
    t->flags &= ~gr_flag::kRenderedTo;
}

void Texture_SetStageBlending(bool modulate) {
    if (g_Graphics.device.device) GLDevice_SetStageModulate(g_Graphics.device.device, modulate);
}

bool RenderTarget_Set(int32_t slot, GRTexture* t) {
    if (!g_Graphics.device.device) return false;
    // What the batch holds belongs to the old target and must be drawn before the switch.
    Graphics_FlushBatch();
    // The device pointer is passed on below, so an on-demand texture has to be created by now.
    if (t && g_Graphics.textureDevice.onDemand && !t->device) SetupD3DTexture(t);
    if (slot < 0 || slot >= SlotCount()) return false;
    bool ok = GLDevice_SetRenderTarget(g_Graphics.device.device, static_cast<uint32_t>(slot), t ? t->device : nullptr);
    g_Graphics.textureDevice.bound[slot] = t;
    if (t) t->flags |= gr_flag::kRenderedTo;
    return ok;
}

// Saves the device target and the record of each slot and leaves the current targets in place; the
// caller sets the new one afterwards. Returns false when the stack is full.
bool RenderTarget_Push() {
    if (g_Graphics.textureDevice.depth >= kRenderTargetStackSize) return false;
    SavedTargets& saved = g_Graphics.textureDevice.stack[g_Graphics.textureDevice.depth];
    for (int32_t slot = 0; slot < SlotCount(); ++slot) {
        saved.targets[slot] =
            g_Graphics.device.device ? GLDevice_GetRenderTarget(g_Graphics.device.device, static_cast<uint32_t>(slot)) : nullptr;
        saved.bound[slot] = g_Graphics.textureDevice.bound[slot];
    }
    ++g_Graphics.textureDevice.depth;
    return true;
}

bool RenderTarget_Pop() {
    if (!g_Graphics.device.device || g_Graphics.textureDevice.depth == 0) return false;
    Graphics_FlushBatch();
    // The level is given up before the slots are restored, so a slot that fails does not leave it
    // on the stack. RenderTarget_PopAll relies on this to come to an end.
    --g_Graphics.textureDevice.depth;
    SavedTargets& saved = g_Graphics.textureDevice.stack[g_Graphics.textureDevice.depth];
    for (int32_t slot = 0; slot < SlotCount(); ++slot) {
        GLTexture* target = saved.targets[slot];
        auto index = static_cast<uint32_t>(slot);
        // Slot 0 back to the back buffer already let go of the other slots.
        bool ok = (slot > 0 && !target && !GLDevice_GetRenderTarget(g_Graphics.device.device, index)) ||
                  GLDevice_SetRenderTarget(g_Graphics.device.device, index, target);
        if (!ok) return false;
        // A level that is no longer in use should not hold on to texture pointers.
        saved.targets[slot] = nullptr;
        GRTexture* t = saved.bound[slot];
        g_Graphics.textureDevice.bound[slot] = t;
        if (t) {
            if (g_Graphics.textureDevice.onDemand && !t->device) SetupD3DTexture(t);
            t->flags |= gr_flag::kRenderedTo;
        }
        saved.bound[slot] = nullptr;
    }
    return true;
}

void RenderTarget_PopAll() {
    while (g_Graphics.textureDevice.depth > 0) {
        // Without a device RenderTarget_Pop returns before lowering the depth, so the level is
        // dropped here; otherwise the loop would not end.
        if (!RenderTarget_Pop() && g_Graphics.textureDevice.depth > 0 && !g_Graphics.device.device) --g_Graphics.textureDevice.depth;
    }
}

int32_t RenderTarget_Depth() { return g_Graphics.textureDevice.depth; }

GRTexture* RenderTarget_Bound(int32_t slot) { return slot >= 0 && slot < kSlots ? g_Graphics.textureDevice.bound[slot] : nullptr; }

void Texture_ResetDeviceLayer() {
    while (g_Graphics.textureDevice.head) GRTexture_Free(g_Graphics.textureDevice.head);
    // The list has to be emptied first, since this assignment overwrites its head. The loop above
    // ends because GRTexture_Free takes each record off the list.
    g_Graphics.textureDevice = TextureDeviceState{};
    g_Graphics.textureDevice.onDemand = false;
    g_Graphics.textureDevice.compress = false;
    g_Graphics.textureDevice.swapCount = 0;
}
