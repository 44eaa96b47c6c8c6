// An instance's place in the game world: its object and the object's instance lists, its sprite and
// skeleton, its physics body, copying, the room's lists and queues, and the collision structures.
#include "world/instance_object.h"

#include <cstring>

#include "physics/physics_world.h"
#include "platform/crt.h"
#include "script/instance.h"
#include "script/variable_list.h"
#include "world/instance_geometry.h"
#include "world/instance_services.h"
#include "world/object_type.h"
#include "world/world_state.h"

namespace {

// The last step of Instance_CopyFrom: takes the instance out of its own object's lists, points it
// at the source's object and gives it a skeleton of its own. A source without an object leaves the
// instance without one too.
void CopyWorldLinks(CInstance* self, CInstance* source, bool addToObjectList) {
    // Comes before the pointer is overwritten, since the old object's lists are reached only
    // through it.
    if (self->object) self->object->RemoveInstance(self);
    self->object = source->object;
    if (addToObjectList && self->object) self->object->AddInstance(self);
    // boxDirty already holds the source's value here, because Instance_CopyFrom copies it before
    // this call.
    if (self->boxDirty) Collision_MarkMoved(self);
    // The pointer is tested first so that copying does not make a skeleton on a source that has
    // none yet.
    if (CSkeletonInstance* skeleton = source->skeleton ? Instance_GetSkeleton(source) : nullptr) {
        delete self->skeleton;
        // A new skeleton is filled from the source's rather than shared, because each instance
        // deletes its own in Instance_LeaveWorld.
        self->skeleton = new CSkeletonInstance();
        self->skeleton->CopyFrom(skeleton);
    }
}

// Needs a non-null object; both callers test for it first. The sprite goes last because
// Instance_SetSpriteIndex tells the collision structures, and the new mask is in place by then.
void TakeObjectSettings(CInstance* self) {
    self->i_maskindex = self->object->mask;
    self->i_depth = static_cast<float>(self->object->depth);
    self->i_solid = (self->object->flags & OBJECT_SOLID) != 0;
    self->i_visible = (self->object->flags & OBJECT_VISIBLE) != 0;
    self->i_persistent = (self->object->flags & OBJECT_PERSISTENT) != 0;
    Instance_SetSpriteIndex(self, self->object->sprite);
}

// The instance owns its body: the room's physics world destroys it, or without one it is taken out and
// freed here.
void DestroyPhysicsBody(CInstance* self, CRoom* room) {
    CPhysicsObject* body = self->physicsObject;
    if (!body) return;
    // Cleared before the body is destroyed, so the instance does not point at a body that is gone.
    self->physicsObject = nullptr;
    if (room && room->physicsWorld) {
        room->physicsWorld->DestroyBody(body);
    } else {
        body->Remove();
        delete body;
    }
}

}  // namespace

// The stamp is set before Instance_SetObject, so it is in place by the time the object's lists
// hold the instance.
void Instance_JoinWorld(CInstance* self, int32_t objectIndex, bool addToObjectList) {
    self->creationStamp = g_World.room.eventPassCounter;
    Instance_SetObject(self, objectIndex, addToObjectList);
}

// Takes the instance out of the object lists, frees the body and skeleton it owns and leaves the
// collision structures. Each pointer is nulled as it is dealt with.
void Instance_LeaveWorld(CInstance* self) {
    if (self->object) self->object->RemoveInstance(self);
    self->object = nullptr;
    // With its object change still waiting it is in the lists of the object it was leaving.
    if (self->pendingOldObject) self->pendingOldObject->RemoveInstance(self);
    self->pendingOldObject = nullptr;
    // No room is passed in here, so the body is removed and freed directly.
    if (self->physicsObject) {
        self->physicsObject->Remove();
        delete self->physicsObject;
        self->physicsObject = nullptr;
    }
    delete self->skeleton;
    self->skeleton = nullptr;
    Collision_RemoveInstance(self);
}

void Instance_SetObject(CInstance* self, int32_t objectIndex, bool addToObjectList) {
    self->i_objindex = objectIndex;
    if (self->object) self->object->RemoveInstance(self);
    self->object = nullptr;
    if (self->i_objindex == -1) self->i_objindex = 0;
    self->object = ObjectTypeTable_Find(objectIndex);
    // With no such object the instance keeps its previous mask, depth, flags and sprite, and the
    // collision structures are not told.
    if (!self->object) return;
    // With the flag false the object and its settings still apply and the instance is just not
    // listed. Instance_Deserialise uses this for deactivated instances.
    if (addToObjectList) self->object->AddInstance(self);
    TakeObjectSettings(self);
    self->boxDirty = true;
    Collision_MarkMoved(self);
}

