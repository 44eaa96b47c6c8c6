// The sprite table, its owned names and the name map.
#include "assets/sprite_list.h"

#include <cstdio>
#include <cstring>

#include "assets/assets_state.h"
#include "assets/sprite.h"
#include "data/chunk_entries.h"
#include "data/game_file.h"
#include "graphics/tpage.h"
#include "platform/little_endian.h"
#include "platform/memory.h"

namespace {

// Keeps the sprite table in g_Assets.sprites as parallel lists of sprites and owned names, plus a
// map from name to index. Sprite_Store fills a slot and EmptySlot empties it; loading, adding,
// deleting and clearing go through these two, which keeps the three in step. Sprite_Load has to
// come first, then Sprite_BindPageEntries turns the stored frame offsets into page entries.
// Deleting leaves a hole instead of moving later sprites, so an index stays good for the others.
AssetsSpriteState& List() { return g_Assets.sprites; }

// The name must not be null; Sprite_Store substitutes an empty one. The copy belongs to the table
// and is released with CL_FREE in EmptySlot.
char* CopyName(const char* name) {
    size_t length = strlen(name) + 1;
    char* copy = static_cast<char*>(CL_ALLOC(length));
    memcpy(copy, name, length);
    return copy;
}

// Empties one slot: the sprite goes, then its name leaves the map and is freed.
void EmptySlot(size_t index) {
    AssetsSpriteState& list = List();
    if (CSprite* sprite = list.sprites[index]) {
        sprite->Clear();
        delete sprite;
        // Clearing the pointer makes a second pass over the slot harmless, for instance
        // Sprite_Clear after Sprite_Delete.
        list.sprites[index] = nullptr;
    }
    if (char* name = list.names[index]) {
        // The slot's own entry goes (its name is the entry's key); another slot of the same name (a
        // data file with duplicates) keeps its entry and is found from now on.
        list.nameMap.Remove(name);
        // Freed last: the map entry is keyed by this text, and the sprite whose name field points
        // to it is already gone.
        CL_FREE(name);
        list.names[index] = nullptr;
    }
}

// Slots hold at most this many sprites; past it an index no longer fits the table's int32 count.
constexpr size_t kMaxSprites = 0x7FFFFFFF;

}  // namespace

bool Sprite_Store(int32_t index, CSprite* sprite, const char* name) {
    // On false the sprite still belongs to the caller; otherwise the table owns it from here on.
    if (index < 0) return false;
    AssetsSpriteState& list = List();
    auto slot = static_cast<size_t>(index);
    // Storing at index 5 in a table of 3 makes the size 6 and leaves slots 3 and 4 empty.
    if (slot >= list.sprites.size()) {
        list.sprites.resize(slot + 1, nullptr);
        list.names.resize(slot + 1, nullptr);
    }
    // Deletes the present occupant, so the sprite passed in must not be the one this slot already
    // holds.
    EmptySlot(slot);
    if (!sprite) return true;
    list.sprites[slot] = sprite;
    list.names[slot] = CopyName(name ? name : "");
    // The key is the slot's own copy, because the caller's text may be short-lived, like the local
    // buffer in Sprite_AddEmpty.
    list.nameMap.Insert(list.names[slot], index);
    sprite->index = index;
    sprite->name = list.names[slot];
    return true;
}

bool Sprite_Load(const uint8_t* body, uint32_t length, const uint8_t*) {
    Sprite_Clear();
    if (length < 4) {
        GameFile_Damaged("the SPRT chunk is too short for its entry count");
        return false;
    }
    const uint32_t count = LE_ReadU32(body);
    // Multiplied in 64 bits: a count of 0x40000001 would wrap to 4 in 32 bits and pass. A chunk of
    // 12 bytes has room for 2 offsets.
    if (static_cast<uint64_t>(count) * 4 > length - 4) {
        GameFile_Damaged("the SPRT chunk's %u entry offsets run past the chunk", count);
        return false;
    }
    AssetsSpriteState& list = List();
    list.sprites.assign(count, nullptr);
    list.names.assign(count, nullptr);
    return ChunkEntries_LoadNamed(body, count, "sprite", Sprite_Clear, [](uint32_t i, uint32_t offset, const char* name) {
        auto* sprite = new CSprite();
        if (!sprite->LoadFromChunk(offset)) {
            // The sprite is not in the table yet, so clearing the table would not free it.
            delete sprite;
            return false;
        }
        Sprite_Store(static_cast<int32_t>(i), sprite, name);
        return true;
    });
}

