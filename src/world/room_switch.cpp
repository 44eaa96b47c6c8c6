// The room's life: entering a room (its working copy made on the first visit, the carried persistent
// instances taken in, the create, game-start and room-start events), leaving it (the room-end and game-end
// events, the persistent instances carried out, a room that does not persist deleted), the table of the
// rooms' working copies and its part of a saved game.
//
// With the object layer on, a room's creation code runs on the global object; otherwise on a temporary
// instance in no list.
#include <vector>

#include "assets/particle_effects.h"
#include "platform/console.h"
#include "platform/platform_state.h"
#include "script/code.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/js_object.h"
#include "script/runtime_error.h"
#include "script/save_record.h"
#include "script/script_state.h"
#include "script/slots.h"
#include "script/state_setters.h"
#include "script/value.h"
#include "world/collision.h"
#include "world/event_perform.h"
#include "world/instance_object.h"
#include "world/layer.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/run_command.h"
#include "world/step.h"
#include "world/views.h"
#include "world/world_state.h"

namespace {

// Moves play between rooms through a table of working copies indexed by room number, where null
// means there is no copy. World_GotoRoom ends the current room and then starts the next; in
// between, persistent instances travel as copies in the carried list, which World_EndRoom fills
// and World_StartRoom empties. The active instances of a kept room leave the object lists and the
// id map while it waits and rejoin them on return. For a saved game, World_CheckRoomCopies reads
// the data into scratch rooms, and World_StoreRoomCopies replaces the live ones.
WorldRoomState& Rooms() { return g_World.room; }

constexpr int32_t kOtherGameStart = 2;
constexpr int32_t kOtherGameEnd = 3;
constexpr int32_t kOtherRoomStart = 4;
constexpr int32_t kOtherRoomEnd = 5;

// Looks the current room up afresh on each call and does nothing when there is none.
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
    // Clears the current room first, so that it never points at a deleted room.
    if (g_World.room.current == room) Run_SetCurrentRoom(nullptr);
    room->DeleteAllActive();
    room->DeleteAllDeactivated();
    delete room;
}

// Fills a carried copy's state into an instance of the room being entered.
void TakeCarried(CInstance* target, CInstance* copy, CRoom* room) {
    Instance_CopyFrom(target, copy, true);
    Instance_RecreatePhysicsFixture(target, room);
    // Tells the create loop in World_StartRoom that this instance is not new.
    target->carried = true;
}

}  // namespace

void World_PrepareGame() {
    ObjectLists_Build();
    World_StartGameVariables();
}

void World_ResetRoomCopies() {
    for (CRoom* room : Rooms().copies) DeleteRoomCopy(room);
    Rooms().copies.assign(static_cast<size_t>(Room_Count()), nullptr);
    World_FreeCarriedInstances();
}

void World_EnterFirstRoom() {
    if (!Rooms().order.empty()) World_StartRoom(Rooms().order.front(), true);
}

