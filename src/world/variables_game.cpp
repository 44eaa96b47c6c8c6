// The global built-in variables: the game, the room, input, display, time, events and errors; their
// registration order, the working directory and the names dump.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "graphics/graphics_state.h"
#include "graphics/surface.h"
#include "graphics/window_mapping.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/game_paths.h"
#include "platform/memory.h"
#include "platform/temp_folder.h"
#include "platform/timing.h"
#include "script/builtin_variables.h"
#include "script/builtins.h"
#include "script/instance.h"
#include "script/runtime_error.h"
#include "script/slots.h"
#include "script/state_setters.h"
#include "script/utf8.h"
#include "world/event_perform.h"
#include "world/room.h"
#include "world/run_command.h"
#include "world/variables.h"
#include "world/variables_convert.h"
#include "world/variables_room.h"
#include "world/views.h"
#include "world/world_state.h"

using namespace variables;

namespace {

// The id handed out where there is no instance to name: GV_InstanceId returns it without a current
// room, for a negative index and past the end of the active list.
constexpr int32_t kNoone = -4;
// The event type passed to PerformEvent_All when lives or health run out, together with one of the
// two numbers below: 6 from SV_Lives, 9 from SV_Health.
constexpr int32_t kEventOther = 7;
constexpr int32_t kEventNoMoreLives = 6;
constexpr int32_t kEventNoMoreHealth = 9;
constexpr int32_t kKeyboardStringMax = 1024;  // characters

// Returns a reference into g_World, so accessors assign through it directly. The values outlive a
// single call and are shared by the getters, the setters and the start-up and release functions at
// the end.
WorldVariablesState& Vars() { return g_World.variables; }

// -1 stands for no current room, so reading the room variable works before a room is entered,
// unlike room_width and its neighbours, which fail then.
int32_t CurrentRoomIndex() { return g_World.room.current ? g_World.room.current->roomIndex : -1; }

// A record that was not set reads as an empty text instead of failing.
bool GetRecord(RValue* out, const RValueString* record) { return GetString(out, record ? record->text : ""); }

// Keeps a new reference to the assigned string's record and releases the previous one.
bool SetRecord(RValueString** held, const RValue* value) {
    // Other kinds are refused before anything changes, so a failed assignment leaves the held
    // record in place.
    if (RValue_Kind(value) != VALUE_STRING) return false;
    RValueString* record = value->val.string;
    // The new reference is taken before the old one is released because both may be the same
    // record. With a count of 1, assigning a caption to itself goes 1, 2, 1; in the other order
    // the record would be gone before it was stored again.
    RValueString_AddRef(record);
    RValueString_ReleaseNull(*held);
    *held = record;
    return true;
}

// Getter for variables with a fixed value; the tables use it with 0 for transition_steps,
// event_action and secure_mode.
template <int32_t Value>
bool GetConstant(CInstance*, int32_t, RValue* out) {
    return GetReal(out, Value);
}

// ---- group 2

bool GV_DebugMode(CInstance*, int32_t, RValue* out) { return GetReal(out, g_Script.loaded.game.debugMode ? 1.0 : 0.0); }
// An address with every bit set, which differs from the null address that pointer_null gives. As
// in the other getters here, what out held is released before the new value overwrites it.
bool GV_PointerInvalid(CInstance*, int32_t, RValue* out) {
    RValue_Free(out);
    out->flags = 0;
    RValue_InitPointer(out, reinterpret_cast<void*>(intptr_t{-1}));
    return true;
}
bool GV_PointerNull(CInstance*, int32_t, RValue* out) {
    RValue_Free(out);
    out->flags = 0;
    RValue_InitPointer(out, nullptr);
    return true;
}
bool GV_Undefined(CInstance*, int32_t, RValue* out) {
    RValue_Free(out);
    RValue_SetUndefined(out);
    return true;
}
// The value is first made undefined and then has its kind changed, so null and undefined differ by
// kind alone.
bool GV_Null(CInstance*, int32_t, RValue* out) {
    RValue_Free(out);
    RValue_SetUndefined(out);
    out->kind = VALUE_NULL;
    return true;
}

// ---- group 3

bool GV_Room(CInstance*, int32_t, RValue* out) { return GetReal(out, CurrentRoomIndex()); }
// An assignment is a request: the rounded index goes to Command_RoomGoto and nothing is stored
// here, while GV_Room keeps reading the index from the current room. No range check happens at
// this point.
bool SV_Room(CInstance*, int32_t, RValue* value) {
    double v;
    if (!SetterReal(value, &v)) return false;
    Command_RoomGoto(Round(v));
    return true;
}
bool GV_RoomFirst(CInstance*, int32_t, RValue* out) { return GetReal(out, Room_First()); }
bool GV_RoomLast(CInstance*, int32_t, RValue* out) { return GetReal(out, Room_Last()); }

bool GV_TransitionKind(CInstance*, int32_t, RValue* out) { return GetReal(out, Vars().transitionKind); }
// Whatever number is assigned, the field ends at 0 and the console gets a message. A value that
// holds no number fails earlier, without the message.
bool SV_TransitionKind(CInstance*, int32_t, RValue* value) {
    double v;
    if (!SetterReal(value, &v)) return false;
    Vars().transitionKind = Round(v);
    DebugConsole->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    Vars().transitionKind = 0;
    return true;
}
// Accepts and ignores every value, so scripts that assign transition_steps keep running; the
// variable reads 0 throughout.
bool SV_TransitionSteps(CInstance*, int32_t, RValue*) { return true; }

bool GV_Score(CInstance*, int32_t, RValue* out) { return GetReal(out, Vars().score); }
bool SV_Score(CInstance*, int32_t, RValue* value) {
    double v;
    if (!SetterReal(value, &v)) return false;
    Vars().score = Round(v);
    return true;
}
// Falling from above 0 to 0 or below fires the other event once; nothing else does.
bool GV_Lives(CInstance*, int32_t, RValue* out) { return GetReal(out, Vars().lives); }
bool SV_Lives(CInstance*, int32_t, RValue* value) {
    double v;
    if (!SetterReal(value, &v)) return false;
    // The old count is kept because the event depends on crossing zero, judged on the rounded
    // value. Going from 1 to 0.4 stores 0 and fires; going from 0 to -1 does not. The new count is
    // stored before the event runs, so its handlers read it and may raise it again, after which a
    // later fall fires once more.
    int32_t previous = Vars().lives;
    Vars().lives = Round(v);
    if (previous > 0 && Vars().lives <= 0) PerformEvent_All(kEventOther, kEventNoMoreLives);
    return true;
}
bool GV_Health(CInstance*, int32_t, RValue* out) { return GetReal(out, Vars().health); }
bool SV_Health(CInstance*, int32_t, RValue* value) {
    double v;
    if (!SetterReal(value, &v)) return false;
    // Unlike lives, health keeps its fraction: falling from 1 to 0.4 stores 0.4 and fires nothing,
    // and the event waits until the value reaches 0 or less.
    double previous = Vars().health;
    Vars().health = v;
    if (previous > 0.0 && v <= 0.0) PerformEvent_All(kEventOther, kEventNoMoreHealth);
    return true;
}

bool GV_GameId(CInstance*, int32_t, RValue* out) { return GetReal(out, g_Script.loaded.game.gameId); }
bool GV_GameGuid(CInstance*, int32_t, RValue* out) { return GetString(out, ""); }
bool GV_GameDisplayName(CInstance*, int32_t, RValue* out) { return GetString(out, g_Script.loaded.game.displayName); }
bool GV_GameProjectName(CInstance*, int32_t, RValue* out) { return GetString(out, g_Script.loaded.game.projectName); }
bool GV_GameSaveId(CInstance*, int32_t, RValue* out) { return GetString(out, GetSavePrePend()); }
bool GV_WorkingDirectory(CInstance*, int32_t, RValue* out) { return GetString(out, Vars().workingDirectory); }
bool GV_TempDirectory(CInstance*, int32_t, RValue* out) { return GetString(out, TempDirectory_Get()); }
bool GV_ProgramDirectory(CInstance*, int32_t, RValue* out) {
    // The folder is a separate allocation that this getter must free, and only after GetString has
    // made the result from it. A missing folder reads as an empty text.
    char* folder = Path_GetDirectory(g_ScriptSlots.executablePath());
    if (folder) {
        // One trailing separator is removed, so "/opt/game/" reads as "/opt/game".
        // working_directory differs: it keeps its separator. The length test keeps the index from
        // going below 0 on an empty folder.
        size_t length = strlen(folder);
        if (length > 0 && (folder[length - 1] == '/' || folder[length - 1] == '\\')) folder[length - 1] = '\0';
    }
    GetString(out, folder);
    if (folder) CL_FREE(folder);
    return true;
}

// Without a current room the count is 0, matching instance_id, which gives noone for every index
// then.
bool GV_InstanceCount(CInstance*, int32_t, RValue* out) {
    return GetReal(out, g_World.room.current ? g_World.room.current->activeInstances.count : 0);
}
// The id at a position of the active list (ascending depth); noone outside it or without an index.
bool GV_InstanceId(CInstance*, int32_t arrayIndex, RValue* out) {
    if (!g_World.room.current || arrayIndex < 0) return GetReal(out, kNoone);
    CInstance* instance = g_World.room.current->activeInstances.head;
    // The list has no direct access, so each read walks from the head, and a script looping over
    // all positions costs quadratic time. With three instances, index 2 stops on the last one and
    // index 3 runs off the end to null, which gives -4. The list is read live: creating or
    // destroying instances during such a loop can shift the positions.
    for (int32_t i = 0; instance && i < arrayIndex; i++) instance = instance->next;
    return GetReal(out, instance ? instance->i_id : kNoone);
}

// The room variables fail while no room is current.
bool GV_RoomWidth(CInstance*, int32_t, RValue* out) {
    // The test short-circuits: without a room the getter returns false and leaves out untouched.
    // The other room getters in this group work the same way.
    return g_World.room.current && GetReal(out, g_World.room.current->width);
}
bool SV_RoomWidth(CInstance*, int32_t, RValue* value) {
    double v;
    // Both conditions are checked before the room is touched, so a failed assignment changes
    // nothing and publishes nothing.
    if (!g_World.room.current || !SetterReal(value, &v)) return false;
    g_World.room.current->width = Round(v);
    // Must follow the store, so that the publishing runs with the new width already in the room.
    Views_PublishRoom();
    return true;
}
bool GV_RoomHeight(CInstance*, int32_t, RValue* out) {
    return g_World.room.current && GetReal(out, g_World.room.current->height);
}
bool SV_RoomHeight(CInstance*, int32_t, RValue* value) {
    double v;
    if (!g_World.room.current || !SetterReal(value, &v)) return false;
    g_World.room.current->height = Round(v);
    Views_PublishRoom();
    return true;
}
bool GV_RoomCaption(CInstance*, int32_t, RValue* out) {
    return g_World.room.current && GetString(out, g_World.room.current->caption.c_str());
}
// A string sets a copy of its text; any other value removes the caption.
bool SV_RoomCaption(CInstance*, int32_t, RValue* value) {
    // The room is checked first because even a non-string assignment writes to it: that one clears
    // the caption instead of failing.
    CRoom* room = g_World.room.current;
    if (!room) return false;
    const char* text = RValue_GetCString(value);
    room->caption = RValue_Kind(value) == VALUE_STRING && text ? text : "";
    return true;
}
bool GV_RoomSpeed(CInstance*, int32_t, RValue* out) {
    return g_World.room.current && GetReal(out, g_World.room.current->speed);
}
bool SV_RoomSpeed(CInstance*, int32_t, RValue* value) {
    double v;
    if (!g_World.room.current || !SetterReal(value, &v)) return false;
    // The limit applies after rounding: 0.6 becomes 1 and is accepted, while 0.5 rounds to the
    // even neighbour 0 and is refused. A refused speed raises the error, fails the assignment and
    // leaves the old speed, so this setter does not store a speed below 1.
    int32_t speed = Round(v);
    if (speed <= 0) {
        Code_RuntimeError("Trying to set the room speed to a value <= 0.", false);
        return false;
    }
    g_World.room.current->speed = speed;
    return true;
}
bool GV_RoomPersistent(CInstance*, int32_t, RValue* out) {
    return g_World.room.current && GetReal(out, g_World.room.current->persistent ? 1.0 : 0.0);
}
bool SV_RoomPersistent(CInstance*, int32_t, RValue* value) {
    double v;
    if (!g_World.room.current || !SetterReal(value, &v)) return false;
    // Rounding decides the flag: 0.6 gives 1 and sets it, 0.5 goes to the even neighbour 0 and
    // clears it, and so does any negative number.
    g_World.room.current->persistent = RoundedFlag(v);
    return true;
}

// ---- group 6

// The window mouse of this step mapped into the room as it is when read: a room just entered, a view just
// shown or hidden, and a view the drawing has just moved count at once.
bool GV_MouseX(CInstance*, int32_t, RValue* out) { return GetReal(out, Mouse_GetRoomX(0)); }
bool GV_MouseY(CInstance*, int32_t, RValue* out) { return GetReal(out, Mouse_GetRoomY(0)); }
// Shared by mouse_button and mouse_lastbutton. A number outside 1 to 3 after rounding is ignored,
// yet the assignment succeeds: 2.6 stores 3, while 0 leaves the button as it was and so cannot
// clear it.
bool SetMouseButton(int32_t* field, const RValue* value) {
    double v;
    if (!SetterReal(value, &v)) return false;
    int32_t button = Round(v);
    if (button >= 1 && button <= 3) *field = button;
    return true;
}
bool GV_MouseButton(CInstance*, int32_t, RValue* out) { return GetReal(out, Vars().mouseButton); }
bool SV_MouseButton(CInstance*, int32_t, RValue* value) { return SetMouseButton(&Vars().mouseButton, value); }
bool GV_MouseLastbutton(CInstance*, int32_t, RValue* out) { return GetReal(out, Vars().mouseLastButton); }
bool SV_MouseLastbutton(CInstance*, int32_t, RValue* value) { return SetMouseButton(&Vars().mouseLastButton, value); }
bool GV_KeyboardKey(CInstance*, int32_t, RValue* out) { return GetReal(out, Vars().keyboardKey); }
bool SV_KeyboardKey(CInstance*, int32_t, RValue* value) {
    double v;
    if (!SetterReal(value, &v)) return false;
    int32_t key = Round(v);
    // A key outside 0 to 255 is dropped without failing the assignment. keyboard_lastkey below has
    // no such limit and stores any rounded number.
    if (key >= 0 && key <= 255) Vars().keyboardKey = key;
    return true;
}
bool GV_KeyboardLastkey(CInstance*, int32_t, RValue* out) { return GetReal(out, Vars().keyboardLastKey); }
bool SV_KeyboardLastkey(CInstance*, int32_t, RValue* value) {
    double v;
    if (!SetterReal(value, &v)) return false;
    Vars().keyboardLastKey = Round(v);
    // Counts assignments, not changes, so even storing the same key again can be noticed by
    // comparing the counter.
    Vars().keyboardLastKeySets++;
    return true;
}
bool GV_KeyboardLastchar(CInstance*, int32_t, RValue* out) {
    // The buffer starts zeroed, which ends the text whatever the encoder writes. A value masked to
    // 16 bits needs at most 3 bytes in UTF-8, so 8 leave room to spare. A stored 0 reads as an
    // empty text.
    char text[8] = {};
    char* cursor = text;
    UTF8_EncodeChar(&cursor, static_cast<uint32_t>(Vars().keyboardLastChar & 0xFFFF));
    return GetString(out, text);
}
bool SV_KeyboardLastchar(CInstance*, int32_t, RValue* value) {
    // The text's first byte; an empty text leaves no last character.
    const char* text = RValue_GetCString(value);
    // The cast to an unsigned byte keeps values from 128 up positive; for a multi-byte character
    // this is its lead byte, not its code. A value without text leaves the previous character and
    // still succeeds.
    if (text) Vars().keyboardLastChar = static_cast<uint8_t>(text[0]);
    return true;
}
// The field is null until a text is set, and GetString turns that into an empty text.
bool GV_KeyboardString(CInstance*, int32_t, RValue* out) { return GetString(out, Vars().keyboardString); }
// A string replaces the typed text (its first 1024 characters); anything else clears it.
bool SV_KeyboardString(CInstance*, int32_t, RValue* value) {
    const char* text = RValue_Kind(value) == VALUE_STRING ? RValue_GetCString(value) : nullptr;
    size_t length = 0;
    for (int32_t characters = 0; text && text[length]; length++) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character; all others start one. The two
        // bytes C3 A9 therefore count as one character.
        bool starts = (static_cast<uint8_t>(text[length]) & 0xC0) != 0x80;
        // Stops at the first byte of character 1025 without stepping past it, so the cut falls
        // between characters and length covers exactly the bytes to keep.
        if (starts && ++characters > kKeyboardStringMax) break;
    }
    // The copy is complete before the old text is freed. Clearing takes this path too, with length
    // 0, and leaves an allocated empty text rather than null.
    auto* copy = static_cast<char*>(CL_ALLOC(length + 1));
    if (length) memcpy(copy, text, length);
    copy[length] = '\0';
    if (Vars().keyboardString) CL_FREE(Vars().keyboardString);
    Vars().keyboardString = copy;
    return true;
}
bool GV_CursorSprite(CInstance*, int32_t, RValue* out) { return GetReal(out, Vars().cursorSprite); }
bool SV_CursorSprite(CInstance*, int32_t, RValue* value) {
    double v;
    if (!SetterReal(value, &v)) return false;
    Vars().cursorSprite = Round(v);
    return true;
}
// The member pointer is a template argument, so each show variable gets its own plain function
// that fits the accessor table, without a hand-written getter per field.
template <bool WorldVariablesState::*Flag>
bool GetShowFlag(CInstance*, int32_t, RValue* out) {
    return GetReal(out, Vars().*Flag ? 1.0 : 0.0);
}
template <bool WorldVariablesState::*Flag>
bool SetShowFlag(CInstance*, int32_t, RValue* value) {
    double v;
    if (!SetterReal(value, &v)) return false;
    Vars().*Flag = RoundedFlag(v);
    // Any numeric assignment to show_score marks captionSettings, even one that turns the flag
    // off; show_lives and show_health do not touch it.
    if (Flag == &WorldVariablesState::showScore) Vars().captionSettings = true;
    return true;
}
template <RValueString* WorldVariablesState::*Caption>
bool GetCaption(CInstance*, int32_t, RValue* out) {
    return GetRecord(out, Vars().*Caption);
}
// Only strings are taken, because SetRecord refuses the rest. The caption shares the assigned
// string's record by reference count, and Variable_BuiltIn_FreeGlobals gives that reference back.
template <RValueString* WorldVariablesState::*Caption>
bool SetCaption(CInstance*, int32_t, RValue* value) {
    return SetRecord(&(Vars().*Caption), value);
}

