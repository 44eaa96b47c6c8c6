// The "Action.." family: motion, paths and planners, instances and sprites, sounds, rooms, alarms and
// time lines, messages and game control, resource replacement, tests and code control, with the
// family's registration table. Positions, speeds and the like add self's current value when the
// running event set the relative flag.
#include "world/builtins_action.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "assets/background.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "assets/sprite_runtime.h"
#include "audio/actions.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/random.h"
#include "platform/sandbox.h"
#include "platform/timing.h"
#include "script/code.h"
#include "script/function_table.h"
#include "script/instance.h"
#include "script/runtime_error.h"
#include "script/script.h"
#include "script/script_state.h"
#include "script/slots.h"
#include "script/state_setters.h"
#include "script/value_convert.h"
#include "world/action.h"
#include "world/builtins_game.h"
#include "world/event_perform.h"
#include "world/instance_geometry.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/run_command.h"
#include "world/step.h"
#include "world/world_state.h"

// ---- Shared pieces --------------------------------------------------------------------------------------

bool Action_Relative() { return Code_GetArgumentRelative(); }

// The text is copied into the returned string before the buffer is freed, so nothing points into
// it afterwards. A buffer that was left without storage gives an empty text.
std::string Action_ValueText(const RValue* value) {
    TextBuffer buffer{};
    RValue_ToString(&buffer, value);
    std::string text = buffer.base ? buffer.base : "";
    TextBuffer_Free(&buffer);
    return text;
}

