// The code of the system the runner plays on, which the OS queries, the debugger's game description and
// the profiler's report give: os_linux.
#pragma once
#include <cstdint>

constexpr int32_t kOsTypeLinux = 6;
inline int32_t KuvoFunctions_GetOSType() { return kOsTypeLinux; }
