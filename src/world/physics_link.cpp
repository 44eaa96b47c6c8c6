/*
 * Carries data both ways between the physics layer and the current room, whose physicsWorld
 * pointer is the shared state. Contacts come in as pairs of collision events and body positions
 * are written into instances, while the path pass goes the other way and moves bodies to where
 * paths put their instances. Pixel positions are multiplied by the world's scale on their way to a
 * body. The remaining functions are plain table lookups.
 */
#include "world/physics_link.h"

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "script/instance.h"
#include "world/collision.h"
#include "world/event_perform.h"
#include "world/instance_geometry.h"
#include "world/object_type.h"
#include "world/path_follow.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

constexpr int32_t kOtherEndOfPath = 8;

}  // namespace

CPhysicsWorld* WorldPhysics_CurrentWorld() {
    return g_World.room.current ? g_World.room.current->physicsWorld : static_cast<CPhysicsWorld*>(nullptr);
}

bool WorldPhysics_RoomExists() { return g_World.room.current != nullptr; }

bool WorldPhysics_CreateWorld(float scale) {
    CRoom* room = g_World.room.current;
    if (!room) return false;
    // A world that exists is kept and only has these two fields rewritten, so pointers to it stay
    // valid.
    if (room->physicsWorld) {
        room->physicsWorld->scale = scale;
        room->physicsWorld->updateSpeed = room->speed;
    } else {
        room->physicsWorld = new CPhysicsWorld(scale, room->speed);
    }
    return true;
}

void WorldPhysics_Collision(CInstance* a, CInstance* b) {
    PerformEvent_Instance(a, b, EVENT_COLLISION, b->i_objindex);
    PerformEvent_Instance(b, a, EVENT_COLLISION, a->i_objindex);
}

void WorldPhysics_Place(CInstance* instance, float x, float y, float imageAngle) {
    instance->i_x = x;
    instance->i_y = y;
    Instance_SetImageAngle(instance, imageAngle);
    instance->boxDirty = true;
    Collision_MarkMoved(instance);
}

void WorldPhysics_FollowPaths(CPhysicsWorld* world) {
    CRoom* room = g_World.room.current;
    if (!room) return;
    for (CInstance* instance = room->activeInstances.head; instance;) {
        // Read before the event below runs, so the walk continues from the neighbour the instance
        // had before event code could change the list.
        CInstance* next = instance->next;
        if (instance->i_pathindex >= 0) {
            if (Instance_AdvancePath(instance)) {
                PerformEvent_Instance(instance, instance, EVENT_OTHER, kOtherEndOfPath);
            }
            // Static and kinematic bodies go where the path took their instance; dynamic ones are
            // written back over it by the step.
            CPhysicsObject* body = instance->physicsObject;
            // The body is looked at after the event, so it takes the position the event left. With
            // a scale of 0.1, an instance at x 320 puts its body at 32. The step that ends a path
            // still gets here, although it may have set i_pathindex to -1.
            PhysicsBodyState state;
            if (body && body->ReadState(&state) && state.type != 2) {
                body->SetPosition(instance->i_x * world->scale, instance->i_y * world->scale);
            }
        }
        instance = next;
    }
}

int32_t WorldPhysics_PairCount() { return static_cast<int32_t>(ObjectLists_CollisionPairs().size()); }

void WorldPhysics_PairAt(int32_t index, int32_t* a, int32_t* b) {
    const CollisionPair& pair = ObjectLists_CollisionPairs()[static_cast<size_t>(index)];
    *a = pair.first;
    *b = pair.second;
}

int32_t WorldPhysics_ObjectParent(int32_t index) {
    const CObject* object = ObjectTypeTable_Find(index);
    return object ? object->parent : -1;
}

TPageEntry* WorldPhysics_SpriteFrame(int32_t sprite, int32_t subImage, int32_t* originX, int32_t* originY) {
    const CSprite* s = Sprite_Get(sprite);
    // The origin outputs stay unwritten in this case, so test the result before reading them.
    if (!s) return nullptr;
    *originX = s->originX;
    *originY = s->originY;
    return s->GetFrame(subImage);
}
