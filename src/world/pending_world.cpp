// Temporary stand-ins of game-world operations (see pending_world.h).
#include "world/pending_world.h"

#include <algorithm>
#include <cstring>

#include "script/instance.h"
#include "script/instance_map.h"
#include "script/script_state.h"
#include "world/event_perform.h"
#include "world/object_type.h"

namespace {

WorldPendingState& Pending() { return g_World.pending; }

uint32_t ReadU32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, 4);
    return value;  // little-endian hosts only, like the rest of the loader
}

uint32_t RoomOrderPosition(uint8_t version) {
    if (version <= 7) return 36;
    if (version <= 9) return 100;
    if (version == 10) return 104;
    if (version == 11) return 112;
    if (version == 12) return 120;
    if (version == 13) return 124;
    return 128;
}

// Removes the instance from the id map when the map holds it under its id.
void ForgetId(CInstance* instance) {
    if (InstanceIdMap_Find(instance->i_id) == instance) InstanceIdMap_Remove(instance);
}

void DeleteList(InstanceList& list) {
    for (CInstance* instance = list.head; instance;) {
        CInstance* next = instance->next;
        ForgetId(instance);
        instance->next = instance->previous = nullptr;
        delete instance;
        instance = next;
    }
    list = InstanceList();
}

}  // namespace

// ---- Room list and order -----------------------------------------------------------------------------
CRoom* Room_Get(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(Pending().rooms.size())) return nullptr;
    return Pending().rooms[static_cast<size_t>(index)];
}

int32_t Room_Count() { return static_cast<int32_t>(Pending().rooms.size()); }

int32_t Room_First() { return Pending().roomOrder.empty() ? -1 : Pending().roomOrder.front(); }

bool Room_LoadOrder(const uint8_t* body, uint32_t length) {
    Pending().roomOrder.clear();
    if (length < 2) return false;
    uint32_t position = RoomOrderPosition(body[1]);
    if (length < 4 || position > length - 4) return false;
    uint32_t count = ReadU32(body + position);
    if (count > (length - position - 4) / 4) return false;
    for (uint32_t i = 0; i < count; ++i) {
        Pending().roomOrder.push_back(static_cast<int32_t>(ReadU32(body + position + 4 + 4 * i)));
    }
    return true;
}

void Room_FitWindow() {}
bool Room_Prepare() { return true; }

void CRoom::CopyFrom(CRoom* source, bool createInstances) {
    speed = source->speed;
    persistent = source->persistent;
    width = source->width;
    height = source->height;
    creationCode = source->creationCode;
    if (!createInstances) return;
    for (const RoomPlacedInstance& placed : source->placedInstances) {
        if (!Object_Exists(placed.objectIndex)) continue;
        auto* instance = new CInstance(placed.x, placed.y, placed.id, placed.objectIndex, true);
        instance->creationCode = placed.creationCode;
        InstanceIdMap_Add(instance);
        InstanceList_InsertByDepth(&activeInstances, instance);
        createdIds.push_back(placed.id);
    }
}

void CRoom::RemoveDestroyedInstances() {
    for (CInstance* instance = activeInstances.head; instance;) {
        CInstance* next = instance->next;
        if (instance->i_marked) {
            InstanceList_Remove(&activeInstances, instance);
            ForgetId(instance);
            delete instance;
        }
        instance = next;
    }
}

void CRoom::UpdateActivation() {
    for (CInstance* instance = activeInstances.head; instance;) {
        CInstance* next = instance->next;
        if (instance->i_deactivated) {
            InstanceList_Remove(&activeInstances, instance);
            InstanceList_InsertByDepth(&deactivatedInstances, instance);
        }
        instance = next;
    }
    for (CInstance* instance = deactivatedInstances.head; instance;) {
        CInstance* next = instance->next;
        if (!instance->i_deactivated) {
            InstanceList_Remove(&deactivatedInstances, instance);
            InstanceList_InsertByDepth(&activeInstances, instance);
        }
        instance = next;
    }
}

void CRoom::ScrollBackgrounds() {}
void CRoom::DeleteAllActive() { DeleteList(activeInstances); }
void CRoom::DeleteAllDeactivated() { DeleteList(deactivatedInstances); }

// ---- Objects and events ----------------------------------------------------------------------------------
bool Object_Prepare() { return true; }

void ObjectLists_Build() {
    Pending().objectLists.clear();
    for (const auto& [key, routine] : g_World.events) {
        auto [object, kind, number] = key;
        if (routine) Pending().objectLists[{kind, number}].push_back(object);  // the map keeps object order
    }
}

const std::vector<int32_t>& ObjectLists_Get(int32_t kind, int32_t number) {
    static const std::vector<int32_t> kNone;
    auto found = Pending().objectLists.find({kind, number});
    return found == Pending().objectLists.end() ? kNone : found->second;
}

void PerformEvent_All(int32_t kind, int32_t number) {
    CRoom* room = g_World.room.current;
    if (!room || g_Script.run.PendingRoom != -1) return;
    for (CInstance* instance = room->activeInstances.head; instance;) {
        CInstance* next = instance->next;
        if (!instance->i_marked && !instance->i_deactivated) PerformEvent_Instance(instance, instance, kind, number);
        instance = next;
    }
}

// ---- Time lines --------------------------------------------------------------------------------------------
float CTimeLine::GetTime(int32_t moment) const {
    return moment >= 0 && moment < GetCount() ? times[static_cast<size_t>(moment)] : 0.0f;
}

int32_t CTimeLine::FindFirstAtOrAfter(double t) const {
    return static_cast<int32_t>(std::lower_bound(times.begin(), times.end(), static_cast<float>(t)) - times.begin());
}

int32_t CTimeLine::FindLastAtOrBefore(double t) const {
    return static_cast<int32_t>(std::upper_bound(times.begin(), times.end(), static_cast<float>(t)) - times.begin()) - 1;
}

CTimeLine* TimeLine_Get(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(Pending().timeLines.size())) return nullptr;
    return Pending().timeLines[static_cast<size_t>(index)];
}

void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeLine, int32_t moment) {
    CTimeLine* line = TimeLine_Get(timeLine);
    if (!line || moment < 0 || moment >= line->GetCount() || moment >= static_cast<int32_t>(line->actions.size())) return;
    if (ObjectEventRoutine action = line->actions[static_cast<size_t>(moment)]) action(self, other);
}

bool TimeLine_Prepare() { return true; }

// ---- Instance motion ----------------------------------------------------------------------------------------
bool CInstance::AdvancePath() { return false; }

// ---- Set-up ------------------------------------------------------------------------------------------------
int32_t PendingWorld_AddRoom(CRoom* room) {
    Pending().rooms.push_back(room);
    return static_cast<int32_t>(Pending().rooms.size()) - 1;
}

void PendingWorld_SetRoomOrder(const std::vector<int32_t>& order) { Pending().roomOrder = order; }

int32_t PendingWorld_AddTimeLine(CTimeLine* timeLine) {
    Pending().timeLines.push_back(timeLine);
    return static_cast<int32_t>(Pending().timeLines.size()) - 1;
}

void PendingWorld_Clear() {
    for (CRoom* room : Pending().rooms) delete room;
    for (CTimeLine* line : Pending().timeLines) delete line;
    Pending() = WorldPendingState();
}
