// The debug loop over built games: the same results as the plain loop, the debugger's periodic service,
// breakpoints and forced breaks, single steps into, over and out of scripts (by the debug symbols' line
// tables), which loop a run takes, and the loop's own clean-up for callers other than VM_Run.
#include <climits>

#include "platform/timing.h"
#include "script/bytecode.h"
#include "script/disasm.h"
#include "script/vm_frame.h"
#include "vm_fixture.h"
#include "vm_game_fixture.h"

namespace {

struct Pause {
    std::string code;
    int32_t line;
    int32_t depth;
    int32_t pc;
};
std::vector<Pause> g_pauses;
// The step mode the "debugger" asks for at the first pause (-1: it only resumes).
int32_t g_stepOnFirstPause = -1;

// Records where the game stands, as the debugger would show it, and resumes; at the first pause it may
// start a step from there.
int32_t RecordPause() {
    VMExecContext* c = g_Script.vm.VMCurrentContext;
    const VMCodeNames names = VM_CodeNamesOf(c, c->running);
    int32_t line = Code_LineFromPC(Code_FindLineEntry(names.lineTable, c->pc + 4), names.sourceText, nullptr);
    g_pauses.push_back({names.codeName ? names.codeName : "", line, c->callDepth, c->pc});
    if (g_pauses.size() == 1 && g_stepOnFirstPause != -1) {
        g_Script.run.debugStepMode = g_stepOnFirstPause;
        g_Script.run.debugStepLine = line;
        g_Script.run.debugStepSource = names.sourceText;
        g_Script.run.debugStepDepth = c->callDepth;
        return 1;
    }
    return 0;
}

int32_t g_ticks = 0;
double g_tickSum = 0;
void F_Tick(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_ticks++;
    if (argc > 0) g_tickSum += args[0].val.real;
    RValue_InitReal(&result, g_ticks);
}
void F_Connect(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    if (!g_Script.run.debuggerConnected) g_Script.run.debugBreakRequest = 1;
    g_Script.run.debuggerConnected = 1;
    RValue_InitReal(&result, 0);
}

class VmDebugLoop : public vmgame::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        VMDebug_Reset();
        g_pauses.clear();
        g_stepOnFirstPause = -1;
        g_ticks = 0;
        g_tickSum = 0;
        g_Script.run.debugStepMode = -1;
        g_Script.run.debugBreakRequest = 0;
        g_ScriptSlots.debuggerWaitWhilePaused = RecordPause;
        g_Script.run.debuggerConnected = 1;
    }
    void TearDown() override {
        g_Script.run.debuggerConnected = 0;
        g_ScriptSlots.debuggerWaitWhilePaused = ScriptSlots{}.debuggerWaitWhilePaused;
        g_Script.run.debugStepMode = -1;
        g_Script.run.debugBreakRequest = 0;
        VMDebug_Reset();
        GameTest::TearDown();
    }

    // Sets a breakpoint on the instruction at a label of a script's code, the way the debugger does.
    void SetBreakpoint(int32_t slot, const char* script, const char* code, const char* label) {
        CCode* c = Script_Get(Script_Find(script))->GetCode();
        uint8_t* at = c->bytecode->data + LabelOffset(code, label);
        g_Script.debug.breakpoints[slot] = {at, VM_ReadU32(at)};
    }

    // main: total = 0; inner(); total += 1; return total        inner: total += 10; return 0
    void LoadSteppingGame() {
        LoadGame(R"("globals": ["total"], "codes": [
            {"name": "csl_Script_main", "asm": [
                "L1:", "push.i 0", "conv.i.v", "pop.v.v global.total",
                "L2:", "call.i inner, 0", "popz.v",
                "L3:", "push.v global.total", "push.i 1", "add.i.v", "pop.v.v global.total",
                "L4:", "push.v global.total", "ret.v"]},
            {"name": "csl_Script_inner", "asm": [
                "M1:", "push.v global.total", "push.i 10", "add.i.v", "pop.v.v global.total",
                "M2:", "push.i 0", "conv.i.v", "ret.v"]}],
            "scripts": [{"name": "main", "code": "csl_Script_main"}, {"name": "inner", "code": "csl_Script_inner"}])",
                 {{"csl_Script_main", "total = 0;\r\ninner();\r\ntotal += 1;\r\nreturn total;\r\n",
                   {{"L1", 1}, {"L2", 2}, {"L3", 3}, {"L4", 4}}},
                  {"csl_Script_inner", "total += 10;\r\nreturn 0;\r\n", {{"M1", 1}, {"M2", 2}}}});
    }
};

