// Events: loading and running their code, finding them through the parent chain, performing them with
// the pending-room gate and the nesting limit, and their readable names.
#include "world/event_perform.h"

#include <cstdio>

#include "data/game_file.h"
#include "script/code.h"
#include "script/instance.h"
#include "script/runtime_error.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "world/object_type.h"
#include "world/world_file.h"
#include "world/world_state.h"

namespace {

// The word of an action record that holds its code index.
constexpr uint32_t kActionCodeIndexAt = 32;

// The part of g_Script.run that names the running event. PerformEvent keeps a copy on its own
// stack frame, so nested events unwind to the context of the event that started them.
struct EventContext {
    int32_t type;
    int32_t number;
    int32_t object;
};

EventContext SaveContext() { return {g_Script.run.eventType, g_Script.run.eventNumber, g_Script.run.eventObject}; }

// Goes through Script_SetEvent, as PerformEvent does when it enters an event, so entering and
// leaving write the context the same way.
void RestoreContext(const EventContext& context) { Script_SetEvent(context.type, context.number, context.object); }

// A PendingRoom of -1 stands for no change. Room index 0 is a real target, so a test for non-zero
// would not do.
bool RoomChangePending() { return g_Script.run.PendingRoom != -1; }

}  // namespace

// ---- CEvent -----------------------------------------------------------------------------------------

CEvent::~CEvent() { delete code; }

// Follows two offsets to the code index. With the list at 1000, the count is read at 1000 and the
// first record's offset at 1004; if that offset is 2000, the code index is read at 2032. Later
// records are not looked at, whatever the count says.
bool CEvent::Load(uint32_t actionListOffset) {
    uint32_t actions = 0;
    if (!WorldFile_U32(actionListOffset, &actions)) {
        GameFile_Damaged("an event's action list at %u lies outside the file", actionListOffset);
        return false;
    }
    // An event without actions has nothing to run: it stays undefined.
    if (actions == 0 || !g_Script.loaded.codePresent) return true;
    // The sums are made in 64 bits, so an offset near the top of the 32-bit range stays out of
    // range for WorldFile_U32 instead of wrapping round to a small one that would read unrelated
    // data.
    uint32_t record = 0, codeIndex = 0;
    if (!WorldFile_U32(static_cast<uint64_t>(actionListOffset) + 4, &record) ||
        !WorldFile_U32(static_cast<uint64_t>(record) + kActionCodeIndexAt, &codeIndex)) {
        GameFile_Damaged("an event's action record lies outside the file");
        return false;
    }
    // A code the code chunk does not hold has no bytecode: the event is there and runs nothing.
    SetCode(new CCode(static_cast<int32_t>(codeIndex)));
    return true;
}

// Takes ownership of newCode, and the destructor deletes whatever is held last. Setting the code
// already held must not delete it, hence the comparison. The empty name, not the code pointer, is
// what makes IsDefined true, so a null code gives a defined event.
void CEvent::SetCode(CCode* newCode) {
    if (newCode != code) delete code;
    code = newCode;
    name = "";
}

bool CEvent::Execute(CInstance* self, CInstance* other) {
    // The flag is global to the running script, so the caller's value is kept here. Without the
    // restore at the end, an action that triggers another event would go on with the flag cleared.
    const bool relative = Code_GetArgumentRelative();
    Code_SetArgumentRelative(0);
    RValue result;
    // The event's return value has no reader, but the call needs somewhere to put it. It starts as
    // undefined and is freed afterwards, so a string or other held value does not leak.
    RValue_SetUndefined(&result);
    bool ran = Code_ExecuteEventChecked(self, other, code, &result, self ? 1 : 0);
    RValue_Free(&result);
    Code_SetArgumentRelative(relative ? 1 : 0);
    return ran;
}

// ---- Finding and performing -------------------------------------------------------------------------

CEvent* Event_FindInParents(int32_t objectIndex, int32_t kind, int32_t number, int32_t* holder) {
    *holder = objectIndex;
    // An unknown object index finds nothing and leaves *holder at the start index. Otherwise
    // FindEvent searches and reports through the same pointer which object supplied the event.
    CObject* object = ObjectTypeTable_Find(objectIndex);
    return object ? object->FindEvent(kind, number, holder) : nullptr;
}

// With no room change pending, everything passes. While one is pending, the instance or the
// current room must be persistent and the kind must be one of the four listed: a persistent
// instance still gets its alarms, but its step and draw events are held back. A null self passes
// only through a persistent room.
bool Event_PassesRoomGate(CInstance* self, int32_t kind) {
    if (!RoomChangePending()) return true;
    const bool persistent = (self && self->i_persistent) || (g_World.room.current && g_World.room.current->persistent);
    return persistent && (kind == EVENT_CREATE || kind == EVENT_DESTROY || kind == EVENT_ALARM || kind == EVENT_OTHER);
}

