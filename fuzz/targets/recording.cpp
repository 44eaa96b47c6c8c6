// Input recordings for playback: records read one after another from the file until one is short.
#include <cstdio>

#include "fuzz_target.h"
#include "shell/input.h"

CL_FUZZ_TARGET(recording) {
    Fuzz_Start();
    if (size == 0) return 0;
    FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!file) return 0;
    while (IO_ReadRecord(file)) {
    }
    fclose(file);
    return 0;
}
