// Sprites made at run time: loading image strips, downloads, duplicates, assignments, merged frames
// and alpha taken from another sprite.
#include "assets/sprite_runtime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "assets/assets_state.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "data/ds_services.h"
#include "graphics/bitmap.h"
#include "graphics/bitmap32.h"
#include "graphics/device_ops.h"
#include "graphics/image_gif.h"
#include "graphics/image_jpeg.h"
#include "graphics/image_png.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "net/http_client.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "script/runtime_error.h"
#include "skeleton/skeleton_sprite.h"

namespace {

// Sprite_OnImageLoaded returns this subtype on both of its exits, so a failed download is reported
// through the same kind of event as a good one.
constexpr int32_t kImageLoadedSubtype = 60;
// Each flag has a bit of its own, so a request packs them with OR and the completion tests them
// with AND. Precise and smooth together give 1 | 4 = 5.
constexpr int32_t kRequestPrecise = 1, kRequestRemoveBackground = 2, kRequestSmooth = 4, kRequestPreload = 8;

// The comparison is case-sensitive. Any name that starts with neither prefix is treated as a file
// name by the callers.
bool IsAddress(const char* name) { return strncmp(name, "http://", 7) == 0 || strncmp(name, "https://", 8) == 0; }

// Compares the tail without regard to case. The name must be longer than the extension, so ".kxs"
// alone does not match while "a.kxs" does, and name + n - e cannot point before the string.
bool EndsWith(const char* name, const char* extension) {
    const size_t n = strlen(name), e = strlen(extension);
    return n > e && strcasecmp(name + n - e, extension) == 0;
}

// The whole file from the save area when it is there, else from the game folder; null when neither
// has it. The block comes from the memory manager.
uint8_t* ReadGameFile(const char* name, int32_t* size) {
    // Stays 0 when the reader sets nothing, so *size has a defined value even when null is
    // returned.
    int bytes = 0;
    void* data = nullptr;
    // The save area is asked first, so a file the game has written there takes the place of a
    // bundled file of the same name.
    if (LoadSave_SaveFileExists(name)) {
        data = LoadSave_ReadFileFromSave(name, &bytes);
    } else {
        data = LoadSave_ReadFileFromBundle(name, &bytes);  // names a name the rules refuse
    }
    *size = bytes;
    // The caller owns the block and gives it back with CL_FREE, as LoadFromFile and LoadVectorFile
    // do.
    return static_cast<uint8_t*>(data);
}

// The length test comes first in these three checks, so a buffer shorter than the signature is
// rejected before its bytes are read.
bool IsJPEG(const uint8_t* d, int32_t n) { return n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF; }
bool IsGIF(const uint8_t* d, int32_t n) { return n >= 4 && memcmp(d, "GIF8", 4) == 0; }
bool IsPNG(const uint8_t* d, int32_t n) { return n >= 4 && d[0] == 0x89 && memcmp(d + 1, "PNG", 3) == 0; }

// Frames without their own bitmaps are data-file page entries, which cannot be edited.
bool HasOwnBitmaps(const CSprite& s) {
    // An empty sprite passes, since 0 bitmaps are enough for 0 frames, and that lets
    // AddFrameFromBitmap and Merge start from nothing. A skeleton sprite fails, because
    // LoadSkeletonFile gives it a frame count of 2147483647 that no bitmap table reaches.
    if (s.bitmaps.size() < static_cast<size_t>(std::max(s.frameCount, 0))) return false;
    return std::all_of(s.bitmaps.begin(), s.bitmaps.end(), [](const CBitmap32* b) { return b != nullptr; });
}

// A sprite without frames takes frames of its own from now on, even if it came from the data file.
void StartOwnFrames(CSprite& s) {
    // The old page entries are dropped from the tables without being deleted here. Rebuild makes
    // new ones after the first bitmaps are in place.
    s.framesFromFile = false;
    s.frameOffsets.clear();
    s.frames.clear();
}

// Textures, page entries, box and masks after the bitmaps changed.
void Rebuild(CSprite& s) {
    // The order matters: the textures come from the bitmaps, and the page entries then describe
    // those textures. Callers must have the bitmaps, size and frame count in place before this
    // runs.
    s.CreateTextures();
    s.CreatePageEntries();
    s.ComputeBoundingBox();
    s.CreateMask();
}

// Converts one bitmap into a frame the caller owns. With keepAlpha the RGBA conversion is used,
// otherwise the plain one.
CBitmap32* FrameFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    CBitmap32* frame = keepAlpha ? CBitmap32::CreateFromBitmapRGBA(bitmap, removeBackground, smooth)
                                 : CBitmap32::CreateFromBitmap(bitmap, removeBackground, smooth);
    // An invalid result is turned into null here, so CreateFromBitmap and AddFrameFromBitmap need
    // only a null test and cannot store an unusable frame.
    if (frame && !frame->IsValid()) {
        delete frame;
        frame = nullptr;
    }
    return frame;
}

}  // namespace