// ---- group 7

bool GV_Fps(CInstance*, int32_t, RValue* out) { return GetReal(out, Vars().fps); }
bool GV_FpsReal(CInstance*, int32_t, RValue* out) { return GetReal(out, Vars().fpsReal); }
bool GV_CurrentTime(CInstance*, int32_t, RValue* out) {
    // Microseconds over 1000 give milliseconds; the division comes before the conversion to
    // double.
    return GetReal(out, static_cast<double>(Timing_Microseconds() / 1000));
}
// Offset turns the C library's tm conventions into the script's: tm_year counts from 1900, so 100
// reads as 2000, and tm_mon starts at 0, so January reads as 1. The weekday keeps its base, with 0
// for Sunday. Each read fetches the time anew, so two fields read in a row can fall on either side
// of a change of second or day.
template <int tm::*Field, int Offset>
bool GetDateField(CInstance*, int32_t, RValue* out) {
    struct tm now = {};
    Date_GetCurrentTm(&now);
    return GetReal(out, now.*Field + Offset);
}

// ---- group 8

bool GV_EventType(CInstance*, int32_t, RValue* out) { return GetReal(out, g_Script.run.eventType); }
bool GV_EventNumber(CInstance*, int32_t, RValue* out) { return GetReal(out, g_Script.run.eventNumber); }
bool GV_EventObject(CInstance*, int32_t, RValue* out) { return GetReal(out, g_Script.run.eventObject); }
bool GV_ErrorOccurred(CInstance*, int32_t, RValue* out) {
    return GetReal(out, g_Script.errors.errorOccurred ? 1.0 : 0.0);
}
bool SV_ErrorOccurred(CInstance*, int32_t, RValue* value) {
    double v;
    if (!SetterReal(value, &v)) return false;
    // The threshold includes 0.5, unlike RoundedFlag, which the show flags and room_persistent use
    // and which turns 0.5 into false.
    Script_SetErrorOccurred(v >= 0.5);
    return true;
}
bool GV_ErrorLast(CInstance*, int32_t, RValue* out) { return GetRecord(out, g_Script.errors.Code_ErrorLast); }
bool SV_ErrorLast(CInstance*, int32_t, RValue* value) {
    if (RValue_Kind(value) != VALUE_STRING) return false;
    // The record is handed over without taking a reference here, in contrast to SetRecord; the
    // held field is changed through the setter, not directly.
    Script_SetErrorLast(value->val.string);
    return true;
}
// A device reset frees every surface, the application surface with them: until the room drawer makes it again
// the variable reads the no-surface marker, not the freed id.
bool GV_ApplicationSurface(CInstance*, int32_t, RValue* out) {
    // A negative id passes through unchanged. An id of 0 or more counts only while it equals the
    // id the graphics state holds: with 3 stored here and another id there, the variable reads
    // kNoApplicationSurface.
    const int32_t id = Vars().applicationSurface;
    return GetReal(out, id >= 0 && id != g_Graphics.applicationSurface.id ? kNoApplicationSurface : id);
}

