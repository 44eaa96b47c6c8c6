// Global and instance variables by name, which the miscellaneous family registers under their names.
#pragma once
#include <cstdint>

#include "script/builtin.h"

// Packed indices of the variable built-ins' array forms stop here in either dimension.
constexpr int32_t kVariableArrayIndexLimit = 32000;

CL_BUILTIN(F_VariableGlobalExists);
CL_BUILTIN(F_VariableGlobalGet);
CL_BUILTIN(F_VariableGlobalArrayGet);
CL_BUILTIN(F_VariableGlobalArray2Get);
CL_BUILTIN(F_VariableGlobalSet);
CL_BUILTIN(F_VariableGlobalArraySet);
CL_BUILTIN(F_VariableGlobalArray2Set);
CL_BUILTIN(F_VariableLocalExists);
CL_BUILTIN(F_VariableLocalGet);
CL_BUILTIN(F_VariableLocalArrayGet);
CL_BUILTIN(F_VariableLocalArray2Get);
CL_BUILTIN(F_VariableLocalSet);
CL_BUILTIN(F_VariableLocalArraySet);
CL_BUILTIN(F_VariableLocalArray2Set);