const char* kPrograms = R"("globals": ["total"], "codes": [
    {"name": "csl_Script_fib", "args": 1, "asm": [
        "push.v self.argument0", "push.i 2", "set.i.v lt", "bf rec", "push.v self.argument0", "ret.v",
        "rec:", "push.v self.argument0", "push.i 1", "sub.i.v", "call.i fib, 1",
        "push.v self.argument0", "push.i 2", "sub.i.v", "call.i fib, 1", "add.v.v", "ret.v"]},
    {"name": "csl_Script_sum", "args": 1, "asm": [
        "push.v self.argument0", "push.i 0", "set.i.v eq", "bf rec", "push.i 0", "conv.i.v", "ret.v",
        "rec:", "push.v self.argument0", "push.i 1", "sub.i.v", "call.i sum, 1",
        "push.v self.argument0", "add.v.v", "ret.v"]},
    {"name": "csl_Script_build", "locals": ["s", "i", "a", "b"], "asm": [
        "push.s \"\"", "conv.s.v", "pop.v.v local.s", "push.i 0", "conv.i.v", "pop.v.v local.i",
        "top:", "push.v local.i", "push.i 5", "set.i.v lt", "bf done",
        "push.v local.s", "push.s \"ab\"", "add.s.v", "pop.v.v local.s",
        "push.v local.i", "push.i 1", "add.i.v", "pop.v.v local.i", "b top",
        "done:", "push.d 1", "conv.d.v", "push.i 0", "pop.v.v local.a[]",
        "push.v local.a", "pop.v.v local.b", "push.d 2", "conv.d.v", "push.i 0", "pop.v.v local.b[]",
        "push.i 0", "push.v local.a[]", "push.d 10", "mul.d.v", "push.i 0", "push.v local.b[]", "add.v.v",
        "pop.v.v global.total", "push.v local.s", "ret.v"]}],
    "scripts": [{"name": "fib", "code": "csl_Script_fib"}, {"name": "sum", "code": "csl_Script_sum"},
                {"name": "build", "code": "csl_Script_build"}])";

// Recursion, stack growth past the first block, strings and copy-on-write arrays give what the plain loop
// gives; the long runs pass the instruction count at which the debugger is serviced.
TEST_F(VmDebugLoop, SameResultsAsThePlainLoopAndTheDebuggerIsServiced) {
    LoadGame(kPrograms);
    struct Case {
        const char* script;
        double argument;
        double real;
        const char* text;
    };
    const Case cases[] = {{"fib", 20, 6765, nullptr}, {"sum", 2000, 2000.0 * 2001 / 2, nullptr}, {"build", 0, 0, "ababababab"}};
    for (int32_t connected : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.script) + (connected ? " in the debug loop" : " in the plain loop"));
            g_Script.run.debuggerConnected = connected;
            g_Script.run.debuggerLastService = INT64_MIN / 2;
            RValue r = c.text ? CallScript(c.script, {}) : CallScript(c.script, {c.argument});
            if (c.text) {
                ASSERT_EQ(RValue_Kind(&r), VALUE_STRING);
                EXPECT_STREQ(RValue_GetCString(&r), c.text);
                RValue_Free(&r);
                EXPECT_EQ(GlobalReal(100000), 12) << "b's write copied the array: a[0] stayed 1";
            } else {
                EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
                EXPECT_EQ(r.val.real, c.real);
            }
            EXPECT_EQ(g_Script.vm.VMCurrentContext, nullptr);
            EXPECT_EQ(g_Script.vm.VMArgs, nullptr);
            if (c.text) continue;  // too short to reach the service
            if (connected) EXPECT_GT(g_Script.run.debuggerLastService, INT64_MIN / 2) << "serviced";
            else EXPECT_EQ(g_Script.run.debuggerLastService, INT64_MIN / 2) << "the plain loop leaves the debugger alone";
        }
    }
    EXPECT_EQ(StringHandle_Count(), 0u);
    EXPECT_TRUE(g_pauses.empty());

    // Serviced at most every half second.
    int64_t recent = Timing_Microseconds() + 3600000000LL;
    g_Script.run.debuggerLastService = recent;
    CallScript("fib", {20});
    EXPECT_EQ(g_Script.run.debuggerLastService, recent);
}