// Does not apply the pending-room gate; PerformEvent_Object and PerformEvent_Instance do that
// before they call it. The result is false when no event is found or the nesting limit refuses it,
// and otherwise whatever Execute returns.
bool PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t kind, int32_t number) {
    int32_t holder = objectIndex;
    CEvent* event = Event_FindInParents(objectIndex, kind, number, &holder);
    if (!event) return false;
    // A reference to the shared counter, so events started from inside this one count on from
    // here. The lookup comes first, which means a missing event never touches the counter.
    int32_t& depth = g_World.objects.eventDepth;
    // The increment comes before the test: the 32nd nested event makes depth 32 and runs, the 33rd
    // makes it 33 and is refused. The refusal path must take its own increment back, or the limit
    // would shrink by one with each refusal.
    if (++depth > kEventNestingLimit) {
        Code_RuntimeError("PerformEvent recursion depth failure - check for infinite loops, check objects for parenting",
                          true);
        --depth;
        return false;
    }
    // Saved before Script_SetEvent overwrites it. The new context carries holder, not objectIndex:
    // when object 7 inherits the event from its parent 3, eventObject is 3 while the code runs,
    // and a search for the next inherited event can start from there.
    const EventContext saved = SaveContext();
    Script_SetEvent(kind, number, holder);
    const bool result = event->Execute(self, other);
    --depth;
    RestoreContext(saved);
    return result;
}

// objectIndex need not be self's own object. This lets a caller start the search at a parent while
// the code still runs for self.
bool PerformEvent_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t kind, int32_t number) {
    if (!Event_PassesRoomGate(self, kind)) return false;
    return PerformEvent(self, other, objectIndex, kind, number);
}

// The null check must come before the call to PerformEvent, which reads self->i_objindex for the
// start of the search.
bool PerformEvent_Instance(CInstance* self, CInstance* other, int32_t kind, int32_t number) {
    if (!self || !Event_PassesRoomGate(self, kind)) return false;
    return PerformEvent(self, other, self->i_objindex, kind, number);
}

// A change already pending stops the whole pass, even for persistent instances. The gate is asked
// again for each instance because an event run earlier in the loop may itself request a room
// change; from then on only what the gate allows still runs.
void PerformEvent_All(int32_t kind, int32_t number) {
    if (RoomChangePending() || !g_World.room.current) return;
    // The next instance is fetched first: an event may mark its own instance for destruction.
    for (CInstance* instance = g_World.room.current->activeInstances.head; instance;) {
        CInstance* next = instance->GetNext();
        // Marked and deactivated instances may still be in the list, so both flags are tested at
        // the moment each instance's turn comes. An instance marked by an earlier event of this
        // same pass is skipped.
        if (!instance->i_marked && !instance->i_deactivated && Event_PassesRoomGate(instance, kind))
            PerformEvent(instance, instance, instance->i_objindex, kind, number);
        instance = next;
    }
}

// ---- Names ------------------------------------------------------------------------------------------

