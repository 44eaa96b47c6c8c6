// The miscellaneous built-ins: performing events, functions of native shared objects, debug output,
// variables by name and the calling instance's alarms; and the registration of the family.
#pragma once
#include <cstdint>

#include "script/function_table.h"

// Registers the family in its fixed order: the event built-ins, the external-call block (left out
// while Runner_ExternalCallsDisabled is set), the window, debug, alarm, variable and clipboard
// built-ins, then the date built-ins (Function_Date_Init).
void InitMiscFunctions();

// Packed indices of the variable built-ins' array forms stop here in either dimension.
constexpr int32_t kVariableArrayIndexLimit = 32000;

// The routines, by the names they are registered under.
#define CL_MISC_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
CL_MISC_BUILTIN(F_EventInherited);
CL_MISC_BUILTIN(F_EventPerform);
CL_MISC_BUILTIN(F_EventUser);
CL_MISC_BUILTIN(F_EventPerformObject);
CL_MISC_BUILTIN(F_ExternalDefine);
CL_MISC_BUILTIN(F_ExternalCall);
CL_MISC_BUILTIN(F_ExternalFree);
// external_define0 .. 8 and external_call0 .. 8.
template <int32_t N>
CL_MISC_BUILTIN(F_ExternalDefineN);
template <int32_t N>
CL_MISC_BUILTIN(F_ExternalCallN);
CL_MISC_BUILTIN(F_ShowDebugMessage);
CL_MISC_BUILTIN(F_ShowDebugOverlay);
CL_MISC_BUILTIN(F_AlarmSet);
CL_MISC_BUILTIN(F_AlarmGet);
CL_MISC_BUILTIN(F_VariableGlobalExists);
CL_MISC_BUILTIN(F_VariableGlobalGet);
CL_MISC_BUILTIN(F_VariableGlobalArrayGet);
CL_MISC_BUILTIN(F_VariableGlobalArray2Get);
CL_MISC_BUILTIN(F_VariableGlobalSet);
CL_MISC_BUILTIN(F_VariableGlobalArraySet);
CL_MISC_BUILTIN(F_VariableGlobalArray2Set);
CL_MISC_BUILTIN(F_VariableLocalExists);
CL_MISC_BUILTIN(F_VariableLocalGet);
CL_MISC_BUILTIN(F_VariableLocalArrayGet);
CL_MISC_BUILTIN(F_VariableLocalArray2Get);
CL_MISC_BUILTIN(F_VariableLocalSet);
CL_MISC_BUILTIN(F_VariableLocalArraySet);
CL_MISC_BUILTIN(F_VariableLocalArray2Set);
#undef CL_MISC_BUILTIN
