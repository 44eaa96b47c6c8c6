// Provisional sprite registry, skeleton, physics and collision hooks, and the instance operations
// the game world owns.
#include "world/instance_services.h"

#include <map>

#include "script/instance.h"
#include "world/object_type.h"
#include "world/world_state.h"

namespace {

std::map<int32_t, CSprite*>& Sprites() { return g_World.sprites; }

}  // namespace

void Sprite_Register(int32_t index, CSprite* sprite) {
    auto found = Sprites().find(index);
    if (found != Sprites().end()) {
        delete found->second;
        Sprites().erase(found);
    }
    if (sprite) Sprites()[index] = sprite;
}

void Sprite_ClearAll() {
    for (auto& entry : Sprites()) delete entry.second;
    Sprites().clear();
}

bool Sprite_IsValid(int32_t index) { return Sprite_Get(index) != nullptr; }

CSprite* Sprite_Get(int32_t index) {
    auto found = Sprites().find(index);
    return found == Sprites().end() ? nullptr : found->second;
}

void CPhysicsWorld::DestroyBody(CPhysicsObject*) {}

CSkeletonInstance* CInstance::GetSkeleton() {
    if (skeleton) return skeleton;
    CSprite* sprite = Sprite_Get(i_spriteindex);
    if (sprite && sprite->kind == SPRITE_SKELETON) skeleton = new CSkeletonInstance(sprite->skeletonDuration);
    return skeleton;
}

void CInstance::CreatePhysicsFixture(CRoom*) {
    if (object && object->usesPhysics && !physicsObject) physicsObject = new CPhysicsObject();
}
