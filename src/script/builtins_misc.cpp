// The miscellaneous family's registration, and its event, debug-output and alarm built-ins.
#include "script/builtins_misc.h"

#include <cstdint>

#include "platform/console.h"
#include "platform/platform_state.h"
#include "script/builtins.h"
#include "script/builtins_misc_args.h"
#include "script/instance.h"
#include "script/value.h"
#include "script/value_convert.h"
#include "services/external_call.h"
#include "services/window_builtins.h"
#include "platform/overlay_switches.h"
#include "world/event_perform.h"
#include "world/object_type.h"

namespace {

constexpr int32_t kEventOther = 7;
// User events are numbered from here within kEventOther: event_user(3) performs type 7, number 13.
constexpr int32_t kEventUserBase = 10;

// One row of the tables below. An argCount of -1 stands for a call whose number of arguments
// varies.
struct Registration {
    const char* name;
    BuiltinRoutine routine;
    int32_t argCount;
};

constexpr Registration kEvents[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_EventPerform, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventPerformObject, 3},
};

// Registered as a block or not at all. Each numbered call form has one argument more than its
// number: external_call8 takes 9.
constexpr Registration kExternal[] = {
    {"external_define", F_ExternalDefine, -1}, {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},      {"external_define0", F_ExternalDefineN<0>, 3},
    {"external_call0", F_ExternalCallN<0>, 1},    {"external_define1", F_ExternalDefineN<1>, 4},
    {"external_call1", F_ExternalCallN<1>, 2},    {"external_define2", F_ExternalDefineN<2>, 5},
    {"external_call2", F_ExternalCallN<2>, 3},    {"external_define3", F_ExternalDefineN<3>, 6},
    {"external_call3", F_ExternalCallN<3>, 4},    {"external_define4", F_ExternalDefineN<4>, 7},
    {"external_call4", F_ExternalCallN<4>, 5},    {"external_define5", F_ExternalDefineN<5>, 3},
    {"external_call5", F_ExternalCallN<5>, 6},    {"external_define6", F_ExternalDefineN<6>, 3},
    {"external_call6", F_ExternalCallN<6>, 7},    {"external_define7", F_ExternalDefineN<7>, 3},
    {"external_call7", F_ExternalCallN<7>, 8},    {"external_define8", F_ExternalDefineN<8>, 3},
    {"external_call8", F_ExternalCallN<8>, 9},
};

// Registered whatever the state of Runner_ExternalCallsDisabled.
constexpr Registration kAlways[] = {
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_WindowDevice, 0},
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
    {"set_program_priority", F_SetProgramPriority, 1},
    {"set_application_title", F_SetApplicationTitle, 1},
    {"alarm_set", F_AlarmSet, 2},
    {"alarm_get", F_AlarmGet, 1},
    {"variable_global_exists", F_VariableGlobalExists, 1},
    {"variable_global_get", F_VariableGlobalGet, 1},
    {"variable_global_array_get", F_VariableGlobalArrayGet, 2},
    {"variable_global_array2_get", F_VariableGlobalArray2Get, 3},
    {"variable_global_set", F_VariableGlobalSet, 2},
    {"variable_global_array_set", F_VariableGlobalArraySet, 3},
    {"variable_global_array2_set", F_VariableGlobalArray2Set, 4},
    {"variable_local_exists", F_VariableLocalExists, 1},
    {"variable_local_get", F_VariableLocalGet, 1},
    {"variable_local_array_get", F_VariableLocalArrayGet, 2},
    {"variable_local_array2_get", F_VariableLocalArray2Get, 3},
    {"variable_local_set", F_VariableLocalSet, 2},
    {"variable_local_array_set", F_VariableLocalArraySet, 3},
    {"variable_local_array2_set", F_VariableLocalArray2Set, 4},
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
};

// Taking the array by reference keeps its length, so the loop covers exactly the rows of the
// table, in order.
template <size_t N>
void AddAll(const Registration (&table)[N]) {
    for (const Registration& entry : table) Code_Function_Add(entry.name, entry.routine, entry.argCount);
}

}  // namespace

void InitMiscFunctions() {
    AddAll(kEvents);
    // Left out entirely, so code that calls them fails to link at load.
    if (!Runner_ExternalCallsDisabled) AddAll(kExternal);
    // Must stay after the external block. When that block is left out, these rows are registered
    // 21 places earlier.
    AddAll(kAlways);
    Function_Date_Init();
}

// ---- Events ------------------------------------------------------------------------------------

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int32_t, RValue*) {
    // The search starts from the object whose event is running, not from the type of self.
    // Otherwise a call made inside a parent's event would find that same parent again instead of
    // the next one up.
    CObject* running = ObjectTypeTable_Find(g_EventObject);
    // Without a running object or an existing parent there is nothing to inherit, and the call
    // does nothing.
    if (!running || !Object_Exists(running->parent)) return;
    // self and other stay the same; just the object whose event code is looked up changes.
    PerformEvent_Object(self, other, running->parent, g_EventType, g_EventNumber);
}

void F_EventPerform(RValue&, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    // The first argument is the event type, the second its number.
    PerformEvent_Instance(self, other, MiscArg_Int32(argc, args, 0), MiscArg_Int32(argc, args, 1));
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    int32_t user = MiscArg_Int32(argc, args, 0);
    // Tested before the addition, because signed overflow is undefined. The largest number let
    // through is 2147483637.
    if (user > INT32_MAX - kEventUserBase) return;  // no event has such a number
    PerformEvent_Instance(self, other, kEventOther, user + kEventUserBase);
}

void F_EventPerformObject(RValue&, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    // The object comes first, then the event type and number; the event still runs for the calling
    // instance.
    PerformEvent_Object(self, other, MiscArg_Int32(argc, args, 0), MiscArg_Int32(argc, args, 1),
                        MiscArg_Int32(argc, args, 2));
}

// ---- Debug output ------------------------------------------------------------------------------

void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Gives MiscArg_Value room to stand in for an argument that was not passed, so it has to live
    // as long as value is used.
    RValue missing;
    const RValue* value = MiscArg_Value(argc, args, 0, &missing);
    if (RValue_Kind(value) == VALUE_STRING) {
        const char* text = RValue_GetCString(value);
        // The text is passed as an argument and not as the format, so percent signs in a message
        // are printed as they are.
        OutputConsole->Output("%s\n", text ? text : "");
        return;
    }
    // Values that are not strings are written out into a buffer of their own, which is freed once
    // the line has been printed.
    TextBuffer buffer{};
    RValue_ToString(&buffer, value);
    OutputConsole->Output("%s\n", buffer.base ? buffer.base : "");
    TextBuffer_Free(&buffer);
}

void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Changes just the debug bit; the other overlay switches keep their state.
    if (MiscArg_Bool(argc, args, 0)) g_Platform.overlaySwitches |= kOverlayShowDebug;
    else g_Platform.overlaySwitches &= ~kOverlayShowDebug;
}

// ---- Alarms ------------------------------------------------------------------------------------

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    // Alarms belong to the calling instance, so without one the call does nothing. The arguments
    // are the alarm's index and then its value.
    if (self) self->SetAlarm(MiscArg_Int32(argc, args, 0), MiscArg_Int32(argc, args, 1));
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    // Gives -1 when there is no calling instance. Just the number is written, so the kind of
    // result has to be real already on entry.
    result.val.real = self ? self->GetAlarm(MiscArg_Int32(argc, args, 0)) : -1;
}
