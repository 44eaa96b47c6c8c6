// The background asset and list: the BGND reader, textures, run-time images and duplicates, and the
// drawers over the texture-page and texture quads.
#include "assets/background.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "assets/assets_state.h"
#include "assets/sprite_runtime.h"
#include "data/chunk_entries.h"
#include "data/ds_services.h"
#include "data/game_file.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap32.h"
#include "graphics/device_ops.h"
#include "graphics/draw_textures.h"
#include "graphics/image_gif.h"
#include "graphics/image_jpeg.h"
#include "graphics/image_png.h"
#include "graphics/image_png_writer.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "net/http_client.h"
#include "platform/console.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "platform/pi.h"
#include "platform/sandbox.h"
#include "script/script_state.h"

namespace {

// Keeps the background list: two parallel vectors of records and names, where the index is the
// handle and a null record is an empty slot. A record draws either from a texture-page entry or
// from its own bitmap through a texture made of it, and the page entry wins while it is set.
// Background_Load stores only file offsets, and Background_BindPageEntries must run later to turn
// them into page entries and sizes. Run-time images pass through LoadFromMemory and
// CreateFromBitmap, at once for a file or from Background_OnImageLoaded for a download.
constexpr uint32_t kEntryBytes = 20;       // name, three flags, page entry
constexpr uint32_t kNewerEntryBytes = 44;  // plus the tile-set version and five words
// Background_OnImageLoaded returns this for good and failed downloads alike; the map it fills
// tells them apart.
constexpr int32_t kImageLoadedSubtype = 60;
constexpr int32_t kRequestTransparent = 1, kRequestSmooth = 2, kRequestPreload = 4;

// What a download carries until its answer arrives. It holds an index and not a record pointer,
// because the slot can be emptied or filled anew while the transfer runs.
struct BackgroundRequest {
    int32_t index;
    int32_t flags;
};

AssetsBackgroundState& List() { return g_Assets.backgrounds; }

// A file entry may name no text (offset 0): that background has no name.
char* CopyName(const char* name) {
    if (!name) return nullptr;
    // The length counts the terminating zero, so the copy is a complete string. EmptySlot releases
    // it with CL_FREE.
    const size_t length = strlen(name) + 1;
    char* copy = static_cast<char*>(CL_ALLOC(length));
    memcpy(copy, name, length);
    return copy;
}

bool IsAddress(const char* name) { return strncmp(name, "http://", 7) == 0 || strncmp(name, "https://", 8) == 0; }
// Each signature test checks the length first, so a short or empty buffer is refused before its
// bytes are read.
bool IsJPEG(const uint8_t* d, int32_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }
bool IsGIF(const uint8_t* d, int32_t n) { return n >= 4 && memcmp(d, "GIF8", 4) == 0; }
bool IsPNG(const uint8_t* d, int32_t n) { return n >= 4 && d[0] == 0x89 && memcmp(d + 1, "PNG", 3) == 0; }

// Frees the record and its name but leaves the slot in both vectors, so the indices of later
// backgrounds do not shift.
void EmptySlot(size_t index) {
    AssetsBackgroundState& list = List();
    delete list.backgrounds[index];
    list.backgrounds[index] = nullptr;
    CL_FREE(list.names[index]);
    list.names[index] = nullptr;
}

// The record of a slot, made when the slot is empty. It takes no name: a slot that the data file left
// empty, or that was deleted, stays without one.
CBackground* EnsureRecord(int32_t index) {
    // The index is not checked here; Background_Replace and Background_Assign test it against the
    // count before they call.
    AssetsBackgroundState& list = List();
    const auto slot = static_cast<size_t>(index);
    if (!list.backgrounds[slot]) list.backgrounds[slot] = new CBackground;
    return list.backgrounds[slot];
}

// Takes back the slot of an addition that failed, when it is still the last one.
void UndoAdd(int32_t index) {
    AssetsBackgroundState& list = List();
    // Only the last slot can go without moving others. With 6 slots, index 5 passes (5 + 1 == 6)
    // and is popped; if another was added since, there are 7 and the slot stays.
    if (index < 0 || static_cast<size_t>(index) + 1 != list.backgrounds.size()) return;
    EmptySlot(static_cast<size_t>(index));
    list.backgrounds.pop_back();
    list.names.pop_back();
}

// The whole file from the save area when it is there, else from the game folder; null when neither
// has it. The block comes from the memory manager.
uint8_t* ReadGameFile(const char* name, int32_t* size) {
    int bytes = 0;
    void* data = nullptr;
    if (LoadSave_SaveFileExists(name)) data = LoadSave_ReadFileFromSave(name, &bytes);
    else data = LoadSave_ReadFileFromBundle(name, &bytes);  // names a name the rules refuse
    *size = bytes;
    return static_cast<uint8_t*>(data);
}

// Packs the three requests into one word for the download record: transparent and preload without
// smooth give 1 | 4 = 5.
int32_t RequestFlags(bool transparent, bool smooth, bool preload) {
    return (transparent ? kRequestTransparent : 0) | (smooth ? kRequestSmooth : 0) | (preload ? kRequestPreload : 0);
}

void FreeRequest(void* request) { CL_FREE(request); }

bool StartDownload(int32_t index, const char* url, bool transparent, bool smooth, bool preload) {
    auto* request = static_cast<BackgroundRequest*>(CL_ALLOC(sizeof(BackgroundRequest)));
    *request = {index, RequestFlags(transparent, smooth, preload)};
    // Once the download has started, the request is released through FreeRequest and must not be
    // touched here. When it does not start, the block still belongs to this function and is freed
    // below.
    if (Http_GetBytes(url, Background_OnImageLoaded, FreeRequest, request)) return true;
    CL_FREE(request);
    return false;
}

}  // namespace

