// Stand-ins for interfaces of modules that have not landed yet; each goes when the real one lands.
#include "script/vm_handlers.h"

__attribute__((weak)) KXObjectBase* KXObjectBase_Alloc(int32_t, int32_t) { return nullptr; }
__attribute__((weak)) void KXObjectBase_Free(KXObjectBase*) {}
__attribute__((weak)) KXObjectBase* VM_CreateLocals(int32_t slotCount) {
    return KXObjectBase_Alloc(slotCount, static_cast<int32_t>(VALUE_UNSET));
}
__attribute__((weak)) const char* StringTable_Text(int32_t) { return nullptr; }
__attribute__((weak)) const char* Debugger_WatchString(int32_t) { return nullptr; }
__attribute__((weak)) void Game_End() {}

#define PENDING_HANDLER(name) \
    __attribute__((weak)) uint8_t* name(uint32_t, uint8_t* sp, const uint8_t*, VMExecContext*) { return sp; }
PENDING_HANDLER(DoPushLocal)
PENDING_HANDLER(DoPushGlobal)
PENDING_HANDLER(DoPushBuiltin)
PENDING_HANDLER(DoCall)
PENDING_HANDLER(DoPushEnv)
PENDING_HANDLER(DoPopEnv)
PENDING_HANDLER(VM_PushVariable)
PENDING_HANDLER(VM_PopVariable)
