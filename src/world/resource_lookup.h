// Index of a named resource, one finder per asset table, as the named-constant lookup asks them
// (scripts answer through their own table). Objects, time lines and rooms answer from their own tables
// (world/object_type.h, world/timeline.h, world/room.h). Provisional: each other owning subsystem
// (sounds, backgrounds, fonts, shaders) replaces its finder with its own; until then
// the finders read one small name registry.
#pragma once
#include <cstdint>

#include "script/slots.h"  // ResourceKind

// Each gives the index of the resource of that exact name, or -1. Sprites answer from the asset
// layer's sprite list (assets/sprite_list.h), fonts from its font list (assets/font.h), backgrounds from its
// background list (assets/background.h), paths from the path list (world/path.h).
int32_t Sound_Find(const char* name);  // legacy sound layer
int32_t Audio_Find(const char* name);  // audio engine
int32_t Shader_FindByName(const char* name);

// The provisional registry behind the finders.
void ResourceNames_Set(ResourceKind kind, int32_t index, const char* name);
void ResourceNames_Clear();
// The finder of that kind (the script layer's findResource slot); -1 for an unknown kind.
int32_t Resource_FindByKind(int32_t kind, const char* name);
