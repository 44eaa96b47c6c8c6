// Provisional name registry behind the resource finders.
#include "world/resource_lookup.h"

#include <map>
#include <string>

#include "assets/background.h"
#include "assets/font.h"
#include "assets/sprite_list.h"
#include "world/object_type.h"
#include "world/path.h"
#include "world/timeline.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

using NameTable = std::map<std::string, int32_t>;

NameTable& Table(ResourceKind kind) { return g_World.resourceNames[kind]; }

int32_t FindIn(ResourceKind kind, const char* name) {
    if (!name) return -1;
    const NameTable& table = Table(kind);
    auto found = table.find(name);
    return found == table.end() ? -1 : found->second;
}

}  // namespace

void ResourceNames_Set(ResourceKind kind, int32_t index, const char* name) {
    if (kind < 0 || kind >= RESOURCE_KIND_COUNT || !name) return;
    Table(kind)[name] = index;
}

void ResourceNames_Clear() {
    for (int32_t kind = 0; kind < RESOURCE_KIND_COUNT; ++kind) Table(static_cast<ResourceKind>(kind)).clear();
}

int32_t Sound_Find(const char* name) { return FindIn(RESOURCE_SOUND, name); }
int32_t Audio_Find(const char* name) { return FindIn(RESOURCE_AUDIO, name); }
int32_t Shader_FindByName(const char* name) { return FindIn(RESOURCE_SHADER, name); }

namespace {

// Rooms answer from the room list; the registry still answers for rooms only it names.
int32_t RoomOrRegistry_Find(const char* name) {
    int32_t index = Room_Find(name);
    return index >= 0 ? index : FindIn(RESOURCE_ROOM, name);
}

// Backgrounds answer from the background list, and likewise the registry for names only it holds.
int32_t BackgroundOrRegistry_Find(const char* name) {
    int32_t index = Background_Find(name);
    return index >= 0 ? index : FindIn(RESOURCE_BACKGROUND, name);
}

// Paths likewise answer from the path list first.
int32_t PathOrRegistry_Find(const char* name) {
    int32_t index = Path_FindByName(name);
    return index >= 0 ? index : FindIn(RESOURCE_PATH, name);
}

}  // namespace

int32_t Resource_FindByKind(int32_t kind, const char* name) {
    using Finder = int32_t (*)(const char*);
    static constexpr Finder kFinders[RESOURCE_KIND_COUNT] = {
        Sprite_Find,     Sound_Find, Object_FindByName, Audio_Find, BackgroundOrRegistry_Find,
        PathOrRegistry_Find, Font_Find,  TimeLine_FindByName, RoomOrRegistry_Find, Shader_FindByName,
    };
    return kind >= 0 && kind < RESOURCE_KIND_COUNT ? kFinders[kind](name) : -1;
}
