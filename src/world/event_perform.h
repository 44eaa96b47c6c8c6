// Events: compiled code attached to an object type under a kind and a number (or to a timeline
// moment), found through the parent chain and performed for an instance with an "other" instance,
// with the pending-room gate, the nesting limit and the readable event names of error reports.
//
// The running event's context is g_Script.run (eventType, eventNumber, eventObject); the nesting depth
// is g_World.objects.eventDepth.
#pragma once
#include <cstdint>

class CCode;
class CInstance;

// Event kinds.
enum EventKind : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEY_PRESS = 9,
    EVENT_KEY_RELEASE = 10,
};
// event_type while a timeline moment runs.
constexpr int32_t kEventTimeLineMoment = 100000;
// Events in progress at most; the next is refused with a fatal error.
constexpr int32_t kEventNestingLimit = 32;

class CEvent {
public:
    CEvent() = default;
    virtual ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Loads from an action list at a file offset (a count, then offsets of action records; the word at
    // byte 32 of the first record is the code index). With compiled code present the event becomes
    // defined and owns a CCode of that index; without it the event stays undefined. False (the file
    // reported damaged) when the list or record lies outside the file or names no code.
    bool Load(uint32_t actionListOffset);
    bool Prepare() { return true; }
    // object_event_clear's operation: the event stays as it is.
    void Clear() {}
    // Runs the code with argument_relative cleared, then restores it; the runner's result.
    virtual bool Execute(CInstance* self, CInstance* other);
    bool IsDefined() const { return name != nullptr; }
    // Makes the event defined, running the given code (owned; null runs nothing).
    void SetCode(CCode* code);

    CCode* code = nullptr;
    const char* name = nullptr;  // "" once loaded with code; null while undefined
};

// The event of that kind and number from the object of that index up its parent chain; *holder gets the
// index of the object whose array held it (the start index when nothing is found).
CEvent* Event_FindInParents(int32_t objectIndex, int32_t kind, int32_t number, int32_t* holder);
// Performs the event found from that object: the nesting limit, the event context, the code.
bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t kind, int32_t number);
// The pending-room gate, then PerformEvent (inherited events and create events at room start).
bool PerformEvent_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t kind, int32_t number);
// False for a null self; otherwise the gate and PerformEvent from self's own object.
bool PerformEvent_Instance(CInstance* self, CInstance* other, int32_t kind, int32_t number);
// The event on every active instance of the current room, in list order, with self and other both
// the instance; nothing while a room change is pending or without a room.
void PerformEvent_All(int32_t kind, int32_t number);
// True when an event of that kind may run for self now (see the gate in event_perform.cpp).
bool Event_PassesRoomGate(CInstance* self, int32_t kind);
// The animation update event, which lets scripts shape bones after the animation and before the
// skeleton's world transforms.
void PerformEvent_AnimationUpdate(CInstance* instance);

// Readable names for error reports. Event_GetName and the formatted key names use shared buffers that
// the next call overwrites.
const char* Event_GetName(int32_t kind, int32_t number);
const char* Event_GetShortName(int32_t kind, int32_t number);
const char* Event_GetStepPrefix(int32_t number);
const char* Event_GetKeyName(int32_t key);
const char* Event_GetMouseName(int32_t number);
const char* Event_GetOtherName(int32_t number);
const char* Event_GetAsyncName(int32_t number);