void World_StartRoom(int32_t index, bool firstStart) {
    // Cleared at the start, so a room change requested by the events below stays pending after
    // this returns.
    Script_SetPendingRoom(kPendingNone);
    if (firstStart) g_ScriptSlots.ioClear();
    CRoom* source = Room_Get(index);
    if (!source) {
        // Room indices come from the data file and from scripts: a missing room stops the game.
        OutputConsole->Output("There is no room %d to go to; the game ends\n", index);
        Script_SetPendingRoom(kPendingAbort);
        Run_SetCurrentRoom(nullptr);
        return;
    }
    // The table grows to reach the index: room 5 needs 6 slots. This must come before the slot
    // reference is taken, because a resize can move the elements.
    if (Rooms().copies.size() < static_cast<size_t>(index) + 1) Rooms().copies.resize(static_cast<size_t>(index) + 1, nullptr);
    Rooms().currentIndex = index;
    CRoom*& slot = Rooms().copies[static_cast<size_t>(index)];
    bool newVisit = slot == nullptr;
    // Taken before CopyFrom makes any instances, so that Collision_TreeBelongsTo can compare
    // against the state before them.
    const uint32_t treeBefore = Collision_TreeGeneration();
    if (newVisit) {
        slot = new CRoom();
        slot->CopyFrom(source, true);
    } else {
        // A kept room comes back: this undoes the removal World_EndRoom did when the room was
        // left.
        for (CInstance* instance = slot->activeInstances.head; instance; instance = instance->next) {
            if (instance->object) instance->object->AddInstance(instance);
            InstanceIdMap_Add(instance);
        }
    }
    Run_SetCurrentRoom(slot);
    CRoom* room = slot;
    if (newVisit) Collision_TreeBelongsTo(room, treeBefore);
    Room_FitWindow();
    // The old room's effects do not follow the player.
    Effect_Clear();

    for (CInstance* copy : Rooms().carried) {
        // The room may already have an active instance with the carried id. That one then takes
        // over the carried state, so the id does not appear twice; otherwise a new instance is
        // made.
        CInstance* existing = InstanceIdMap_Find(copy->i_id);
        bool inRoom = false;
        // Being in the id map is not enough, as the instance found there must also be in this
        // room's active list.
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
    Rooms().carried.clear();
    Layer_CreateRoomLayers(room);

    if (newVisit) {
        // Walks ids rather than pointers, because a create event can remove instances that come
        // later; an id no longer found is skipped.
        for (int32_t id : room->creationOrder) {
            CInstance* instance = InstanceIdMap_Find(id);
            if (!instance) continue;
            // A carried instance gets no second create event here. The flag is cleared as it is
            // passed over.
            if (instance->carried) {
                instance->carried = false;
                continue;
            }
            // An earlier create event may have marked this one for destruction.
            if (instance->i_marked) continue;
            PerformEvent_Object(instance, instance, instance->i_objindex, EVENT_CREATE, 0);
            // The instance's own creation code runs after its create event, so it can override
            // what the event set.
            if (instance->creationCode) RunCode(instance->creationCode, instance);
            instance->createEventDone = true;
        }
        room->creationOrder.clear();
    }
    RemoveDestroyed();

    // On a first start the order is create events, game start, the room's creation code, then room
    // start.
    if (firstStart) {
        PerformEvent_All(EVENT_OTHER, kOtherGameStart);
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
    } else if (newVisit && g_Platform.switches.headless && g_Platform.switches.oldExec) {
        // Under -oldexec no code runs, so none could ever end the run: a room without creation code ends it
        // as one whose code did nothing would.
        DebugConsole->Output("The room started under -headless and -oldexec, which runs no code: the run ends\n");
        Runtime_ExitProcess(0);
    }
    PerformEvent_All(EVENT_OTHER, kOtherRoomStart);
    RemoveDestroyed();
}

void World_EndRoom(bool gameEnding) {
    CRoom* room = g_World.room.current;
    if (!room) return;
    RemoveDestroyed();
    // The pending room is set aside while the end events run and put back afterwards, so a room
    // change they request does not replace the one already under way.
    int32_t saved = g_Script.run.PendingRoom;
    Script_SetPendingRoom(kPendingNone);
    PerformEvent_All(EVENT_OTHER, kOtherRoomEnd);
    RemoveDestroyed();
    if (gameEnding) {
        PerformEvent_All(EVENT_OTHER, kOtherGameEnd);
        RemoveDestroyed();
    }
    Script_SetPendingRoom(saved);
    g_WorldSlots.roomEnded();

    // Drops copies left from an earlier change, so the list holds only instances from this room.
    World_FreeCarriedInstances();
    Rooms().carried.reserve(10);
    for (CInstance* instance = room->activeInstances.head; instance; instance = instance->next) {
        // Deactivated instances are not carried, even when persistent.
        if (!instance->i_persistent || instance->i_marked || instance->i_deactivated) continue;
        auto* copy = new CInstance(instance->i_x, instance->i_y, instance->i_id, instance->i_objindex, false);
        Instance_CopyFrom(copy, instance, false);
        Rooms().carried.push_back(copy);
        // The copy now stands for the instance, and the mark makes RemoveDestroyed below take the
        // original out of the room.
        instance->i_marked = true;
        World_NoteInstancesChanged();
    }
    RemoveDestroyed();

    Layer_ReleaseRoomLayers(room);
    int32_t index = Rooms().currentIndex;
    // The room is looked for in its slot because the table might not hold it there; a slot with
    // another room is left alone.
    bool inTable = index >= 0 && static_cast<size_t>(index) < Rooms().copies.size() && Rooms().copies[static_cast<size_t>(index)] == room;
    if (!room->persistent) {
        // The slot is emptied before the room is deleted, and the next visit then makes a new copy
        // from the template.
        if (inTable) Rooms().copies[static_cast<size_t>(index)] = nullptr;
        DeleteRoomCopy(room);
    } else {
        for (CInstance* instance = room->activeInstances.head; instance; instance = instance->next) {
            if (instance->i_persistent || instance->i_marked || instance->i_deactivated) continue;
            if (instance->object) instance->object->RemoveInstance(instance);
            // Another instance may be registered under the same id, and its entry must stay.
            if (InstanceIdMap_Find(instance->i_id) == instance) InstanceIdMap_Remove(instance);
        }
    }
    Run_SetCurrentRoom(nullptr);
    PtrList_Clear(&g_World.room.activationList);
    World_NoteInstancesChanged();
}

void World_GotoRoom(int32_t index) {
    World_EndRoom(false);
    World_StartRoom(index, false);
}

void World_EndGame() {
    World_EndRoom(true);
    // World_EndRoom leaves persistent rooms in the table, so they are deleted here. The reference
    // lets each slot be nulled in place.
    for (CRoom*& room : Rooms().copies) {
        DeleteRoomCopy(room);
        room = nullptr;
    }
    Rooms().copies.clear();
    Run_SetCurrentRoom(nullptr);
    Rooms().currentIndex = -1;
}

void World_FreeCarriedInstances() {
    for (CInstance* copy : Rooms().carried) delete copy;
    Rooms().carried.clear();
}

void World_VisitKeptInstances(void (*visit)(KXObjectBase* object, void* context), void* context) {
    for (CRoom* room : Rooms().copies) {
        // The current room is left out; only rooms waiting in the table and the carried copies are
        // visited.
        if (!room || room == Rooms().current) continue;
        for (InstanceList* list : {&room->activeInstances, &room->deactivatedInstances}) {
            for (CInstance* instance = list->head; instance; instance = instance->next) visit(instance, context);
        }
    }
    for (CInstance* copy : Rooms().carried) visit(copy, context);
}

namespace {

struct RoomsHeader {
    int32_t count = 0, lastInstanceId = 0, lastTileId = 0;
};

// Reads the three numbers in saved order and stops at the first that fails.
bool ReadRoomsHeader(IByteSource* source, RoomsHeader* h) {
    SaveReader reader(source);
    return reader.ReadS32(&h->count) && reader.ReadS32(&h->lastInstanceId) && reader.ReadS32(&h->lastTileId);
}

}  // namespace

// Reads the data to its end without touching the room table or the current room.
// World_StoreRoomCopies starts at the header too, so it needs a source standing at the same point.
bool World_CheckRoomCopies(IByteSource* source, int32_t roomIndex) {
    RoomsHeader h;
    if (!ReadRoomsHeader(source, &h)) return false;
    // A genuine save never has more slots than the game has rooms.
    if (h.count < 0 || h.count > Room_Count() || h.lastInstanceId < 0 || h.lastTileId < 0) return false;
    if (roomIndex < 0 || roomIndex >= h.count) return false;
    SaveReader reader(source);
    for (int32_t i = 0; i < h.count; ++i) {
        int32_t present = 0;
        if (!reader.ReadS32(&present)) return false;
        if (present == 0) {
            // The room to be entered must be present in the data, while other slots may be empty.
            if (i == roomIndex) return false;
            continue;
        }
        auto* scratch = new CRoom();
        // Passing false keeps the trial instances out of the object lists, the id map and the
        // layers.
        const bool ok = scratch->ReadSave(source, false);
        delete scratch;
        if (!ok) return false;
    }
    return true;
}

// Expects data World_CheckRoomCopies has accepted with the same index: the live rooms are gone
// before the first read, and the index is used without a range test. No room events are performed
// here.
void World_StoreRoomCopies(IByteSource* source, int32_t roomIndex) {
    Rooms().currentIndex = roomIndex;
    if (CRoom* current = Rooms().current) {
        current->DeleteAllActive();
        current->DeleteAllDeactivated();
        Layer_ReleaseRoomLayers(current);
    }
    Run_SetCurrentRoom(nullptr);
    for (CRoom*& room : Rooms().copies) {
        DeleteRoomCopy(room);
        room = nullptr;
    }
    Object_ClearAllInstanceLists();
    PtrList_Clear(&Rooms().activationList);
    World_NoteInstancesChanged();

    RoomsHeader h;
    ReadRoomsHeader(source, &h);
    // Both counters are set from the save before any room is read, and ReadSave does not move the
    // tile counter.
    Room_SetLastInstanceID(h.lastInstanceId);
    Room_SetLastTileID(h.lastTileId);
    Rooms().copies.assign(static_cast<size_t>(h.count), nullptr);
    SaveReader reader(source);
    for (int32_t i = 0; i < h.count; ++i) {
        int32_t present = 0;
        reader.ReadS32(&present);
        if (present == 0) continue;
        auto* room = new CRoom();
        // Who the copy is stands in the room list, not in the record.
        room->roomIndex = i;
        // Only the room being entered registers its instances now; the others wait for
        // World_StartRoom. A room that cannot be read leaves its slot null.
        if (!room->ReadSave(source, i == roomIndex)) {
            delete room;
            continue;
        }
        Rooms().copies[static_cast<size_t>(i)] = room;
    }
    Run_SetCurrentRoom(Rooms().copies[static_cast<size_t>(roomIndex)]);
    Room_FitWindow();
}