// The debugger's single steps, from a breakpoint where it starts them to the pause where they end.
TEST_F(VmDebugLoop, SteppingIntoOverAndOutOfScripts) {
    LoadSteppingGame();
    struct Case {
        const char* name;
        const char* script;  // where the breakpoint is
        const char* code;
        const char* label;
        int32_t mode;
        Pause start, stop;
    };
    const Case cases[] = {
        {"over a call", "main", "csl_Script_main", "L2", 1, {"csl_Script_main", 2, 0, 0}, {"csl_Script_main", 3, 0, 0}},
        {"into a call", "main", "csl_Script_main", "L2", 0, {"csl_Script_main", 2, 0, 0}, {"csl_Script_inner", 1, 1, 0}},
        {"over a line", "inner", "csl_Script_inner", "M1", 1, {"csl_Script_inner", 1, 1, 0}, {"csl_Script_inner", 2, 1, 0}},
        {"over a return", "inner", "csl_Script_inner", "M2", 1, {"csl_Script_inner", 2, 1, 0}, {"csl_Script_main", 2, 0, 0}},
        {"out to the caller", "inner", "csl_Script_inner", "M1", 2, {"csl_Script_inner", 1, 1, 0}, {"csl_Script_main", 2, 0, 0}},
        {"out of the outermost", "main", "csl_Script_main", "L3", 2, {"csl_Script_main", 3, 0, 0}, {"", -2, -2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VMDebug_Reset();
        SetBreakpoint(0, c.script, c.code, c.label);
        VM_ArmBreakpoints();
        g_pauses.clear();
        g_stepOnFirstPause = c.mode;
        RValue r = CallScript("main", {});
        VM_DisarmBreakpoints();
        EXPECT_EQ(r.val.real, 11) << "stepping changes nothing the code does";
        ASSERT_GE(g_pauses.size(), 1u);
        EXPECT_EQ(g_pauses[0].code, c.start.code);
        EXPECT_EQ(g_pauses[0].line, c.start.line);
        EXPECT_EQ(g_pauses[0].depth, c.start.depth);
        if (c.stop.line == -2) {
            EXPECT_EQ(g_pauses.size(), 1u) << "no caller to stop in";
            EXPECT_EQ(g_Script.run.debugStepMode, 2) << "the step waits for the next run";
            g_Script.run.debugStepMode = -1;
            continue;
        }
        ASSERT_EQ(g_pauses.size(), 2u);
        EXPECT_EQ(g_pauses[1].code, c.stop.code);
        EXPECT_EQ(g_pauses[1].line, c.stop.line);
        EXPECT_EQ(g_pauses[1].depth, c.stop.depth);
        EXPECT_EQ(g_Script.run.debugStepMode, -1) << "a break ends the step";
    }
}

// Breakpoints on instructions with operands (a double, a function id) run each instruction once per pass,
// operand and all; a run started before the debugger connected still serves them, without pausing.
TEST_F(VmDebugLoop, BreakpointsRunTheirInstructionOnce) {
    Code_Function_Add("tick", F_Tick, 1);
    // total = 0; while (total < 3) { tick(2.5); total += 1 } return total
    LoadGame(R"("globals": ["total"], "codes": [{"name": "csl_Script_main", "asm": [
        "push.i 0", "conv.i.v", "pop.v.v global.total",
        "top:", "push.v global.total", "push.i 3", "set.i.v lt", "bf done",
        "bp1:", "push.d 2.5", "conv.d.v", "bp2:", "call.i tick, 1", "popz.v",
        "push.v global.total", "push.i 1", "add.i.v", "pop.v.v global.total", "b top",
        "done:", "push.v global.total", "bp3:", "ret.v"]}],
        "scripts": [{"name": "main", "code": "csl_Script_main"}])");
    SetBreakpoint(0, "main", "csl_Script_main", "bp1");
    SetBreakpoint(7, "main", "csl_Script_main", "bp2");
    SetBreakpoint(254, "main", "csl_Script_main", "bp3");
    const uint8_t* bp1 = g_Script.debug.breakpoints[0].address;
    uint32_t original = g_Script.debug.breakpoints[0].replaced;
    for (int32_t connected : {1, 0}) {
        SCOPED_TRACE(connected ? "debug loop" : "plain loop");
        g_Script.run.debuggerConnected = connected;
        g_pauses.clear();
        g_ticks = 0;
        g_tickSum = 0;
        VM_ArmBreakpoints();
        RValue r = CallScript("main", {});
        EXPECT_EQ(VM_ReadU32(bp1), kBreakpointWord) << "armed again after each break";
        VM_DisarmBreakpoints();
        EXPECT_EQ(VM_ReadU32(bp1), original);
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL) << "a breakpoint on the last instruction keeps the result";
        EXPECT_EQ(r.val.real, 3);
        EXPECT_EQ(g_ticks, 3);
        EXPECT_EQ(g_tickSum, 7.5);
        EXPECT_EQ(g_pauses.size(), connected ? 7u : 0u);
    }
}

