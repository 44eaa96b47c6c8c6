// The script state record: its one reset brings back every setting a run may have changed, and its
// start agrees with what the modules' own set-up routines make.
#include <gtest/gtest.h>

#include <functional>

#include "script/disasm.h"
#include "script/script_state.h"

namespace {

// One setting of the script state: change moves it off its start value and atStart tells whether
// it is there. Both read g_Script when called, so the same atStart serves before and after the
// reset.
struct ResetCase {
    const char* what;
    std::function<void()> change;
    std::function<bool()> atStart;
};

TEST(ScriptState, ResetBringsBackWhatARunChanged) {
    // Some start values are not zero, such as the epsilon of 0.00001 and local time being on, so
    // clearing the record to zeros would not be a correct reset.
    const ResetCase cases[] = {
        {"epsilon", [] { g_Script.values.Math_Epsilon = 0.5; },
         [] { return g_Script.values.Math_Epsilon == 0.00001; }},
        {"time zone", [] { g_Script.builtins.Date_UseLocalTime = false; },
         [] { return g_Script.builtins.Date_UseLocalTime; }},
        {"final errors", [] { g_Script.errors.errorsFinal = true; }, [] { return !g_Script.errors.errorsFinal; }},
        {"pending compile error", [] { g_Script.errors.compileErrorPending = true; },
         [] { return !g_Script.errors.compileErrorPending; }},
        {"branch counter", [] { g_Script.vm.branchCounter = 4095; }, [] { return g_Script.vm.branchCounter == 0; }},
        {"arguments", [] { g_Script.vm.VMArgCount = 3; },
         [] { return g_Script.vm.VMArgCount == 0 && !g_Script.vm.VMArgs; }},
        {"lookup failure", [] { g_Script.variables.Variable_LookupFailed = 1; },
         [] { return g_Script.variables.Variable_LookupFailed == 0; }},
        {"layout", [] { g_Script.variables.newLayout = true; g_Script.variables.globalVariableCount = 9; },
         [] { return !g_Script.variables.newLayout && g_Script.variables.globalVariableCount == 0; }},
        {"object layer", [] { g_Script.objects.objectLayerOn = true; }, [] { return !g_Script.objects.objectLayerOn; }},
        {"array error", [] { g_Script.values.ArrayIndexError.failed = 1; },
         [] { return g_Script.values.ArrayIndexError.failed == 0; }},
    };
    for (const ResetCase& c : cases) {
        c.change();
        // Guards against an empty check: if change left the setting at its start value, the test
        // after the reset would pass without proving anything.
        ASSERT_FALSE(c.atStart()) << c.what << ": the change took";
        Script_ResetState();
        EXPECT_TRUE(c.atStart()) << c.what;
    }
}

// The debug loop's own reset and the record's start both leave every breakpoint free.
TEST(ScriptState, BreakpointsStartFreeAsTheDebugResetLeavesThem) {
    Script_ResetState();
    // A copy, not a reference, so the changes below leave it as the yardstick.
    const ScriptDebugState start = g_Script.debug;
    // Any address that differs from the start value will do here; it is only compared and never
    // followed.
    g_Script.debug.breakpoints[7] = {reinterpret_cast<uint8_t*>(&g_Script), 42};
    g_Script.debug.instructionCount = 99;
    VMDebug_Reset();
    // Compares each breakpoint and not just number 7, so a reset that clears one entry by
    // upsetting another fails too.
    for (int32_t i = 0; i < kVMBreakpointCount; i++) {
        EXPECT_EQ(g_Script.debug.breakpoints[i].address, start.breakpoints[i].address) << i;
        EXPECT_EQ(g_Script.debug.breakpoints[i].replaced, start.breakpoints[i].replaced) << i;
    }
    EXPECT_EQ(g_Script.debug.instructionCount, start.instructionCount);
}

}  // namespace
