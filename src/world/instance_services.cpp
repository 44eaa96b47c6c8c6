// The instance operations on skeletons and physics bodies that the game world owns.
#include "world/instance_services.h"

#include "script/instance.h"
#include "world/instance_object.h"
#include "world/object_type.h"

CSkeletonInstance* Instance_GetSkeleton(CInstance* self) {
    if (self->skeleton) return self->skeleton;
    CSprite* sprite = Sprite_Get(self->i_spriteindex);
    if (sprite && sprite->kind == SPRITE_SKELETON) self->skeleton = new CSkeletonInstance(sprite->skeletonDuration);
    return self->skeleton;
}

void Instance_CreatePhysicsFixture(CInstance* self, CRoom*) {
    if (self->object && self->object->usesPhysics && !self->physicsObject) self->physicsObject = new CPhysicsObject();
}
