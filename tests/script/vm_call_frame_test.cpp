// Script frames as their callers see them: the call stack a built-in reads from inside nested calls (the
// run's own code at the bottom), argument reads after the built-in variable table is laid out anew, and
// deep recursion whose arguments hold texts. Each runs in the plain loop, in the debug loop, and with the
// trace on (calls through the call handler), which must all agree.
#include <string>
#include <vector>

#include "script/disasm.h"
#include "script/function_table.h"
#include "vm_fixture.h"
#include "vm_game_fixture.h"

namespace {

struct Seen {
    std::string running;
    int32_t depth = -1;
    std::vector<std::string> callers;
    std::vector<int32_t> callerPositions;
};
std::vector<Seen> g_seen;

// Records the running code and every calling frame's code and position.
void F_Where(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    Seen seen;
    VMCodePosition position;
    if (VM_GetRunningPosition(&position, &seen.depth)) seen.running = position.codeName ? position.codeName : "";
    for (int32_t n = 0; VM_GetCallerPosition(n, &position); n++) {
        seen.callers.push_back(position.codeName ? position.codeName : "");
        seen.callerPositions.push_back(position.position);
    }
    g_seen.push_back(seen);
    RValue_InitReal(&result, static_cast<double>(g_seen.size()));
}

bool GV_Seven(CInstance*, int32_t, RValue* out) {
    RValue_InitReal(out, 7);
    return true;
}

enum class Path { Plain, Debug, Trace };
const char* Name(Path p) { return p == Path::Plain ? "plain loop" : p == Path::Debug ? "debug loop" : "trace on"; }

class VmCallFrames : public vmgame::GameTest {
protected:
    void TearDown() override {
        SetPath(Path::Plain);
        DebugConsole = m_savedConsole;
        vmgame::GameTest::TearDown();
    }
    void SetPath(Path p) {
        g_Script.run.debuggerConnected = p == Path::Debug;
        g_Script.vm.trace = p == Path::Trace;
        DebugConsole = p == Path::Trace ? &m_log : m_savedConsole;
    }

    tagIConsole* m_savedConsole = DebugConsole;
    TErrStreamConsole m_log;
};

}  // namespace

TEST_F(VmCallFrames, CallersAreReadBackThroughEveryFrame) {
    Code_Function_Add("where", F_Where, 0);
    // The event calls outer twice (the second call leaves the run's own code again); outer calls inner,
    // which asks where it is.
    LoadGame(R"("codes": [
        {"name": "csl_Script_inner", "asm": ["call.i where, 0", "ret.v"]},
        {"name": "csl_Script_outer", "asm": ["push.i 5", "conv.i.v", "call_inner:", "call.i inner, 1", "ret.v"]},
        {"name": "csl_Object_obj_a_Create_0", "asm": [
            "first:", "call.i outer, 0", "popz.v", "second:", "call.i outer, 0", "ret.v"]}],
        "scripts": [{"name": "inner", "code": "csl_Script_inner"}, {"name": "outer", "code": "csl_Script_outer"}])");
    const int32_t callInner = LabelOffset("csl_Script_outer", "call_inner");
    const int32_t first = LabelOffset("csl_Object_obj_a_Create_0", "first");
    const int32_t second = LabelOffset("csl_Object_obj_a_Create_0", "second");
    for (Path path : {Path::Plain, Path::Debug, Path::Trace}) {
        SCOPED_TRACE(Name(path));
        SetPath(path);
        g_seen.clear();
        RValue r = RunEvent(2, nullptr, nullptr);
        SetPath(Path::Plain);
        EXPECT_EQ(r.val.real, 2);
        ASSERT_EQ(g_seen.size(), 2u);
        for (size_t i = 0; i < g_seen.size(); i++) {
            const Seen& s = g_seen[i];
            EXPECT_EQ(s.running, "csl_Script_inner");
            EXPECT_EQ(s.depth, 2);
            ASSERT_EQ(s.callers, (std::vector<std::string>{"csl_Script_outer", "csl_Object_obj_a_Create_0"}));
            // Each caller's position lies inside its call instruction (8 bytes: the word and the id).
            EXPECT_GE(s.callerPositions[0], callInner);
            EXPECT_LT(s.callerPositions[0], callInner + 8);
            const int32_t call = i == 0 ? first : second;
            EXPECT_GE(s.callerPositions[1], call);
            EXPECT_LT(s.callerPositions[1], call + 8);
        }
    }
}

