// Scheduling priority of the runner, in place of the Windows priority classes.
#pragma once
#include <cstdint>

// Levels -3 (idle) .. 3 (time critical); any other level is normal. Applies to the calling thread's
// nice value; a raise the system does not allow leaves the priority as it was.
void Process_SetPriority(int32_t level);
// The nice value a level maps to.
int32_t Process_PriorityNice(int32_t level);
