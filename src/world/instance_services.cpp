// The instance operations on skeletons and physics bodies that the game world owns.
#include "world/instance_services.h"

#include "script/instance.h"
#include "world/object_type.h"

CSkeletonInstance* CInstance::GetSkeleton() {
    if (skeleton) return skeleton;
    CSprite* sprite = Sprite_Get(i_spriteindex);
    if (sprite && sprite->kind == SPRITE_SKELETON) skeleton = new CSkeletonInstance(sprite->skeletonDuration);
    return skeleton;
}

void CInstance::CreatePhysicsFixture(CRoom*) {
    if (object && object->usesPhysics && !physicsObject) physicsObject = new CPhysicsObject();
}
