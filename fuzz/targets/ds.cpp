// The text forms of the ds containers: the first byte picks the container and the legacy form, the rest
// is the text.
#include <string>

#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/ds_priority.h"
#include "data/ds_queue.h"
#include "data/ds_stack.h"
#include "fuzz_target.h"

// Lets the first byte choose one of six containers by its remainder and parses the remaining bytes
// into a fresh local instance, which is destroyed when its case ends. The top bit of that same
// byte asks for the legacy form, so 0x80 (128 % 6 = 2) gives a legacy grid; the map takes no such
// flag.
CL_FUZZ_TARGET(ds) {
    Fuzz_Start();
    if (size < 1) return 0;
    // The readers get c_str(), so parsing ends at the first zero byte.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const bool legacy = data[0] & 0x80;
    switch (data[0] % 6) {
        case 0: {
            CDS_Map map;
            map.ReadFromString(text.c_str());
            break;
        }
        case 1: {
            CDS_List list;
            list.ReadFromString(text.c_str(), legacy);
            break;
        }
        case 2: {
            CDS_Grid grid(1, 1);
            grid.ReadFromString(text.c_str(), legacy);
            break;
        }
        case 3: {
            CDS_Stack stack;
            stack.ReadFromString(text.c_str(), legacy);
            break;
        }
        case 4: {
            CDS_Queue queue;
            queue.ReadFromString(text.c_str(), legacy);
            break;
        }
        default: {
            CDS_Priority priority;
            priority.ReadFromString(text.c_str(), legacy);
            break;
        }
    }
    Ds_FreeAll();
    return 0;
}
