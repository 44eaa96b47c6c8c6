// The resource finders by kind, and the name registry that tests fill for names no table knows.
#include "world/resource_lookup.h"

#include <algorithm>
#include <map>
#include <string>

#include "assets/background.h"
#include "assets/font.h"
#include "assets/sprite_list.h"
#include "audio/audio_state.h"
#include "audio/chunks.h"
#include "audio/legacy_sound.h"
#include "audio/voice.h"
#include "graphics/shader.h"
#include "script/script.h"
#include "world/object_type.h"
#include "world/path.h"
#include "world/room.h"
#include "world/timeline.h"
#include "world/world_state.h"

namespace {

using NameTable = std::map<std::string, int32_t>;

NameTable& Table(ResourceKind kind) { return g_World.resourceNames[kind]; }

// Exact, case-sensitive match. The null test must come first, because the map's key is a
// std::string and cannot be built from null.
int32_t FindIn(ResourceKind kind, const char* name) {
    if (!name) return -1;
    const NameTable& table = Table(kind);
    auto found = table.find(name);
    return found == table.end() ? -1 : found->second;
}

// Decides which kinds ResourceNames_Set stores. The finders, counts and names below fall back to
// the registry for these same three kinds, so a kind added here needs those fallbacks too.
bool HasRegistry(int32_t kind) {
    return kind == RESOURCE_SOUND || kind == RESOURCE_PATH || kind == RESOURCE_SHADER;
}

}  // namespace

void ResourceNames_Set(ResourceKind kind, int32_t index, const char* name) {
    if (!HasRegistry(kind) || !name) return;
    // Setting a known name again replaces its index. Several names may share one index.
    Table(kind)[name] = index;
}

void ResourceNames_Clear() {
    for (int32_t kind = 0; kind < RESOURCE_KIND_COUNT; ++kind) Table(static_cast<ResourceKind>(kind)).clear();
}

// Shaders answer from the SHDR table; the registry still answers for shaders only it names.
int32_t Shader_FindByName(const char* name) {
    // An index of 0 is a hit, so the test is for 0 and above. A name in both places gets the
    // table's index, and the registry cannot override it.
    const int32_t index = Shader_TableFindByName(name);
    return index >= 0 ? index : FindIn(RESOURCE_SHADER, name);
}

namespace {

// Legacy sounds answer from their list; the registry still answers for sounds only it names.
int32_t SoundOrRegistry_Find(const char* name) {
    const int32_t index = Sound_Find(name);
    return index >= 0 ? index : FindIn(RESOURCE_SOUND, name);
}

// Paths answer from the path list; the registry still answers for paths only it names.
int32_t PathOrRegistry_Find(const char* name) {
    const int32_t index = Path_FindByName(name);
    return index >= 0 ? index : FindIn(RESOURCE_PATH, name);
}

}  // namespace

int32_t Resource_FindByKind(int32_t kind, const char* name) {
    using Finder = int32_t (*)(const char*);
    // Indexed directly by ResourceKind, so the order here must match the enum's values. A new kind
    // without an entry would leave a null pointer at the end, which the call below would go
    // through.
    static constexpr Finder kFinders[RESOURCE_KIND_COUNT] = {
        Sprite_Find,     SoundOrRegistry_Find, Object_FindByName,   Audio_Find, Background_Find,
        PathOrRegistry_Find, Font_Find,  TimeLine_FindByName, Room_Find,  Shader_FindByName,
    };
    return kind >= 0 && kind < RESOURCE_KIND_COUNT && name ? kFinders[kind](name) : -1;
}

