// The skeleton sprite's resource: reading it from the data file or from files, the page-texture and
// file hooks the atlas and JSON readers call, and the lists scripts ask for.
#include "skeleton/skeleton_sprite.h"

#include <cstring>
#include <string>
#include <vector>

#include "data/ds_checked.h"
#include "data/ds_list.h"
#include "data/ds_services.h"
#include "graphics/graphics_state.h"
#include "graphics/image_png.h"
#include "graphics/texture_table.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/sandbox.h"
#include "script/value.h"
#include "skeleton/animation.h"
#include "skeleton/skeleton_state.h"

// Builds an atlas, a reader and setup data by two routes. The data-file constructor decodes both
// texts into copies and parks the page image in g_Skeleton, where AtlasPage_CreateTexture finds it
// while the atlas is built. The file route keeps that pointer null, so the same hook loads the
// page through Util_ReadFile. On both routes the atlas comes first, since the reader is created
// from it and then produces the data. The list methods read that data and do nothing without it.
void Skeleton_Unscramble(uint8_t* bytes, size_t length) {
    uint32_t key = kSkeletonScrambleSeed;
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] ^ (key & 0xFF));
        // The key depends on position alone, so each text must be decoded from its own first byte.
        // Unsigned arithmetic wraps at 32 bits. The first key byte is 0x55 and the second 0x6A:
        // 0x55 * 0x6D + 0x39 is 9322, whose low byte is 106.
        key = key * 1103515245u + 12345u;
    }
}

// ---- Host hooks ----

namespace {

// A texture of the decoded page; 0 without a device (a headless run keeps the geometry only).
int32_t PageTexture(uint8_t* pixels, int32_t w, int32_t h) {
    if (!g_Graphics.device.device) return 0;
    const int32_t id = Texture_CreateFromPixels(w, h, pixels, w * h * 4);
    // A negative id becomes 0, the same value a run without a device gives.
    return id < 0 ? 0 : id;
}

}  // namespace

void AtlasPage_CreateTexture(AtlasPage* page, const char* path) {
    // A parked image takes precedence and the path is then ignored.
    if (g_Skeleton.pendingImage) {
        int32_t w = 0, h = 0;
        uint8_t* pixels = PNG_DecodeFromMemory(g_Skeleton.pendingImage, g_Skeleton.pendingLength, &w, &h, false);
        if (pixels) {
            // The page takes the size stored in the data file, while the texture takes the decoded
            // one: with a stored width of 1024 and a 512-pixel PNG, the page says 1024 and the
            // texture is 512 wide.
            page->width = g_Skeleton.pendingWidth;
            page->height = g_Skeleton.pendingHeight;
            page->texture = PageTexture(pixels, w, h);
        }
        // The decoder's pixels are released only after the texture has been made from them.
        PNG_FreeDecoded();
        // Returns even when decoding failed, so a parked image never falls back to the path.
        return;
    }
    int32_t length = 0;
    char* file = Util_ReadFile(path, &length);
    if (!file) return;
    int32_t w = 0, h = 0;
    uint8_t* pixels = PNG_DecodeFromMemory(file, length, &w, &h, false);
    if (pixels) {
        page->width = w;
        page->height = h;
        page->texture = PageTexture(pixels, w, h);
    }
    PNG_FreeDecoded();
    // The block from Util_ReadFile belongs to the caller, and the decoder reads from it until
    // here.
    CL_FREE(file);
}

// Page textures stay in the texture table for the rest of the run.
void AtlasPage_DisposeTexture(AtlasPage*) {}

// Through the file sandbox: the save area first, then the game's own files.
char* Util_ReadFile(const char* path, int32_t* length) {
    *length = 0;
    if (!path || !*path) return nullptr;
    int size = 0;
    void* block = nullptr;
    if (LoadSave_SaveFileExists(path)) block = LoadSave_ReadFileFromSave(path, &size);
    else if (LoadSave_FileExists(path)) block = LoadSave_ReadFileFromBundle(path, &size);
    if (!block) return nullptr;
    *length = size;
    return static_cast<char*>(block);
}

// ---- The resource ----

CSkeletonSprite::CSkeletonSprite(const uint8_t* text, uint32_t jsonLength, uint32_t atlasLength, uint32_t imageLength,
                                 int32_t pageWidth, int32_t pageHeight) {
    // The data file's image is read-only: unscramble copies.
    std::vector<uint8_t> json(text, text + jsonLength);
    // With a jsonLength of 100 and an atlasLength of 40, the atlas text is bytes 100 to 139 and
    // the image starts at 140.
    std::vector<uint8_t> atlasText(text + jsonLength, text + jsonLength + atlasLength);
    Skeleton_Unscramble(json.data(), json.size());
    Skeleton_Unscramble(atlasText.data(), atlasText.size());
    // The image is neither copied nor unscrambled, so the source bytes must stay valid until
    // Atlas_Create returns.
    g_Skeleton.pendingImage = text + jsonLength + atlasLength;
    g_Skeleton.pendingLength = static_cast<int32_t>(imageLength);
    g_Skeleton.pendingWidth = pageWidth;
    g_Skeleton.pendingHeight = pageHeight;
    atlas = Atlas_Create(reinterpret_cast<const char*>(atlasText.data()), static_cast<int32_t>(atlasText.size()), "", 0);
    // Cleared at once, or pages of a later atlas would take this image instead of their own file.
    g_Skeleton.pendingImage = nullptr;
    g_Skeleton.pendingLength = g_Skeleton.pendingWidth = g_Skeleton.pendingHeight = 0;
    reader = SkeletonJson_Create(atlas);
    data = SkeletonJson_ReadSkeletonData(reader, reinterpret_cast<const char*>(json.data()), json.size());
    // The object still exists after a failure; IsValid then returns false.
    if (!data) DebugConsole->Output("Error: %s\n", reader->error.c_str());
}