TEST_F(VmCallFrames, ArgumentReadsFollowTheBuiltInTableWhenItIsLaidOutAgain) {
    // first() = argument0, read through built-in id 0.
    LoadGame(R"("codes": [{"name": "csl_Script_first", "asm": ["push.v self.argument0", "ret.v"]}],
        "scripts": [{"name": "first", "code": "csl_Script_first"}])");
    struct Case {
        const char* table;
        double expected;
    };
    const Case cases[] = {
        {"as loaded: id 0 is argument0", 5},
        // The same number of entries: id 0 is now a look-alike name with a getter of its own, and
        // argument0 moved to id 1.
        {"laid out again: id 0 is argument01", 7},
        {"laid out as loaded once more", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        if (c.expected == 7) {
            Variable_BuiltIn_Free();
            Variable_BuiltIn_Add("argument01", GV_Seven, nullptr);
            Variable_BuiltIn_Add("argument0", vmgame::GV_Argument0, nullptr);
            Variable_BuiltIn_Add("argument_count", vmgame::GV_ArgumentCount, nullptr);
        } else if (g_Script.variables.builtinCount != 3 || !Variable_BuiltIn_Name(0) ||
                   std::string(Variable_BuiltIn_Name(0)) != "argument0") {
            Variable_BuiltIn_Free();
            AddArgumentVariables();
        }
        for (Path path : {Path::Plain, Path::Debug, Path::Trace}) {
            SCOPED_TRACE(Name(path));
            SetPath(path);
            RValue r = CallScript("first", {5});
            SetPath(Path::Plain);
            EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
            EXPECT_EQ(r.val.real, c.expected);
        }
    }
}

TEST_F(VmCallFrames, DeepRecursionWithTextArgumentsReturnsAndReleasesThem) {
    // down(n, s) = n <= 0 ? s : down(n - 1, s); deep enough that the stack block grows many times,
    // every frame holding a text of its own among its arguments.
    LoadGame(R"("codes": [
        {"name": "csl_Script_down", "asm": [
            "push.v self.argument0", "push.i 0", "set.i.v le", "bf rec", "push.v self.argument1", "ret.v",
            "rec:", "push.v self.argument1",
            "push.v self.argument0", "push.i 1", "sub.i.v", "call.i down, 2", "ret.v"]},
        {"name": "csl_Script_start", "asm": [
            "push.s \"deep\"", "conv.s.v", "push.v self.argument0", "call.i down, 2", "ret.v"]}],
        "scripts": [{"name": "down", "code": "csl_Script_down"}, {"name": "start", "code": "csl_Script_start"}])");
    for (Path path : {Path::Plain, Path::Debug, Path::Trace}) {
        SCOPED_TRACE(Name(path));
        for (double depth : {0.0, 1.0, 3000.0}) {
            SCOPED_TRACE(depth);
            SetPath(path);
            RValue r = CallScript("start", {depth});
            SetPath(Path::Plain);
            ASSERT_EQ(RValue_Kind(&r), VALUE_STRING);
            EXPECT_STREQ(RValue_GetCString(&r), "deep");
            RValue_Free(&r);
        }
    }
}

// A script that declares no locals gets its locals object only when it first writes or reads one: every
// frame then has its own, whatever the frames around it did.
TEST_F(VmCallFrames, LocalsOfCodeThatDeclaresNoneBelongToTheirFrame) {
    // sum(n) = n <= 0 ? 0 : (t = n, sum(n - 1) + t), with t a local the code does not count; also an
    // unset local read by such code, and a caller with locals of its own around it.
    LoadGame(R"("codes": [
        {"name": "csl_Script_sum", "locals": ["t"], "locals_count": 0, "asm": [
            "push.v self.argument0", "push.i 0", "set.i.v le", "bf rec", "push.i 0", "conv.i.v", "ret.v",
            "rec:", "push.v self.argument0", "pop.v.v local.t",
            "push.v self.argument0", "push.i 1", "sub.i.v", "call.i sum, 1", "push.v local.t", "add.v.v", "ret.v"]},
        {"name": "csl_Script_unset", "locals": ["u"], "locals_count": 0, "asm": ["push.v local.u", "ret.v"]},
        {"name": "csl_Script_outer", "locals": ["k"], "asm": [
            "push.i 100", "conv.i.v", "pop.v.v local.k", "push.v self.argument0", "call.i sum, 1",
            "push.v local.k", "add.v.v", "ret.v"]}],
        "scripts": [{"name": "sum", "code": "csl_Script_sum"}, {"name": "unset", "code": "csl_Script_unset"},
                    {"name": "outer", "code": "csl_Script_outer"}])");
    for (Path path : {Path::Plain, Path::Debug, Path::Trace}) {
        SCOPED_TRACE(Name(path));
        SetPath(path);
        RValue direct = CallScript("sum", {5});
        RValue around = CallScript("outer", {4});
        SetPath(Path::Plain);
        EXPECT_EQ(direct.val.real, 15);
        EXPECT_EQ(around.val.real, 110);
    }
    vmtest::ErrorCapture capture;
    RValue r = CallScript("unset", {});
    RValue_Free(&r);
    EXPECT_NE(capture.Text().find("Variable <unknown_object>.u(100000, -2147483648) not set before reading it."),
              std::string::npos)
        << capture.Text();
}