// A forced break pauses before the next instruction and ends any step; a run that started before the
// debugger connected keeps the plain loop, which leaves the request to the next run.
TEST_F(VmDebugLoop, ForcedBreaksAndTheLoopChosenPerRun) {
    LoadSteppingGame();
    g_Script.run.debugBreakRequest = 1;
    g_Script.run.debugStepMode = 1;
    g_Script.run.debugStepLine = 99;
    RValue r = CallScript("main", {});
    EXPECT_EQ(r.val.real, 11);
    ASSERT_EQ(g_pauses.size(), 1u);
    EXPECT_EQ(g_pauses[0].code, "csl_Script_main");
    EXPECT_EQ(g_pauses[0].pc, 0);
    EXPECT_EQ(g_Script.run.debugBreakRequest, 0);
    EXPECT_EQ(g_Script.run.debugStepMode, -1);

    gamedata::Reset();
    AddArgumentVariables();
    Code_Function_Add("connect", F_Connect, 0);
    LoadGame(R"("codes": [{"name": "csl_Script_late", "asm": ["call.i connect, 0", "popz.v", "push.i 4", "conv.i.v", "ret.v"]}],
                "scripts": [{"name": "late", "code": "csl_Script_late"}])");
    g_Script.run.debuggerConnected = 0;
    g_pauses.clear();
    r = CallScript("late", {});
    EXPECT_EQ(r.val.real, 4);
    EXPECT_TRUE(g_pauses.empty()) << "connected during the run: still the plain loop";
    EXPECT_EQ(g_Script.run.debugBreakRequest, 1);
    r = CallScript("late", {});
    EXPECT_EQ(g_pauses.size(), 1u) << "the next run takes the debug loop";
    EXPECT_EQ(r.val.real, 4);
}

// A break word that is part of the code itself pauses once and the code goes on past it, in both loops; one
// whose type gives it an operand goes on past the operand, whose words (here a push of 7) never run.
TEST_F(VmDebugLoop, BreakWordOfTheCodeItself) {
    LoadGame(R"("codes": [{"name": "csl_Script_b", "asm": ["push.i 5", "break 0", "conv.i.v", "ret.v"]},
                          {"name": "csl_Script_b4", "asm": ["push.i 5", ".word 0xFF020000", ".word 0x840F0007",
                                                             "conv.i.v", "ret.v"]},
                          {"name": "csl_Script_b8", "asm": ["push.i 5", ".word 0xFF000000", ".word 0",
                                                             ".word 0x840F0007", "conv.i.v", "ret.v"]}],
                "scripts": [{"name": "b", "code": "csl_Script_b"}, {"name": "b4", "code": "csl_Script_b4"},
                            {"name": "b8", "code": "csl_Script_b8"}])");
    for (const char* script : {"b", "b4", "b8"}) {
        for (int32_t connected : {1, 0}) {
            SCOPED_TRACE(std::string(script) + (connected ? " with a debugger" : " without one"));
            g_Script.run.debuggerConnected = connected;
            g_pauses.clear();
            RValue r = CallScript(script, {});
            EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
            EXPECT_EQ(r.val.real, 5);
            EXPECT_EQ(g_pauses.size(), connected ? 1u : 0u);
        }
    }
}

// The debugger's watch evaluator runs the loop over a context of its own: the loop frees the locals
// object it is told to, and only an owned one.
TEST_F(VmDebugLoop, LocalsFreedOnlyWhenAskedAndOwned) {
    const uint32_t words[] = {vmtest::Word(VM_OP_PUSHI, VM_TYPE_IMMEDIATE, 0, 0, 3),
                              vmtest::Word(VM_OP_CONV, VM_TYPE_INT32, VM_TYPE_VARIABLE)};
    struct Case {
        bool freeLocals;
        int32_t borrowed;
        bool freed;
    };
    for (const Case& c : {Case{true, 0, true}, Case{false, 0, false}, Case{true, 1, false}}) {
        VMExecContext context{};
        context.stackSize = VM_STACK_BLOCK;
        context.stack = static_cast<uint8_t*>(CL_CALLOC(VM_STACK_BLOCK));
        auto* bottom = reinterpret_cast<VMFrame*>(context.stack + VM_STACK_BLOCK - 16 - sizeof(VMFrame));
        bottom->frameDistance = -1;
        context.frame = bottom;
        context.codeBytes = reinterpret_cast<const uint8_t*>(words);
        context.codeSize = sizeof words;
        context.codeName = "watch";
        context.locals = VM_CreateLocals(2);
        context.localsBorrowed = c.borrowed;
        KXObjectBase* locals = context.locals;
        g_Script.vm.VMArgs = nullptr;
        g_Script.vm.VMArgCount = 0;
        RValue result{};
        RValue_SetUndefined(&result);
        VM_DebugLoop(&context, &result, c.freeLocals);
        g_Script.vm.VMCurrentContext = nullptr;
        EXPECT_EQ(result.val.real, 3);
        EXPECT_EQ(context.stack, nullptr);
        EXPECT_EQ(context.locals, c.freed ? nullptr : locals);
        if (!c.freed) KXObjectBase_Free(locals);
    }
}

}  // namespace
