// The break instruction: the array index check and debugger breakpoints.
#include "script/vm_handlers.h"

// The word's immediate picks the job: 0 serves a debugger break, which may move sp, -1
// range-checks an array index, and other values do nothing.
uint8_t* DoBreak(uint32_t word, uint8_t* sp, const uint8_t*, VMExecContext* context, bool moveBack) {
    switch (VM_Immediate(word)) {
    case 0:
        return VM_ServeBreak(sp, context, moveBack);
    case -1: {
        // Read without popping, so the index stays for later instructions; 0 to 31999 pass.
        int32_t index = VM_Load<int32_t>(sp);
        if (index < 0) VMError(context, "Array index must be +'ve");
        else if (index >= 32000) VMError(context, "Array index must be < %d", 32000);
        return sp;
    }
    default:
        return sp;
    }
}