void Sprite_AddressForLog(const char* url, char* out, int32_t size) {
    if (size <= 0) return;
    // Counts the characters before the first '?' or '#', or the whole string when it has neither.
    // A null address counts as empty.
    size_t n = strcspn(url ? url : "", "?#");
    // One byte is kept for the terminator: with size 8 and a 20-character address, 7 characters
    // are copied and out[7] ends the string.
    n = std::min(n, static_cast<size_t>(size - 1));
    if (n) memcpy(out, url, n);
    out[n] = '\0';
}

// ---- Frames from images ----

bool CSprite::LoadStrip(IBitmapLoader* loader, bool removeBackground, bool smooth, int32_t frames, bool keepAlpha) {
    TBitmap* image = loader ? loader->GetBitmap(0) : nullptr;
    // The sprite is cleared before the image is checked, so a failed load does not keep the
    // earlier contents. The two settings are stored after it so that clearing cannot undo them.
    Clear();
    transparent = removeBackground;
    this->smooth = smooth;
    if (!image) {
        DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    // A count of zero or less means one frame, which also keeps the division below from dividing
    // by zero.
    if (frames < 1) frames = 1;
    // The division rounds down and the leftover columns on the right are not used: 100 pixels in 3
    // frames gives 33 each, and column 99 belongs to no frame.
    const int32_t frameWidth = image->GetWidth() / frames;
    const int32_t frameHeight = image->GetHeight();
    // A strip of more frames than columns has no pixels to give them.
    if (frameWidth < 1 || frameHeight < 1) {
        delete image;
        return false;
    }
    // The conversion runs on the whole strip before it is cut, so background removal sees all
    // frames as one image. With keepAlpha, removal and smoothing are both switched off and the
    // image's own alpha is used.
    CBitmap32* strip = keepAlpha ? CBitmap32::CreateFromBitmapEx(image, false, false, true)
                                 : CBitmap32::CreateFromBitmapEx(image, removeBackground, smooth, false);
    delete image;
    if (!strip || !strip->IsValid()) {
        delete strip;
        return false;
    }
    for (int32_t i = 0; i < frames; ++i) {
        // Frame i starts at column i * frameWidth, so with a width of 33 the frames start at 0, 33
        // and 66. The frames outlive the strip, which is deleted after the loop.
        bitmaps.push_back(CBitmap32::CreateSubImage(strip, i * frameWidth, 0, frameWidth, frameHeight));
    }
    delete strip;
    width = frameWidth;
    height = frameHeight;
    frameCount = frames;
    return true;
}

// Common end of the PNG, JPEG and GIF loaders: wraps the decoded pixels in a loader, cuts them
// with LoadStrip, then builds all that is derived from the frames. The pixels stay the caller's to
// release.
bool CSprite::LoadFromPixels(const uint8_t* pixels, int32_t w, int32_t h, int32_t frames, bool precise,
                             bool removeBackground, bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
    BitmapLoader* loader = BitmapLoader_CreateFromPixels(pixels, w, h);
    const bool loaded = LoadStrip(loader, removeBackground, smooth, frames, keepAlpha);
    delete loader;
    if (!loaded) {
        // LoadStrip may have stored its settings before failing; clearing again removes those too.
        Clear();
        return false;
    }
    // These fields are set after LoadStrip, which clears the sprite, and before Rebuild, so that
    // the box and mask are computed with the final settings.
    originX = xorig;
    originY = yorig;
    bboxMode = 0;
    preload = true;
    this->precise = precise;
    Rebuild(*this);
    return true;
}

bool CSprite::LoadPNG(const uint8_t* data, int32_t size, int32_t frames, bool precise, bool removeBackground,
                      bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
    // The decoder hands back an image it still holds; start from none.
    PNG_FreeDecoded();
    int32_t w = 0, h = 0;
    uint8_t* pixels = PNG_DecodeFromMemory(data, size, &w, &h, false);
    // Undecodable data returns before the sprite is touched, so LoadFromFile can try another
    // format on the same sprite.
    if (!pixels) return false;
    const bool loaded = LoadFromPixels(pixels, w, h, frames, precise, removeBackground, smooth, xorig, yorig, keepAlpha);
    // The decoder still holds these pixels, so they are released through it and not with CL_FREE
    // as in the JPEG and GIF loaders. This must wait until LoadFromPixels has finished reading
    // them.
    PNG_FreeDecoded();
    return loaded;
}

bool CSprite::LoadJPEG(const uint8_t* data, int32_t size, int32_t frames, bool precise, bool removeBackground,
                       bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
    int32_t w = 0, h = 0;
    uint8_t* pixels = JPEG_Decode(data, size, &w, &h);
    if (!pixels) return false;
    const bool loaded = LoadFromPixels(pixels, w, h, frames, precise, removeBackground, smooth, xorig, yorig, keepAlpha);
    // The JPEG decoder hands the pixel block over, so it is freed here whether or not the frames
    // could be made.
    CL_FREE(pixels);
    return loaded;
}

bool CSprite::LoadGIF(const uint8_t* data, int32_t size, int32_t frames, bool precise, bool removeBackground,
                      bool smooth, int32_t xorig, int32_t yorig, bool keepAlpha) {
    int32_t w = 0, h = 0;
    uint8_t* pixels = GIF_Decode(data, size, &w, &h);
    if (!pixels) return false;
    const bool loaded = LoadFromPixels(pixels, w, h, frames, precise, removeBackground, smooth, xorig, yorig, keepAlpha);
    CL_FREE(pixels);
    return loaded;
}

namespace {
// Skeleton files are known by their extension in any case (HERO.JSON as well as hero.json).
bool EndsWithJson(const char* name) {
    // The length test keeps name + n - 5 inside the string. Unlike EndsWith, a name that is just
    // ".json" counts.
    const size_t n = std::strlen(name);
    return n >= 5 && strcasecmp(name + n - 5, ".json") == 0;
}
}  // namespace

bool CSprite::LoadSkeletonFile(const char* name) {
    auto* resource = new CSkeletonSprite;
    resource->ConstructFromFile(name);
    // The resource is checked before the sprite is cleared, so a file that is no skeleton leaves
    // the sprite as it was for the image attempt in LoadFromFile.
    if (!resource->IsValid()) {
        delete resource;
        return false;
    }
    Clear();
    kind = SPRITE_SKELETON;
    // The largest int32_t stands in for a frame count. Code that loops over frames has to rule out
    // skeletons first, as CopyPagesToBitmaps does by testing kind.
    frameCount = 2147483647;
    // The sprite holds the resource from here on; only the failed path above deletes it.
    skeleton = resource;
    return true;
}

bool CSprite::LoadFromFile(const char* name, int32_t frames, bool precise, bool removeBackground, bool smooth,
                           bool /*preload*/, int32_t xorig, int32_t yorig, bool keepAlpha) {
    // A ".json" file that reads as a skeleton makes a skeleton sprite; otherwise it is taken as an image.
    if (EndsWithJson(name) && LoadSkeletonFile(name)) return true;
    int32_t size = 0;
    uint8_t* data = ReadGameFile(name, &size);
    if (!data) return false;
    bool loaded = false;
    // The format is chosen from the first bytes and not from the extension, so a JPEG file named
    // with ".png" still loads.
    if (IsJPEG(data, size)) {
        loaded = LoadJPEG(data, size, frames, precise, removeBackground, smooth, xorig, yorig, keepAlpha);
    } else if (IsGIF(data, size)) {
        loaded = LoadGIF(data, size, frames, precise, removeBackground, smooth, xorig, yorig, keepAlpha);
    }
    // PNG is the last resort for unrecognised data and also after a JPEG or GIF attempt failed. No
    // signature is tested here, so it is the decoder that turns down other data.
    if (!loaded) loaded = LoadPNG(data, size, frames, precise, removeBackground, smooth, xorig, yorig, keepAlpha);
    CL_FREE(data);
    return loaded;
}

bool CSprite::LoadVectorFile(const char* name, int32_t xorig, int32_t yorig) {
    int32_t size = 0;
    uint8_t* data = ReadGameFile(name, &size);
    if (!data) return false;
    // A missing file has already returned with the sprite untouched; from here on the old contents
    // are gone, even if parsing fails.
    Clear();
    const bool loaded = size > 0 && LoadVector(data, static_cast<size_t>(size), xorig, yorig);
    CL_FREE(data);
    if (!loaded) {
        DebugConsole->Output("sprite_add: %s is not a readable vector sprite file\n", name);
        Clear();
        return false;
    }
    // The kind is set only after a successful parse, so a failed file does not leave an empty
    // sprite marked as vector.
    kind = SPRITE_VECTOR;
    return true;
}

bool CSprite::CreateFromBitmap(IBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload,
                               int32_t xorig, int32_t yorig, bool keepAlpha) {
    // Clearing comes first, so a null or unusable bitmap leaves the sprite empty and not with its
    // former frames.
    Clear();
    CBitmap32* frame = bitmap ? FrameFromBitmap(bitmap, transparent, smooth, keepAlpha) : nullptr;
    if (!frame) return false;
    frameCount = 1;
    width = frame->GetWidth();
    height = frame->GetHeight();
    this->transparent = transparent;
    this->smooth = smooth;
    this->preload = preload;
    bboxMode = 0;
    this->precise = precise;
    originX = xorig;
    originY = yorig;
    bitmaps.push_back(frame);
    Rebuild(*this);
    return true;
}

bool CSprite::AddFrameFromBitmap(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    // Frames on data-file texture pages have no bitmaps to add to.
    if (!HasOwnBitmaps(*this) || !bitmap) return false;
    CBitmap32* frame = FrameFromBitmap(bitmap, removeBackground, smooth, keepAlpha);
    if (!frame) return false;
    // The first frame decides the sprite's size and later ones are resized to it: after a 32x32
    // first frame, a 64x64 bitmap is stored as 32x32.
    if (frameCount <= 0) {
        StartOwnFrames(*this);
        width = frame->GetWidth();
        height = frame->GetHeight();
    }
    frame->Resize(width, height);
    bitmaps.push_back(frame);
    // Taken from the table and not incremented, so the count and the bitmaps cannot drift apart.
    frameCount = static_cast<int32_t>(bitmaps.size());
    Rebuild(*this);
    return true;
}

// Appends copies of the source's frames, resized to this sprite's size. Both sprites need their
// own bitmaps, and the source keeps its frames unchanged.
bool CSprite::Merge(const CSprite* source) {
    if (!HasOwnBitmaps(*this)) {
        Code_RuntimeError("sprite_merge() requires the destination sprite to have been duplicated", false);
        return false;
    }
    if (!HasOwnBitmaps(*source)) {
        Code_RuntimeError("sprite_merge() requires the source sprite to have been duplicated", false);
        return false;
    }
    if (frameCount <= 0) {
        StartOwnFrames(*this);
        width = source->width;
        height = source->height;
    }
    // Copies first: the source may be this sprite, whose table grows below.
    std::vector<CBitmap32*> copies;
    // HasOwnBitmaps has shown that the source has at least this many bitmaps, none of them null,
    // so the loop can index without further checks. Merging a 3-frame sprite into itself copies 3
    // and ends with 6.
    const size_t count = static_cast<size_t>(std::max(source->frameCount, 0));
    for (size_t i = 0; i < count; ++i) {
        CBitmap32* copy = CBitmap32::CreateCopy(source->bitmaps[i]);
        copy->Resize(width, height);
        copies.push_back(copy);
    }
    bitmaps.insert(bitmaps.end(), copies.begin(), copies.end());
    frameCount = static_cast<int32_t>(bitmaps.size());
    Rebuild(*this);
    return true;
}

void CSprite::SetAlphaFromSprite(const CSprite* source) {
    // An empty source changes nothing, and returning here also keeps the modulo below from
    // dividing by zero.
    if (source->frameCount <= 0) return;
    if (!HasOwnBitmaps(*this)) {
        Code_RuntimeError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated",
                          false);
        return;
    }
    if (!HasOwnBitmaps(*source)) {
        Code_RuntimeError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
        return;
    }
    for (int32_t i = 0; i < frameCount; ++i) {
        // The source frames repeat when there are fewer of them: 3 source frames over 5 frames are
        // used in the order 0, 1, 2, 0, 1.
        bitmaps[static_cast<size_t>(i)]->SetAlphaFromBitmap(source->bitmaps[static_cast<size_t>(i % source->frameCount)]);
    }
    CreateTextures();
    CreatePageEntries();
}

