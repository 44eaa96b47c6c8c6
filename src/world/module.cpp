// The world module's record: objects, time lines, paths and rooms from their chunks, prepared once the
// game is read; the rooms freed at shut-down; the built-in variables; and what lower layers ask of the
// world through their slots (the room being drawn, resources by kind, the instances a target names).
#include "script/module.h"

#include "assets/slots.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "audio/slots.h"
#include "graphics/slots.h"
#include "net/slots.h"
#include "platform/console.h"
#include "script/slots.h"
#include "skeleton/slots.h"
#include "world/builtins_runs.h"
#include "world/event_perform.h"
#include "world/instance_object.h"
#include "world/instance_targets.h"
#include "world/layer.h"
#include "world/object_type.h"
#include "world/path.h"
#include "world/resource_lookup.h"
#include "world/room.h"
#include "physics/physics_listener.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "script/instance.h"
#include "world/collision.h"
#include "world/event_perform.h"
#include "world/instance_geometry.h"
#include "world/path_follow.h"
#include "world/timeline.h"
#include "world/variables.h"
#include "world/views.h"
#include "world/world_state.h"

namespace {

constexpr int32_t kAnimationUpdateEvent = 58;

constexpr int32_t kCollisionEvent = 4;
constexpr int32_t kOtherEvent = 7;
constexpr int32_t kOtherEndOfPathEvent = 8;

void Install() {
    g_ScriptSlots.objectName = Object_GetName;
    g_ScriptSlots.timeLineName = TimeLine_GetName;
    g_ScriptSlots.eventName = Event_GetName;
    g_ScriptSlots.findResource = Resource_FindByKind;
    g_ScriptSlots.resourceCount = Resource_CountByKind;
    g_ScriptSlots.resourceName = Resource_NameByKind;
    g_ScriptSlots.findObject = ObjectTypeTable_Find;
    g_ScriptSlots.visitInstances = Instance_VisitTarget;
    g_ScriptSlots.instanceJoinWorld = Instance_JoinWorld;
    g_ScriptSlots.instanceLeaveWorld = Instance_LeaveWorld;
    // Every instance of every object with the networking event hears it, none passed over; data
    // events run through the instance's object.
    g_NetSlots.fireNetworkingEvent = [](int32_t map, int32_t type) {
        constexpr int32_t kNetworking = 68;
        g_World.variables.asyncLoad = map;
        for (int32_t objectIndex : ObjectLists_Get(kOtherEvent, kNetworking)) {
            CObject* object = ObjectTypeTable_Find(objectIndex);
            for (ObjectInstanceNode* node = object ? object->ownInstances.head : nullptr; node;) {
                ObjectInstanceNode* next = node->next;
                CInstance* instance = node->instance;
                if (type == 3)
                    PerformEvent(instance, instance, instance->i_objindex, kOtherEvent, kNetworking);
                else
                    PerformEvent_Instance(instance, instance, kOtherEvent, kNetworking);
                node = next;
            }
        }
        g_World.variables.asyncLoad = -1;
    };

    g_PhysicsListener.currentWorld = [] {
        return g_World.room.current ? g_World.room.current->physicsWorld : static_cast<CPhysicsWorld*>(nullptr);
    };
    g_PhysicsListener.roomExists = [] { return g_World.room.current != nullptr; };
    g_PhysicsListener.createWorld = [](float scale) {
        CRoom* room = g_World.room.current;
        if (!room) return false;
        if (room->physicsWorld) {
            room->physicsWorld->scale = scale;
            room->physicsWorld->updateSpeed = room->speed;
        } else {
            room->physicsWorld = new CPhysicsWorld(scale, room->speed);
        }
        return true;
    };
    g_PhysicsListener.collision = [](CInstance* a, CInstance* b) {
        PerformEvent_Instance(a, b, kCollisionEvent, b->i_objindex);
        PerformEvent_Instance(b, a, kCollisionEvent, a->i_objindex);
    };
    g_PhysicsListener.placed = [](CInstance* instance, float x, float y, float imageAngle) {
        instance->i_x = x;
        instance->i_y = y;
        Instance_SetImageAngle(instance, imageAngle);
        instance->boxDirty = true;
        Collision_MarkMoved(instance);
    };
    g_PhysicsListener.followPaths = [](CPhysicsWorld* world) {
        CRoom* room = g_World.room.current;
        if (!room) return;
        for (CInstance* instance = room->activeInstances.head; instance;) {
            CInstance* next = instance->next;
            if (instance->i_pathindex >= 0) {
                if (Instance_AdvancePath(instance)) {
                    PerformEvent_Instance(instance, instance, kOtherEvent, kOtherEndOfPathEvent);
                }
                // Static and kinematic bodies go where the path took their instance; dynamic ones are
                // written back over it by the step.
                CPhysicsObject* body = instance->physicsObject;
                PhysicsBodyState state;
                if (body && body->ReadState(&state) && state.type != 2) {
                    body->SetPosition(instance->i_x * world->scale, instance->i_y * world->scale);
                }
            }
            instance = next;
        }
    };
    g_PhysicsListener.pairCount = [] { return static_cast<int32_t>(ObjectLists_CollisionPairs().size()); };
    g_PhysicsListener.pairAt = [](int32_t index, int32_t* a, int32_t* b) {
        const CollisionPair& pair = ObjectLists_CollisionPairs()[static_cast<size_t>(index)];
        *a = pair.first;
        *b = pair.second;
    };
    g_PhysicsListener.objectParent = [](int32_t index) {
        const CObject* object = ObjectTypeTable_Find(index);
        return object ? object->parent : -1;
    };
    g_PhysicsListener.spriteFrame = [](int32_t sprite, int32_t subImage, int32_t* originX, int32_t* originY) {
        const CSprite* s = Sprite_Get(sprite);
        if (!s) return static_cast<TPageEntry*>(nullptr);
        *originX = s->originX;
        *originY = s->originY;
        return s->GetFrame(subImage);
    };
    g_GraphicsSlots.room.drawingGui = [] { return g_World.views.drawingGui; };
    g_GraphicsSlots.room.guiBeginDraw = GUI_BeginDraw;
    g_GraphicsSlots.room.roomSize = [](int32_t* width, int32_t* height) {
        if (const CRoom* room = g_World.room.current) *width = room->width, *height = room->height;
    };
    g_GraphicsSlots.room.viewCurrent = [] { return g_World.run.viewCurrent; };

    // Sound fades count in frames of the current room, 30 a second without one.
    g_AudioSlots.roomSpeed = [] {
        const CRoom* room = g_World.room.current;
        return room ? room->speed : int32_t{30};
    };

    g_SkeletonSlots.roomSpeed = [] {
        const CRoom* room = g_World.room.current;
        return room ? static_cast<double>(room->speed) : 30.0;
    };
    // The animation update event lets scripts shape bones after the animation and before world transforms.
    g_SkeletonSlots.animationUpdateEvent = [](CInstance* instance) {
        PerformEvent_Instance(instance, instance, EVENT_OTHER, kAnimationUpdateEvent);
    };
    g_SkeletonSlots.instanceSkeleton = Instance_GetSkeleton;

    g_AssetsSlots.effectRoom = [](EffectRoomInfo* info) {
        info->fps = g_World.variables.fps;
        if (const CRoom* room = g_World.room.current) {
            info->speed = room->speed;
            info->width = room->width;
            info->height = room->height;
        }
    };
}

// The queues of object, depth and activation changes start empty.
void Init() {
    PtrList_Clear(&g_World.room.objectChangeList);
    PtrList_Clear(&g_World.room.depthChangeList);
    PtrList_Clear(&g_World.room.activationList);
}

const ModuleChunk kChunks[] = {
    {ChunkTag("PATH"), ChunkPass::kContent, Path_LoadAll},
    {ChunkTag("TMLN"), ChunkPass::kContent, TimeLine_Load},
    {ChunkTag("OBJT"), ChunkPass::kContent, Object_LoadAll},
    {ChunkTag("ROOM"), ChunkPass::kContent, Room_Load},
};

void BeginChunks() {
    Object_Init();
    TimeLine_Init();
    Path_Init();
    Room_Init();
}

bool EndChunks() {
    if (!Room_CheckInstanceObjects()) return false;
    Room_StretchBackgrounds();
    Layer_StretchRoomBackgrounds();
    return true;
}

const char* Start() {
    DebugConsole->Output("TimeLine_Prepare() \n");
    if (!TimeLine_Prepare()) return "Failed to compile the actions in the time lines.";
    DebugConsole->Output("Object_Prepare() \n");
    if (!Object_Prepare()) return "Failed to compile the actions in the objects.";
    DebugConsole->Output("Room_Prepare() \n");
    Room_Prepare();  // a room order that names no room was refused with the load
    return nullptr;
}

}  // namespace

extern const Module g_WorldModule = {
    .name = "world",
    .init = Init,
    .start = Start,
    .stop = Room_FreeAll,
    .reset = World_ResetState,
    .install = Install,
    .chunks = kChunks,
    .chunksBegin = BeginChunks,
    .chunksEnd = EndChunks,
    .builtins = World_BuiltinRuns(),
    .variables = Variable_BuiltIn_Init,
};