// Puts a backslash before each '#' and leaves every other character as it is: "a#b" becomes
// "a\#b". Room is reserved for the unescaped length only, so a text with hashes may grow once
// more.
std::string Action_EscapeHashes(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        if (c == '#') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Both coordinates are read and written in place. Without an instance or the relative flag they
// stay absolute, so callers need no test of their own. With self at (100, 50), the pair (10, -5)
// becomes (110, 45). The sum is made in double and narrowed to float once.
void Action_Position(CInstance* self, float* x, float* y) {
    if (!self || !Action_Relative()) return;
    *x = static_cast<float>(static_cast<double>(*x) + self->i_x);
    *y = static_cast<float>(static_cast<double>(*y) + self->i_y);
}

// Only the record is put back. No particle routine is called from here, so a system, type or
// emitter that the slots named is not destroyed by this.
void ActionParticles_Reset() {
    WorldActionState& state = g_World.actions;
    state.particleSystem = -1;
    for (int32_t i = 0; i < kActionParticleSlots; ++i) state.particleTypes[i] = state.particleEmitters[i] = 0;
}

namespace {

// Negative object arguments that stand for an instance rather than an object index. The object
// tests further down answer for them directly instead of searching.
constexpr int32_t kSelectSelfArg = -1;
constexpr int32_t kSelectOtherArg = -2;
constexpr int32_t kNooneId = -4;

float F(int32_t argc, RValue* args, int32_t i) { return Arg_Float(argc, args, i); }
int32_t I(int32_t argc, RValue* args, int32_t i) { return Arg_Int32(argc, args, i); }
void YesNo(RValue& result, bool yes) { Result_Real(result, yes ? 1.0 : 0.0); }

// The value plus the current one when relative.
float Rel(float value, float current) {
    // The flag is looked up at each call, so one routine treats all its Rel arguments alike. With
    // a current value of 3, an argument of 2 gives 5 when relative and 2 otherwise.
    return Action_Relative() ? static_cast<float>(static_cast<double>(value) + current) : value;
}

// The argument pair (i, i + 1) as a position, relative to self when asked.
void PositionArgs(CInstance* self, int32_t argc, RValue* args, int32_t i, float* x, float* y) {
    *x = F(argc, args, i);
    *y = F(argc, args, i + 1);
    // The pair is stored first because Action_Position adds to what is already there. A null self
    // is fine and leaves the arguments as absolute coordinates.
    Action_Position(self, x, y);
}

// Calls a built-in of another family by name with real arguments; nothing when it is not registered.
void CallBuiltin(const char* name, CInstance* self, CInstance* other, std::initializer_list<double> values,
                 RValue* out = nullptr) {
    // The name is looked up on every call. When the lookup fails or the entry has no routine, the
    // function returns before touching `out`, so a caller that passes one must give it a value
    // beforehand.
    int32_t id = -1;
    if (!Code_Function_Find(name, &id)) return;
    BuiltinFunction* function = Code_Function_Get(id);
    if (!function || !function->routine) return;
    RValue args[8];
    int32_t argc = 0;
    // The argument array holds eight values and further ones are dropped. Since the arguments are
    // plain reals they own nothing and are not freed after the call.
    for (double v : values) {
        if (argc == 8) break;
        // The slot gets a defined kind before the real is written, as the local array starts with
        // no set contents. The index moves on only in the second statement, so both work on the
        // same slot.
        RValue_SetUndefined(&args[argc]);
        RValue_InitReal(&args[argc++], v);
    }
    RValue result;
    RValue_SetUndefined(&result);
    RValue_InitReal(&result, 0.0);
    // The action that called this is itself the current built-in. It is remembered and put back
    // after the inner routine, so that the rest of the action runs under its own entry and not
    // under the called one.
    BuiltinFunction* previous = g_Script.builtins.CurrentBuiltin;
    Script_SetCurrentBuiltin(function);
    function->routine(result, self, other, argc, args);
    Script_SetCurrentBuiltin(previous);
    // The result has one owner. With `out`, its old value is released and the new one is handed
    // over by plain assignment, so the local must not be freed as well. Without `out`, the result
    // is released here.
    if (out) {
        RValue_Free(out);
        *out = result;
    } else {
        RValue_Free(&result);
    }
}

// A new instance of an existing object at (x, y): speed and direction (when given) before its create
// event, which runs at once.
void CreateAt(int32_t object, float x, float y, bool withMotion = false, float speed = 0.0f, float direction = 0.0f) {
    // Needs a current room, and gives up silently when there is none or when the room makes no
    // instance. Callers test the object index first, because the message for a missing object is
    // theirs to give.
    CRoom* room = g_World.room.current;
    if (!room) return;
    CInstance* instance = room->CreateInstance(x, y, object);
    if (!instance) return;
    // Motion is set before the create event so that the event's code can read it, change it or
    // replace it. Setting it afterwards would overwrite what the event chose.
    if (withMotion) {
        Instance_SetSpeed(instance, speed);
        Instance_SetDirection(instance, direction);
    }
    // The new instance is both self and other in its create event. The done mark is set here only
    // once the event has returned.
    PerformEvent_Instance(instance, instance, EVENT_CREATE, 0);
    instance->createEventDone = true;
}

// The longest message is 43 characters plus an 11-character number and the terminator, which fits
// the buffer. The call returns, so callers must leave by themselves afterwards.
void ReportObjectMissing(int32_t object) {
    char message[96];
    snprintf(message, sizeof message, "Creating instance for non-existing object: %d", object);
    Code_RuntimeError(message, false);
}

// The file test of the replacement actions; reports the missing resource or file.
bool ReplacementAllowed(bool exists, const char* file) {
    // The resource is tested before the file, so when both are missing only the resource is
    // reported. A null file name counts as a file that does not exist. After a true result callers
    // may use both the resource and the name without testing them again.
    if (!exists) {
        Code_RuntimeError("Trying to replace non-existing resource.", false);
        return false;
    }
    if (!file || !LoadSave_FileExists(file)) {
        Code_RuntimeError("File does not exist.", false);
        return false;
    }
    return true;
}

}  // namespace

// ---- Motion ---------------------------------------------------------------------------------------------

CL_BUILTIN(F_ActionNothing) {}

// The flag outlives this call: later actions read it through Action_Relative until another call
// changes it.
CL_BUILTIN(F_ActionSetRelative) { Code_SetArgumentRelative(Arg_Bool(argc, args, 0) ? 1 : 0); }

// The first argument is a text of nine characters, one for each place of a 3 by 3 pad, where '1'
// marks an allowed direction and any other character a forbidden one. One marked place is drawn at
// random. The second argument is the speed.
CL_BUILTIN(F_ActionMove) {
    const char* directions = Arg_StringOrNull(argc, args, 0);
    if (!directions || strlen(directions) != 9) {
        Code_RuntimeError("Wrong argument to action_move().", false);
        return;
    }
    // With no place marked the motion stays as it was. This test also guarantees that the drawing
    // loop below comes to an end.
    if (!self || !strchr(directions, '1')) return;
    // The speed is set whichever place is drawn. The centre place then sets it back to zero.
    Instance_SetSpeed(self, Rel(F(argc, args, 1), self->i_speed));
    // Read like a numeric keypad from its bottom-left key; 90 is up.
    static constexpr float kDirection[9] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
    // Places are drawn until a marked one comes up, which gives each marked place the same chance.
    // "100000001" leads to 225 or 45 degrees, half the time each. The number of random draws used
    // therefore varies from call to call.
    int32_t position;
    do {
        position = Random_Int(9);
    } while (directions[position] != '1');
    // The centre place means standing still, so its entry in the direction table is never read.
    if (position == 4) {
        Instance_SetDirection(self, 0.0f);
        Instance_SetSpeed(self, 0.0f);
    } else {
        Instance_SetDirection(self, kDirection[position]);
    }
}

// The arguments are direction, then speed. In relative mode the pair goes to Instance_AddMotion as
// one motion, instead of direction and speed each being summed with Rel.
CL_BUILTIN(F_ActionSetMotion) {
    if (!self) return;
    if (Action_Relative()) {
        Instance_AddMotion(self, F(argc, args, 0), F(argc, args, 1));
        return;
    }
    Instance_SetDirection(self, F(argc, args, 0));
    Instance_SetSpeed(self, F(argc, args, 1));
}

CL_BUILTIN(F_ActionSetHspeed) {
    if (self) Instance_SetHspeed(self, Rel(F(argc, args, 0), self->i_hspeed));
}
CL_BUILTIN(F_ActionSetVspeed) {
    if (self) Instance_SetVspeed(self, Rel(F(argc, args, 0), self->i_vspeed));
}
CL_BUILTIN(F_ActionSetGravity) {
    if (!self) return;
    // The direction comes first and the strength second, each relative to its own current value.
    // The sum is stored without wrapping: 180 added to 270 is kept as 450.
    self->i_gravitydir = Rel(F(argc, args, 0), self->i_gravitydir);
    self->i_gravity = Rel(F(argc, args, 1), self->i_gravity);
}
CL_BUILTIN(F_ActionSetFriction) {
    if (self) self->i_friction = Rel(F(argc, args, 0), self->i_friction);
}
CL_BUILTIN(F_ActionMovePoint) {
    if (!self) return;
    float x, y;
    PositionArgs(self, argc, args, 0, &x, &y);
    // Only the target point follows the relative flag. The speed is taken as given.
    Command_MoveTowardsPoint(self, x, y, F(argc, args, 2));
}
CL_BUILTIN(F_ActionMoveTo) {
    if (!self) return;
    float x, y;
    PositionArgs(self, argc, args, 0, &x, &y);
    Instance_SetPosition(self, x, y);
}
CL_BUILTIN(F_ActionMoveStart) {
    // Goes back to the stored start position. The relative flag plays no part.
    if (self) Instance_SetPosition(self, self->i_xstart, self->i_ystart);
}
CL_BUILTIN(F_ActionMoveRandom) { Motion_MoveRandom(self, I(argc, args, 0), I(argc, args, 1), 99); }
CL_BUILTIN(F_ActionSnap) { Command_Snap(self, F(argc, args, 0), F(argc, args, 1)); }

// Moves an instance that has left the room to the opposite side, just outside it by the size of
// its sprite, so that it slides back into view instead of appearing all at once.
CL_BUILTIN(F_ActionWrap) {
    CRoom* room = g_World.room.current;
    if (!self || !room) return;
    // 0 wraps horizontally, 1 vertically and 2 both ways. Any other value leaves the position
    // unchanged.
    const int32_t direction = I(argc, args, 0);
    const CSprite* sprite = Sprite_Get(self->i_spriteindex);
    // The sprite's size is scaled as it is drawn. An instance without a valid sprite counts as
    // having no size.
    const double w = sprite ? sprite->width * static_cast<double>(self->i_imagescalex) : 0.0;
    const double h = sprite ? sprite->height * static_cast<double>(self->i_imagescaley) : 0.0;
    double x = self->i_x, y = self->i_y;
    if (direction == 0 || direction == 2) {
        // In a room 640 wide with a sprite 32 wide, x = -5 moving left becomes 667, and x = 640
        // moving right becomes -32. The speed's sign is tested as well because 667 lies beyond the
        // right edge too: without that test the next call would send the instance straight back.
        if (self->i_hspeed < 0 && x < 0) x = room->width + x + w;
        else if (self->i_hspeed > 0 && x >= room->width) x = x - room->width - w;
    }
    if (direction == 1 || direction == 2) {
        // The same rule for the other axis, with the room's height and the scaled sprite height.
        if (self->i_vspeed < 0 && y < 0) y = room->height + y + h;
        else if (self->i_vspeed > 0 && y >= room->height) y = y - room->height - h;
    }
    Instance_SetPosition(self, static_cast<float>(x), static_cast<float>(y));
}

CL_BUILTIN(F_ActionReverseXdir) {
    if (self) Instance_SetHspeed(self, -self->i_hspeed);
}
CL_BUILTIN(F_ActionReverseYdir) {
    if (self) Instance_SetVspeed(self, -self->i_vspeed);
}
CL_BUILTIN(F_ActionMoveContact) {
    if (self) Command_MoveContact(self, F(argc, args, 0), F(argc, args, 1), Arg_Bool(argc, args, 2));
}
CL_BUILTIN(F_ActionBounce) {
    if (self) Command_MoveBounce(self, Arg_Bool(argc, args, 0), Arg_Bool(argc, args, 1));
}

// ---- Paths and planners ---------------------------------------------------------------------------------

CL_BUILTIN(F_ActionPath) {
    // The path index and the third argument pass through int32 before they become reals again, and
    // the fourth is reduced to 1 or 0, so path_start receives four plain numbers.
    CallBuiltin("path_start", self, other,
                {static_cast<double>(I(argc, args, 0)), F(argc, args, 1), static_cast<double>(I(argc, args, 2)),
                 Arg_Bool(argc, args, 3) ? 1.0 : 0.0});
}
// The argument count is passed on as 0, whatever the action itself was given.
CL_BUILTIN(F_ActionPathEnd) { F_PathEnd(result, self, other, 0, args); }
CL_BUILTIN(F_ActionPathPosition) {
    // In relative mode 0.25 added to a position of 0.5 asks for 0.75. The value goes through the
    // setter rather than straight into the field.
    if (self) Instance_SetPathPosition(self, Rel(F(argc, args, 0), self->i_pathposition));
}
CL_BUILTIN(F_ActionPathSpeed) {
    if (self) self->SetPathSpeed(Rel(F(argc, args, 0), self->i_pathspeed));
}
CL_BUILTIN(F_ActionLinearStep) {
    // The target is made absolute here, before the call, as the planner built-in receives only
    // final coordinates.
    float x, y;
    PositionArgs(self, argc, args, 0, &x, &y);
    CallBuiltin("mp_linear_step", self, other, {x, y, F(argc, args, 2), Arg_Bool(argc, args, 3) ? 1.0 : 0.0});
}
CL_BUILTIN(F_ActionPotentialStep) {
    float x, y;
    PositionArgs(self, argc, args, 0, &x, &y);
    // The fourth argument is read as a whole number and counts as yes only above zero, whereas the
    // linear step reads its own with Arg_Bool.
    CallBuiltin("mp_potential_step", self, other, {x, y, F(argc, args, 2), I(argc, args, 3) > 0 ? 1.0 : 0.0});
}

// ---- Instances and sprites ------------------------------------------------------------------------------

CL_BUILTIN(F_ActionKillObject) { Command_DestroyInstance(self); }

CL_BUILTIN(F_ActionCreateObject) {
    const int32_t object = I(argc, args, 0);
    float x, y;
    PositionArgs(self, argc, args, 1, &x, &y);
    // The test comes after all arguments have been read, and it reports the index itself, since
    // CreateAt has no message for an object that does not exist.
    if (!Object_Exists(object)) {
        ReportObjectMissing(object);
        return;
    }
    CreateAt(object, x, y);
}

CL_BUILTIN(F_ActionCreateObjectMotion) {
    const int32_t object = I(argc, args, 0);
    float x, y;
    PositionArgs(self, argc, args, 1, &x, &y);
    if (!Object_Exists(object)) {
        ReportObjectMissing(object);
        return;
    }
    // Only the position follows the relative flag. Speed and direction are handed over as given,
    // without self's own motion added.
    CreateAt(object, x, y, true, F(argc, args, 3), F(argc, args, 4));
}

// Takes four object indices and a position, and creates one of the objects that exist. Unused
// places can hold an index that names no object.
CL_BUILTIN(F_ActionCreateObjectRandom) {
    int32_t objects[4];
    bool any = false;
    // All four are read before anything is decided, so every argument is converted even when the
    // first object already exists.
    for (int32_t i = 0; i < 4; ++i) {
        objects[i] = I(argc, args, i);
        any = any || Object_Exists(objects[i]);
    }
    // With no valid candidate the action does nothing and reports nothing, unlike the two actions
    // above. The draw below relies on this test, as it would otherwise never end.
    if (!any) return;
    float x, y;
    PositionArgs(self, argc, args, 4, &x, &y);
    int32_t chosen;
    // Drawing again until an existing object comes up shares the chance evenly among the valid
    // places. An object given twice counts twice: with 5, 5, 7 and an index that does not exist,
    // object 5 is chosen two times in three.
    do {
        chosen = objects[Random_Int(4)];
    } while (!Object_Exists(chosen));
    CreateAt(chosen, x, y);
}

CL_BUILTIN(F_ActionChangeObject) { Command_ChangeInstance(self, I(argc, args, 0), Arg_Bool(argc, args, 1)); }

// Works on a point and not on an instance, so it runs without self too. Self matters only for the
// relative offset.
CL_BUILTIN(F_ActionKillPosition) {
    float x, y;
    PositionArgs(self, argc, args, 0, &x, &y);
    Command_PositionDestroy(x, y);
}

CL_BUILTIN(F_ActionSetSprite) {
    if (!self) return;
    Command_SetSprite(self, I(argc, args, 0));
    const float scale = F(argc, args, 1);
    // The scale replaces the current one on both axes and is not multiplied into it. Zero or less
    // means that the instance keeps the scales it has.
    if (scale > 0) {
        Instance_SetImageXScale(self, scale);
        Instance_SetImageYScale(self, scale);
    }
}

CL_BUILTIN(F_ActionSpriteSet) {
    if (!self) return;
    Command_SetSprite(self, I(argc, args, 0));
    const float subimage = F(argc, args, 1);
    // A negative subimage keeps the current frame, while 0 restarts at the first. The animation
    // speed is overwritten in either case.
    if (subimage >= 0) self->i_imageindex = subimage;
    self->i_imagespeed = F(argc, args, 2);
}

CL_BUILTIN(F_ActionSpriteTransform) {
    if (!self) return;
    const float xscale = F(argc, args, 0), yscale = F(argc, args, 1);
    Instance_SetImageXScale(self, xscale);
    Instance_SetImageYScale(self, yscale);
    Instance_SetImageAngle(self, F(argc, args, 2));
    const int32_t mirror = I(argc, args, 3);
    // 1 mirrors horizontally, 2 vertically and 3 both ways. The arguments are negated and not the
    // instance's current scales, so running the action again gives the same picture: xscale 2 with
    // mirror 3 is -2 each time.
    if (mirror == 1 || mirror == 3) Instance_SetImageXScale(self, -xscale);
    if (mirror == 2 || mirror == 3) Instance_SetImageYScale(self, -yscale);
}

CL_BUILTIN(F_ActionSpriteColour) {
    if (!self) return;
    // The signed argument is reinterpreted with the same bits, so a colour with the top bit set
    // arrives as a negative number and is kept whole.
    self->i_imageblend = static_cast<uint32_t>(I(argc, args, 0));
    self->i_imagealpha = F(argc, args, 1);
}

// ---- Sounds ---------------------------------------------------------------------------------------------

CL_BUILTIN(F_ActionSound) {
    // A false answer from the audio layer is what triggers the message, so there is no separate
    // test of the index here.
    if (!AudioAction_PlaySound(I(argc, args, 0), Arg_Bool(argc, args, 1))) {
        Code_RuntimeError("Trying to play non-existing sound.", false);
    }
}
CL_BUILTIN(F_ActionEndSound) {
    if (!AudioAction_StopSound(I(argc, args, 0))) Code_RuntimeError("Trying to stop non-existing sound.", false);
}
// A plain test: unlike playing and stopping, it reports nothing.
CL_BUILTIN(F_ActionIfSound) { YesNo(result, AudioAction_IsPlaying(I(argc, args, 0))); }

// ---- Rooms ----------------------------------------------------------------------------------------------

CL_BUILTIN(F_ActionAnotherRoom) { Command_RoomGoto(I(argc, args, 0)); }
CL_BUILTIN(F_ActionCurrentRoom) { Command_RoomRestart(); }
CL_BUILTIN(F_ActionPreviousRoom) { Command_RoomPrevious(); }
CL_BUILTIN(F_ActionNextRoom) { Command_RoomNext(); }
// Compares the current room with the first one in order. Without a current room the index is -1,
// which then differs from any real room and gives yes.
CL_BUILTIN(F_ActionIfPreviousRoom) {
    const int32_t current = g_World.room.current ? g_World.room.current->roomIndex : -1;
    YesNo(result, current != Room_First());
}
// The mirror of the test above, against the last room in order.
CL_BUILTIN(F_ActionIfNextRoom) {
    const int32_t current = g_World.room.current ? g_World.room.current->roomIndex : -1;
    YesNo(result, current != Room_Last());
}

// ---- Alarms, time lines and timing ----------------------------------------------------------------------

CL_BUILTIN(F_ActionSetAlarm) {
    if (!self) return;
    int32_t steps = I(argc, args, 0);
    const int32_t alarm = I(argc, args, 1);
    // A negative alarm is not counting, so there is nothing to add to and the steps are taken as
    // given. Adding 30 to an alarm at 12 sets 42, while adding 30 to one at -1 sets 30 and not 29.
    const int32_t current = Instance_GetAlarm(self, alarm);
    // The sum is made in 64 bits and clamped, as two large step counts could overflow a 32-bit
    // addition.
    if (Action_Relative() && current >= 0) steps = static_cast<int32_t>(std::clamp<int64_t>(int64_t{steps} + current, INT32_MIN, INT32_MAX));
    Instance_SetAlarm(self, alarm, steps);
}

// The arguments are a time in milliseconds and whether to redraw first. The redraw has to come
// before the wait, so that the picture left standing during the pause is up to date.
CL_BUILTIN(F_ActionSleep) {
    if (Arg_Real(argc, args, 1) >= 0.5) World_RedrawAndPresent();
    // Rounds to whole microseconds, so 2.5 becomes 2500. Zero, negative and NaN times do not wait
    // at all. The cap is applied before the conversion because turning a double beyond the range
    // of int64 into an integer is undefined.
    const double microseconds = std::nearbyint(Arg_Real(argc, args, 0) * 1000.0);
    if (microseconds > 0) Timing_Sleep(microseconds < 9.0e15 ? static_cast<int64_t>(microseconds) : INT64_C(9000000000000000));
}

// Index and position are both taken as absolute, and the time line starts running at once, even if
// it was paused before.
CL_BUILTIN(F_ActionSetTimeline) {
    if (!self) return;
    self->i_timelineindex = I(argc, args, 0);
    self->i_timelineposition = F(argc, args, 1);
    self->i_timelinerunning = true;
}
CL_BUILTIN(F_ActionSetTimelinePosition) {
    if (self) self->i_timelineposition = Rel(F(argc, args, 0), self->i_timelineposition);
}
CL_BUILTIN(F_ActionSetTimelineSpeed) {
    if (self) self->i_timelinespeed = Rel(F(argc, args, 0), self->i_timelinespeed);
}
CL_BUILTIN(F_ActionTimelineSet) {
    if (!self) return;
    self->i_timelineindex = I(argc, args, 0);
    self->i_timelineposition = F(argc, args, 1);
    // The two switches are read differently: only 0 in the third argument starts the time line,
    // and only 1 in the fourth makes it loop. Any other number means paused, or not looping.
    self->i_timelinerunning = I(argc, args, 2) == 0;
    self->i_timelineloop = I(argc, args, 3) == 1;
}
CL_BUILTIN(F_ActionTimelineStart) {
    // Leaves the position alone, so a paused time line goes on from where it was.
    if (self) self->i_timelinerunning = true;
}
CL_BUILTIN(F_ActionTimelinePause) {
    if (self) self->i_timelinerunning = false;
}
// Differs from pausing by rewinding: a later start begins again at position 0.
CL_BUILTIN(F_ActionTimelineStop) {
    if (!self) return;
    self->i_timelineposition = 0.0f;
    self->i_timelinerunning = false;
}

// ---- Messages and game control --------------------------------------------------------------------------

namespace {

// The value's text with every '#' turned into a line break.
std::string DialogText(const RValue* value) {
    // Text_HashToNewline works in place on a C string and is told no size, so the text is copied
    // into a writable buffer that ends in a null. The result is built up to the first null.
    std::string text = Action_ValueText(value);
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    Text_HashToNewline(buffer.data());
    // The conversion gives carriage returns; dialogs here break lines at '\n'.
    for (char& c : buffer) {
        // "Hi#there" thus reaches the dialog as two lines split by '\n'. Carriage returns that
        // were already in the value are changed as well.
        if (c == '\r') c = '\n';
    }
    // The characters are copied into the returned string before the buffer goes away.
    return buffer.data();
}

}  // namespace

CL_BUILTIN(F_ActionMessage) {
    // The temporary text lives until the call has returned, so the slot's routine may read the
    // pointer during the call but must not keep it. ioClear comes afterwards, so that it also
    // covers input that arrived while the message was open.
    g_WorldSlots.showMessage(DialogText(Arg_Value(argc, args, 0)).c_str());
    g_ScriptSlots.ioClear();
}
// Shows nothing; clearing the input state is its whole effect.
CL_BUILTIN(F_ActionShowInfo) { g_ScriptSlots.ioClear(); }
// Videos have nothing to show on this platform: a named file counts as played. Its full-screen flag is read
// all the same, so a flag of the wrong kind is reported.
CL_BUILTIN(F_ActionShowVideo) {
    const char* file = Arg_StringOrNull(argc, args, 0);
    if (!file) {
        Code_RuntimeError("Video file not found (or name too long).", false);
    } else {
        static_cast<void>(Arg_Bool(argc, args, 1));
    }
    // Runs for a missing name as well, so both outcomes leave the input state cleared.
    g_ScriptSlots.ioClear();
}
CL_BUILTIN(F_ActionEndGame) { Command_EndGame(); }
CL_BUILTIN(F_ActionRestartGame) { Command_RestartGame(); }

CL_BUILTIN(F_ActionReplaceSprite) {
    const int32_t index = I(argc, args, 0);
    const char* file = Arg_StringOrNull(argc, args, 1);
    // The pointer may be null at this point. ReplacementAllowed turns that into a message and a
    // return, which is why the fields can be read below.
    CSprite* sprite = Sprite_Get(index);
    if (!ReplacementAllowed(sprite != nullptr, file)) return;
    // Only the file and the third argument come from the action. The collision, transparency,
    // smoothing, preload and origin settings are carried over from the sprite being replaced.
    Sprite_Replace(index, file, I(argc, args, 2), sprite->precise, sprite->transparent, sprite->smooth, sprite->preload,
                   sprite->originX, sprite->originY);
}
CL_BUILTIN(F_ActionReplaceSound) {
    const int32_t index = I(argc, args, 0);
    const char* file = Arg_StringOrNull(argc, args, 1);
    // The audio layer decides whether the index can be replaced; the file is tested by the same
    // rule as for sprites and backgrounds.
    if (!ReplacementAllowed(AudioAction_ReplaceableSound(index), file)) return;
    AudioAction_ReplaceSound(index, file);
}
CL_BUILTIN(F_ActionReplaceBackground) {
    const int32_t index = I(argc, args, 0);
    const char* file = Arg_StringOrNull(argc, args, 1);
    // The index is tested before its data is fetched, and null stands for a missing background
    // from here on.
    CBackground* background = Background_Exists(index) ? Background_Data(index) : nullptr;
    if (!ReplacementAllowed(background != nullptr, file)) return;
    // As with sprites, the existing settings are kept and only the image changes.
    Background_Replace(index, file, background->transparent, background->smooth, background->preload);
}

// ---- Tests and code control -----------------------------------------------------------------------------

CL_BUILTIN(F_ActionIfEmpty) {
    float x, y;
    PositionArgs(self, argc, args, 0, &x, &y);
    // 0 in the third argument asks for solid instances only, which is the place-free test. Any
    // other number counts every instance, which is the place-empty test.
    const bool solidOnly = I(argc, args, 2) == 0;
    YesNo(result, solidOnly ? Command_PlaceFree(self, x, y) : Command_PlaceEmpty(self, x, y));
}
CL_BUILTIN(F_ActionIfCollision) {
    float x, y;
    PositionArgs(self, argc, args, 0, &x, &y);
    const bool all = I(argc, args, 2) == 0;
    YesNo(result, all ? !Command_PlaceEmpty(self, x, y) : !Command_PlaceFree(self, x, y));
}
CL_BUILTIN(F_ActionIfObject) {
    const int32_t object = I(argc, args, 0);
    float x, y;
    PositionArgs(self, argc, args, 1, &x, &y);
    // Self, other and noone name no object to meet, so the answer is no without a search. The same
    // goes for a missing self, which the order of the conditions below keeps away from the
    // collision test.
    const bool none = object == kSelectSelfArg || object == kSelectOtherArg || object == kNooneId;
    YesNo(result, !none && self && Command_PlaceMeeting(self, object, x, y));
}
CL_BUILTIN(F_ActionIfNumber) {
    const int32_t object = I(argc, args, 0);
    // Self and other count as zero instances without a search.
    const int32_t count =
        object == kSelectSelfArg || object == kSelectOtherArg ? 0 : Command_InstanceNumber(object);
    const int32_t number = I(argc, args, 1);
    // The count stands on the left: 1 asks for fewer than the number, 2 for more, and anything
    // else for equal. With three instances and the number 5, operation 1 says yes.
    switch (I(argc, args, 2)) {
    case 1:
        YesNo(result, count < number);
        break;
    case 2:
        YesNo(result, count > number);
        break;
    default:
        YesNo(result, count == number);
        break;
    }
}
CL_BUILTIN(F_ActionIf) {
    // The value is passed through with its own kind and is not reduced to yes or no; judging it is
    // left to the caller. Without an argument the result is undefined.
    if (argc > 0) Result_Copy(result, Arg_Value(argc, args, 0));
    else Result_Undefined(result);
}

namespace {

// The kinds that NumberOf can read. Call it first, as NumberOf does not check and would read any
// other kind as a real.
bool IsNumber(const RValue* value) {
    const uint32_t kind = RValue_Kind(value);
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// A bool takes the default branch together with the reals, since its value is held in the same
// member.
double NumberOf(const RValue* value) {
    switch (RValue_Kind(value)) {
    case VALUE_INT32:
        return value->val.int32;
    case VALUE_INT64:
        return static_cast<double>(value->val.int64);
    default:
        return value->val.real;
    }
}

}  // namespace

// Reduces both values to one difference d, negative when the first is smaller, and then applies
// the comparison chosen by the third argument to d and zero.
CL_BUILTIN(F_ActionIfVariable) {
    const RValue* a = Arg_Value(argc, args, 0);
    const RValue* b = Arg_Value(argc, args, 1);
    // Only values of one kind compare: a bool and a real, or an int64 and a real, do not.
    if (RValue_Kind(a) != RValue_Kind(b)) {
        // The answer is no for every operation, including the "or equal" ones.
        Code_RuntimeError("Cannot compare arguments.", false);
        Result_Real(result, 0.0);
        return;
    }
    // Stays 0 for two values of the same kind that are neither numbers nor strings, so such a pair
    // counts as equal.
    double d = 0.0;
    if (IsNumber(a)) {
        d = NumberOf(a) - NumberOf(b);
    } else if (RValue_Kind(a) == VALUE_STRING) {
        const char* ta = RValue_GetCString(a);
        const char* tb = RValue_GetCString(b);
        // Two values that share one string object are equal without looking at the text. Otherwise
        // strcmp decides by bytes, and only the sign of its answer matters: "apple" against
        // "banana" is negative, so "smaller" holds.
        if (a->val.string == b->val.string) d = 0;
        else if (!ta || !tb) d = !ta && !tb ? 0 : (!ta ? 1 : -1);  // a missing text is greater
        else d = strcmp(ta, tb);
    }
    // 1 is smaller, 2 larger, 3 smaller or equal, 4 larger or equal, and any other number equal.
    switch (I(argc, args, 2)) {
    case 1:
        YesNo(result, d < 0);
        break;
    case 2:
        YesNo(result, d > 0);
        break;
    case 3:
        YesNo(result, d <= 0);
        break;
    case 4:
        YesNo(result, d >= 0);
        break;
    default:
        YesNo(result, d == 0);
        break;
    }
}

CL_BUILTIN(F_ActionIfQuestion) {
    // The answer is taken before the input state is cleared and is written to the result last.
    const bool yes = g_WorldSlots.showQuestion(DialogText(Arg_Value(argc, args, 0)).c_str());
    g_ScriptSlots.ioClear();
    YesNo(result, yes);
}

CL_BUILTIN(F_ActionIfDice) {
    // A draw of 0 .. sides*1000-1 that is at most 1000: slightly better than one in sides, as games
    // written for these odds expect.
    const double sides = Arg_Real(argc, args, 0);
    // Written as a negated test so that NaN lands here too. One side or fewer always succeeds, and
    // no random number is drawn.
    if (!(sides > 1.0)) {
        YesNo(result, true);
        return;
    }
    // Six sides give a range of 6000, of which the draws 0 to 1000 succeed: 1001 in 6000, about
    // 16.68 percent. Scaling by 1000 lets fractional sides count, so 2.5 becomes 2500. Ranges
    // beyond int32 are capped before the conversion.
    const double range = std::nearbyint(sides * 1000.0);
    const int32_t n = range >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(range);
    YesNo(result, Random_Int(n) <= 1000);
}

CL_BUILTIN(F_ActionIfMouse) {
    const int32_t button = I(argc, args, 0);
    // Buttons 1 to 3 are asked of the window layer through its slot. Any other number asks the
    // opposite, whether no button is recorded as the last one.
    if (button >= 1 && button <= 3) YesNo(result, g_WorldSlots.mouseHeldOrReleased(button));
    else YesNo(result, g_World.variables.mouseLastButton == 0);
}
// The arguments and the result have the same layout as in F_PlaceSnapped, so the call is passed
// straight through.
CL_BUILTIN(F_ActionIfAligned) { F_PlaceSnapped(result, self, other, argc, args); }

CL_BUILTIN(F_ActionExecuteScript) {
    const int32_t script = I(argc, args, 0);
    RValue scriptArgs[5];
    int32_t count = 0;
    // Argument 0 is the script, so its own arguments start at 1. The script is always given five:
    // with argc 3, the first two are copied and the remaining three stay undefined.
    for (int32_t i = 1; i <= 5; ++i) {
        RValue_SetUndefined(&scriptArgs[count]);
        if (i < argc) RValue_Copy(&scriptArgs[count], Arg_Value(argc, args, i));
        ++count;
    }
    RValue value;
    RValue_SetUndefined(&value);
    // On success the result gets its own copy, which is why the local value is still released
    // below. On failure the last script error is reported again as this action's error, or an
    // empty text when there is none.
    if (Script_Call(script, self, other, count, &value, scriptArgs)) {
        Result_Copy(result, &value);
    } else {
        const RValueString* last = g_Script.errors.Code_ErrorLast;
        Code_RuntimeError(last && last->text ? last->text : "", false);
    }
    // The return value and all five arguments are released on both outcomes, since RValue_Copy may
    // have given the arguments something to own.
    RValue_Free(&value);
    for (RValue& arg : scriptArgs) RValue_Free(&arg);
}

CL_BUILTIN(F_ActionInherited) {
    // The parent is taken from the object whose event is running and not from self's own object.
    // Starting from self's object would give a parent's event the same parent again instead of the
    // next one up.
    CObject* object = ObjectTypeTable_Find(g_Script.run.eventObject);
    if (!object || !Object_Exists(object->parent)) return;
    // Self, other, event type and number stay the same; only the object whose event code runs is
    // different.
    PerformEvent_Object(self, other, object->parent, g_Script.run.eventType, g_Script.run.eventNumber);
}

// ---- The family's table ---------------------------------------------------------------------------------

namespace {

// Each row gives the script name, the routine and the argument count, followed by one more number.
// Names bound to F_ActionNothing can still be called and have no effect. Both spellings of colour
// lead to the same routine.
constexpr BuiltinEntry kActionFunctions[] = {
    {"action_path_old", F_ActionNothing, 3, 0},
    {"action_set_sprite", F_ActionSetSprite, 2, 0},
    {"action_draw_font", F_ActionNothing, 1, 0},
    {"action_draw_font_old", F_ActionNothing, 6, 0},
    {"action_fill_color", F_ActionNothing, 1, 0},
    {"action_fill_colour", F_ActionNothing, 1, 0},
    {"action_line_color", F_ActionNothing, 1, 0},
    {"action_line_colour", F_ActionNothing, 1, 0},
    {"action_highscore", F_ActionNothing, 0, 0},
    {"action_set_relative", F_ActionSetRelative, 1, 0},
    {"action_move", F_ActionMove, 2, 0},
    {"action_set_motion", F_ActionSetMotion, 2, 0},
    {"action_set_hspeed", F_ActionSetHspeed, 1, 0},
    {"action_set_vspeed", F_ActionSetVspeed, 1, 0},
    {"action_set_gravity", F_ActionSetGravity, 2, 0},
    {"action_set_friction", F_ActionSetFriction, 1, 0},
    {"action_move_point", F_ActionMovePoint, 3, 0},
    {"action_move_to", F_ActionMoveTo, 2, 0},
    {"action_move_start", F_ActionMoveStart, 0, 0},
    {"action_move_random", F_ActionMoveRandom, 2, 0},
    {"action_snap", F_ActionSnap, 2, 0},
    {"action_wrap", F_ActionWrap, 1, 0},
    {"action_reverse_xdir", F_ActionReverseXdir, 0, 0},
    {"action_reverse_ydir", F_ActionReverseYdir, 0, 0},
    {"action_move_contact", F_ActionMoveContact, 3, 0},
    {"action_bounce", F_ActionBounce, 2, 0},
    {"action_path", F_ActionPath, 4, 0},
    {"action_path_end", F_ActionPathEnd, 0, 0},
    {"action_path_position", F_ActionPathPosition, 1, 0},
    {"action_path_speed", F_ActionPathSpeed, 1, 0},
    {"action_linear_step", F_ActionLinearStep, 4, 0},
    {"action_potential_step", F_ActionPotentialStep, 4, 0},
    {"action_kill_object", F_ActionKillObject, 0, 0},
    {"action_create_object", F_ActionCreateObject, 3, 0},
    {"action_create_object_motion", F_ActionCreateObjectMotion, 5, 0},
    {"action_create_object_random", F_ActionCreateObjectRandom, 6, 0},
    {"action_change_object", F_ActionChangeObject, 2, 0},
    {"action_kill_position", F_ActionKillPosition, 2, 0},
    {"action_sprite_set", F_ActionSpriteSet, 3, 0},
    {"action_sprite_transform", F_ActionSpriteTransform, 4, 1},
    {"action_sprite_color", F_ActionSpriteColour, 2, 1},
    {"action_sprite_colour", F_ActionSpriteColour, 2, 1},
    {"action_sound", F_ActionSound, 2, 0},
    {"action_end_sound", F_ActionEndSound, 1, 0},
    {"action_if_sound", F_ActionIfSound, 1, 0},
    {"action_another_room", F_ActionAnotherRoom, 1, 0},
    {"action_current_room", F_ActionCurrentRoom, 0, 0},
    {"action_previous_room", F_ActionPreviousRoom, 0, 0},
    {"action_next_room", F_ActionNextRoom, 0, 0},
    {"action_if_previous_room", F_ActionIfPreviousRoom, 0, 0},
    {"action_if_next_room", F_ActionIfNextRoom, 0, 0},
    {"action_set_alarm", F_ActionSetAlarm, 2, 0},
    {"action_sleep", F_ActionSleep, 2, 0},
    {"action_set_timeline", F_ActionSetTimeline, 2, 0},
    {"action_set_timeline_position", F_ActionSetTimelinePosition, 1, 0},
    {"action_set_timeline_speed", F_ActionSetTimelineSpeed, 1, 0},
    {"action_timeline_set", F_ActionTimelineSet, 4, 0},
    {"action_timeline_start", F_ActionTimelineStart, 0, 0},
    {"action_timeline_pause", F_ActionTimelinePause, 0, 0},
    {"action_timeline_stop", F_ActionTimelineStop, 0, 0},
    {"action_message", F_ActionMessage, 1, 0},
    {"action_show_info", F_ActionShowInfo, 0, 0},
    {"action_show_video", F_ActionShowVideo, 3, 1},
    {"action_end_game", F_ActionEndGame, 0, 0},
    {"action_restart_game", F_ActionRestartGame, 0, 0},
};
// The shell's saved-game rows go right after this table, so adding or removing a row here means
// changing the constant as well.
static_assert(std::size(kActionFunctions) == kActionSaveRowsPosition);

// Between the shell's saved-game and high-score rows.
constexpr BuiltinEntry kActionFunctionsAfterSaves[] = {
    {"action_replace_sprite", F_ActionReplaceSprite, 3, 1},
    {"action_replace_sound", F_ActionReplaceSound, 2, 1},
    {"action_replace_background", F_ActionReplaceBackground, 2, 1},
    {"action_if_empty", F_ActionIfEmpty, 3, 0},
    {"action_if_collision", F_ActionIfCollision, 3, 0},
    {"action_if", F_ActionIf, 1, 0},
    {"action_if_number", F_ActionIfNumber, 3, 0},
    {"action_if_object", F_ActionIfObject, 3, 0},
    {"action_if_question", F_ActionIfQuestion, 1, 0},
    {"action_if_dice", F_ActionIfDice, 1, 0},
    {"action_if_mouse", F_ActionIfMouse, 1, 0},
    {"action_if_aligned", F_ActionIfAligned, 2, 0},
    {"action_execute_script", F_ActionExecuteScript, 6, 0},
    {"action_inherited", F_ActionInherited, 0, 0},
    {"action_if_variable", F_ActionIfVariable, 3, 0},
    {"action_draw_variable", F_ActionDrawVariable, 3, 0},
    {"action_set_score", F_ActionSetScore, 1, 0},
    {"action_if_score", F_ActionIfScore, 2, 0},
    {"action_draw_score", F_ActionDrawScore, 3, 0},
};
// The 2 stands for the saved-game rows that lie between the two tables. Together they must end
// exactly where the high-score rows begin.
static_assert(kActionSaveRowsPosition + 2 + std::size(kActionFunctionsAfterSaves) == kActionHighscoreRowsPosition);

// After the high-score rows.
constexpr BuiltinEntry kActionFunctionsAfterHighscores[] = {
    {"action_set_life", F_ActionSetLife, 1, 0},
    {"action_if_life", F_ActionIfLife, 2, 0},
    {"action_draw_life", F_ActionDrawLife, 3, 0},
    {"action_draw_life_images", F_ActionDrawLifeImages, 3, 0},
    {"action_set_health", F_ActionSetHealth, 1, 0},
    {"action_if_health", F_ActionIfHealth, 2, 0},
    {"action_draw_health", F_ActionDrawHealth, 6, 0},
    {"action_set_caption", F_ActionSetCaption, 6, 0},
    {"action_partsyst_create", F_ActionPartSystCreate, 1, 1},
    {"action_partsyst_destroy", F_ActionPartSystDestroy, 0, 1},
    {"action_partsyst_clear", F_ActionPartSystClear, 0, 1},
    {"action_parttype_create_old", F_ActionPartTypeCreateOld, 6, 1},
    {"action_parttype_create", F_ActionPartTypeCreate, 6, 1},
    {"action_parttype_color", F_ActionPartTypeColour, 6, 1},
    {"action_parttype_colour", F_ActionPartTypeColour, 6, 1},
    {"action_parttype_life", F_ActionPartTypeLife, 3, 1},
    {"action_parttype_speed", F_ActionPartTypeSpeed, 6, 1},
    {"action_parttype_gravity", F_ActionPartTypeGravity, 3, 1},
    {"action_parttype_secondary", F_ActionPartTypeSecondary, 5, 1},
    {"action_partemit_create", F_ActionPartEmitCreate, 6, 1},
    {"action_partemit_destroy", F_ActionPartEmitDestroy, 1, 1},
    {"action_partemit_burst", F_ActionPartEmitBurst, 3, 1},
    {"action_partemit_stream", F_ActionPartEmitStream, 3, 1},
    {"action_cd_play", F_ActionCdPlay, 2, 1},
    {"action_cd_stop", F_ActionCdStop, 0, 1},
    {"action_cd_pause", F_ActionCdPause, 0, 1},
    {"action_cd_resume", F_ActionCdResume, 0, 1},
    {"action_cd_present", F_ActionCdPresent, 0, 1},
    {"action_cd_playing", F_ActionCdPlaying, 0, 1},
    {"action_set_cursor", F_ActionSetCursor, 2, 1},
    {"action_webpage", F_ActionWebpage, 1, 1},
    {"action_draw_sprite", F_ActionDrawSprite, 4, 0},
    {"action_draw_background", F_ActionDrawBackground, 4, 0},
    {"action_draw_text", F_ActionDrawText, 3, 0},
    {"action_draw_text_transformed", F_ActionDrawTextTransformed, 6, 1},
    {"action_draw_rectangle", F_ActionDrawRectangle, 5, 0},
    {"action_draw_gradient_hor", F_ActionDrawGradientHor, 6, 1},
    {"action_draw_gradient_vert", F_ActionDrawGradientVert, 6, 1},
    {"action_draw_ellipse", F_ActionDrawEllipse, 5, 0},
    {"action_draw_ellipse_gradient", F_ActionDrawEllipseGradient, 6, 1},
    {"action_draw_line", F_ActionDrawLine, 4, 0},
    {"action_draw_arrow", F_ActionDrawArrow, 5, 0},
    {"action_color", F_ActionColour, 1, 0},
    {"action_colour", F_ActionColour, 1, 0},
    {"action_font", F_ActionFont, 2, 0},
    {"action_fullscreen", F_ActionFullscreen, 1, 0},
    {"action_snapshot", F_ActionSnapshot, 1, 1},
    {"action_effect", F_ActionEffect, 6, 1},
};
// With the shell's four rows, the family's 136.
static_assert(std::size(kActionFunctions) + std::size(kActionFunctionsAfterSaves) +
                  std::size(kActionFunctionsAfterHighscores) + 4 ==
              136);

}  // namespace

// The three lists must be registered in this order, with the shell's rows in the gaps, to match
// the positions asserted above. The spans point at constant tables and stay valid for the whole
// run.
std::span<const BuiltinEntry> Action_BuiltinRows() { return kActionFunctions; }
std::span<const BuiltinEntry> Action_BuiltinRowsAfterSaves() { return kActionFunctionsAfterSaves; }
std::span<const BuiltinEntry> Action_BuiltinRowsAfterHighscores() { return kActionFunctionsAfterHighscores; }