bool Sprite_BindPageEntries() {
    for (CSprite* sprite : List().sprites) {
        if (!sprite || !sprite->framesFromFile) continue;
        // Entries start as null and stay so for an offset of 0, which FrameEntry later hands on as
        // a frame without a page entry.
        sprite->frames.assign(sprite->frameOffsets.size(), nullptr);
        for (size_t i = 0; i < sprite->frameOffsets.size(); ++i) {
            const uint32_t offset = sprite->frameOffsets[i];
            if (offset == 0) continue;
            sprite->frames[i] = TPage_FromFileOffset(offset);
            if (!sprite->frames[i]) {
                GameFile_Damaged("frame %u of sprite %d names no texture-page entry", static_cast<uint32_t>(i),
                                          sprite->index);
                // Comes after the report, which reads the sprite's index, and must be followed by
                // the return, because the list being walked is now empty.
                Sprite_Clear();
                return false;
            }
        }
    }
    return true;
}

void Sprite_Clear() {
    AssetsSpriteState& list = List();
    // The lists hold plain pointers, so clearing them without this loop would leak the sprites and
    // names.
    for (size_t i = 0; i < list.sprites.size(); ++i) EmptySlot(i);
    list.sprites.clear();
    list.names.clear();
    list.nameMap.Clear();
}

// Null covers both an index outside the table and an empty slot inside it.
CSprite* Sprite_Get(int32_t index) {
    const AssetsSpriteState& list = List();
    if (index < 0 || static_cast<size_t>(index) >= list.sprites.size()) return nullptr;
    return list.sprites[static_cast<size_t>(index)];
}

bool Sprite_IsValid(int32_t index) { return Sprite_Get(index) != nullptr; }

// The text belongs to the table and is valid until its slot is emptied.
const char* Sprite_GetName(int32_t index) {
    if (!Sprite_Get(index)) return "<undefined>";
    const char* name = List().names[static_cast<size_t>(index)];
    return name ? name : "<undefined>";
}

// Counts slots, including emptied ones, so it is the upper limit for indices and not the number of
// live sprites.
int32_t Sprite_Count() { return static_cast<int32_t>(List().sprites.size()); }

int32_t Sprite_Find(const char* name) {
    int32_t* found = List().nameMap.Find(name);
    return found ? *found : -1;
}

int32_t Sprite_AddEmpty() {
    AssetsSpriteState& list = List();
    if (list.sprites.size() >= kMaxSprites) return -1;
    const auto index = static_cast<int32_t>(list.sprites.size());
    char name[256];
    snprintf(name, sizeof name, "__newsprite%d", index);
    // The index equals the current size, so the table grows by one; holes left by deletion are not
    // reused.
    Sprite_Store(index, new CSprite(), name);
    return index;
}

bool Sprite_Delete(int32_t index) {
    if (!Sprite_IsValid(index)) return false;
    EmptySlot(static_cast<size_t>(index));
    return true;
}

bool Sprite_UndoAdd(int32_t index) {
    if (!Sprite_Delete(index)) return false;
    AssetsSpriteState& list = List();
    // In a table of 10, undoing index 9 shrinks it to 9, while undoing index 4 just leaves a hole.
    // At most one slot is dropped.
    if (static_cast<size_t>(index) + 1 == list.sprites.size()) {
        list.sprites.pop_back();
        list.names.pop_back();
    }
    return true;
}

void Sprite_InitTextures() {
    for (CSprite* sprite : List().sprites) {
        if (!sprite) continue;
        sprite->CreateTextures();
        sprite->CreatePageEntries();
    }
}

void Sprite_Shutdown() {
    AssetsSpriteState& list = List();
    for (CSprite* sprite : list.sprites) {
        // Must run before Sprite_Clear, which deletes the sprites.
        if (sprite) sprite->FreeTextures();
    }
    Sprite_Clear();
}