// ---- CBackground ----

CBackground::~CBackground() { Clear(); }

// Returns the record to its empty state. The bitmap and texture are owned and released; the page
// entry is borrowed, so its pointer is only dropped.
void CBackground::Clear() {
    delete bitmap;
    bitmap = nullptr;
    width = height = 0;
    transparent = smooth = preload = false;
    pageEntry = nullptr;
    pageOffset = 0;
    FreeTexture();
    tileWidth = tileHeight = borderX = borderY = tileColumns = 0;
}

// Reads the flags and the page entry's file offset. Width and height stay 0 until
// Background_BindPageEntries resolves that offset. A failed read leaves the record cleared.
bool CBackground::LoadFromChunk(uint32_t entryOffset, bool newerFile) {
    Clear();
    // One bounds check covers the whole entry, so the fixed offsets read below, up to the word at
    // 40 in a newer file, need no check of their own.
    const uint8_t* entry = GameFile_Bytes(entryOffset, newerFile ? kNewerEntryBytes : kEntryBytes);
    if (!entry) {
        GameFile_Damaged("the background entry at %u runs past the end of the file", entryOffset);
        return false;
    }
    transparent = LE_ReadU32(entry + 4) != 0;
    smooth = LE_ReadU32(entry + 8) != 0;
    preload = LE_ReadU32(entry + 12) != 0;
    pageOffset = LE_ReadU32(entry + 16);
    // The order of this test matters: an older entry has only 20 checked bytes, so the version
    // word at 20 may be read only when newerFile is set. Below version 2 the tile fields keep the
    // zeros from Clear.
    if (newerFile && LE_ReadU32(entry + 20) >= 2) {
        tileWidth = LE_ReadI32(entry + 24);
        tileHeight = LE_ReadI32(entry + 28);
        borderX = LE_ReadI32(entry + 32);
        borderY = LE_ReadI32(entry + 36);
        tileColumns = LE_ReadI32(entry + 40);
        if (tileWidth < 0 || tileHeight < 0 || borderX < 0 || borderY < 0 || tileColumns < 0) {
            GameFile_Damaged("the background entry at %u has a negative tile-set size", entryOffset);
            Clear();
            return false;
        }
    }
    return true;
}

// A texture of -1 means none. Storing it after the release makes a second call do nothing.
void CBackground::FreeTexture() {
    if (texture != -1) Texture_Free(texture);
    texture = -1;
}