// Runs that start with an argument read (compared with a constant and branched on, or combined with a
// constant by any operator, perhaps its truth branched on) give what single steps give: every comparison, both branch senses, both sides of each
// comparison, an argument not passed, and a branch counter about to pump messages. So do lone reads of
// an argument and of a built-in variable that is none.
TEST_F(VmCallFrames, ArgumentRunsGiveWhatSingleStepsGive) {
    const char* comparisons[] = {"lt", "le", "eq", "ne", "ge", "gt"};
    std::string codes, scripts;
    std::vector<std::string> names;
    for (const char* comparison : comparisons) {
        for (const char* branch : {"bt", "bf"}) {
            const std::string name = std::string("pick_") + comparison + "_" + branch;
            names.push_back(name);
            codes += (codes.empty() ? "" : ",") + std::string(R"({"name": "csl_Script_)") + name + R"(", "asm": [
                "push.v self.argument0", "push.i 3", "set.i.v )" + comparison + R"(", ")" + branch + R"( yes",
                "push.v self.argument1", "push.i 10", "sub.i.v", "ret.v",
                "yes:", "push.v self.argument1", "push.i 2", "mul.i.v", "push.v self.argument0", "push.i 1",
                "add.i.v", "add.v.v", "ret.v"]})";
            scripts += (scripts.empty() ? "" : ",") + std::string(R"({"name": ")") + name + R"(", "code": "csl_Script_)" + name + R"("})";
        }
    }
    for (const char* op : {"and", "or", "xor", "shl", "shr", "div", "rem", "mod", "mul"}) {
        const std::string name = std::string("with_") + op;
        names.push_back(name);
        codes += R"(,{"name": "csl_Script_)" + name + R"(", "asm": ["push.v self.argument0", "push.i 6", ")" + op +
                 R"(.i.v", "ret.v"]})";
        scripts += R"(,{"name": ")" + name + R"(", "code": "csl_Script_)" + name + R"("})";
    }
    for (const char* test : {"and.i.v", "xor.i.v", "mod.i.v"}) {
        for (const char* branch : {"bt", "bf"}) {
            const std::string name = std::string("test_") + std::string(test).substr(0, 3) + "_" + branch;
            names.push_back(name);
            codes += R"(,{"name": "csl_Script_)" + name + R"(", "asm": ["push.v self.argument0", "push.i 3", ")" + test +
                     R"(", "conv.v.b", ")" + branch + R"( yes", "push.i 1", "conv.i.v", "ret.v",
                     "yes:", "push.i 2", "conv.i.v", "ret.v"]})";
            scripts += R"(,{"name": ")" + name + R"(", "code": "csl_Script_)" + name + R"("})";
        }
    }
    for (const char* variable : {"argument1", "argument_count"}) {
        const std::string name = std::string("lone_") + variable;
        names.push_back(name);
        codes += R"(,{"name": "csl_Script_)" + name + R"(", "asm": ["push.v self.)" + variable + R"(", "ret.v"]})";
        scripts += R"(,{"name": ")" + name + R"(", "code": "csl_Script_)" + name + R"("})";
    }
    LoadGame(R"("codes": [)" + codes + R"(], "scripts": [)" + scripts + "]");
    struct Call {
        std::vector<double> arguments;
        uint32_t counterStart;
    };
    const Call calls[] = {{{2, 5}, 0}, {{3, 5}, 0}, {{4, 5}, 0}, {{3.0000001, -1}, 0}, {{4, 5}, 4095}, {{2}, 0}};
    for (const std::string& name : names) {
        for (const Call& call : calls) {
            SCOPED_TRACE(testing::Message() << name << " with " << call.arguments.size() << " arguments, first "
                                            << call.arguments[0] << ", counter " << call.counterStart);
            std::string results[2];
            uint32_t branches[2];
            for (Path path : {Path::Plain, Path::Debug}) {
                SetPath(path);
                g_Script.vm.branchCounter = call.counterStart;
                std::vector<RValue> args;
                for (double a : call.arguments) args.push_back(Real(a));
                RValue result{};
                RValue_SetUndefined(&result);
                Script_Call(Script_Find(name.c_str()), nullptr, nullptr, static_cast<int32_t>(args.size()), &result, args.data());
                const int32_t i = path == Path::Plain ? 0 : 1;
                branches[i] = g_Script.vm.branchCounter - call.counterStart;
                results[i] = std::to_string(RValue_Kind(&result)) + ":" + std::to_string(result.val.real);
                RValue_Free(&result);
            }
            SetPath(Path::Plain);
            EXPECT_EQ(results[0], results[1]);
            EXPECT_EQ(branches[0], branches[1]);
        }
    }
}

