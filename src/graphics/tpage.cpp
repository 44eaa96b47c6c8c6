// Texture-page entries read from the TPAG chunk, their binding to texture ids and their handles.
#include "graphics/tpage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/bitmap32.h"
#include "graphics/device_ops.h"
#include "graphics/graphics_state.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "platform/console.h"
#include "platform/little_endian.h"
#include "platform/memory.h"

// Clears the old table first and fills a local one, which replaces the global only after every
// entry has been read. A failure halfway therefore leaves an empty table, never a partial one.
bool TPage_Load(uint8_t* file, uint64_t fileSize, const uint8_t* body, uint32_t length, char* error,
                size_t errorSize) {
    TPage_Clear();
    if (length < 4) {
        snprintf(error, errorSize, "the TPAG chunk is too short for its entry count");
        return false;
    }
    uint32_t count = LE_ReadU32(body);
    // Dividing the room left avoids the overflow that 4 * count could cause: a 20-byte chunk has
    // room for (20 - 4) / 4 = 4 offsets.
    if (count > (length - 4) / 4) {
        snprintf(error, errorSize, "the TPAG chunk lists %u entries in %u bytes", count, length);
        return false;
    }
    PageTable pages;
    pages.entries.resize(count);
    pages.records.resize(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = LE_ReadU32(body + 4 + 4 * i);
        if (offset == 0) continue;  // no record: the entry stays empty and unbound
        // The first test keeps the subtraction from wrapping. In a 1000-byte file, offset 980
        // leaves 20 bytes, less than the 22 of a record, and is refused.
        if (offset > fileSize || fileSize - offset < kTPageEntrySize) {
            snprintf(error, errorSize, "TPAG entry %u lies outside the file (offset %u)", i, offset);
            return false;
        }
        uint8_t* r = file + offset;
        TPageEntry& e = pages.entries[i];
        // The values fill the struct by position, so the field order in TPageEntry must match the
        // record's layout; the last one, at byte 20, is the texture.
        e = {LE_ReadI16(r),      LE_ReadI16(r + 2),  LE_ReadI16(r + 4),  LE_ReadI16(r + 6),
             LE_ReadI16(r + 8),  LE_ReadI16(r + 10), LE_ReadI16(r + 12), LE_ReadI16(r + 14),
             LE_ReadI16(r + 16), LE_ReadI16(r + 18), LE_ReadI16(r + 20)};
        pages.records[i] = r;
        // emplace keeps the first index when two entries share an offset, so TPage_FromFileOffset
        // returns the earlier one.
        pages.byOffset.emplace(offset, static_cast<int32_t>(i));
    }
    // The entries now live in new storage: TPageEntry pointers taken from a previous table are no
    // longer valid, and bound is false again.
    g_Graphics.pages = std::move(pages);
    return true;
}

void TPage_Clear() { g_Graphics.pages = PageTable{}; }

int32_t TPage_Count() { return static_cast<int32_t>(g_Graphics.pages.entries.size()); }

TPageEntry* TPage_Get(int32_t index) {
    return index >= 0 && index < TPage_Count() ? &g_Graphics.pages.entries[static_cast<size_t>(index)] : nullptr;
}

TPageEntry* TPage_FromFileOffset(uint32_t offset) {
    auto it = g_Graphics.pages.byOffset.find(offset);
    return it == g_Graphics.pages.byOffset.end() ? nullptr : TPage_Get(it->second);
}

// Finds the index from the entry's position in the vector, so it must be a pointer into the table
// itself; the address of a copied TPageEntry gives -1.
int32_t TPage_IndexOf(const TPageEntry* entry) {
    if (!entry || g_Graphics.pages.entries.empty()) return -1;
    const TPageEntry* first = g_Graphics.pages.entries.data();
    if (entry < first || entry >= first + g_Graphics.pages.entries.size()) return -1;
    return static_cast<int32_t>(entry - first);
}

