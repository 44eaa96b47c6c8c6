// Stand-ins for interfaces of modules that have not landed yet; each goes when the real one lands.
#include "script/vm_handlers.h"

__attribute__((weak)) bool Extension_CallFunction(int32_t, int32_t, RValue*, RValue*) { return false; }

#define PENDING_HANDLER(name) \
    __attribute__((weak)) uint8_t* name(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext*) { return sp; }
