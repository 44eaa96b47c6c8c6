// An instance's place in the game world: its object and the object's instance lists, its sprite and
// skeleton, its physics body, the room's lists and queues, and the collision structures.
#include "platform/crt.h"
#include "script/instance.h"
#include "world/instance_services.h"
#include "world/object_type.h"
#include "world/world_state.h"

void CInstance::JoinWorld(int32_t objectIndex, bool addToObjectList) {
    creationStamp = g_World.room.eventPassCounter;
    SetObject(objectIndex, addToObjectList);
}

void CInstance::LeaveWorld() {
    if (object) object->RemoveInstance(this);
    object = nullptr;
    if (physicsObject) {
        physicsObject->Remove();
        delete physicsObject;
        physicsObject = nullptr;
    }
    delete skeleton;
    skeleton = nullptr;
    Collision_RemoveInstance(this);
}

void CInstance::CopyWorldLinks(CInstance* source, bool addToObjectList) {
    if (object) object->RemoveInstance(this);
    object = source->object;
    if (addToObjectList && object) object->AddInstance(this);
    if (boxDirty) Collision_MarkMoved(this);
    if (source->skeleton) {
        delete skeleton;
        skeleton = new CSkeletonInstance(0.0f);
        skeleton->CopyFrom(source->skeleton);
    }
}

void CInstance::TakeObjectSettings() {
    i_maskindex = object->mask;
    i_depth = static_cast<float>(object->depth);
    i_solid = (object->flags & OBJECT_SOLID) != 0;
    i_visible = (object->flags & OBJECT_VISIBLE) != 0;
    i_persistent = (object->flags & OBJECT_PERSISTENT) != 0;
    SetSpriteIndex(object->sprite);
}

void CInstance::SetObject(int32_t objectIndex, bool addToObjectList) {
    i_objindex = objectIndex;
    if (object) object->RemoveInstance(this);
    object = nullptr;
    if (i_objindex == -1) i_objindex = 0;
    object = ObjectTypeTable_Find(objectIndex);
    if (!object) return;
    if (addToObjectList) object->AddInstance(this);
    TakeObjectSettings();
    boxDirty = true;
    Collision_MarkMoved(this);
}

void CInstance::SetSpriteIndex(int32_t spriteIndex) {
    i_spriteindex = spriteIndex;
    int32_t frames = 0;
    if (CSprite* sprite = Sprite_Get(spriteIndex)) {
        frames = sprite->frameCount;
        delete skeleton;
        skeleton = nullptr;
        GetSkeleton();
    }
    if (Crt_DoubleToInt32(i_imageindex) >= frames) i_imageindex = 0.0f;
    boxDirty = true;
    Collision_MarkMoved(this);
}

int32_t CInstance::GetImageNumber() {
    CSprite* sprite = Sprite_Get(i_spriteindex);
    if (!sprite) return 0;
    if (sprite->kind != SPRITE_SKELETON) return sprite->frameCount;
    CSkeletonInstance* skeletonInstance = GetSkeleton();
    if (!skeletonInstance) return 0;
    double speed = g_World.room.current ? g_World.room.current->speed : 30;
    return Crt_DoubleToInt32(static_cast<double>(skeletonInstance->animationDuration) * speed + 0.5);
}

void CInstance::ChangeObject(int32_t objectIndex) {
    PtrList_AddUnique(&g_World.room.objectChangeList, this);
    if (!pendingOldObject) pendingOldObject = object;
    i_objindex = objectIndex;
    object = ObjectTypeTable_Find(objectIndex);
    if (object) TakeObjectSettings();
    PtrList_AddUnique(&g_World.room.depthChangeList, this);
    if (physicsObject) {
        if (g_World.room.current && g_World.room.current->physicsWorld) g_World.room.current->physicsWorld->DestroyBody(physicsObject);
        physicsObject = nullptr;
    }
    if (object && object->usesPhysics) CreatePhysicsFixture(g_World.room.current);
    boxDirty = true;
    Collision_MarkMoved(this);
}

void CInstance::ApplyObjectChange() {
    if (pendingOldObject) pendingOldObject->RemoveInstance(this);
    pendingOldObject = nullptr;
    if (object) object->AddInstance(this);
    if (!i_deactivated && g_World.room.current) {
        InstanceList* active = &g_World.room.current->activeInstances;
        bool listed = previous || active->head == this;
        if (listed) {
            InstanceList_Remove(active, this);
            InstanceList_InsertByDepth(active, this);
        }
    }
}

void CInstance::RecreatePhysicsFixture(CRoom* room) {
    if (physicsObject) {
        if (room && room->physicsWorld) room->physicsWorld->DestroyBody(physicsObject);
        physicsObject = nullptr;
    }
    if (object && object->usesPhysics) CreatePhysicsFixture(room);
}

void InstanceList_Remove(InstanceList* list, CInstance* instance) {
    if (!instance->previous && list->head != instance) return;
    if (instance->previous) instance->previous->next = instance->next;
    else list->head = instance->next;
    if (instance->next) instance->next->previous = instance->previous;
    else list->tail = instance->previous;
    instance->next = nullptr;
    instance->previous = nullptr;
    list->count--;
}