// Script calls the loop enters itself, against the debug loop and the call handler (trace on): no
// arguments and no locals (the result then goes where the frame's own record lay), many arguments, locals
// kept by each of several recursive frames, a script that returns nothing (it ends, or leaves by exit), calls
// made as statements (their results dropped at once, a number's or a text's), a
// call made from inside a with-block and one returning from inside its own, and the call-depth limit with
// its message.
TEST_F(VmCallFrames, ScriptCallsAgreeOnEveryPath) {
    LoadGame(R"("instance_vars": ["hp"], "codes": [
        {"name": "csl_Script_zero", "asm": ["push.i 7", "conv.i.v", "ret.v"]},
        {"name": "csl_Script_call_zero", "asm": ["call.i zero, 0", "push.i 1", "add.i.v", "ret.v"]},
        {"name": "csl_Script_many", "args": 6, "asm": [
            "push.v self.argument_count", "push.i 10", "mul.i.v", "push.v self.argument1", "add.v.v", "ret.v"]},
        {"name": "csl_Script_call_many", "asm": [
            "push.i 6", "conv.i.v", "push.i 5", "conv.i.v", "push.i 4", "conv.i.v", "push.i 3", "conv.i.v",
            "push.i 2", "conv.i.v", "push.i 1", "conv.i.v", "call.i many, 6", "push.i 1000", "add.i.v", "ret.v"]},
        {"name": "csl_Script_squares", "locals": ["a", "b", "c", "d", "e"], "asm": [
            "push.v self.argument0", "pop.v.v local.a", "push.v local.a", "push.i 1", "add.i.v", "pop.v.v local.b",
            "push.v self.argument0", "push.i 0", "set.i.v le", "bt leaf",
            "push.v self.argument0", "push.i 1", "sub.i.v", "call.i squares, 1",
            "push.v local.a", "add.v.v", "push.v local.b", "add.v.v", "ret.v",
            "leaf:", "push.v local.a", "push.v local.b", "add.v.v", "ret.v"]},
        {"name": "csl_Script_ends", "asm": ["push.i 3", "conv.i.v", "popz.v"]},
        {"name": "csl_Script_leaves", "asm": ["push.i 3", "conv.i.v", "popz.v", "exit.i", "push.i 9", "conv.i.v", "ret.v"]},
        {"name": "csl_Script_call_nothing", "asm": [
            "call.i ends, 0", "call.i leaves, 0", "add.v.v", "push.i 5", "add.i.v", "ret.v"]},
        {"name": "csl_Script_hp", "asm": ["push.v self.hp", "ret.v"]},
        {"name": "csl_Script_text", "asm": ["push.s \"abc\"", "conv.s.v", "ret.v"]},
        {"name": "csl_Script_statements", "asm": [
            "push.i 5", "conv.i.v", "call.i zero, 0", "popz.v", "call.i leaves, 0", "popz.v", "call.i text, 0", "popz.v",
            "call.i ends, 0", "popz.v", "push.i 1", "add.i.v", "ret.v"]},
        {"name": "csl_Script_last_statement", "asm": ["call.i zero, 0", "popz.v"]},
        {"name": "csl_Script_call_with_locals", "locals": ["n", "t"], "asm": [
            "push.i 4", "conv.i.v", "pop.v.v local.n", "push.s \"ab\"", "conv.s.v", "pop.v.v local.t",
            "push.v local.t", "call.i zero, 1", "popz.v", "push.l.v n", "call.i squares, 1", "ret.v"]},
        {"name": "csl_Script_call_last_statement", "asm": ["call.i last_statement, 0", "push.i 3", "add.i.v", "ret.v"]},
        {"name": "csl_Script_in_with", "locals": ["s"], "asm": [
            "push.i 0", "conv.i.v", "pop.v.v local.s",
            "push.i 0", "pushenv end_with", "body_with:",
            "push.v local.s", "call.i hp, 0", "add.v.v", "pop.v.v local.s",
            "end_with:", "popenv body_with",
            "push.v local.s", "push.i 100", "mul.i.v", "call.i hp, 0", "add.v.v", "ret.v"]},
        {"name": "csl_Script_leave_with", "locals": ["t"], "asm": [
            "push.i 0", "pushenv end_with", "body_with:", "push.v self.hp", "pop.v.v local.t", "popenv.leave",
            "push.v local.t", "ret.v",
            "end_with:", "popenv body_with", "push.i -1", "conv.i.v", "ret.v"]},
        {"name": "csl_Script_call_leave_with", "asm": [
            "call.i leave_with, 0", "push.i 100", "mul.i.v", "push.v self.hp", "add.v.v", "ret.v"]},
        {"name": "csl_Script_forever", "asm": ["call.i forever, 0", "ret.v"]}],
        "scripts": [{"name": "zero", "code": "csl_Script_zero"}, {"name": "call_zero", "code": "csl_Script_call_zero"},
                    {"name": "many", "code": "csl_Script_many"}, {"name": "call_many", "code": "csl_Script_call_many"},
                    {"name": "squares", "code": "csl_Script_squares"}, {"name": "ends", "code": "csl_Script_ends"},
                    {"name": "leaves", "code": "csl_Script_leaves"},
                    {"name": "call_nothing", "code": "csl_Script_call_nothing"}, {"name": "hp", "code": "csl_Script_hp"},
                    {"name": "text", "code": "csl_Script_text"}, {"name": "statements", "code": "csl_Script_statements"},
                    {"name": "last_statement", "code": "csl_Script_last_statement"},
                    {"name": "call_with_locals", "code": "csl_Script_call_with_locals"},
                    {"name": "call_last_statement", "code": "csl_Script_call_last_statement"},
                    {"name": "in_with", "code": "csl_Script_in_with"},
                    {"name": "leave_with", "code": "csl_Script_leave_with"},
                    {"name": "call_leave_with", "code": "csl_Script_call_leave_with"},
                    {"name": "forever", "code": "csl_Script_forever"}])");
    MakeRoom({"obj_a", "obj_b"});
    const int32_t hp = kVariableIdBase;  // the game's first instance variable
    const double hps[] = {1, 2, 3};
    for (int32_t i = 0; i < 3; i++) {
        RValue v = Real(hps[i]);
        Variable_SetValue_Direct(AddInstance(100001 + i, 0), hp, ARRAY_NO_INDEX, &v);
    }
    CInstance* caller = AddInstance(100010, 1);
    RValue own = Real(40);
    Variable_SetValue_Direct(caller, hp, ARRAY_NO_INDEX, &own);

    struct Case {
        const char* script;
        std::vector<double> arguments;
        double expected;
        bool overflows;  // stops at the call-depth limit with its message (not run with the trace on)
    };
    const Case cases[] = {
        {"call_zero", {}, 8, false},
        {"call_many", {}, 1062, false},          // argument_count 6, argument1 2
        {"squares", {4}, 25, false},              // (n + 1)^2: each frame's a and b outlive its call
        {"call_nothing", {}, 5, false},           // each callee's result is 0
        {"statements", {}, 6, false},             // results dropped by popz.v (a text's released): the entry
                                                  // below them is on top again
        {"call_last_statement", {}, 3, false},    // a dropped result the last thing the callee does
        {"call_with_locals", {}, 25, false},      // locals as last arguments: a text, then a number
        {"in_with", {}, 640, false},              // (1 + 2 + 3) * 100 + the caller's own hp
        {"call_leave_with", {}, 340, false},      // a return inside a with as compilers emit it (value put aside,
                                                  // block left): the hp of the first instance the with visits
                                                  // (the last made), then the caller's own again
        {"forever", {}, 0, true},
    };
    for (const Case& c : cases) {
        for (Path path : {Path::Plain, Path::Debug, Path::Trace}) {
            if (c.overflows && path == Path::Trace) continue;
            SCOPED_TRACE(testing::Message() << c.script << " in the " << Name(path));
            SetPath(path);
            std::vector<RValue> args;
            for (double a : c.arguments) args.push_back(Real(a));
            RValue result{};
            RValue_SetUndefined(&result);
            testing::internal::CaptureStderr();
            Script_Call(Script_Find(c.script), caller, caller, static_cast<int32_t>(args.size()), &result, args.data());
            const std::string shown = testing::internal::GetCapturedStderr();
            SetPath(Path::Plain);
            EXPECT_EQ(g_Script.vm.VMCurrentContext, nullptr);
            if (c.overflows) {
                EXPECT_NE(shown.find("Stack overflow..."), std::string::npos) << shown;
                EXPECT_NE(shown.find("csl_Script_forever"), std::string::npos) << shown;
            } else {
                ASSERT_EQ(RValue_Kind(&result), VALUE_REAL) << shown;
                EXPECT_EQ(result.val.real, c.expected);
            }
            RValue_Free(&result);
            EXPECT_EQ(InstanceReal(caller, hp), 40);
        }
    }
}

