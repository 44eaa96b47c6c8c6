// The external-call built-ins, which the miscellaneous family registers under their names.
#pragma once
#include <cstdint>

#include "script/builtin.h"

CL_BUILTIN(F_ExternalDefine);
CL_BUILTIN(F_ExternalCall);
CL_BUILTIN(F_ExternalFree);
// external_define0 .. 8 and external_call0 .. 8.
template <int32_t N>
CL_BUILTIN(F_ExternalDefineN);
template <int32_t N>
CL_BUILTIN(F_ExternalCallN);
