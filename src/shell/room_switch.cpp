// Room start, room switch and game end.
#include "shell/room_switch.h"

#include "assets/particle_effects.h"
#include "assets/text.h"
#include "graphics/device_state.h"
#include "graphics/render_state.h"
#include "graphics/window_mapping.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/platform_state.h"
#include "script/code.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/js_object.h"
#include "script/runtime_error.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "script/value.h"
#include "shell/input.h"
#include "shell/modules.h"
#include "shell/shell_state.h"
#include "world/event_perform.h"
#include "world/instance_object.h"
#include "world/layer.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/run_command.h"
#include "world/state_setters.h"
#include "world/timeline.h"
#include "world/views.h"
#include "world/world_state.h"

namespace {

ShellRunControl& Run() { return g_Shell.run; }

void RemoveDestroyed() {
    if (CRoom* room = g_World.room.current) room->RemoveDestroyedInstances();
}

void RunCode(CCode* code, CInstance* self) {
    RValue result{};
    RValue_SetUndefined(&result);
    Code_ExecuteEventChecked(self, self, code, &result, 0);
    RValue_Free(&result);
}

void DeleteRoomCopy(CRoom* room) {
    if (!room) return;
    if (g_World.room.current == room) Run_SetCurrentRoom(nullptr);
    room->DeleteAllActive();
    room->DeleteAllDeactivated();
    delete room;
}

// Fills a carried copy's state into an instance of the room being entered.
void TakeCarried(CInstance* target, CInstance* copy, CRoom* room) {
    Instance_CopyFrom(target, copy, true);
    Instance_RecreatePhysicsFixture(target, room);
    target->carried = true;
}

}  // namespace

bool StartGame() {
    DebugConsole->Output("StartGame()\n");
    ObjectLists_Build();
    Run().stepCounter = 0;
    World_StartGameVariables();
    // A module that cannot start the game (a missing or failing initialisation function of an extension)
    // has shown its fatal error: the game enters no room.
    if (!Modules_StartGame()) return false;
    Window_SetCursor(g_Shell.options.showCursor ? 0 : -1);
    Graphics_SetInterpolation((g_Shell.datafile.generalInfo.flags & init_flag::kInterpolate) ? 1 : 0);
    for (CRoom* room : Run().roomStates) DeleteRoomCopy(room);
    Run().roomStates.assign(static_cast<size_t>(Room_Count()), nullptr);
    Run_FreeCarriedInstances();
    Run().gameStarted = true;
    if (!Run().waitForDebugger) {
        int32_t first = Room_First();
        Script_SetPendingRoom(first);
        Run_StartRoom(first, true);
        int32_t next = g_Script.run.PendingRoom;
        if (next >= 0 && Run().running) {
            Run_EndRoom(false);
            Run_StartRoom(next, false);
        }
    }
    DebugConsole->Output("StartGame() - DONE\n");
    MemoryManager::DumpTotal();
    return true;
}

void Run_StartFirstRoom() {
    if (!Run().waitForDebugger) return;
    Run().waitForDebugger = false;
    if (!g_World.room.order.empty()) Run_StartRoom(g_World.room.order.front(), true);
}