void Instance_SetSpriteIndex(CInstance* self, int32_t spriteIndex) {
    self->i_spriteindex = spriteIndex;
    // Stays 0 when the index has no sprite, so an image index of 0 or more then goes back to 0.
    int32_t frames = 0;
    if (CSprite* sprite = Sprite_Get(spriteIndex)) {
        frames = sprite->frameCount;
        // The old skeleton belongs to the previous sprite. The pointer must be null for
        // Instance_GetSkeleton to make one for the new sprite.
        delete self->skeleton;
        self->skeleton = nullptr;
        Instance_GetSkeleton(self);
    }
    // Keeps the image index below the frame count: index 5 on a sprite of 4 frames returns to 0,
    // while index 3 stays.
    if (Crt_DoubleToInt32(self->i_imageindex) >= frames) self->i_imageindex = 0.0f;
    self->boxDirty = true;
    Collision_MarkMoved(self);
}

// For a skeleton sprite the number comes from the length of the current animation in room steps,
// not from stored frames.
int32_t Instance_GetImageNumber(CInstance* self) {
    CSprite* sprite = Sprite_Get(self->i_spriteindex);
    if (!sprite) return 0;
    if (sprite->kind != SPRITE_SKELETON) return sprite->frameCount;
    CSkeletonInstance* skeletonInstance = Instance_GetSkeleton(self);
    if (!skeletonInstance) return 0;
    // Without a current room a speed of 30 stands in. A duration of 1.5 then gives 1.5 * 30 + 0.5
    // = 45.5 before the conversion to a whole number.
    double speed = g_World.room.current ? g_World.room.current->speed : 30;
    return Crt_DoubleToInt32(static_cast<double>(skeletonInstance->GetCurrentAnimationDuration()) * speed + 0.5);
}

void Instance_ChangeObject(CInstance* self, int32_t objectIndex) {
    PtrList_AddUnique(&g_World.room.objectChangeList, self);
    // Only the first change is recorded. Going from A to B to C before the lists are updated
    // leaves A here, which is right because A's lists still hold the instance and B's never did.
    if (!self->pendingOldObject) self->pendingOldObject = self->object;
    self->i_objindex = objectIndex;
    World_NoteInstancesChanged();
    self->object = ObjectTypeTable_Find(objectIndex);
    if (self->object) TakeObjectSettings(self);
    // The new object brings its own depth, so the instance is queued for a depth change as well.
    PtrList_AddUnique(&g_World.room.depthChangeList, self);
    // The old body goes first, because the instance has a single pointer to the body it owns.
    DestroyPhysicsBody(self, g_World.room.current);
    if (self->object && self->object->usesPhysics) Instance_CreatePhysicsFixture(self, g_World.room.current);
    self->boxDirty = true;
    Collision_MarkMoved(self);
}

// Finishes what Instance_ChangeObject began: leaves the lists of the old object, then joins those
// of the object the instance has now.
void Instance_ApplyObjectChange(CInstance* self) {
    if (self->pendingOldObject) self->pendingOldObject->RemoveInstance(self);
    self->pendingOldObject = nullptr;
    // Only an instance in the room's active list belongs to its object's lists. One in the deactivated list,
    // activated since the last update or not, stays there: the activation update moves it and files it under
    // the object it has then.
    CRoom* room = g_World.room.current;
    InstanceList* holding =
        room ? InstanceList_Holding(&room->activeInstances, &room->deactivatedInstances, self) : nullptr;
    if (room && holding == &room->deactivatedInstances) return;
    if (self->object) self->object->AddInstance(self);
    if (!self->i_deactivated && room && holding == &room->activeInstances) {
        // Taken out and put back so that its place fits the depth it took from the new object.
        // Removal must come first, as the instance has one pair of links.
        InstanceList_Remove(&room->activeInstances, self);
        InstanceList_InsertByDepth(&room->activeInstances, self);
    }
}

// The old body is destroyed in either case, so an instance whose object does not use physics ends
// up without one.
void Instance_RecreatePhysicsFixture(CInstance* self, CRoom* room) {
    DestroyPhysicsBody(self, room);
    if (self->object && self->object->usesPhysics) Instance_CreatePhysicsFixture(self, room);
}