namespace {

// Two buffers are needed because Event_GetName and Event_GetShortName format a key name into the
// first while reading it from the second. With one buffer, snprintf would read and write the same
// memory, which is undefined.
char s_nameBuffer[512];
char s_keyBuffer[64];

// Indexed directly by event number 0 to 11, so the order of the entries matters. kOtherNames0
// works the same way for 0 to 9, and kGlobalMouseNames is indexed by number - 50.
const char* const kMouseNames0[] = {"Left Button",    "Right Button",    "Middle Button",  "No Button",
                                    "Left Pressed",   "Right Pressed",   "Middle Pressed", "Left Released",
                                    "Right Released", "Middle Released", "Mouse Enter",    "Mouse Leave"};
const char* const kJoystickDirections[] = {"Left", "Right", "Up", "Down"};
const char* const kGlobalMouseNames[] = {"Glob Left Button",    "Glob Right Button",   "Glob Middle Button",
                                         "Glob Left Pressed",   "Glob Right Pressed",  "Glob Middle Pressed",
                                         "Glob Left Released",  "Glob Right Released", "Glob Middle Released"};
const char* const kOtherNames0[] = {"Outside Room", "Intersect Boundary", "Game Start",    "Game End",
                                    "Room Start",   "Room End",           "No More Lives", "Animation End",
                                    "End Of Path",  "No More Health"};

struct NumberedName {
    int32_t number;
    const char* name;
};
// Key codes with a fixed name. Event_GetKeyName searches this table before it tries the letter,
// digit, keypad and function key ranges.
const NumberedName kKeyNames[] = {
    {0, "<no key>"},       {1, "<any key>"},     {8, "<Backspace>"},  {9, "<Tab>"},        {13, "<Enter>"},
    {16, "<Shift>"},       {17, "<Ctrl>"},       {18, "<Alt>"},       {27, "<Escape>"},    {32, "<Space>"},
    {33, "<Page Up>"},     {34, "<Page Down>"},  {35, "<End>"},       {36, "<Home>"},      {37, "<Left>"},
    {38, "<Up>"},          {39, "<Right>"},      {40, "<Down>"},      {45, "<Insert>"},    {46, "<Delete>"},
    {106, "Keypad *"},     {107, "Keypad +"},    {109, "Keypad -"},   {110, "Keypad ."},   {111, "Keypad /"}};
const NumberedName kAsyncNames[] = {{60, "Image Loaded"}, {61, "Sound Loaded"},    {62, "HTTP"},
                                    {63, "Dialog"},       {66, "IAP"},             {67, "Cloud"},
                                    {68, "Networking"},   {69, "Steam"},           {70, "Social"},
                                    {71, "Push"},         {72, "Save-Load"},       {73, "Audio Recording"},
                                    {74, "Audio Playback"}, {75, "System Event"}};

// Names built from a number share one buffer per table, filled once.
const char* Numbered(char (*table)[32], int32_t slot, const char* format, int32_t value) {
    // An empty first character means the slot is not filled yet, which holds because static tables
    // start zeroed and each format begins with text. Unlike the key buffer, a returned name stays
    // valid and is not overwritten by later calls.
    if (!table[slot][0]) snprintf(table[slot], sizeof table[slot], format, value);
    return table[slot];
}

const char* OtherOrAsyncName(int32_t number) {
    // Numbers from 60 up are looked up as asynchronous events, lower ones as other events.
    // Event_GetName splits at the same number, so the two must change together.
    return number < 60 ? Event_GetOtherName(number) : Event_GetAsyncName(number);
}

}  // namespace

const char* Event_GetStepPrefix(int32_t number) {
    if (number == 1) return "Begin";
    if (number == 2) return "End";
    return "";
}

// Examples: 65 gives "A-key", 97 gives "Keypad-1" and 116 gives "F5". Names from the table and
// "<unknown>" are constants, but a formatted one lives in s_keyBuffer until the next formatted key
// name.
const char* Event_GetKeyName(int32_t key) {
    for (const NumberedName& entry : kKeyNames)
        if (entry.number == key) return entry.name;
    if ((key >= 48 && key <= 57) || (key >= 65 && key <= 90)) snprintf(s_keyBuffer, sizeof s_keyBuffer, "%c-key", key);
    else if (key >= 96 && key <= 105) snprintf(s_keyBuffer, sizeof s_keyBuffer, "Keypad-%d", key - 96);
    else if (key >= 112 && key <= 123) snprintf(s_keyBuffer, sizeof s_keyBuffer, "F%d", key - 111);
    else return "<unknown>";
    return s_keyBuffer;
}

const char* Event_GetMouseName(int32_t number) {
    static char joystick[2][12][32];  // per stick: four directions, then eight buttons
    if (number >= 0 && number <= 11) return kMouseNames0[number];
    for (int32_t stick = 0; stick < 2; ++stick) {
        // Each stick takes 15 numbers, of which twelve are named: base to base + 3 are directions
        // and base + 5 to base + 12 are buttons. The ones between, such as 20 and 35, end up as
        // "<unknown>".
        const int32_t base = 16 + 15 * stick;  // 16 and 31
        if (number >= base && number <= base + 3) {
            char* slot = joystick[stick][number - base];
            if (!slot[0]) snprintf(slot, 32, "Joystick %d %s", stick + 1, kJoystickDirections[number - base]);
            return slot;
        }
        if (number >= base + 5 && number <= base + 12) {
            // Buttons follow the four directions in the slot table, so the unused number base + 4
            // is closed up by the extra - 1. For 38 the base is 31: slot 6, and button 38 - 31 - 4
            // = 3 of joystick 2.
            char* slot = joystick[stick][number - base - 1];
            if (!slot[0]) snprintf(slot, 32, "Joystick %d Button %d", stick + 1, number - base - 4);
            return slot;
        }
    }
    if (number >= 50 && number <= 58) return kGlobalMouseNames[number - 50];
    if (number == 60) return "Mouse Wheel Up";
    if (number == 61) return "Mouse Wheel Down";
    return "<unknown>";
}