// One row of the registration tables. A null setter marks a variable that scripts can read but not
// assign.
struct VariableEntry {
    const char* name;
    BuiltinVariableAccessor getter;
    BuiltinVariableAccessor setter;
};

// After the argument variables, in registration order.
constexpr VariableEntry kGlobalVariables[] = {
    {"debug_mode", GV_DebugMode, nullptr},
    {"pointer_invalid", GV_PointerInvalid, nullptr},
    {"pointer_null", GV_PointerNull, nullptr},
    {"undefined", GV_Undefined, nullptr},
    {"null", GV_Null, nullptr},
    {"room", GV_Room, SV_Room},
    {"room_first", GV_RoomFirst, nullptr},
    {"room_last", GV_RoomLast, nullptr},
    {"transition_kind", GV_TransitionKind, SV_TransitionKind},
    {"transition_steps", GetConstant<0>, SV_TransitionSteps},
    {"score", GV_Score, SV_Score},
    {"lives", GV_Lives, SV_Lives},
    {"health", GV_Health, SV_Health},
    {"game_id", GV_GameId, nullptr},
    {"game_guid", GV_GameGuid, nullptr},
    {"game_display_name", GV_GameDisplayName, nullptr},
    {"game_project_name", GV_GameProjectName, nullptr},
    {"game_save_id", GV_GameSaveId, nullptr},
    {"working_directory", GV_WorkingDirectory, nullptr},
    {"temp_directory", GV_TempDirectory, nullptr},
    {"program_directory", GV_ProgramDirectory, nullptr},
    {"instance_count", GV_InstanceCount, nullptr},
    {"instance_id", GV_InstanceId, nullptr},
    {"room_width", GV_RoomWidth, SV_RoomWidth},
    {"room_height", GV_RoomHeight, SV_RoomHeight},
    {"room_caption", GV_RoomCaption, SV_RoomCaption},
    {"room_speed", GV_RoomSpeed, SV_RoomSpeed},
    {"room_persistent", GV_RoomPersistent, SV_RoomPersistent},
};
// The room's background and view variables come here (variables_room.cpp), then these.
constexpr VariableEntry kGlobalVariablesAfterRoom[] = {
    {"mouse_x", GV_MouseX, nullptr},
    {"mouse_y", GV_MouseY, nullptr},
    {"mouse_button", GV_MouseButton, SV_MouseButton},
    {"mouse_lastbutton", GV_MouseLastbutton, SV_MouseLastbutton},
    {"keyboard_key", GV_KeyboardKey, SV_KeyboardKey},
    {"keyboard_lastkey", GV_KeyboardLastkey, SV_KeyboardLastkey},
    {"keyboard_lastchar", GV_KeyboardLastchar, SV_KeyboardLastchar},
    {"keyboard_string", GV_KeyboardString, SV_KeyboardString},
    {"cursor_sprite", GV_CursorSprite, SV_CursorSprite},
    {"show_score", GetShowFlag<&WorldVariablesState::showScore>, SetShowFlag<&WorldVariablesState::showScore>},
    {"show_lives", GetShowFlag<&WorldVariablesState::showLives>, SetShowFlag<&WorldVariablesState::showLives>},
    {"show_health", GetShowFlag<&WorldVariablesState::showHealth>, SetShowFlag<&WorldVariablesState::showHealth>},
    {"caption_score", GetCaption<&WorldVariablesState::captionScore>, SetCaption<&WorldVariablesState::captionScore>},
    {"caption_lives", GetCaption<&WorldVariablesState::captionLives>, SetCaption<&WorldVariablesState::captionLives>},
    {"caption_health", GetCaption<&WorldVariablesState::captionHealth>,
     SetCaption<&WorldVariablesState::captionHealth>},
    {"fps", GV_Fps, nullptr},
    {"fps_real", GV_FpsReal, nullptr},
    {"current_time", GV_CurrentTime, nullptr},
    {"current_year", GetDateField<&tm::tm_year, 1900>, nullptr},
    {"current_month", GetDateField<&tm::tm_mon, 1>, nullptr},
    {"current_day", GetDateField<&tm::tm_mday, 0>, nullptr},
    {"current_weekday", GetDateField<&tm::tm_wday, 0>, nullptr},
    {"current_hour", GetDateField<&tm::tm_hour, 0>, nullptr},
    {"current_minute", GetDateField<&tm::tm_min, 0>, nullptr},
    {"current_second", GetDateField<&tm::tm_sec, 0>, nullptr},
    {"event_type", GV_EventType, nullptr},
    {"event_number", GV_EventNumber, nullptr},
    {"event_object", GV_EventObject, nullptr},
    {"event_action", GetConstant<0>, nullptr},
    {"secure_mode", GetConstant<0>, nullptr},
    {"error_occurred", GV_ErrorOccurred, SV_ErrorOccurred},
    {"error_last", GV_ErrorLast, SV_ErrorLast},
    {"application_surface", GV_ApplicationSurface, nullptr},
};
// With the 19 argument variables and the 37 room variables, the 117 entries of the global list.
static_assert(sizeof(kGlobalVariables) / sizeof(kGlobalVariables[0]) +
                  sizeof(kGlobalVariablesAfterRoom) / sizeof(kGlobalVariablesAfterRoom[0]) ==
              117 - 19 - 37);

}  // namespace