// A call laid over a typed entry (the int32 or double of a constant the caller pushed first, as `7 + f(5)`
// compiles) leaves that entry where it was, with the callee's result above it, whether or not the arguments
// had to be moved to lay the frame; and locals a caller reads by its slot index are its own again after a
// callee wrote locals of the same slot numbers.
TEST_F(VmCallFrames, ACallLeavesTheEntriesBelowItsArgumentsAndTheCallersLocals) {
    LoadGame(R"("codes": [
        {"name": "csl_Script_same", "asm": ["push.v self.argument0", "ret.v"]},
        {"name": "csl_Script_nine", "asm": ["push.i 9", "conv.i.v", "ret.v"]},
        {"name": "csl_Script_scratch", "locals": ["a", "b"], "asm": [
            "push.i 50", "conv.i.v", "pop.v.v local.a", "push.i 60", "conv.i.v", "pop.v.v local.b",
            "push.v local.a", "push.v local.b", "add.v.v", "ret.v"]},
        {"name": "csl_Script_int_below", "asm": [
            "push.e 7", "push.e 5", "conv.i.v", "call.i same, 1", "add.v.i", "ret.v"]},
        {"name": "csl_Script_double_below", "asm": [
            "push.d 7.5", "push.e 5", "conv.i.v", "call.i same, 1", "add.v.d", "ret.v"]},
        {"name": "csl_Script_none_above", "asm": ["push.e 7", "call.i nine, 0", "add.v.i", "ret.v"]},
        {"name": "csl_Script_keeps_locals", "locals": ["x", "y"], "asm": [
            "push.i 1", "conv.i.v", "pop.v.v local.x", "push.i 2", "conv.i.v", "pop.v.v local.y",
            "push.v local.x", "pop.v.v local.x",
            "call.i scratch, 0", "push.v local.x", "add.v.v", "push.v local.y", "add.v.v", "ret.v"]}],
        "scripts": [{"name": "same", "code": "csl_Script_same"}, {"name": "nine", "code": "csl_Script_nine"},
                    {"name": "scratch", "code": "csl_Script_scratch"},
                    {"name": "int_below", "code": "csl_Script_int_below"},
                    {"name": "double_below", "code": "csl_Script_double_below"},
                    {"name": "none_above", "code": "csl_Script_none_above"},
                    {"name": "keeps_locals", "code": "csl_Script_keeps_locals"}])");
    const struct {
        const char* script;
        double expected;
    } cases[] = {{"int_below", 12}, {"double_below", 12.5}, {"none_above", 16}, {"keeps_locals", 113}};
    for (Path path : {Path::Plain, Path::Debug, Path::Trace}) {
        SCOPED_TRACE(Name(path));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.script);
            SetPath(path);
            RValue r = CallScript(c.script, {});
            SetPath(Path::Plain);
            EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
            EXPECT_EQ(r.val.real, c.expected);
        }
    }
}

// A run whose value is returned at once (a value with a constant, or a folded constant expression, then
// ret.v) returns through the frame as the single steps do: a real, a value of another kind (the run falls
// back to single steps), a ret.v reached by a branch into the run, and the run's own code at the bottom
// (no frame to return to).
TEST_F(VmCallFrames, ValuesReturnedAtOnceGiveWhatSingleStepsGive) {
    LoadGame(R"("codes": [
        {"name": "csl_Script_mask", "asm": ["push.v self.argument0", "push.i 1023", "and.i.v", "ret.v"]},
        {"name": "csl_Script_folded", "asm": ["push.i 3", "conv.i.v", "push.i 1023", "and.i.v", "ret.v"]},
        {"name": "csl_Script_pick", "asm": [
            "push.i 9", "conv.i.v", "push.v self.argument0", "conv.v.b", "bt done", "push.i 2", "mul.i.v",
            "done:", "ret.v"]},
        {"name": "csl_Script_text", "asm": ["push.s \"t\"", "conv.s.v", "call.i mask, 1", "ret.v"]},
        {"name": "csl_Script_twice", "asm": [
            "push.v self.argument0", "call.i mask, 1", "call.i folded, 0", "add.v.v", "ret.v"]},
        {"name": "csl_Object_obj_a_Create_0", "asm": ["push.i 7", "conv.i.v", "push.i 2", "mul.i.v", "ret.v"]}],
        "scripts": [{"name": "mask", "code": "csl_Script_mask"}, {"name": "folded", "code": "csl_Script_folded"},
                    {"name": "pick", "code": "csl_Script_pick"}, {"name": "text", "code": "csl_Script_text"},
                    {"name": "twice", "code": "csl_Script_twice"}])");
    struct Case {
        const char* script;  // null: the event's own code
        std::initializer_list<double> arguments;
        uint32_t kind;
        double expected;
    };
    const Case cases[] = {
        {"mask", {5000}, VALUE_REAL, 5000 & 1023},
        {"folded", {}, VALUE_REAL, 3},
        {"pick", {0}, VALUE_REAL, 18},
        {"pick", {1}, VALUE_REAL, 9},  // branches to the ret.v inside the run
        {"twice", {1030}, VALUE_REAL, 6 + 3},
        {nullptr, {}, VALUE_REAL, 14},
    };
    for (Path path : {Path::Plain, Path::Debug, Path::Trace}) {
        SCOPED_TRACE(Name(path));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.script ? c.script : "event");
            SetPath(path);
            RValue r = c.script ? CallScript(c.script, c.arguments) : RunEvent(5, nullptr, nullptr);
            SetPath(Path::Plain);
            EXPECT_EQ(RValue_Kind(&r), c.kind);
            EXPECT_EQ(r.val.real, c.expected);
            RValue_Free(&r);
        }
        // A text with a constant: the single steps report it in the callee, whichever way the code runs.
        vmtest::ErrorCapture capture;
        SetPath(path);
        RValue r = CallScript("text", {});
        SetPath(Path::Plain);
        RValue_Free(&r);
        const std::string text = capture.Text();
        EXPECT_NE(text.find("Cannot operate on string type\nat csl_Script_mask"), std::string::npos) << text;
        EXPECT_NE(text.find("csl_Script_mask (line -1)\ncsl_Script_text"), std::string::npos) << text;
    }
}