// Reads each frame back from its texture page into a bitmap of its own. It works all or nothing:
// the new frames gather in a separate table, so a failure leaves the sprite's bitmaps as they
// were.
bool CSprite::CopyPagesToBitmaps() {
    if (kind != SPRITE_BITMAP || frameCount <= 0) return false;
    std::vector<CBitmap32*> made;
    auto fail = [&made] {
        for (CBitmap32* b : made) delete b;
        return false;
    };
    for (int32_t i = 0; i < frameCount; ++i) {
        // The page table may be shorter than the frame count, so the index is checked, and a
        // missing entry fails the whole copy.
        const TPageEntry* e = static_cast<size_t>(i) < frames.size() ? frames[static_cast<size_t>(i)] : nullptr;
        if (!e) return fail();
        CBitmap32* frame = TPage_ReadFullFrame(e);
        if (!frame) return fail();
        // Frames of one sprite share its size, so a page frame of other dimensions is resized to
        // match.
        if (frame->GetWidth() != width || frame->GetHeight() != height) frame->Resize(width, height);
        made.push_back(frame);
    }
    // The old bitmaps are deleted only once all new frames exist.
    for (CBitmap32* b : bitmaps) delete b;
    bitmaps = std::move(made);
    return true;
}

// ---- The sprite list's run-time additions ----

