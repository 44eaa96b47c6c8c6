// Run commands behind the instance, room and game built-ins.
#include "world/run_command.h"

#include <cstdio>

#include "script/runtime_error.h"
#include "world/event_perform.h"
#include "world/instance_services.h"

namespace {

constexpr int32_t kEventCreate = 0;
constexpr int32_t kEventDestroy = 1;

void ErrorWithNumber(const char* message, int32_t number, bool fatal) {
    char text[128];
    snprintf(text, sizeof text, "%s%d", message, number);
    Code_RuntimeError(text, fatal);
}

CInstance* Created(CInstance* instance) {
    if (!instance) return nullptr;
    PerformEvent_Instance(instance, instance, kEventCreate, 0);
    instance->createEventDone = true;
    return instance;
}

void Abort() { g_Script.run.PendingRoom = kPendingAbort; }

}  // namespace

// ---- Instances ------------------------------------------------------------------------------------------

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y) {
    if (!Object_Exists(objectIndex)) {
        ErrorWithNumber("Creating instance for non-existing object: ", objectIndex, false);
        return nullptr;
    }
    if (!g_World.room.current) return nullptr;
    return Created(g_World.room.current->CreateInstance(x, y, objectIndex));
}

CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth) {
    if (!Object_Exists(objectIndex)) {
        ErrorWithNumber("Creating instance for non-existing object: ", objectIndex, false);
        return nullptr;
    }
    if (!g_World.room.current) return nullptr;
    return Created(g_World.room.current->CreateInstanceDepth(x, y, depth, objectIndex));
}

void Command_DestroyInstance(CInstance* instance) {
    if (!instance || instance->destroyEventDone) return;
    instance->destroyEventDone = true;
    PerformEvent_Instance(instance, instance, kEventDestroy, 0);
    instance->i_marked = true;
    g_World.room.destroyedCount++;
}

void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool performEvents) {
    if (!Object_Exists(objectIndex)) {
        ErrorWithNumber("Asking to change into non-existing object: ", objectIndex, false);
        return;
    }
    if (!instance || instance->i_objindex == objectIndex) return;
    if (performEvents && !instance->destroyEventDone) PerformEvent_Instance(instance, instance, kEventDestroy, 0);
    instance->ChangeObject(objectIndex);
    if (performEvents) PerformEvent_Instance(instance, instance, kEventCreate, 0);
}

void Command_SetSprite(CInstance* instance, int32_t spriteIndex) {
    if (!Sprite_IsValid(spriteIndex)) {
        ErrorWithNumber("Setting instance to non-existing sprite: ", spriteIndex, false);
        return;
    }
    if (instance) instance->SetSpriteIndex(spriteIndex);
}

// ---- Room and game --------------------------------------------------------------------------------------

void Command_RoomGoto(int32_t room) {
    g_Script.run.PendingRoom = room;
    if (!Room_Exists(room)) {
        ErrorWithNumber("Unexisting room number: ", room, true);
        Abort();
    }
}

namespace {

// The room number the current room was made from; -1 without one.
int32_t CurrentRoomIndex() { return g_World.room.current ? g_World.room.current->roomIndex : -1; }

}  // namespace

void Command_RoomPrevious() {
    if (CurrentRoomIndex() == Room_First()) {
        Code_RuntimeError("Moving to previous room before the first room.", true);
        Abort();
        return;
    }
    Command_RoomGoto(Room_Previous(CurrentRoomIndex()));
}

void Command_RoomNext() {
    if (CurrentRoomIndex() == Room_Last()) {
        Code_RuntimeError("Moving to next room after the last room.", true);
        Abort();
        return;
    }
    Command_RoomGoto(Room_Next(CurrentRoomIndex()));
}

void Command_RoomRestart() { Command_RoomGoto(CurrentRoomIndex()); }

void Command_EndGame() { g_Script.run.PendingRoom = kPendingEndGame; }

void Command_RestartGame() { g_Script.run.PendingRoom = kPendingRestartGame; }

void Run_SetCurrentRoom(CRoom* room) { g_World.room.current = room; }

// ---- Counting and searching -----------------------------------------------------------------------------

bool Command_Eligible(const CInstance* instance) { return instance && !instance->i_marked && !instance->i_deactivated; }

int32_t Command_InstanceNumber(int32_t selection) {
    int32_t count = 0;
    Command_ForEachSelected(selection, [&](CInstance* instance) {
        if (Command_Eligible(instance)) count++;
        return true;
    });
    // Instances changing into the object count already.
    if (selection >= 0 && selection < kFirstInstanceId) {
        const PtrList& queue = g_World.room.objectChangeList;
        for (int32_t i = 0; i < queue.count; i++) {
            CInstance* instance = queue.items[i];
            if (instance->i_objindex == selection && Command_Eligible(instance)) count++;
        }
    }
    return count;
}

namespace {

CInstance* Extreme(float x, float y, int32_t selection, bool nearest) {
    if (selection >= kFirstInstanceId) return nullptr;
    CInstance* best = nullptr;
    double bestDistance = nearest ? 3.4028234663852886e38 : -1.0;
    Command_ForEachSelected(selection, [&](CInstance* instance) {
        if (!Command_Eligible(instance)) return true;
        double dx = static_cast<double>(instance->i_x) - x;
        double dy = static_cast<double>(instance->i_y) - y;
        double distance = dx * dx + dy * dy;
        if (nearest ? distance < bestDistance : distance > bestDistance) {
            best = instance;
            bestDistance = distance;
        }
        return true;
    });
    return best;
}

}  // namespace

CInstance* Command_InstanceNearest(float x, float y, int32_t selection) { return Extreme(x, y, selection, true); }

CInstance* Command_InstanceFurthest(float x, float y, int32_t selection) { return Extreme(x, y, selection, false); }