namespace {
// Lays the built-in table out again while code runs: id 0, which argument0 had, becomes a look-alike name
// whose getter gives 7.
void F_Relayout(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    Variable_BuiltIn_Free();
    Variable_BuiltIn_Add("argument01", GV_Seven, nullptr);
    Variable_BuiltIn_Add("argument0", vmgame::GV_Argument0, nullptr);
    Variable_BuiltIn_Add("argument_count", vmgame::GV_ArgumentCount, nullptr);
    RValue_InitReal(&result, 0);
}
}  // namespace

// A callee that lays the built-in table out again: its caller, back in its own code, reads id 0 as the
// table now has it (the steps it ran by before the call were made for the old table). So does a caller
// that calls the same script again afterwards.
TEST_F(VmCallFrames, CallerReadsArgumentsByTheTableItsCalleeLaidOut) {
    Code_Function_Add("relayout", F_Relayout, 0);
    LoadGame(R"("codes": [
        {"name": "csl_Script_inner", "asm": ["call.i relayout, 0", "ret.v"]},
        {"name": "csl_Script_first", "asm": ["push.v self.argument0", "ret.v"]},
        {"name": "csl_Script_outer", "asm": [
            "push.v self.argument0", "call.i first, 1", "popz.v", "call.i inner, 0", "popz.v",
            "push.v self.argument0", "call.i first, 1", "push.v self.argument0", "add.v.v", "ret.v"]}],
        "scripts": [{"name": "inner", "code": "csl_Script_inner"}, {"name": "first", "code": "csl_Script_first"},
                    {"name": "outer", "code": "csl_Script_outer"}])");
    for (Path path : {Path::Plain, Path::Debug, Path::Trace}) {
        SCOPED_TRACE(Name(path));
        Variable_BuiltIn_Free();
        AddArgumentVariables();
        SetPath(path);
        RValue r = CallScript("outer", {5});
        SetPath(Path::Plain);
        // outer reads id 0 (now 7) and passes it on; first reads id 0 too (7): 7 + 7
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
        EXPECT_EQ(r.val.real, 14);
    }
    Variable_BuiltIn_Free();
    AddArgumentVariables();
}

// Each frame reads its locals by number through its own locals object, whatever the frames it calls do with
// theirs: a caller's loop over locals of the same slot numbers as its callee's (the result stored into one at
// once), recursion past the locals objects kept for the next frames (and run again, taking objects let go
// before), a frame whose locals object held a set local in the frame before, and all of it with the object
// layer on (a new locals object each frame, the last one's taken again).
TEST_F(VmCallFrames, EveryFrameReadsItsOwnLocalsByNumber) {
    LoadGame(R"("codes": [
        {"name": "csl_Script_triple", "locals": ["a", "b"], "asm": [
            "push.v self.argument0", "pop.v.v local.a", "push.v local.a", "push.v local.a", "add.v.v",
            "pop.v.v local.b", "push.v local.a", "push.v local.b", "add.v.v", "ret.v"]},
        {"name": "csl_Script_rounds", "locals": ["got", "i", "sum"], "asm": [
            "push.i 0", "conv.i.v", "pop.v.v local.i", "push.i 0", "conv.i.v", "pop.v.v local.sum",
            "loop:", "push.v local.i", "push.i 10", "set.i.v lt", "bf done",
            "push.v local.i", "call.i triple, 1", "pop.v.v local.got",
            "push.v local.sum", "push.v local.got", "add.v.v", "pop.v.v local.sum",
            "push.v local.i", "push.i 1", "add.i.v", "pop.v.v local.i", "b loop",
            "done:", "push.v local.sum", "push.v local.i", "push.i 1000", "mul.i.v", "add.v.v", "ret.v"]},
        {"name": "csl_Script_deep", "locals": ["t"], "asm": [
            "push.v self.argument0", "push.i 0", "set.i.v le", "bf rec", "push.i 0", "conv.i.v", "ret.v",
            "rec:", "push.v self.argument0", "pop.v.v local.t",
            "push.v self.argument0", "push.i 1", "sub.i.v", "call.i deep, 1", "push.v local.t", "add.v.v", "ret.v"]},
        {"name": "csl_Script_maybe", "locals": ["u"], "asm": [
            "push.v self.argument0", "conv.v.b", "bf read", "push.i 5", "conv.i.v", "pop.v.v local.u",
            "read:", "push.v local.u", "ret.v"]}],
        "scripts": [{"name": "triple", "code": "csl_Script_triple"}, {"name": "rounds", "code": "csl_Script_rounds"},
                    {"name": "deep", "code": "csl_Script_deep"}, {"name": "maybe", "code": "csl_Script_maybe"}])");
    const bool savedLayer = g_Script.objects.objectLayerOn;
    const double depth = VM_MAX_KEPT_FRAME_LOCALS + 40;
    for (bool objectLayer : {false, true}) {
        for (Path path : {Path::Plain, Path::Debug, Path::Trace}) {
            SCOPED_TRACE(testing::Message() << Name(path) << (objectLayer ? ", object layer on" : ""));
            g_Script.objects.objectLayerOn = objectLayer;
            SetPath(path);
            RValue rounds = CallScript("rounds", {});
            RValue deep = CallScript("deep", {depth});
            RValue again = CallScript("deep", {depth});
            RValue set = CallScript("maybe", {1});
            SetPath(Path::Plain);
            EXPECT_EQ(rounds.val.real, 3 * 45 + 10 * 1000);  // triple of 0..9, then i
            EXPECT_EQ(deep.val.real, depth * (depth + 1) / 2);
            EXPECT_EQ(again.val.real, depth * (depth + 1) / 2);
            EXPECT_EQ(set.val.real, 5);
            // The next frame's u is unset, wherever its locals object comes from (an error reports it while the
            // object layer is off).
            vmtest::ErrorCapture capture;
            SetPath(path);
            RValue unset = CallScript("maybe", {0});
            SetPath(Path::Plain);
            EXPECT_NE(RValue_Kind(&unset), VALUE_REAL);
            RValue_Free(&unset);
            if (!objectLayer) {
                EXPECT_NE(capture.Text().find("u(100000, -2147483648) not set before reading it."), std::string::npos)
                    << capture.Text();
            }
        }
    }
    g_Script.objects.objectLayerOn = savedLayer;
}

