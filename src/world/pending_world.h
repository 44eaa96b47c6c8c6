// Temporary stand-ins for game-world operations the shell calls and whose real forms are being built
// (room list and order, per-event object lists, events for every instance, time lines, the preparation
// steps). Each keeps the real operation's name and signature with the least body that lets the shell run;
// the real one replaces it when it lands (a duplicate symbol shows which to delete).
#pragma once
#include <cstdint>
#include <vector>

#include "world/world_state.h"

class CInstance;
class CRoom;

// ---- Room list and order
// The room template of that index, null when there is none.
CRoom* Room_Get(int32_t index);
int32_t Room_Count();
// The first room of the order; -1 when the order is empty.
int32_t Room_First();
// Reads the room order from a general chunk body (its place depends on the format version); false when
// the body is too short for the count and indices it gives.
bool Room_LoadOrder(const uint8_t* body, uint32_t length);
void Room_FitWindow();
bool Room_Prepare();

// ---- Objects and events
bool Object_Prepare();
// Builds, for every event kind and number, the indices of the objects that have that event.
void ObjectLists_Build();
// The objects with that event, in object order.
const std::vector<int32_t>& ObjectLists_Get(int32_t kind, int32_t number);
// Every active instance of the current room not marked and not deactivated; nothing while a room change
// is pending.
void PerformEvent_All(int32_t kind, int32_t number);

// ---- Time lines
class CTimeLine {
public:
    int32_t GetCount() const { return static_cast<int32_t>(times.size()); }
    float GetTime(int32_t moment) const;
    // Index of the first moment at or after t (the count when none); of the last at or before t (-1).
    int32_t FindFirstAtOrAfter(double t) const;
    int32_t FindLastAtOrBefore(double t) const;

    std::vector<float> times;                  // ascending
    std::vector<ObjectEventRoutine> actions;  // one per moment
};
CTimeLine* TimeLine_Get(int32_t index);
void TimeLine_PerformMoment(CInstance* self, CInstance* other, int32_t timeLine, int32_t moment);
bool TimeLine_Prepare();

// ---- Set-up of the stand-ins (tests): each takes ownership and gives the new index.
int32_t PendingWorld_AddRoom(CRoom* room);
void PendingWorld_SetRoomOrder(const std::vector<int32_t>& order);
int32_t PendingWorld_AddTimeLine(CTimeLine* timeLine);
// Frees the rooms and time lines (World_ResetState calls it).
void PendingWorld_Clear();