// The table is emptied first, so a second call does not register names twice. The health caption
// gets its default only when none is held, so one that is already set survives; after
// Variable_BuiltIn_FreeGlobals the field is null and the next call makes the default again.
void Variable_BuiltIn_Init() {
    Variable_BuiltIn_Free();
    if (!Vars().captionHealth) Vars().captionHealth = new RValueString("Health: ");
    Variable_BuiltIn_AddInstanceVars();
    Variable_BuiltIn_AddGlobalVars();
}

// The order is fixed: 19 argument variables, 28 from the first table, 37 room variables, then 33
// from the last table, 117 in all. The assertion above counts only the two tables of this file, so
// a change in the number of room or argument variables must be carried into its constants by hand.
void Variable_BuiltIn_AddGlobalVars() {
    Variable_BuiltIn_AddArgumentVars();
    for (const VariableEntry& entry : kGlobalVariables) Variable_BuiltIn_Add(entry.name, entry.getter, entry.setter);
    int32_t roomCount = 0;
    const RoomVariableEntry* room = RoomVariables_Table(&roomCount);
    for (int32_t i = 0; i < roomCount; ++i) Variable_BuiltIn_Add(room[i].name, room[i].getter, room[i].setter);
    for (const VariableEntry& entry : kGlobalVariablesAfterRoom) Variable_BuiltIn_Add(entry.name, entry.getter, entry.setter);
}