int32_t Sprite_AddFromFile(const char* name, int32_t frameCount, bool precise, bool removeBackground, bool smooth,
                           bool preload, int32_t xorig, int32_t yorig) {
    if (!name) return -1;
    // The slot is made first because a download needs an index to fill later. Each failure path
    // must take it back with Sprite_UndoAdd.
    const int32_t index = Sprite_AddEmpty();
    CSprite* sprite = Sprite_Get(index);
    if (IsAddress(name)) {
        auto* request = static_cast<SpriteRequest*>(CL_ALLOC(sizeof(SpriteRequest)));
        *request = {index, frameCount, xorig, yorig,
                    (precise ? kRequestPrecise : 0) | (removeBackground ? kRequestRemoveBackground : 0) |
                        (smooth ? kRequestSmooth : 0) | (preload ? kRequestPreload : 0)};
        // A started download returns the index at once, and Sprite_OnImageLoaded fills the sprite
        // later. If the start fails, the request still belongs to this function and is freed
        // below.
        if (Http_GetBytes(name, Sprite_OnImageLoaded, Sprite_FreeRequest, request)) return index;
        char shown[1024];
        Sprite_AddressForLog(name, shown, sizeof shown);
        DebugConsole->Output("sprite_add: could not start the download of %s\n", shown);
        CL_FREE(request);
        Sprite_UndoAdd(index);
        return -1;
    }
    // Vector files are picked by extension, the rest by content in LoadFromFile. The last argument
    // keeps the image's alpha exactly when no background removal was asked for.
    const bool loaded = EndsWith(name, ".kxs") ? sprite->LoadVectorFile(name, xorig, yorig)
                                               : sprite->LoadFromFile(name, frameCount, precise, removeBackground,
                                                                      smooth, preload, xorig, yorig, !removeBackground);
    if (!loaded) {
        Sprite_UndoAdd(index);
        return -1;
    }
    sprite->index = index;
    sprite->name = g_Assets.sprites.names[static_cast<size_t>(index)];
    return index;
}