// Replaces any earlier texture with one made from the bitmap. A record without a bitmap, such as
// one drawn from a page, ends with -1. The preload flag is read here, so callers set it first.
void CBackground::CreateTexture() {
    FreeTexture();
    texture = bitmap ? Texture_CreateFromBitmap32(bitmap) : -1;
    if (texture != -1 && preload) Texture_Preload(texture);
}

int32_t CBackground::GetTexture() const { return pageEntry ? TextureHandle_FromPageEntry(pageEntry) : texture; }

void CBackground::Assign(const CBackground* source) {
    // Clear would destroy the source's bitmap before it could be copied if both were the same
    // record.
    if (source == this) return;
    Clear();
    width = source->width;
    height = source->height;
    transparent = source->transparent;
    smooth = source->smooth;
    preload = source->preload;
    pageEntry = source->pageEntry;
    // The copy gets a bitmap of its own, while a page entry is shared by pointer.
    if (source->bitmap) bitmap = CBitmap32::CreateCopy(source->bitmap);
    CreateTexture();
}

// Turns a record drawn from a page into one with its own pixels. It returns false when there is
// already a bitmap, no page entry or no readable pixels; the page entry is then still in place and
// the record draws as before.
bool CBackground::CopyPageToBitmap() {
    if (bitmap || !pageEntry) return false;
    const TPageEntry* e = pageEntry;
    if (e->sourceWidth <= 0 || e->sourceHeight <= 0) return false;
    // The copy holds the page rectangle only: a trimmed entry's inside, drawn from the copy's corner. Width
    // and height stay the full frame's, as the source gave them; whatever reads the bitmap itself reads it
    // at its own size.
    GLTexture* page = GRTexture_DeviceTexture(Texture_GetHandle(e->texture));
    uint8_t* pixels = page ? Graphics_GetTexturePixels(page, e->sourceX, e->sourceY, e->sourceWidth, e->sourceHeight)
                           : nullptr;
    if (!pixels) return false;
    // The pixels go through a row bitmap into the final bitmap. Each intermediate is released as
    // soon as the next step is done, so the failure return has only the copy to delete.
    TBitmap* rows = Bitmap_FromPixelRows(pixels, e->sourceWidth, e->sourceHeight);
    CL_FREE(pixels);
    CBitmap32* copy = rows ? CBitmap32::CreateFromBitmapRGBA(rows, false, false) : nullptr;
    delete rows;
    if (!copy || !copy->IsValid()) {
        delete copy;
        return false;
    }
    bitmap = copy;
    // The drawers and GetTexture prefer the page entry, so it has to be dropped for the new
    // bitmap's texture to be used.
    pageEntry = nullptr;
    CreateTexture();
    return true;
}

// Builds the new bitmap completely before calling Clear, so a failure leaves the record's earlier
// image as it was. The source stays the caller's to delete.
bool CBackground::CreateFromBitmap(IBitmap* source, bool transparent, bool smooth, bool preload, bool keepAlpha) {
    if (!source) return false;
    const int32_t w = source->GetWidth(), h = source->GetHeight();
    const int32_t maxSize = Graphics_GetMaxTextureSize();
    CBitmap32* made = nullptr;
    if (maxSize > 0 && (w > maxSize || h > maxSize)) {
        // An opaque blue stand-in of the largest size the device takes, which takes the remove-background
        // and smooth-edges requests as the image would have (a removed background leaves it all clear).
        DebugConsole->Output(
            "Error creating background: image width or height exceeds maximum texture size of %d\n", maxSize);
        made = CBitmap32::CreateFilled(std::min(w, maxSize), std::min(h, maxSize), 0xFF0000u);
        if (made && made->IsValid() && transparent) {
            made->RemoveBackground();
            if (smooth) made->SmoothEdges();
        }
    } else {
        made = keepAlpha ? CBitmap32::CreateFromBitmapRGBA(source, transparent, smooth)
                         : CBitmap32::CreateFromBitmap(source, transparent, smooth);
    }
    if (!made || !made->IsValid()) {
        delete made;
        return false;
    }
    Clear();
    // The parameters hide the fields of the same name, hence this->. The flags are set after
    // Clear, which resets them, and before CreateTexture, which reads preload.
    this->transparent = transparent;
    this->smooth = smooth;
    this->preload = preload;
    bitmap = made;
    width = made->GetWidth();
    height = made->GetHeight();
    CreateTexture();
    return true;
}