void Variable_InitProgramDirectory(const char* gameFilePath) {
    // The first successful call decides: once a directory is held, later calls do nothing until
    // Variable_BuiltIn_FreeGlobals clears it.
    if (Vars().workingDirectory || !gameFilePath) return;
    // A '/' anywhere wins over a later '\'.
    const char* separator = strrchr(gameFilePath, '/');
    if (!separator) separator = strrchr(gameFilePath, '\\');
    if (!separator || separator == gameFilePath) {
        // An allocated empty text rather than null, so the check at the top treats the directory
        // as settled. This path registers no start folder and prints nothing.
        Vars().workingDirectory = KXStrDup("");
        return;
    }
    // The 1 keeps the separator, so scripts can append a file name directly. For
    // "games/demo/data.win" the last '/' is at offset 10, the length is 11 and the result
    // "games/demo/"; the allocation adds one more byte for the terminator.
    size_t length = static_cast<size_t>(separator - gameFilePath) + 1;
    auto* directory = static_cast<char*>(CL_ALLOC(length + 1));
    memcpy(directory, gameFilePath, length);
    directory[length] = '\0';
    Vars().workingDirectory = directory;
    // The sandbox re-roots full paths under this folder into the game folder (reading) and the save
    // folder (writing), so `working_directory + name` names the same file wherever the runner started.
    GamePaths_SetStartFolder(directory);
    static const char kRule[] = "#########################################################################\n";
    DebugConsole->Output("%s", kRule);
    // The path is passed as an argument, not as the format, so a '%' in a folder name prints as it
    // is.
    DebugConsole->Output("####!!!!$$$$$$ pwd - %s\n", directory);
    DebugConsole->Output("%s", kRule);
}