// Meant for one run per load: it overwrites the page index with a texture id, and a second run
// would take those ids for page indices.
void TPage_BindTextures(const int32_t* pageIds, int32_t pageCount) {
    for (size_t i = 0; i < g_Graphics.pages.entries.size(); ++i) {
        if (!g_Graphics.pages.records[i]) continue;
        TPageEntry& e = g_Graphics.pages.entries[i];
        int32_t page = e.texture;
        if (page >= 0 && page < pageCount) {
            // The field has 16 bits; a page id of -1 passes the mask and cast as -1, which no
            // texture has.
            e.texture = static_cast<int16_t>(pageIds[page] & 0xFFFF);
            // Byte 20 of the record is its texture field, written low byte first: id 300 (0x012C)
            // is stored as 2C 01.
            uint8_t* field = g_Graphics.pages.records[i] + 20;
            field[0] = static_cast<uint8_t>(e.texture & 0xFF);
            field[1] = static_cast<uint8_t>((e.texture >> 8) & 0xFF);
        } else {
            DebugConsole->Output("what!!!!\n");
        }
    }
    g_Graphics.pages.bound = true;
}

bool TPage_Bound() { return g_Graphics.pages.bound; }

int32_t TextureHandle_FromPageEntry(const TPageEntry* entry) {
    int32_t index = TPage_IndexOf(entry);
    // Index 5 becomes 0x40000005. The tag and the index share no bits as long as the index is
    // below the tag, so subtracting the tag recovers it.
    return index < 0 ? -1 : kPageHandleTag | index;
}

TPageEntry* TextureHandle_PageEntry(int64_t handle) {
    if (handle < kPageHandleTag || handle >= static_cast<int64_t>(kPageHandleTag) + TPage_Count()) return nullptr;
    auto index = static_cast<int32_t>(handle - kPageHandleTag);
    // An entry with a zero offset in the chunk has an index but no record, so its handle gives
    // null although it is in range.
    return g_Graphics.pages.records[static_cast<size_t>(index)] ? TPage_Get(index) : nullptr;
}

CBitmap32* TPage_ReadFullFrame(const TPageEntry* e) {
    // e->texture is used as a texture id, so TPage_BindTextures must have run before.
    GLTexture* page = GRTexture_DeviceTexture(Texture_GetHandle(e->texture));
    uint8_t* pixels = page ? Graphics_GetTexturePixels(page, e->sourceX, e->sourceY, e->sourceWidth, e->sourceHeight)
                           : nullptr;
    if (!pixels) return nullptr;
    // At least one pixel each way, so an entry with an empty frame still asks for a bitmap of
    // valid size.
    const int32_t fw = std::max<int32_t>(e->fullWidth, 1), fh = std::max<int32_t>(e->fullHeight, 1);
    TBitmap* full = Bitmap_FromPixelRows(nullptr, fw, fh);
    if (uint8_t* out = full ? full->GetScanline(0, nullptr, nullptr) : nullptr) {
        for (int32_t y = 0; y < e->sourceHeight; ++y) {
            const int32_t ty = e->targetY + y;
            // Rows and columns outside the frame are dropped, not wrapped into neighbouring ones:
            // with targetX 6, sourceWidth 4 and a frame 8 wide, source columns 0 and 1 land in 6
            // and 7, and the other two are skipped.
            if (ty < 0 || ty >= fh) continue;
            for (int32_t x = 0; x < e->sourceWidth; ++x) {
                const int32_t tx = e->targetX + x;
                if (tx < 0 || tx >= fw) continue;
                // Both sides are addressed as tightly packed rows of 4-byte pixels, fw wide in the
                // frame and sourceWidth wide in the page pixels. In a frame 8 wide, the pixel at
                // (6, 1) starts at byte (1 * 8 + 6) * 4 = 56.
                memcpy(out + (static_cast<size_t>(ty) * static_cast<size_t>(fw) + static_cast<size_t>(tx)) * 4,
                       pixels + (static_cast<size_t>(y) * static_cast<size_t>(e->sourceWidth) + static_cast<size_t>(x)) * 4,
                       4);
            }
        }
    }
    CL_FREE(pixels);
    CBitmap32* frame = full ? CBitmap32::CreateFromBitmapRGBA(full, false, false) : nullptr;
    delete full;
    // An invalid bitmap is deleted here so that callers need to test only for null.
    if (frame && !frame->IsValid()) {
        delete frame;
        return nullptr;
    }
    return frame;
}