bool Sprite_Replace(int32_t index, const char* name, int32_t frameCount, bool precise, bool removeBackground,
                    bool smooth, bool preload, int32_t xorig, int32_t yorig) {
    if (!name || index < 0 || index >= Sprite_Count()) return false;
    // Fills an empty slot with a new sprite, named "__newsprite7" for slot 7, and leaves an
    // occupied slot alone.
    auto ensureSprite = [index] {
        if (!Sprite_Get(index)) {
            char name[256];
            snprintf(name, sizeof name, "__newsprite%d", index);
            Sprite_Store(index, new CSprite, name);
        }
        return Sprite_Get(index);
    };
    if (IsAddress(name)) {
        ensureSprite();
        auto* request = static_cast<SpriteRequest*>(CL_ALLOC(sizeof(SpriteRequest)));
        *request = {index, frameCount, xorig, yorig,
                    (precise ? kRequestPrecise : 0) | (removeBackground ? kRequestRemoveBackground : 0) |
                        (smooth ? kRequestSmooth : 0) | (preload ? kRequestPreload : 0)};
        if (!Http_GetBytes(name, Sprite_OnImageLoaded, Sprite_FreeRequest, request)) CL_FREE(request);
        return false;
    }
    // Tested before ensureSprite, so a missing file does not create a sprite in an empty slot.
    if (!LoadSave_SaveFileExists(name) && !LoadSave_FileExists(name)) return false;
    CSprite* sprite = ensureSprite();
    const bool loaded = EndsWith(name, ".kxs") ? sprite->LoadVectorFile(name, xorig, yorig)
                                               : sprite->LoadFromFile(name, frameCount, precise, removeBackground,
                                                                      smooth, preload, xorig, yorig, !removeBackground);
    // Done even after a failed load: the slot keeps its sprite, with its own index and name, and
    // only the result tells of the failure.
    sprite->index = index;
    sprite->name = g_Assets.sprites.names[static_cast<size_t>(index)];
    return loaded;
}

