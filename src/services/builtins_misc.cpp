// The miscellaneous family's table and registration. Its routines live beside what they drive: events
// and alarms in the world, external calls and the window, priority and clipboard built-ins in the
// services, debug output and variables by name in the script layer.
#include "services/builtins_misc.h"

#include "script/builtin.h"
#include "script/builtins.h"
#include "script/builtins_debug.h"
#include "script/builtins_variables.h"
#include "services/builtins_external.h"
#include "services/builtins_window.h"
#include "services/external_call.h"
#include "services/services_state.h"
#include "world/builtins_world.h"

namespace {

// One table in three runs: the external-call run sits between the others and is left out while
// external calls are disabled.
constexpr BuiltinEntry kEvents[] = {
    {"event_inherited", F_EventInherited, 0, 0},
    {"event_perform", F_EventPerform, 2, 0},
    {"event_user", F_EventUser, 1, 0},
    {"event_perform_object", F_EventPerformObject, 3, 0},
};

constexpr BuiltinEntry kExternal[] = {
    {"external_define", F_ExternalDefine, -1, 0}, {"external_call", F_ExternalCall, -1, 0},
    {"external_free", F_ExternalFree, 1, 0},      {"external_define0", F_ExternalDefineN<0>, 3, 0},
    {"external_call0", F_ExternalCallN<0>, 1, 0},    {"external_define1", F_ExternalDefineN<1>, 4, 0},
    {"external_call1", F_ExternalCallN<1>, 2, 0},    {"external_define2", F_ExternalDefineN<2>, 5, 0},
    {"external_call2", F_ExternalCallN<2>, 3, 0},    {"external_define3", F_ExternalDefineN<3>, 6, 0},
    {"external_call3", F_ExternalCallN<3>, 4, 0},    {"external_define4", F_ExternalDefineN<4>, 7, 0},
    {"external_call4", F_ExternalCallN<4>, 5, 0},    {"external_define5", F_ExternalDefineN<5>, 3, 0},
    {"external_call5", F_ExternalCallN<5>, 6, 0},    {"external_define6", F_ExternalDefineN<6>, 3, 0},
    {"external_call6", F_ExternalCallN<6>, 7, 0},    {"external_define7", F_ExternalDefineN<7>, 3, 0},
    {"external_call7", F_ExternalCallN<7>, 8, 0},    {"external_define8", F_ExternalDefineN<8>, 3, 0},
    {"external_call8", F_ExternalCallN<8>, 9, 0},
};

constexpr BuiltinEntry kAlways[] = {
    {"window_handle", F_WindowHandle, 0, 0},
    {"window_device", F_WindowDevice, 0, 0},
    {"show_debug_message", F_ShowDebugMessage, 1, 0},
    {"show_debug_overlay", F_ShowDebugOverlay, 1, 0},
    {"set_program_priority", F_SetProgramPriority, 1, 0},
    {"set_application_title", F_SetApplicationTitle, 1, 0},
    {"alarm_set", F_AlarmSet, 2, 0},
    {"alarm_get", F_AlarmGet, 1, 0},
    {"variable_global_exists", F_VariableGlobalExists, 1, 0},
    {"variable_global_get", F_VariableGlobalGet, 1, 0},
    {"variable_global_array_get", F_VariableGlobalArrayGet, 2, 0},
    {"variable_global_array2_get", F_VariableGlobalArray2Get, 3, 0},
    {"variable_global_set", F_VariableGlobalSet, 2, 0},
    {"variable_global_array_set", F_VariableGlobalArraySet, 3, 0},
    {"variable_global_array2_set", F_VariableGlobalArray2Set, 4, 0},
    {"variable_local_exists", F_VariableLocalExists, 1, 0},
    {"variable_local_get", F_VariableLocalGet, 1, 0},
    {"variable_local_array_get", F_VariableLocalArrayGet, 2, 0},
    {"variable_local_array2_get", F_VariableLocalArray2Get, 3, 0},
    {"variable_local_set", F_VariableLocalSet, 2, 0},
    {"variable_local_array_set", F_VariableLocalArraySet, 3, 0},
    {"variable_local_array2_set", F_VariableLocalArray2Set, 4, 0},
    {"clipboard_has_text", F_ClipboardHasText, 0, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1, 0},
    {"clipboard_get_text", F_ClipboardGetText, 0, 0},
};

}  // namespace

void InitMiscFunctions() {
    Builtin_Register(kEvents);
    // Left out entirely, so code that calls them fails to link at load.
    if (!g_Services.external.Runner_ExternalCallsDisabled) Builtin_Register(kExternal);
    Builtin_Register(kAlways);
    Function_Date_Init();
}
