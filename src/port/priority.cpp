// Priority levels as nice values of the calling thread.
#include "port/priority.h"

#include <sys/resource.h>

int32_t Process_PriorityNice(int32_t level) {
    switch (level) {
        case -3: return 19;
        case -2: return 10;
        case -1: return 5;
        case 1: return -5;
        case 2: return -10;
        case 3: return -15;
        default: return 0;
    }
}

void Process_SetPriority(int32_t level) {
    // On Linux this names the calling thread, as the main thread's priority is what the level sets.
    (void)setpriority(PRIO_PROCESS, 0, Process_PriorityNice(level));
}
