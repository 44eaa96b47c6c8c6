// Start-up and shut-down of the global state.
#include <gtest/gtest.h>

#include "platform/globals.h"

TEST(Globals, InitAndShutdownOnEmptyState) {
    Globals_Init();
    Globals_Shutdown();
}