// Copies plain fields, then variables, then the world links. The physics body is not copied.
// Copying an instance onto itself does nothing.
void Instance_CopyFrom(CInstance* self, CInstance* source, bool addToObjectList) {
    if (source == self) return;
    self->roomStartFlag = false;

    // Fields are assigned directly, since the geometry setters would rework related values and
    // mark the instance moved at each step.
    self->i_id = source->i_id;
    self->i_spriteindex = source->i_spriteindex;
    self->i_imageindex = source->i_imageindex;
    self->i_imagespeed = source->i_imagespeed;
    self->i_imagescalex = source->i_imagescalex;
    self->i_imagescaley = source->i_imagescaley;
    self->i_imageangle = source->i_imageangle;
    self->i_imagealpha = source->i_imagealpha;
    self->i_imageblend = source->i_imageblend;
    self->i_maskindex = source->i_maskindex;
    self->i_depth = source->i_depth;
    self->i_precise = source->i_precise;
    self->i_x = source->i_x;
    self->i_y = source->i_y;
    self->i_xstart = source->i_xstart;
    self->i_ystart = source->i_ystart;
    self->i_xprevious = source->i_xprevious;
    self->i_yprevious = source->i_yprevious;
    self->i_direction = source->i_direction;
    self->i_speed = source->i_speed;
    self->i_friction = source->i_friction;
    self->i_gravitydir = source->i_gravitydir;
    self->i_gravity = source->i_gravity;
    self->i_hspeed = source->i_hspeed;
    self->i_vspeed = source->i_vspeed;

    // Flag and box travel together: a clean flag is true for the copied box, because the position,
    // scale, angle, sprite and mask came from the source too.
    self->boxDirty = source->boxDirty;
    self->i_bbox = source->i_bbox;
    self->i_visible = source->i_visible;
    self->i_solid = source->i_solid;
    self->i_persistent = source->i_persistent;

    self->i_objindex = source->i_objindex;

    memcpy(self->i_timer, source->i_timer, sizeof(self->i_timer));

    // A source without properties empties the list here, so none of the instance's earlier values
    // remain.
    if (self->properties) {
        if (source->properties) self->properties->CopyFrom(*source->properties);
        else self->properties->Clear();
    }

    if (source->slotMap) {
        self->CreateSlotMap();
        const SlotMap& from = *source->slotMap;
        for (int32_t i = 0; i < from.size; i++) {
            // The loop walks the raw table, so entries that are not live have to be passed over.
            if (!SlotMap::IsLive(from.entries[i].hash)) continue;
            // Each entry gets its own value from the pool, set to undefined before the copy, so
            // the two maps do not share value objects.
            RValue* value = ValuePool::Take(true);
            RValue_SetUndefined(value);
            RValue_CopyNew(value, from.entries[i].value);
            self->slotMap->Insert(from.entries[i].key, value);
        }
    }

    self->i_marked = source->i_marked;
    self->i_deactivated = source->i_deactivated;
    World_NoteInstancesChanged();
    self->i_pathindex = source->i_pathindex;
    self->i_pathposition = source->i_pathposition;
    self->i_pathpositionprevious = source->i_pathpositionprevious;
    self->i_pathspeed = source->i_pathspeed;
    self->i_pathscale = source->i_pathscale;
    self->i_pathorientation = source->i_pathorientation;
    self->i_pathend = source->i_pathend;
    self->i_pathxstart = source->i_pathxstart;
    self->i_pathystart = source->i_pathystart;
    self->i_timelineindex = source->i_timelineindex;
    self->timelinePositionPrevious = source->timelinePositionPrevious;
    self->i_timelineposition = source->i_timelineposition;
    self->i_timelinespeed = source->i_timelinespeed;
    self->i_timelinerunning = source->i_timelinerunning;
    self->i_timelineloop = source->i_timelineloop;
    self->creationCode = source->creationCode;
    self->outsideRoom = source->outsideRoom;

    self->layerId = source->layerId;
    CopyWorldLinks(self, source, addToObjectList);
}

void InstanceList_Remove(InstanceList* list, CInstance* instance) {
    // No previous link and not the head means not in this list. A previous link is taken as
    // membership, so the caller must pass the list that holds the instance.
    if (!instance->previous && list->head != instance) return;
    World_NoteInstancesChanged();
    // At either end the list's own head or tail moves to the neighbour; removing the sole member
    // leaves both null.
    if (instance->previous) instance->previous->next = instance->next;
    else list->head = instance->next;
    if (instance->next) instance->next->previous = instance->previous;
    else list->tail = instance->previous;
    // With the links cleared, a second removal stops at the test above and does not lower the
    // count again.
    instance->next = nullptr;
    instance->previous = nullptr;
    list->count--;
}