// A returning frame's locals go back unset for the next frame that takes its locals object, wherever they were
// held: a text in a slot the slot index holds, one in a slot past the index's reach, an array a local holds
// (made by an element store, which the debug loop makes without the index), slots of both kinds at once, and
// numbers around a text. The frame that sets them reads them back; the next one that reads them without setting
// them is told so. Each runs as the run's own code and as a script the run calls.
TEST_F(VmCallFrames, ReturningFramesLeaveEveryLocalUnset) {
    std::string many;  // l0..l69: l69 lies past the slot index
    for (int32_t i = 0; i < 70; i++) many += std::string(i ? ", " : "") + "\"l" + std::to_string(i) + "\"";
    struct Case {
        const char* name;
        const char* set;   // stores into the locals
        const char* read;  // reads them back and returns
        const char* gives;
        const char* unsetError;  // what reading them unset reports
    };
    const Case cases[] = {
        {"indexed", R"("push.s \"ab\"", "conv.s.v", "pop.v.v local.l0")", R"("push.v local.l0", "ret.v")", "ab", "l0(100000, -2147483648) not set before reading it."},
        // numbers on both sides of a text in the slots the index holds: the slot after the text is reset too (next to
        // the first case: taken again, the locals objects hold no other slots yet)
        {"around",
         R"("push.i 1", "conv.i.v", "pop.v.v local.l0", "push.s \"x\"", "conv.s.v", "pop.v.v local.l1", "push.i 2",
            "conv.i.v", "pop.v.v local.l2")",
         R"("push.v local.l2", "popz.v", "push.v local.l0", "popz.v", "push.v local.l1", "ret.v")", "x",
         "l2(100002, -2147483648) not set before reading it."},
        {"past_index", R"("push.s \"cd\"", "conv.s.v", "pop.v.v local.l69")", R"("push.v local.l69", "ret.v")",
         "cd", "l69(100069, -2147483648) not set before reading it."},
        {"element", R"("push.s \"ef\"", "conv.s.v", "push.i 3", "pop.v.v local.l1[]")",
         R"("push.i 3", "push.v local.l1[]", "ret.v")", "ef", "trying to index a variable which is not an array"},
        {"both", R"("push.s \"g\"", "conv.s.v", "pop.v.v local.l0", "push.s \"h\"", "conv.s.v", "pop.v.v local.l69")",
         R"("push.v local.l69", "push.v local.l0", "add.v.v", "ret.v")", "hg",
         "l69(100069, -2147483648) not set before reading it."},
    };
    std::string codes, scripts;
    for (const Case& c : cases) {
        codes += std::string(codes.empty() ? "" : ", ") + R"({"name": "csl_Script_)" + c.name + R"(", "locals": [)" +
                 many + R"(], "asm": ["push.v self.argument0", "conv.v.b", "bf read", )" + c.set + R"(, "read:", )" +
                 c.read + "]}";
        scripts += std::string(scripts.empty() ? "" : ", ") + R"({"name": ")" + c.name + R"(", "code": "csl_Script_)" +
                   c.name + R"("})";
        // ... and called from a script, so that the frame the loop lays and pops holds them
        codes += R"(, {"name": "csl_Script_call_)" + std::string(c.name) +
                 R"(", "asm": ["push.v self.argument0", "call.i )" + c.name + R"(, 1", "ret.v"]})";
        scripts += R"(, {"name": "call_)" + std::string(c.name) + R"(", "code": "csl_Script_call_)" + c.name + R"("})";
    }
    LoadGame(R"("codes": [)" + codes + R"(], "scripts": [)" + scripts + "]");
    for (Path path : {Path::Plain, Path::Debug, Path::Trace}) {
        for (const Case& c : cases) {
            for (const std::string& name : {std::string(c.name), "call_" + std::string(c.name)}) {
                SCOPED_TRACE(testing::Message() << Name(path) << ", " << name);
                SetPath(path);
                RValue set = CallScript(name.c_str(), {1});
                SetPath(Path::Plain);
                ASSERT_EQ(RValue_Kind(&set), VALUE_STRING);
                EXPECT_STREQ(RValue_GetCString(&set), c.gives);
                RValue_Free(&set);
                vmtest::ErrorCapture capture;
                SetPath(path);
                RValue unset = CallScript(name.c_str(), {0});
                SetPath(Path::Plain);
                EXPECT_NE(RValue_Kind(&unset), VALUE_STRING);
                RValue_Free(&unset);
                EXPECT_NE(capture.Text().find(c.unsetError), std::string::npos) << capture.Text();
            }
        }
    }
}