const char* Event_GetOtherName(int32_t number) {
    static char user[16][32], outside[8][32], boundary[8][32];
    if (number >= 0 && number <= 9) return kOtherNames0[number];
    // The number shown counts from 0 within its range: 12 is "User Defined 2" and 41 is "Outside
    // View 1". The range tests also keep the slot index inside the 16 or 8 entries.
    if (number >= 10 && number <= 25) return Numbered(user, number - 10, "User Defined %d", number - 10);
    if (number == 30) return "Close Button";
    if (number >= 40 && number <= 47) return Numbered(outside, number - 40, "Outside View %d", number - 40);
    if (number >= 50 && number <= 57) return Numbered(boundary, number - 50, "Boundary View %d", number - 50);
    if (number == 58) return "Animation Update";
    return "<unknown>";
}

const char* Event_GetAsyncName(int32_t number) {
    for (const NumberedName& entry : kAsyncNames)
        if (entry.number == number) return entry.name;
    return "<unknown>";
}

// The result is either a constant or s_nameBuffer, which Event_GetShortName also writes. Two
// results used in one message can therefore show the same text; copy the first before asking for
// the second.
const char* Event_GetName(int32_t kind, int32_t number) {
    char* out = s_nameBuffer;
    const size_t size = sizeof s_nameBuffer;
    switch (kind) {
        case EVENT_CREATE: return "Create Event";
        case EVENT_DESTROY: return "Destroy Event";
        case EVENT_ALARM: snprintf(out, size, "Alarm Event for alarm %d", number); break;
        case EVENT_STEP: snprintf(out, size, " Step Event%d", number); break;
        case EVENT_COLLISION: snprintf(out, size, " Step Event%s", Object_GetName(number)); break;
        case EVENT_KEYBOARD: snprintf(out, size, "%s%s%s", "Keyboard Event for ", Event_GetKeyName(number), " Key"); break;
        case EVENT_MOUSE: snprintf(out, size, "%s%s", "Mouse Event for ", Event_GetMouseName(number)); break;
        case EVENT_OTHER:
            if (number < 60) snprintf(out, size, "%s%s", "Other Event: ", Event_GetOtherName(number));
            else snprintf(out, size, "Async Event: %s", Event_GetAsyncName(number));
            break;
        case EVENT_DRAW: return "Draw Event";
        case EVENT_KEY_PRESS: snprintf(out, size, "%s%s%s", "Key Press Event for ", Event_GetKeyName(number), " Key"); break;
        case EVENT_KEY_RELEASE:
            snprintf(out, size, "%s%s%s", "Key Release Event for ", Event_GetKeyName(number), " Key");
            break;
        default: return "<Unknown Event>";
    }
    return out;
}

const char* Event_GetShortName(int32_t kind, int32_t number) {
    char* out = s_nameBuffer;
    const size_t size = sizeof s_nameBuffer;
    switch (kind) {
        case EVENT_CREATE: return "Create";
        case EVENT_DESTROY: return "Destroy";
        case EVENT_ALARM: snprintf(out, size, "Alarm %d", number); break;
        case EVENT_STEP: snprintf(out, size, "%s%s", Event_GetStepPrefix(number), "Step"); break;
        // For a collision the event number is the index of the other object, so the short name is
        // that object's name. The pointer comes straight from Object_GetName and not from
        // s_nameBuffer.
        case EVENT_COLLISION: return Object_GetName(number);
        case EVENT_KEYBOARD: return Event_GetKeyName(number);
        case EVENT_MOUSE: return Event_GetMouseName(number);
        case EVENT_OTHER: return OtherOrAsyncName(number);
        case EVENT_DRAW: return "Draw";
        case EVENT_KEY_PRESS: snprintf(out, size, "press %s", Event_GetKeyName(number)); break;
        case EVENT_KEY_RELEASE: snprintf(out, size, "release %s", Event_GetKeyName(number)); break;
        default: return "<Unknown Event>";
    }
    return out;
}

// Number 58 is the one Event_GetOtherName calls "Animation Update". Going through
// PerformEvent_Instance makes a null instance a no-op and applies the room gate, which lets
// EVENT_OTHER through for persistent instances during a room change.
void PerformEvent_AnimationUpdate(CInstance* instance) {
    constexpr int32_t kAnimationUpdate = 58;
    PerformEvent_Instance(instance, instance, EVENT_OTHER, kAnimationUpdate);
}
