// Index of a named resource, one finder per asset table, as the named-constant lookup asks them
// (scripts answer through their own table). Sprites, backgrounds and fonts answer from the asset
// layer's tables, objects, time lines, rooms and paths from the world's (paths in world/path.h, which
// asks the registry too), shaders from the SHDR table (and the registry), legacy sounds from the legacy
// sound list (and the registry), the voice engine's sounds from its sound list. Every kind has its table; the
// small name registry that tests fill answers only for names no table knows.
#pragma once
#include <cstdint>

#include "script/slots.h"  // ResourceKind

int32_t Shader_FindByName(const char* name);

// The registry behind the sound, path and shader finders, for names their tables do not know; names of
// the other kinds are ignored (their tables answer).
void ResourceNames_Set(ResourceKind kind, int32_t index, const char* name);
void ResourceNames_Clear();
// The finder of that kind (the script layer's findResource slot); -1 for an unknown kind.
int32_t Resource_FindByKind(int32_t kind, const char* name);

// How many indices a kind has, and the name of an index whose resource exists (null otherwise): the
// script layer's resourceCount and resourceName slots.
int32_t Resource_CountByKind(int32_t kind);
const char* Resource_NameByKind(int32_t kind, int32_t index);

// The asset type of a name, tried as object, sprite, sound (either layer), background, path, font,
// time line, script and room; the first that knows it decides. -1 (unknown) for none, a null name
// included. The values are those of the asset_* constants.
int32_t Asset_GetType(const char* name);