int32_t Sprite_OnImageLoaded(void* userData, const char* url, int32_t httpStatus, const uint8_t* data, int32_t size,
                             int32_t* asyncLoad) {
    const auto* request = static_cast<const SpriteRequest*>(userData);
    // "status" says only whether bytes came, not whether they are usable: a 404 answer with a body
    // gives status 0 and http_status 404. The map is built before the checks below so that
    // failures are reported too.
    const bool arrived = data && size > 0;
    *asyncLoad = DsMap_CreateFromPairs(4, "filename", 0.0, url ? url : "", "id", static_cast<double>(request->index),
                                       static_cast<const char*>(nullptr), "http_status",
                                       static_cast<double>(httpStatus), static_cast<const char*>(nullptr), "status",
                                       arrived ? 0.0 : -1.0, static_cast<const char*>(nullptr));
    // Looked up by index now, not kept as a pointer in the request, because the sprite may have
    // been removed while the download ran.
    CSprite* sprite = Sprite_Get(request->index);
    if (httpStatus != 200 || !arrived || !sprite) return kImageLoadedSubtype;
    const bool precise = request->flags & kRequestPrecise, removeBackground = request->flags & kRequestRemoveBackground;
    const bool smooth = request->flags & kRequestSmooth;
    bool loaded = false;
    // Each decoder runs only if its signature matches and nothing has loaded yet. Unlike
    // LoadFromFile, data with no known signature is not offered to the PNG decoder.
    if (IsJPEG(data, size)) {
        loaded = sprite->LoadJPEG(data, size, request->frameCount, precise, removeBackground, smooth, request->xorig,
                                  request->yorig, !removeBackground);
    }
    if (!loaded && IsGIF(data, size)) {
        loaded = sprite->LoadGIF(data, size, request->frameCount, precise, removeBackground, smooth, request->xorig,
                                 request->yorig, !removeBackground);
    }
    if (!loaded && IsPNG(data, size)) {
        loaded = sprite->LoadPNG(data, size, request->frameCount, precise, removeBackground, smooth, request->xorig,
                                 request->yorig, !removeBackground);
    }
    if (!loaded) {
        char shown[1024];
        Sprite_AddressForLog(url, shown, sizeof shown);
        DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", shown);
    }
    return kImageLoadedSubtype;
}

void Sprite_FreeRequest(void* request) { CL_FREE(request); }

int32_t Sprite_Duplicate(int32_t index) {
    CSprite* source = Sprite_Get(index);
    if (!source) return -1;
    const int32_t copyIndex = Sprite_AddEmpty();
    CSprite* copy = Sprite_Get(copyIndex);
    copy->Assign(source);
    // No bitmaps after Assign means the frames live on texture pages. If they cannot be read back,
    // the copy stays as Assign left it and its index is still returned.
    if (copy->bitmaps.empty() && copy->CopyPagesToBitmaps()) {
        // Its own frames now: drop the shared page entries for entries over its own textures.
        copy->frames.clear();
        copy->framesFromFile = false;
        copy->frameOffsets.clear();
        copy->CreateTextures();
        copy->CreatePageEntries();
    }
    // The copy takes the index and name of its own slot, so it is not known by those of the
    // source.
    copy->index = copyIndex;
    copy->name = g_Assets.sprites.names[static_cast<size_t>(copyIndex)];
    return copyIndex;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
    if (destination < 0 || destination >= Sprite_Count()) return false;
    CSprite* from = Sprite_Get(source);
    // The source is checked before an empty destination is filled, so a failed call creates no
    // sprite.
    if (!from) return false;
    CSprite* to = Sprite_Get(destination);
    if (!to) {
        char name[256];
        snprintf(name, sizeof name, "__newsprite%d", destination);
        Sprite_Store(destination, new CSprite, name);
        to = Sprite_Get(destination);
    }
    // A sprite assigned to itself stays as it is.
    if (to != from) to->Assign(from);
    to->index = destination;
    to->name = g_Assets.sprites.names[static_cast<size_t>(destination)];
    return true;
}