// A frame's end lets go of a text among its arguments wherever it lies, for every count of arguments, whether
// the callee returns a value or exits: the global that holds the text is its only holder afterwards.
TEST_F(VmCallFrames, LeavingAFrameReleasesATextArgumentAtEveryPosition) {
    constexpr int32_t kHeld = 100000;  // global 0
    std::string codes, scripts;
    struct Call {
        std::string name;
        int32_t count, textAt;
    };
    std::vector<Call> calls;
    for (const char* end : {"ret", "exit"}) {
        for (int32_t count = 1; count <= 5; count++) {
            const std::string callee = std::string(end) + std::to_string(count);
            const std::string leave = std::string(end) == "ret" ? R"("push.i 0", "conv.i.v", "ret.v")" : R"("exit.i")";
            codes += R"(, {"name": "csl_Script_)" + callee + R"(", "args": )" + std::to_string(count) + R"(, "asm": [)" +
                     leave + "]}";
            scripts += R"(, {"name": ")" + callee + R"(", "code": "csl_Script_)" + callee + R"("})";
            for (int32_t textAt = 0; textAt < count; textAt++) {
                const std::string name = callee + "_" + std::to_string(textAt);
                std::string pushes;
                for (int32_t i = 0; i < count; i++)
                    pushes += i == textAt ? R"("push.v global.held", )" : R"("push.i 3", "conv.i.v", )";
                codes += R"(, {"name": "csl_Script_)" + name + R"(", "asm": [)" + pushes + R"("call.i )" + callee + ", " +
                         std::to_string(count) + R"(", "popz.v", "push.i 1", "conv.i.v", "ret.v"]})";
                scripts += R"(, {"name": ")" + name + R"(", "code": "csl_Script_)" + name + R"("})";
                calls.push_back({name, count, textAt});
            }
        }
    }
    LoadGame(R"("globals": ["held"], "codes": [)" + codes.substr(2) + R"(], "scripts": [)" + scripts.substr(2) + "]");
    RValueString* record = vmgame::HoldTextInGlobal(kHeld, "held by the global");
    ASSERT_EQ(record->refCount, 1);
    for (Path path : {Path::Plain, Path::Debug, Path::Trace}) {
        for (const Call& c : calls) {
            SCOPED_TRACE(testing::Message() << Name(path) << ", " << c.name);
            SetPath(path);
            RValue r = CallScript(c.name.c_str(), {});
            SetPath(Path::Plain);
            EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
            EXPECT_EQ(r.val.real, 1.0);
            RValue_Free(&r);
            EXPECT_EQ(record->refCount, 1) << c.count << " arguments, the text at " << c.textAt;
        }
    }
}

namespace {

// A script call keeps the script it calls from one run to the next: it enters what it kept while nothing changed,
// and finds the script again once its code was replaced, a trace came on or a debugger came.
TEST_F(VmCallFrames, ACallFindsItsScriptAgainAfterAChange) {
    LoadGame(R"("codes": [
        {"name": "csl_Script_one", "asm": ["push.i 1", "conv.i.v", "ret.v"]},
        {"name": "csl_Script_two", "asm": ["push.i 2", "conv.i.v", "ret.v"]},
        {"name": "csl_Script_caller", "asm": ["call.i one, 0", "push.i 10", "mul.i.v", "ret.v"]}],
        "scripts": [{"name": "one", "code": "csl_Script_one"}, {"name": "two", "code": "csl_Script_two"},
                    {"name": "caller", "code": "csl_Script_caller"}])");
    CScript* one = Script_Get(Script_Find("one"));
    const int32_t twoCode = Script_Get(Script_Find("two"))->GetCodeIndex();
    const struct {
        Path path;
        bool replace;  // `one` gets `two`'s code before the run
        double expected;
    } steps[] = {
        {Path::Plain, false, 10}, {Path::Plain, false, 10}, {Path::Plain, false, 10},  // found, then kept
        {Path::Trace, false, 10},   // the trace shows the call
        {Path::Debug, false, 10},
        {Path::Plain, false, 10},
        {Path::Plain, true, 20},    // the new code runs
        {Path::Plain, false, 20}, {Path::Plain, false, 20},
    };
    int32_t run = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "run " << run++ << " in the " << Name(s.path));
        if (s.replace) {
            one->SetCodeIndex(twoCode);
            ASSERT_TRUE(one->Compile());
        }
        SetPath(s.path);
        const std::string before = m_log.Text() ? m_log.Text() : "";
        RValue result{};
        RValue_SetUndefined(&result);
        Script_Call(Script_Find("caller"), nullptr, nullptr, 0, &result, nullptr);
        SetPath(Path::Plain);
        const std::string traced = std::string(m_log.Text() ? m_log.Text() : "").substr(before.size());
        ASSERT_EQ(RValue_Kind(&result), VALUE_REAL);
        EXPECT_EQ(result.val.real, s.expected);
        EXPECT_EQ(traced, s.path == Path::Trace ? "script = csl_Script_caller\nscript call = one\n" : "");
    }
}

}  // namespace
