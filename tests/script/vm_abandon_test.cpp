// Runs abandoned at the call-depth limit over real instances: whatever each abandoned code had pushed
// before its call, inside with-blocks, after the exchange form of pop, through variable targets taken from
// the stack, after an array index check, a logical shift and a delete, is let go with it.
#include "platform/memory.h"
#include "script/breakpoints.h"
#include "script/disasm.h"
#include "vm_fixture.h"
#include "vm_game_fixture.h"

namespace {

constexpr int32_t kHeldGlobal = 100000;  // global 0

class VmAbandon : public vmgame::GameTest {};

// deep() runs the body given, which pushes global.total (a text only the global holds) one or more times
// around the construct and then calls deep again, until the limit abandons the run. Run twice: neither run
// keeps a reference to the text or a string handle, and the second leaves no memory block behind.
TEST_F(VmAbandon, ValuesHeldAroundEachConstructAreReleased) {
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"a with-block over self",
         R"("push.v global.total", "push.i -1", "pushenv end", "body:",
            "push.v global.total", "push.s \"held\"", "call.i DEEP, 0", "popz.v", "popz.s", "popz.v",
            "end:", "popenv body", "popz.v")"},
        {"a with-block over twenty instances of an object",
         R"("push.v global.total", "push.i 0", "pushenv end", "body:",
            "push.v global.total", "call.i DEEP, 0", "popz.v", "popz.v",
            "end:", "popenv body", "popz.v")"},
        {"a with-block left early inside another",
         R"("push.i -1", "pushenv outer_end", "outer:", "push.i 0", "pushenv inner_end", "inner:",
            "popenv.leave", "b after", "inner_end:", "popenv inner", "after:",
            "push.v global.total", "call.i DEEP, 0", "popz.v", "popz.v",
            "outer_end:", "popenv outer")"},
        {"the exchange form of pop, moving down and dropping",
         R"("push.i 7", "push.v global.total", "pop.e.v 1, 1",
            "push.v global.total", "push.i 3", "pop.e.i 4, 0",
            "call.i DEEP, 0", "popz.v", "popz.v", "popz.i", "popz.v")"},
        {"variable targets taken from the stack",
         R"("push.i -5", "push.v stack.total@global",
            "push.v global.total", "push.i -5", "pop.v.v stack.total@global",
            "call.i DEEP, 0", "popz.v", "popz.v")"},
        {"an array index check",
         R"("push.v global.total", "push.i 0", "break -1", "popz.i", "call.i DEEP, 0", "popz.v", "popz.v")"},
        {"a logical shift",
         R"("push.v global.total", "push.i 8", "push.i 1", "shr.i.i logical", "popz.i", "call.i DEEP, 0", "popz.v", "popz.v")"},
        {"a delete, which leaves its answer",
         R"("push.v global.total", "pop.v.del local.t", "call.i DEEP, 0", "popz.v", "popz.v")"},
    };
    // One script per case, deepN, calling itself.
    std::string codes, scripts;
    for (size_t k = 0; k < std::size(cases); k++) {
        const std::string name = "deep" + std::to_string(k);
        std::string body = cases[k].body;
        for (size_t at = body.find("DEEP"); at != std::string::npos; at = body.find("DEEP", at)) body.replace(at, 4, name);
        codes += std::string(k ? "," : "") + R"({"name": "csl_Script_)" + name + R"(", "args": 0, "locals": ["t"], "asm": [)" +
                 body + R"(, "push.i 0", "conv.i.v", "ret.v"]})";
        scripts += std::string(k ? "," : "") + R"({"name": ")" + name + R"(", "code": "csl_Script_)" + name + R"("})";
    }
    LoadGame(R"("globals": ["total"], "instance_vars": ["hp"], "codes": [)" + codes + R"(], "scripts": [)" + scripts + "]");
    MakeRoom({"obj_a", "obj_b"});
    for (int32_t i = 0; i < 20; i++) AddInstance(100001 + i, 0);
    CInstance* runner = AddInstance(100100, 1);
    RValue text;
    RValue_SetUndefined(&text);
    RValue_SetString(&text, "kept by the global");
    Variable_Global_Set(kHeldGlobal, ARRAY_NO_INDEX, &text);
    RValue_Free(&text);
    RValue held{};
    held.kind = VALUE_UNSET;
    ASSERT_TRUE(Variable_Global_Get(kHeldGlobal, ARRAY_NO_INDEX, &held));
    ASSERT_EQ(RValue_Kind(&held), VALUE_STRING);
    RValueString* record = held.val.string;
    RValue_Free(&held);

    for (size_t k = 0; k < std::size(cases); k++) {
        SCOPED_TRACE(cases[k].name);
        const int32_t references = record->refCount;
        const uint32_t handles = StringHandle_Count();
        const std::string name = "deep" + std::to_string(k);
        int32_t blocks = 0;
        for (int run = 0; run < 2; run++) {
            if (run == 1) blocks = MemoryManager::Stats().liveBlocks;
            testing::internal::CaptureStderr();
            RValue r = CallScript(name.c_str(), {}, runner, runner);
            const std::string shown = testing::internal::GetCapturedStderr();
            RValue_Free(&r);
            EXPECT_NE(shown.find("Stack overflow..."), std::string::npos) << shown;
            EXPECT_EQ(record->refCount, references) << "the run holds no reference to the text";
            EXPECT_EQ(StringHandle_Count(), handles) << "every string entry's handle was given back";
        }
        EXPECT_EQ(MemoryManager::Stats().liveBlocks, blocks) << "no block is left from the second run";
    }
}


// A debugger breakpoint armed on the instruction that pushed the held value puts its break word in the
// code: the value is still let go, found from the instruction the break word stands in for.
TEST_F(VmAbandon, ABreakpointOverAHoldingInstructionHidesNothing) {
    LoadGame(R"("globals": ["total"], "codes": [{"name": "csl_Script_deep", "args": 0, "asm": [
        "push.v global.total", "call.i deep, 0", "popz.v", "popz.v", "push.i 0", "conv.i.v", "ret.v"]}],
        "scripts": [{"name": "deep", "code": "csl_Script_deep"}])");
    RValueString* record = vmgame::HoldTextInGlobal(kHeldGlobal, "kept by the global");
    ASSERT_EQ(record->refCount, 1);
    ASSERT_TRUE(VM_AddBreakpoint(VM_CodeAddress(0)));
    VM_ArmBreakpoints();
    testing::internal::CaptureStderr();
    RValue r = CallScript("deep", {});
    const std::string shown = testing::internal::GetCapturedStderr();
    VM_ClearBreakpoints();
    RValue_Free(&r);
    EXPECT_NE(shown.find("Stack overflow..."), std::string::npos) << shown;
    EXPECT_EQ(record->refCount, 1) << "only the global holds the text";
}

}  // namespace