bool Variable_BuiltIn_DumpNames() {
    FILE* file = fopen("vnames.txt", "w");
    if (!file) return false;
    for (int32_t i = 0; i < g_Script.variables.builtinCount; i++) {
        const BuiltinVariable& entry = g_Script.variables.builtins[i];
        // Both formats take the same single name, so only the ending depends on canSet. Names come
        // out in table order.
        fprintf(file, entry.canSet ? "%s\n" : "%s*\n", entry.name);
    }
    // Output is buffered, so a full disk may show up only on closing; the result of fclose
    // therefore decides success.
    return fclose(file) == 0;
}

void Variable_BuiltIn_FreeGlobals() {
    WorldVariablesState& vars = Vars();
    // Captions are shared records and are released by reference count, since a script value may
    // still hold the same one.
    for (RValueString** caption : {&vars.captionScore, &vars.captionLives, &vars.captionHealth}) {
        *caption = RValueString_ReleaseNull(*caption);
    }
    // These two are plain allocations owned by the state alone. Setting them to null prevents a
    // second free on a repeated call, and lets Variable_InitProgramDirectory work out the
    // directory again for the next game.
    for (char** text : {&vars.workingDirectory, &vars.keyboardString}) {
        if (*text) CL_FREE(*text);
        *text = nullptr;
    }
}
