// Debugger packets: one packet through the command processor (every command, batches included) with a
// few containers, a buffer and an array in place for the views to show; the answer must be a whole
// packet whose length word matches.
#include <cstdlib>
#include <cstring>

#include "data/buffer_registry.h"
#include "data/ds_list.h"
#include "data/ds_pool.h"
#include "data/ds_services.h"
#include "fuzz_target.h"
#include "net/net_state.h"
#include "script/breakpoints.h"
#include "script/value.h"
#include "services/debugger_commands.h"
#include "services/debugger_link.h"

CL_FUZZ_TARGET(debugger) {
    Fuzz_Start();
    static const bool made = [] {
        int32_t list = DsList_Create();
        RValue one{{1.0}, 0, VALUE_REAL};
        DsList_FromIndex(list)->Add(&one);
        int32_t map = DsMap_Create();
        DsMap_AddString(map, "k", "v");
        DsGrid_Create(3, 2);
        DsStack_Create();
        DsQueue_Create();
        Buffer_Create(3000, 1, 1);
        return true;
    }();
    (void)made;
    DebugWriter answer;
    if (Debug_ProcessPacket(data, size, answer)) {
        const std::vector<uint8_t>& bytes = answer.Bytes();
        uint32_t length = 0;
        if (bytes.size() < 12) abort();
        memcpy(&length, bytes.data() + 4, 4);
        if (length != bytes.size()) abort();
    }
    // Whatever the packet did, the game goes on with no breakpoint or hold left.
    Debugger_SetConnected(false);
    if (VM_BreakpointCount() != 0 || Debugger_IsPaused()) abort();
    return 0;
}
