// Global state set-up and tear-down of the platform layer, in one fixed order.
//
// The platform's process-wide state starts here; the upper layers' tables start after it in the
// composition root (shell/composition_root.cpp), which calls this first and tears down in the reverse
// order. Nothing relies on static constructors or destructors.
#include "platform/globals.h"

#include "platform/memory.h"
#include "platform/random.h"

void Globals_Init() {
    // The out-of-memory handler comes before any allocation.
    MemoryManager::StaticInit();
    // The flags of the global variables start empty; the loader makes them.
    Random_Seed(0);
    // The two consoles are static objects, usable before this runs.
}

void Globals_Shutdown() {}