CSkeletonSprite::~CSkeletonSprite() {
    // Released in the reverse of the order in which they were created.
    SkeletonData_Dispose(data);
    SkeletonJson_Dispose(reader);
    Atlas_Dispose(atlas);
}

void CSkeletonSprite::ConstructFromFile(const char* path) {
    const std::string p = path ? path : "";
    const size_t dot = p.rfind('.');
    const size_t sep = p.find_last_of("/\\");
    std::string folder, name;
    // A path without a separator has an empty folder; the name runs up to the extension.
    const size_t nameStart = sep == std::string::npos ? 0 : sep + 1;
    // A dot before the name belongs to a folder: in "anim.v2/hero" the dot is at 4 and the name
    // starts at 8, so the name runs to the end. In "anim.v2/hero.json" it stops at 12, giving
    // "hero".
    const size_t nameEnd = dot == std::string::npos || dot < nameStart ? p.size() : dot;
    // The folder keeps its trailing separator, because Load joins folder and name with nothing
    // between.
    folder = p.substr(0, nameStart);
    name = p.substr(nameStart, nameEnd - nameStart);
    g_Skeleton.pendingImage = nullptr;
    Load(name.c_str(), folder.c_str());
}

bool CSkeletonSprite::Load(const char* name, const char* folder) {
    const std::string base = std::string(folder ? folder : "") + (name ? name : "");
    atlas = Atlas_CreateFromFile((base + ".atlas").c_str(), 0);
    if (atlas && !atlas->regions.empty() && !atlas->pages.empty()) {
        const AtlasRegion& r = *atlas->regions.front();
        const AtlasPage& p = *atlas->pages.front();
        DebugConsole->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
        DebugConsole->Output("First page name: %s, size: %d, %d\n", p.name.c_str(), p.width, p.height);
    }
    if (!atlas) return false;
    reader = SkeletonJson_Create(atlas);
    data = SkeletonJson_ReadSkeletonDataFile(reader, (base + ".json").c_str());
    if (!data) {
        DebugConsole->Output("Error: %s\n", reader->error.c_str());
        // The atlas and reader are kept here and released by the destructor.
        return false;
    }
    DebugConsole->Output("Default skin name: %s\n", data->defaultSkin ? data->defaultSkin->name.c_str() : "");
    return true;
}

float CSkeletonSprite::FirstAnimationDuration() const {
    return data && !data->animations.empty() ? data->animations.front()->duration : 0.0f;
}

// ---- Lists ----

namespace {

void AppendText(CDS_List* list, const char* text) {
    RValue v;
    RValue_SetUndefined(&v);
    RValue_MakeString(&v, text);
    list->Add(&v);
    RValue_Free(&v);
}

// Appends the names of one of a skeleton's tables (its animations or skins) to a list.
template <typename Table>
void ListNames(int32_t listId, const SkeletonData* data, Table SkeletonData::*table) {
    CDS_List* list = DsList_GetChecked(listId);
    if (!list || !data) return;
    // The member pointer picks the table; names follow the list's existing entries in table order.
    for (const auto& item : data->*table) AppendText(list, item->name.c_str());
}

}  // namespace

void CSkeletonSprite::ListAnimations(int32_t listId) const { ListNames(listId, data, &SkeletonData::animations); }

void CSkeletonSprite::ListSkins(int32_t listId) const { ListNames(listId, data, &SkeletonData::skins); }

void CSkeletonSprite::ListSlots(int32_t listId) const {
    CDS_List* list = DsList_GetChecked(listId);
    if (!list || !data) return;
    for (const auto& s : data->slots) {
        // Each entry is a key, a number and a string; the 0.0 fills the number's place beside a
        // string value. A slot "hand" on bone "arm" with no attachment name gives "hand", "arm"
        // and "(none)".
        const int32_t map = DsMap_CreateFromPairs(3, "name", 0.0, s->name.c_str(), "bone", 0.0,
                                                  s->boneData->name.c_str(), "attachment", 0.0,
                                                  s->hasAttachmentName ? s->attachmentName.c_str() : "(none)");
        RValue v;
        RValue_SetUndefined(&v);
        // The list receives the map's id as a real, and every call makes new maps.
        RValue_InitReal(&v, map);
        list->Add(&v);
    }
}