int32_t Asset_GetType(const char* name) {
    enum : int32_t {
        kUnknown = -1,
        kObject = 0,
        kSprite = 1,
        kSound = 2,
        kRoom = 3,
        kBackground = 4,
        kPath = 5,
        kScript = 6,
        kFont = 7,
        kTimeLine = 8,
    };
    if (!name) return kUnknown;
    // Scripts sit between time lines and rooms; shaders and constants are not asked.
    struct Step {
        int32_t kind;  // a ResourceKind, or -1 for scripts
        int32_t type;
    };
    // The order settles names shared between kinds: one that is both a sprite and a script gives
    // 1, because scripts are tried ninth. Sounds take two steps, one for each sound layer, and
    // both give 2.
    static constexpr Step kSteps[] = {
        {RESOURCE_OBJECT, kObject}, {RESOURCE_SPRITE, kSprite},         {RESOURCE_SOUND, kSound},
        {RESOURCE_AUDIO, kSound},   {RESOURCE_BACKGROUND, kBackground}, {RESOURCE_PATH, kPath},
        {RESOURCE_FONT, kFont},     {RESOURCE_TIMELINE, kTimeLine},     {-1, kScript},
        {RESOURCE_ROOM, kRoom},
    };
    for (const Step& step : kSteps) {
        // Scripts have no ResourceKind, and Resource_FindByKind would answer -1 for a negative
        // kind, so they are asked directly.
        int32_t index = step.kind < 0 ? Script_Find(name) : Resource_FindByKind(step.kind, name);
        if (index >= 0) return step.type;
    }
    return kUnknown;
}

namespace {

// The registry's name of an index, null when none.
const char* RegistryName(ResourceKind kind, int32_t index) {
    // Scans in name order, so when several names share the index the alphabetically first is
    // returned. The pointer belongs to the map's key and lasts until ResourceNames_Clear.
    for (const auto& [name, at] : Table(kind))
        if (at == index) return name.c_str();
    return nullptr;
}

// One past the highest index, not the number of names: names at 2 and 5 give 6, so a loop below
// the count reaches both. An empty table gives 0, and negative indices add nothing.
int32_t RegistryCount(ResourceKind kind) {
    int32_t count = 0;
    for (const auto& entry : Table(kind))
        if (entry.second >= count) count = entry.second + 1;
    return count;
}

}  // namespace

int32_t Resource_CountByKind(int32_t kind) {
    switch (kind) {
    case RESOURCE_SPRITE: return Sprite_Count();
    case RESOURCE_OBJECT: return Object_Count();
    case RESOURCE_BACKGROUND: return Background_Count();
    // The larger of the two ranges, not their sum, since both number from 0. Three paths in the
    // list and a registry name at index 5 give 6. An index below the count may still have no
    // resource, which Resource_NameByKind reports as null.
    case RESOURCE_PATH: return std::max(Path_Count(), RegistryCount(RESOURCE_PATH));
    case RESOURCE_FONT: return Font_Count();
    case RESOURCE_TIMELINE: return TimeLine_Count();
    case RESOURCE_ROOM: return Room_Count();
    case RESOURCE_SHADER: return std::max(Shader_Count(), RegistryCount(RESOURCE_SHADER));
    case RESOURCE_SOUND: return std::max(g_Audio.legacy.count, RegistryCount(RESOURCE_SOUND));
    case RESOURCE_AUDIO: return Audio_SoundCount();
    default: return 0;
    }
}

const char* Resource_NameByKind(int32_t kind, int32_t index) {
    switch (kind) {
    case RESOURCE_SPRITE: return Sprite_IsValid(index) ? Sprite_GetName(index) : nullptr;
    case RESOURCE_OBJECT: return Object_Exists(index) ? Object_GetName(index) : nullptr;
    case RESOURCE_BACKGROUND: return Background_Exists(index) ? Background_GetName(index) : nullptr;
    // The existence test matters because Path_GetAssetName answers "<undefined>" for an empty
    // slot, which would hide the registry's name and look like a real one to the caller.
    case RESOURCE_PATH: return Path_Exists(index) ? Path_GetAssetName(index) : RegistryName(RESOURCE_PATH, index);
    case RESOURCE_FONT: return Font_Exists(index) ? Font_GetName(index) : nullptr;
    case RESOURCE_TIMELINE: return TimeLine_Exists(index) ? TimeLine_GetName(index) : nullptr;
    case RESOURCE_ROOM: return Room_Exists(index) ? Room_GetName(index) : nullptr;
    case RESOURCE_SHADER: return Shader_Exists(index) ? Shader_Get(index)->name.c_str() : RegistryName(RESOURCE_SHADER, index);
    case RESOURCE_SOUND: return Sound_Exists(index) ? Sound_GetName(index) : RegistryName(RESOURCE_SOUND, index);
    // No existence test here, so whatever Audio_SoundName gives for the index is passed on.
    case RESOURCE_AUDIO: return Audio_SoundName(index);
    default: return nullptr;
    }
}
