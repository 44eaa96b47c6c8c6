// Global state set-up and tear-down, in one fixed order.
//
// Each subsystem's process-wide tables start here in the order their owners depend on, and are torn
// down in the reverse order. Subsystems add their rows as they are built; nothing relies on static
// constructors or destructors.
#include "platform/globals.h"

#include "platform/memory.h"
#include "platform/random.h"
#include "script/globals.h"
#include "script/object.h"
#include "world/instance_map.h"

void Globals_Init() {
    // The out-of-memory handler comes before any allocation below.
    MemoryManager::StaticInit();
    // The flags of the global variables start empty; the loader makes them.
    Random_Seed(0);
    // The two consoles are static objects, usable before this runs.
    ObjectTable_Init();
}

void Globals_Shutdown() {
    ObjectTable_Free();
    // Instances still alive are deleted through the id map (after the object table is gone, so
    // their table entries are not touched).
    InstanceIdMap_DeleteAll();
    Variable_Global_FreeFlags();
}
