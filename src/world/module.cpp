// The world module's record: objects, time lines, paths and rooms from their chunks, prepared once the
// game is read; the carried instances and the rooms freed at shut-down; the built-in variables; and what
// lower layers ask of the world through their slots (the room being drawn, resources by kind, the
// instances a target names).
#include "script/module.h"

#include "assets/slots.h"
#include "audio/slots.h"
#include "graphics/slots.h"
#include "net/slots.h"
#include "physics/physics_listener.h"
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
#include "world/physics_link.h"
#include "world/resource_lookup.h"
#include "world/room.h"
#include "world/step.h"
#include "world/timeline.h"
#include "world/variables.h"
#include "world/views.h"
#include "world/world_state.h"

namespace {

void Install() {
    g_ScriptSlots.objectName = Object_GetName;
    g_ScriptSlots.timeLineName = TimeLine_GetName;
    g_ScriptSlots.eventName = Event_GetName;
    g_ScriptSlots.findResource = Resource_FindByKind;
    g_ScriptSlots.resourceCount = Resource_CountByKind;
    g_ScriptSlots.resourceName = Resource_NameByKind;
    g_ScriptSlots.findObject = ObjectTypeTable_Find;
    g_ScriptSlots.visitInstances = Instance_VisitTarget;
    g_ScriptSlots.instanceChanges = [] { return g_World.room.instanceChanges; };
    g_ScriptSlots.firstInstance = Instance_FirstOfTarget;
    g_ScriptSlots.visitKeptInstances = World_VisitKeptInstances;
    g_ScriptSlots.instanceJoinWorld = Instance_JoinWorld;
    g_ScriptSlots.instanceLeaveWorld = Instance_LeaveWorld;
    g_NetSlots.fireNetworkingEvent = World_FireNetworkingEvent;
    g_PhysicsListener.currentWorld = WorldPhysics_CurrentWorld;
    g_PhysicsListener.roomExists = WorldPhysics_RoomExists;
    g_PhysicsListener.createWorld = WorldPhysics_CreateWorld;
    g_PhysicsListener.collision = WorldPhysics_Collision;
    g_PhysicsListener.placed = WorldPhysics_Place;
    g_PhysicsListener.followPaths = WorldPhysics_FollowPaths;
    g_PhysicsListener.pairCount = WorldPhysics_PairCount;
    g_PhysicsListener.pairAt = WorldPhysics_PairAt;
    g_PhysicsListener.objectParent = WorldPhysics_ObjectParent;
    g_PhysicsListener.spriteFrame = WorldPhysics_SpriteFrame;
    g_GraphicsSlots.room.drawingGui = Views_DrawingGui;
    g_GraphicsSlots.room.guiBeginDraw = GUI_BeginDraw;
    g_GraphicsSlots.room.roomSize = Room_CurrentSize;
    g_GraphicsSlots.room.viewCurrent = Views_Current;
    g_AudioSlots.roomSpeed = Room_RunSpeed;
    g_SkeletonSlots.animationUpdateEvent = PerformEvent_AnimationUpdate;
    g_SkeletonSlots.instanceSkeleton = Instance_GetSkeleton;
    g_AssetsSlots.effectRoom = Room_EffectInfo;
}

// The queues of object, depth and activation changes start empty.
void Init() {
    PtrList_Clear(&g_World.room.objectChangeList);
    World_NoteInstancesChanged();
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

// The carried instances go before the rooms they were carried from.
void Stop() {
    World_FreeCarriedInstances();
    Room_FreeAll();
}

const char* Start() {
    DebugConsole->Output("TimeLine_Prepare() \n");
    if (!TimeLine_Prepare()) return "Failed to compile the actions in the time lines.";
    DebugConsole->Output("Object_Prepare() \n");
    if (!Object_Prepare()) return "Failed to compile the actions in the objects.";
    Room_Prepare();  // logs its own line; a room order that names no room was refused with the load
    return nullptr;
}

}  // namespace

extern const Module g_WorldModule = {
    .name = "world",
    .init = Init,
    .start = Start,
    .stop = Stop,
    .reset = World_ResetState,
    .install = Install,
    .chunks = kChunks,
    .chunksBegin = BeginChunks,
    .chunksEnd = EndChunks,
    .builtins = World_BuiltinRuns(),
    .variables = Variable_BuiltIn_Init,
};