// The earlier image is gone before the new one is made. If the bitmap is not valid, the record is
// left empty, with size 0 and texture -1.
void CBackground::CreateFilled(int32_t w, int32_t h, uint32_t colour, bool preload) {
    Clear();
    this->preload = preload;
    bitmap = CBitmap32::CreateFilled(w, h, colour);
    if (bitmap && !bitmap->IsValid()) {
        delete bitmap;
        bitmap = nullptr;
    }
    width = bitmap ? bitmap->GetWidth() : 0;
    height = bitmap ? bitmap->GetHeight() : 0;
    CreateTexture();
}

void CBackground::CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preload) {
    Clear();
    this->preload = preload;
    // An invalid result is handled as in CreateFilled: no bitmap, size 0 and no texture.
    bitmap = CBitmap32::CreateGradient(w, h, colour1, colour2, kind);
    if (bitmap && !bitmap->IsValid()) {
        delete bitmap;
        bitmap = nullptr;
    }
    width = bitmap ? bitmap->GetWidth() : 0;
    height = bitmap ? bitmap->GetHeight() : 0;
    CreateTexture();
}

void CBackground::SetAlphaFrom(const CBackground* other) {
    // Only records with their own bitmap can take part. One drawn from a page needs
    // Background_Duplicate first, which gives the copy its pixels.
    if (!bitmap || !other || !other->bitmap) {
        DebugConsole->Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    bitmap->SetAlphaFromBitmap(other->bitmap);
    // The texture was made from the old alpha, so it has to be made again for the change to show.
    CreateTexture();
}

bool CBackground::LoadFromMemory(const char* path, const uint8_t* data, int32_t size, bool transparent, bool smooth,
                                 bool preload, bool keepAlpha) {
    uint8_t* pixels = nullptr;
    int32_t w = 0, h = 0;
    bool fromPNG = false;
    // The leading bytes choose the decoder, not the file name. The three signatures differ in
    // their first byte, so at most one decoder runs; other data leaves pixels null.
    if (data && IsJPEG(data, size)) pixels = JPEG_Decode(data, size, &w, &h);
    if (!pixels && data && IsGIF(data, size)) pixels = GIF_Decode(data, size, &w, &h);
    if (!pixels && data && IsPNG(data, size)) {
        PNG_FreeDecoded();
        pixels = PNG_DecodeFromMemory(data, size, &w, &h, false);
        // Remembers which release call the pixels need: PNG_FreeDecoded for the PNG decoder's
        // result, CL_FREE for the other two.
        fromPNG = pixels != nullptr;
    }
    bool made = false;
    if (pixels) {
        BitmapLoader* loader = BitmapLoader_CreateFromPixels(pixels, w, h);
        TBitmap* image = loader ? loader->GetBitmap(0) : nullptr;
        made = image && CreateFromBitmap(image, transparent, smooth, preload, keepAlpha);
        // The image and loader go before the pixels they were made from.
        delete image;
        delete loader;
        if (fromPNG) PNG_FreeDecoded();
        else CL_FREE(pixels);
    }
    // This line covers an unknown format, a failed decode and a bitmap that could not be made. In
    // each case the record keeps what it had.
    if (!made) DebugConsole->Output("Failed to decode background data in %s\n", path ? path : "");
    return made;
}

bool CBackground::LoadFromFile(const char* name, bool transparent, bool smooth, bool preload, bool keepAlpha) {
    int32_t size = 0;
    uint8_t* data = ReadGameFile(name, &size);
    // A file found in neither place returns without a log line and leaves the record unchanged.
    if (!data) return false;
    const bool loaded = LoadFromMemory(name, data, size, transparent, smooth, preload, keepAlpha);
    CL_FREE(data);
    return loaded;
}

// ---- Drawing ----

void CBackground::Draw(float x, float y) {
    // The two branches of each drawer pass the same arguments and differ only in the source, so a
    // change to one belongs in the other too.
    if (pageEntry) TPageEntry_Draw(pageEntry, x, y);
    else Texture_DrawQuad(texture, x, y);
}

void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    // Callers give degrees, the drawing functions take radians: 90 becomes about 1.571.
    const float radians = angle * kPiFloat / 180.0f;
    if (pageEntry) TPageEntry_DrawExt(pageEntry, 0, 0, x, y, xscale, yscale, radians, colour, alpha);
    else Texture_DrawExt(texture, 0, 0, x, y, xscale, yscale, radians, colour, alpha);
}

void CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) {
    // The sizes are divisors below, so a record with no size yet must stop here. A target width or
    // height of 0 or less draws nothing. Otherwise a 64 wide background drawn 128 wide gets a
    // scale of 2.
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
    DrawExt(x, y, w / static_cast<float>(width), h / static_cast<float>(height), 0, colour, alpha);
}

void CBackground::DrawPartExt(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                              uint32_t colour, float alpha) {
    // The 0 before the colour is the angle, where DrawGeneral passes its radians.
    if (pageEntry) TPageEntry_DrawPartExt(pageEntry, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
    else Texture_DrawPartExt(texture, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                              float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                              float alpha) {
    const float radians = angle * kPiFloat / 180.0f;
    if (pageEntry) {
        TPageEntry_DrawGeneral(pageEntry, left, top, w, h, x, y, xscale, yscale, radians, colour1, colour2, colour3,
                               colour4, alpha);
    } else {
        Texture_DrawGeneral(texture, left, top, w, h, x, y, xscale, yscale, radians, colour1, colour2, colour3,
                            colour4, alpha);
    }
}

void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float regionLeft,
                            float regionTop, float regionWidth, float regionHeight, uint32_t colour, float alpha) {
    if (pageEntry) {
        TPageEntry_DrawTiled(pageEntry, 0, 0, x, y, xscale, yscale, htiled, vtiled, regionLeft, regionTop,
                             regionWidth, regionHeight, colour, alpha);
    } else {
        Texture_DrawTiled(texture, 0, 0, x, y, xscale, yscale, htiled, vtiled, regionLeft, regionTop, regionWidth,
                          regionHeight, colour, alpha);
    }
}

// ---- The list ----

void Background_Clear() {
    AssetsBackgroundState& list = List();
    // The slots are released first because clearing the vectors would only drop the raw pointers.
    // The vectors keep their capacity; Background_Shutdown gives that back as well.
    for (size_t i = 0; i < list.backgrounds.size(); ++i) EmptySlot(i);
    list.backgrounds.clear();
    list.names.clear();
}

bool Background_Load(const uint8_t* body, uint32_t length, const uint8_t*) {
    Background_Clear();
    if (length < 4) {
        GameFile_Damaged("the BGND chunk is too short for its entry count");
        return false;
    }
    const uint32_t count = LE_ReadU32(body);
    // The product is taken in 64 bits: in 32 bits a count of 0x40000001 would wrap to 4 and pass.
    // The length test above keeps length - 4 from going below zero.
    if (static_cast<uint64_t>(count) * 4 > length - 4) {
        GameFile_Damaged("the BGND chunk's %u entry offsets run past the chunk", count);
        return false;
    }
    const bool newerFile = g_Script.loaded.game.newerDataFile;
    AssetsBackgroundState& list = List();
    // Both vectors get their full size before reading, so entry i lands in slot i and an entry the
    // file leaves empty keeps a null slot.
    list.backgrounds.assign(count, nullptr);
    list.names.assign(count, nullptr);
    // A record enters the list only after its entry was read in full; one that fails is deleted
    // here.
    auto load = [&list, newerFile](uint32_t i, uint32_t offset, const char* name) {
        auto* background = new CBackground;
        if (!background->LoadFromChunk(offset, newerFile)) {
            delete background;
            return false;
        }
        list.backgrounds[i] = background;
        list.names[i] = CopyName(name);
        return true;
    };
    return ChunkEntries_LoadNamed(body, count, "background", Background_Clear, load);
}

bool Background_BindPageEntries() {
    for (size_t i = 0; i < List().backgrounds.size(); ++i) {
        CBackground* b = List().backgrounds[i];
        // Offset 0 means no page entry, or one that is already bound, since the offset is zeroed
        // below. A second call therefore skips finished records.
        if (!b || b->pageOffset == 0) continue;
        b->pageEntry = TPage_FromFileOffset(b->pageOffset);
        if (!b->pageEntry) {
            GameFile_Damaged("background %u names no texture-page entry", static_cast<uint32_t>(i));
            // One bad reference empties the whole list, so the loop must return at once; the
            // record it was working on no longer exists.
            Background_Clear();
            return false;
        }
        b->pageOffset = 0;
        // The size is the full frame's and not that of the trimmed rectangle on the page.
        b->width = b->pageEntry->fullWidth;
        b->height = b->pageEntry->fullHeight;
    }
    return true;
}

void Background_InitTextures() {
    for (CBackground* b : List().backgrounds) {
        if (b) b->CreateTexture();
    }
}

// Only the textures go. The bitmaps stay, so Background_InitTextures can make the textures again.
void Background_FreeTextures() {
    for (CBackground* b : List().backgrounds) {
        if (b) b->FreeTexture();
    }
}

void Background_Shutdown() {
    Background_Clear();
    List().backgrounds.shrink_to_fit();
    List().names.shrink_to_fit();
}

int32_t Background_Count() { return static_cast<int32_t>(List().backgrounds.size()); }

bool Background_Exists(int32_t index) { return Background_Data(index) != nullptr; }

// The common lookup: null means either an index out of range or an empty slot, so callers need
// only this one test.
CBackground* Background_Data(int32_t index) {
    if (index < 0 || index >= Background_Count()) return nullptr;
    return List().backgrounds[static_cast<size_t>(index)];
}

// The result can be null: a record whose file entry named no text, or one made in an empty slot,
// has no name.
const char* Background_GetName(int32_t index) {
    if (!Background_Data(index)) return "<undefined>";
    return List().names[static_cast<size_t>(index)];
}

// Compares with case and returns the first match, passing over empty slots and records without a
// name.
int32_t Background_Find(const char* name) {
    if (!name) return -1;
    const AssetsBackgroundState& list = List();
    for (size_t i = 0; i < list.backgrounds.size(); ++i) {
        if (list.backgrounds[i] && list.names[i] && strcmp(list.names[i], name) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}

// Appends even when earlier slots are empty. The name comes from the new index: the eighth slot is
// called "__newbackground7".
int32_t Background_Add() {
    AssetsBackgroundState& list = List();
    const auto index = static_cast<int32_t>(list.backgrounds.size());
    char name[256];
    snprintf(name, sizeof name, "__newbackground%d", index);
    list.backgrounds.push_back(new CBackground);
    list.names.push_back(CopyName(name));
    return index;
}

// For an address the index is returned at once, with an empty record that is filled when the
// download arrives. For a file the image is loaded before the return.
int32_t Background_AddFromFile(const char* name, bool transparent, bool smooth, bool preload) {
    if (!name) return -1;
    if (IsAddress(name)) {
        const int32_t index = Background_Add();
        if (StartDownload(index, name, transparent, smooth, preload)) return index;
        DebugConsole->Output("background_add: could not start a download\n");
        UndoAdd(index);
        return -1;
    }
    if (!LoadSave_SaveFileExists(name) && !LoadSave_FileExists(name)) return -1;
    const int32_t index = Background_Add();
    // An image that does not decode leaves nothing behind: a caller told an index would draw nothing.
    if (!Background_Data(index)->LoadFromFile(name, transparent, smooth, preload, !transparent)) {
        UndoAdd(index);
        return -1;
    }
    return index;
}

// True means the new image is already in place. A download returns false, and the earlier image
// stays until the new one has been decoded.
bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload) {
    if (!name || index < 0 || index >= Background_Count()) return false;
    if (IsAddress(name)) {
        // The record has to exist before the download ends, because the callback drops an image
        // whose slot is empty.
        EnsureRecord(index);
        StartDownload(index, name, transparent, smooth, preload);
        return false;
    }
    if (!LoadSave_SaveFileExists(name) && !LoadSave_FileExists(name)) return false;
    // The last argument keeps the file's own alpha only when no background removal was requested.
    return EnsureRecord(index)->LoadFromFile(name, transparent, smooth, preload, !transparent);
}

bool Background_Delete(int32_t index) {
    if (!Background_Data(index)) return false;
    EmptySlot(static_cast<size_t>(index));
    return true;
}

int32_t Background_Duplicate(int32_t index) {
    const CBackground* source = Background_Data(index);
    if (!source) return -1;
    // Adding may reallocate the vector, but that moves only its pointers; the record behind source
    // stays where it is.
    const int32_t copyIndex = Background_Add();
    CBackground* copy = Background_Data(copyIndex);
    copy->Assign(source);
    // The result can be ignored: a copy that already has a bitmap needs nothing, and one whose
    // page cannot be read goes on drawing from the page.
    copy->CopyPageToBitmap();
    return copyIndex;
}

// The destination may be an empty slot, which gets a record, but it must lie within the list.
// Assigning a background to itself succeeds and changes nothing.
bool Background_Assign(int32_t destination, int32_t source) {
    const CBackground* from = Background_Data(source);
    if (!from || destination < 0 || destination >= Background_Count()) return false;
    EnsureRecord(destination)->Assign(from);
    return true;
}

bool Background_Save(int32_t index, const char* name) {
    const CBackground* b = Background_Data(index);
    if (!b || !name) return false;
    if (!b->bitmap) {
        DebugConsole->Output("background_save() failed - no bitmap data available\n");
        return false;
    }
    TBitmap* rows = b->bitmap->ToBitmap32();
    // The first scanline's address serves as the start of the whole image and belongs to rows, so
    // rows is deleted only after saving.
    const uint8_t* pixels = rows ? rows->GetScanline(0, nullptr, nullptr) : nullptr;
    const bool saved = pixels && Image_SavePNG(name, pixels, b->bitmap->GetWidth(), b->bitmap->GetHeight());
    delete rows;
    return saved;
}

int32_t Background_OnImageLoaded(void* userData, const char* url, int32_t httpStatus, const uint8_t* data,
                                 int32_t size, int32_t* asyncLoad) {
    const auto* request = static_cast<const BackgroundRequest*>(userData);
    // Tells whether bytes came, not whether they are an image. A 404 answer with a body gives
    // status 0 and http_status 404, and the test below then leaves the background alone.
    const bool arrived = data && size > 0;
    *asyncLoad = DsMap_CreateFromPairs(4, "filename", 0.0, url ? url : "", "id", static_cast<double>(request->index),
                                       static_cast<const char*>(nullptr), "http_status",
                                       static_cast<double>(httpStatus), static_cast<const char*>(nullptr), "status",
                                       arrived ? 0.0 : -1.0, static_cast<const char*>(nullptr));
    // Looked up only now, as the background may have been deleted during the download. The map is
    // filled before this, so the result is reported even then.
    CBackground* b = Background_Data(request->index);
    if (httpStatus != 200 || !arrived || !b) return kImageLoadedSubtype;
    const bool transparent = request->flags & kRequestTransparent;
    // The log line leaves out the query, which may carry a token.
    char shown[1024];
    Sprite_AddressForLog(url, shown, sizeof shown);
    // The masked flags convert to bool: with flags 5, the preload test gives 4, which is true. A
    // failed decode does not change the value returned.
    b->LoadFromMemory(shown, data, size, transparent, request->flags & kRequestSmooth, request->flags & kRequestPreload,
                      !transparent);
    return kImageLoadedSubtype;
}