void Run_StartRoom(int32_t index, bool firstStart) {
    Script_SetPendingRoom(kPendingNone);
    if (firstStart) IO_Clear();
    CRoom* source = Room_Get(index);
    if (!source) {
        // Room indices come from the data file and from scripts: a missing room stops the game.
        OutputConsole->Output("There is no room %d to go to; the game ends\n", index);
        Script_SetPendingRoom(kPendingStop);
        Run_SetCurrentRoom(nullptr);
        return;
    }
    if (Run().roomStates.size() < static_cast<size_t>(index) + 1) Run().roomStates.resize(static_cast<size_t>(index) + 1, nullptr);
    Run().currentRoomIndex = index;
    CRoom*& slot = Run().roomStates[static_cast<size_t>(index)];
    bool newVisit = slot == nullptr;
    if (newVisit) {
        slot = new CRoom();
        slot->CopyFrom(source, true);
    } else {
        for (CInstance* instance = slot->activeInstances.head; instance; instance = instance->next) {
            if (instance->object) instance->object->AddInstance(instance);
            InstanceIdMap_Add(instance);
        }
    }
    Run_SetCurrentRoom(slot);
    CRoom* room = slot;
    Room_FitWindow();
    // The old room's effects do not follow the player.
    Effect_Clear();

    for (CInstance* copy : Run().carried) {
        CInstance* existing = InstanceIdMap_Find(copy->i_id);
        bool inRoom = false;
        for (CInstance* active = room->activeInstances.head; active && existing; active = active->next) {
            if (active == existing) inRoom = true;
        }
        if (inRoom) {
            TakeCarried(existing, copy, room);
        } else {
            auto* instance = new CInstance(copy->i_x, copy->i_y, copy->i_id, copy->i_objindex, false);
            TakeCarried(instance, copy, room);
            InstanceList_InsertByDepth(&room->activeInstances, instance);
            InstanceIdMap_Add(instance);
        }
        delete copy;
    }
    Run().carried.clear();
    Layer_CreateRoomLayers(room);

    if (newVisit) {
        for (int32_t id : room->creationOrder) {
            CInstance* instance = InstanceIdMap_Find(id);
            if (!instance) continue;
            if (instance->carried) {
                instance->carried = false;
                continue;
            }
            if (instance->i_marked) continue;
            PerformEvent_Object(instance, instance, instance->i_objindex, kEventCreate, 0);
            if (instance->creationCode) RunCode(instance->creationCode, instance);
            instance->createEventDone = true;
        }
        room->creationOrder.clear();
    }
    RemoveDestroyed();

    if (firstStart) {
        PerformEvent_All(kEventOther, kOtherGameStart);
        RemoveDestroyed();
    }
    if (newVisit && room->creationCode) {
        // With the object layer on the room's code runs on the global object, so what it assigns to
        // self lands in the globals; otherwise on a temporary instance in no list.
        if (g_Script.objects.objectLayerOn && g_Script.globals.GlobalObject) {
            RunCode(room->creationCode, JS_AsSelf(g_Script.globals.GlobalObject));
        } else {
            auto* temporary = new CInstance(0.0f, 0.0f, 0, 0, false);
            RunCode(room->creationCode, temporary);
            delete temporary;
        }
        if (g_Platform.switches.headless) {
            DebugConsole->Output("The room's creation code ran under -headless: the run ends\n");
            Runtime_ExitProcess(0);
        }
    }
    PerformEvent_All(kEventOther, kOtherRoomStart);
    RemoveDestroyed();
}

void Run_EndRoom(bool gameEnding) {
    CRoom* room = g_World.room.current;
    if (!room) return;
    RemoveDestroyed();
    int32_t saved = g_Script.run.PendingRoom;
    Script_SetPendingRoom(kPendingNone);
    PerformEvent_All(kEventOther, kOtherRoomEnd);
    RemoveDestroyed();
    if (gameEnding) {
        PerformEvent_All(kEventOther, kOtherGameEnd);
        RemoveDestroyed();
    }
    Script_SetPendingRoom(saved);
    IO_ResetVirtualKeys();

    Run_FreeCarriedInstances();
    Run().carried.reserve(10);
    for (CInstance* instance = room->activeInstances.head; instance; instance = instance->next) {
        if (!instance->i_persistent || instance->i_marked || instance->i_deactivated) continue;
        auto* copy = new CInstance(instance->i_x, instance->i_y, instance->i_id, instance->i_objindex, false);
        Instance_CopyFrom(copy, instance, false);
        Run().carried.push_back(copy);
        instance->i_marked = true;
    }
    RemoveDestroyed();

    Layer_ReleaseRoomLayers(room);
    int32_t index = Run().currentRoomIndex;
    bool inTable = index >= 0 && static_cast<size_t>(index) < Run().roomStates.size() && Run().roomStates[static_cast<size_t>(index)] == room;
    if (!room->persistent) {
        if (inTable) Run().roomStates[static_cast<size_t>(index)] = nullptr;
        DeleteRoomCopy(room);
    } else {
        for (CInstance* instance = room->activeInstances.head; instance; instance = instance->next) {
            if (instance->i_persistent || instance->i_marked || instance->i_deactivated) continue;
            if (instance->object) instance->object->RemoveInstance(instance);
            if (InstanceIdMap_Find(instance->i_id) == instance) InstanceIdMap_Remove(instance);
        }
    }
    Run_SetCurrentRoom(nullptr);
    World_ClearActivationList();
}

void Run_GotoRoom(int32_t index) {
    Run_EndRoom(false);
    Run_StartRoom(index, false);
}

void Run_EndGame() {
    Run_EndRoom(true);
    for (CRoom*& room : Run().roomStates) {
        DeleteRoomCopy(room);
        room = nullptr;
    }
    Run().roomStates.clear();
    Run_SetCurrentRoom(nullptr);
    Run().currentRoomIndex = -1;
    Run().gameStarted = false;
    // The modules end the game (the extensions' finalisation functions, then the sounds stop). A missing or
    // failing finalisation function has shown its fatal error; the resets are skipped.
    if (!Modules_EndGame()) return;
    Window_SetCursor(0);
    // A restart draws with the default states.
    Text_ResetState();
    RenderState_InitDefaults();
    VM_GarbageCollect(nullptr);
}

void Run_FreeCarriedInstances() {
    for (CInstance* copy : Run().carried) delete copy;
    Run().carried.clear();
}
