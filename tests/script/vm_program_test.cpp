// Programs assembled by the project's tools, built into game data files, loaded by the real chunk readers
// and run end to end: recursion past stack growth, script arguments, script_execute, strings, arrays with
// copy-on-write, globals, and the text of a runtime error report.
#include <sstream>

#include "script/builtin_variables.h"
#include "script/code.h"
#include "shell/game_data_fixture.h"
#include "vm_fixture.h"
#include "script/state_setters.h"

namespace {

bool GetArgument(int32_t k, RValue* out) {
    if (k >= g_Script.vm.VMArgCount) {
        RValue_SetUndefined(out);
        return true;
    }
    RValue_Copy(out, &g_Script.vm.VMArgs[k]);
    return true;
}
bool GV_Argument0(CInstance*, int32_t, RValue* out) { return GetArgument(0, out); }
bool GV_Argument1(CInstance*, int32_t, RValue* out) { return GetArgument(1, out); }
bool GV_ArgumentCount(CInstance*, int32_t, RValue* out) {
    RValue_InitReal(out, g_Script.vm.VMArgCount);
    return true;
}

class VmPrograms : public gamedata::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Add("argument0", GV_Argument0, nullptr);
        Variable_BuiltIn_Add("argument1", GV_Argument1, nullptr);
        Variable_BuiltIn_Add("argument_count", GV_ArgumentCount, nullptr);
    }
    void TearDown() override {
        LoadTest::TearDown();
        Variable_BuiltIn_Free();
    }

    // Loads a game of the given codes and scripts and prepares its scripts.
    void LoadGame(const std::string& codes, const std::string& scripts, const std::string& extra = "") {
        std::string recipe = R"({"bytecode_version": 16, "builtin_vars": ["argument0", "argument1", "argument_count"],
            "globals": ["total"], "codes": [)" + codes + R"(], "scripts": [)" + scripts + "]" + extra + "}";
        ASSERT_TRUE(BuildAndLoad(recipe)) << LoadErrorText();
        ASSERT_TRUE(Script_Prepare());
    }

    static RValue CallScript(const char* name, std::initializer_list<double> arguments) {
        std::vector<RValue> args;
        for (double a : arguments) {
            RValue v{};
            RValue_InitReal(&v, a);
            args.push_back(v);
        }
        RValue result{};
        RValue_SetUndefined(&result);
        int32_t index = Script_Find(name);
        EXPECT_GE(index, 0) << name;
        Script_Call(index, nullptr, nullptr, static_cast<int32_t>(args.size()), &result, args.data());
        return result;
    }
};

const char* kFib = R"({"name": "csl_Script_fib", "args": 1, "asm": [
    "push.v self.argument0", "push.i 2", "set.i.v lt", "bf rec",
    "push.v self.argument0", "ret.v",
    "rec:",
    "push.v self.argument0", "push.i 1", "sub.i.v", "call.i fib, 1",
    "push.v self.argument0", "push.i 2", "sub.i.v", "call.i fib, 1",
    "add.v.v", "ret.v"]})";

// sum(n) = n == 0 ? 0 : n + sum(n - 1), reading its argument after the call returns.
const char* kSum = R"({"name": "csl_Script_sum", "args": 1, "asm": [
    "push.v self.argument0", "push.i 0", "set.i.v eq", "bf rec",
    "push.i 0", "conv.i.v", "ret.v",
    "rec:",
    "push.v self.argument0", "push.i 1", "sub.i.v", "call.i sum, 1",
    "push.v self.argument0", "add.v.v", "ret.v"]})";

TEST_F(VmPrograms, RecursionAndStackGrowth) {
    LoadGame(std::string(kFib) + "," + kSum, R"({"name": "fib", "code": "csl_Script_fib"},
                                                {"name": "sum", "code": "csl_Script_sum"})");
    RValue fib = CallScript("fib", {20});
    EXPECT_EQ(RValue_Kind(&fib), VALUE_REAL);
    EXPECT_EQ(fib.val.real, 6765);
    // 2000 frames are far more than the first stack block holds: every frame still reads its own argument
    // and returns into the right slot after each growth.
    RValue sum = CallScript("sum", {2000});
    EXPECT_EQ(sum.val.real, 2000.0 * 2001 / 2);
    EXPECT_EQ(g_Script.vm.VMArgs, nullptr) << "the outer arguments are back";
    EXPECT_EQ(g_Script.vm.VMCurrentContext, nullptr);
}

TEST_F(VmPrograms, ScriptExecuteAndArgumentCount) {
    // pair(a, b) = a * 10 + b + argument_count / 100; main() = script_execute(pair, 4, 2) through the index.
    LoadGame(R"({"name": "csl_Script_pair", "args": 2, "asm": [
                  "push.v self.argument0", "push.d 10", "mul.d.v", "push.v self.argument1", "add.v.v",
                  "push.v self.argument_count", "push.d 100", "div.d.v", "add.v.v", "ret.v"]},
               {"name": "csl_Script_main", "args": 0, "asm": [
                  "push.d 2", "conv.d.v", "push.d 4", "conv.d.v", "push.d 0", "conv.d.v",
                  "call.i #499999, 3", "ret.v"]})",
             R"({"name": "pair", "code": "csl_Script_pair"}, {"name": "main", "code": "csl_Script_main"})");
    RValue r = CallScript("main", {});
    EXPECT_DOUBLE_EQ(r.val.real, 42.02);
}

// script_execute prepared against the word-by-word loop: ids of every kind and range (a real read by truncation,
// an int32, an int64 in and past int32's range, a bool, a text, ids naming no script), argument counts past the frame's slots, a callee that fails (its error
// report names both frames), one that recurses through script_execute far past the first stack block and one that
// never stops (the depth limit's box). Each program runs both ways; the result, the error report and what reached
// standard error agree.
TEST_F(VmPrograms, ScriptExecuteGivesWhatSingleStepsGive) {
    // Scripts 0..3: pair(a, b), count() (its argument_count), bad() (divides by zero), down(n) (n + down(n - 1)
    // through script_execute of its own number, 3), deep(n) (calls itself through script_execute without end).
    const std::string callees = R"({"name": "csl_Script_pair", "args": 2, "asm": [
                  "push.v self.argument0", "push.d 10", "mul.d.v", "push.v self.argument1", "add.v.v",
                  "push.v self.argument_count", "push.d 100", "div.d.v", "add.v.v", "ret.v"]},
               {"name": "csl_Script_count", "args": 0, "asm": ["push.v self.argument_count", "ret.v"]},
               {"name": "csl_Script_bad", "args": 0, "asm": ["push.i 1", "push.i 0", "div.i.i", "conv.i.v", "ret.v"]},
               {"name": "csl_Script_down", "args": 1, "asm": [
                  "push.v self.argument0", "push.i 0", "set.i.v eq", "bf rec",
                  "push.i 0", "conv.i.v", "ret.v",
                  "rec:",
                  "push.v self.argument0", "push.i 1", "sub.i.v", "push.d 3", "conv.d.v", "call.i #499999, 2",
                  "push.v self.argument0", "add.v.v", "ret.v"]},
               {"name": "csl_Script_deep", "args": 1, "asm": [
                  "push.v self.argument0", "push.i 1", "add.i.v", "push.d 4", "conv.d.v", "call.i #499999, 2",
                  "ret.v"]})";
    // Each main: script_execute(<id>, <arguments>) once, then its result returned.
    struct Case {
        const char* name;
        std::string id;  // the assembly pushing the id
        int32_t arguments;  // reals 1, 2, ... pushed before it (the last first)
        std::vector<double> call;  // the arguments main is called with
        int32_t first = 1;  // the first argument after the id
        bool int64 = false;  // main's arguments are int64s, not reals
    };
    const std::string real = R"("push.v self.argument0")";
    const Case cases[] = {
        {"a real naming a script", R"("push.d 0", "conv.d.v")", 2, {}},
        {"a fraction, truncated", R"("push.d 0.75", "conv.d.v")", 2, {}},
        {"just below zero, truncated to it", R"("push.d -0.5", "conv.d.v")", 2, {}},
        {"an int32", R"("push.i 1", "conv.i.v")", 3, {}},
        {"an int64 taken from an argument", real, 3, {1}, 1, true},
        {"an int64 past int32, taken from an argument", real, 2, {4294967296.0}, 1, true},
        {"a bool", R"("push.b 1", "conv.b.v")", 0, {}},
        {"a text", R"("push.s \"1\"", "conv.s.v")", 1, {}},
        {"an id taken from an argument", real, 2, {0}},
        {"no arguments after the id", real, 0, {1}},
        {"more arguments than a frame's slots", real, 20, {1}},
        {"an id past the last script", R"("push.d 99", "conv.d.v")", 1, {}},
        {"a negative id", R"("push.d -1", "conv.d.v")", 1, {}},
        {"an id past int32", R"("push.d 5000000000", "conv.d.v")", 1, {}},
        {"a callee that fails", real, 0, {2}},
        {"recursion through script_execute", real, 1, {3}, 2000},
        {"recursion past the depth limit", real, 1, {4}},
    };
    std::string codes = callees, scripts = R"({"name": "pair", "code": "csl_Script_pair"},
        {"name": "count", "code": "csl_Script_count"}, {"name": "bad", "code": "csl_Script_bad"},
        {"name": "down", "code": "csl_Script_down"}, {"name": "deep", "code": "csl_Script_deep"})";
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& k = cases[i];
        std::string body;
        for (int32_t a = k.arguments; a >= 1; a--)
            body += R"("push.d )" + std::to_string(a == 1 ? k.first : a) + R"(", "conv.d.v", )";
        body += k.id + R"(, "call.i #499999, )" + std::to_string(k.arguments + 1) + R"(", "ret.v")";
        codes += R"(, {"name": "csl_Script_main)" + std::to_string(i) + R"(", "args": 1, "asm": [)" + body + "]}";
        scripts += R"(, {"name": "main)" + std::to_string(i) + R"(", "code": "csl_Script_main)" + std::to_string(i) + "\"}";
    }
    LoadGame(codes, scripts);
    for (size_t i = 0; i < std::size(cases); i++) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.name);
        const std::string name = "main" + std::to_string(i);
        std::string seen[2];
        for (int32_t singleSteps : {1, 0}) {
            g_Script.errors.errorsFinal = false;
            g_Script.errors.errorOccurred = false;
            if (g_Script.errors.Code_ErrorLast) RValueString_Release(g_Script.errors.Code_ErrorLast);
            g_Script.errors.Code_ErrorLast = nullptr;
            g_Script.run.debuggerConnected = singleSteps;
            testing::internal::CaptureStderr();
            std::vector<RValue> args;
            for (double a : k.call) {
                RValue v{};
                if (k.int64) RValue_InitInt64(&v, static_cast<int64_t>(a));
                else RValue_InitReal(&v, a);
                args.push_back(v);
            }
            RValue r{};
            RValue_SetUndefined(&r);
            Script_Call(Script_Find(name.c_str()), nullptr, nullptr, static_cast<int32_t>(args.size()), &r, args.data());
            const std::string err = testing::internal::GetCapturedStderr();
            g_Script.run.debuggerConnected = 0;
            std::ostringstream out;
            out << "kind " << RValue_Kind(&r) << " value " << (RValue_Kind(&r) == VALUE_REAL ? r.val.real : 0.0)
                << "\nerror: " << LastError() << "\nstderr: " << err;
            RValue_Free(&r);
            seen[singleSteps] = out.str();
            EXPECT_EQ(g_Script.vm.VMCurrentContext, nullptr) << "the run returned to its caller";
        }
        EXPECT_EQ(seen[0], seen[1]) << "prepared, then word by word";
    }
}

TEST_F(VmPrograms, StringsArraysAndGlobals) {
    // s = ""; repeat 5 times: s = s + "ab"; a[0] = 1; b = a; b[0] = 2; total = a[0] * 10 + b[0]; return s + "!"
    LoadGame(R"({"name": "csl_Script_build", "args": 0, "locals": ["s", "i", "a", "b"], "asm": [
                  "push.s \"\"", "conv.s.v", "pop.v.v local.s",
                  "push.i 0", "conv.i.v", "pop.v.v local.i",
                  "top:", "push.v local.i", "push.i 5", "set.i.v lt", "bf done",
                  "push.v local.s", "push.s \"ab\"", "add.s.v", "pop.v.v local.s",
                  "push.v local.i", "push.i 1", "add.i.v", "pop.v.v local.i", "b top",
                  "done:",
                  "push.d 1", "conv.d.v", "push.i 0", "pop.v.v local.a[]",
                  "push.v local.a", "pop.v.v local.b",
                  "push.d 2", "conv.d.v", "push.i 0", "pop.v.v local.b[]",
                  "push.i 0", "push.v local.a[]", "push.d 10", "mul.d.v",
                  "push.i 0", "push.v local.b[]", "add.v.v", "pop.v.v global.total",
                  "push.v local.s", "push.s \"!\"", "add.s.v", "ret.v"]})",
             R"({"name": "build", "code": "csl_Script_build"})");
    RValue r = CallScript("build", {});
    ASSERT_EQ(RValue_Kind(&r), VALUE_STRING);
    EXPECT_STREQ(RValue_GetCString(&r), "ababababab!");
    RValue_Free(&r);
    RValue total{};
    total.kind = VALUE_UNSET;
    ASSERT_TRUE(Variable_Global_Get(100000, ARRAY_NO_INDEX, &total));
    EXPECT_EQ(total.val.real, 12) << "b's write copied the array: a[0] stayed 1";
    EXPECT_EQ(StringHandle_Count(), 0u) << "no string entry left behind";
}

// Joins in a row: each join after the first adds onto the text the one before made, which nothing else holds,
// while a text a local holds (pushed, so held twice) is never changed by a join onto it; a long row grows its
// text well past the first block's size.
TEST_F(VmPrograms, RowsOfJoinsLeaveTheirPartsAlone) {
    std::string asmLines = R"("push.s \"ab\"", "conv.s.v", "pop.v.v local.a",
                  "push.v local.a", "push.s \"cd\"", "add.s.v", "push.s \"ef\"", "add.s.v", "pop.v.v local.b",
                  "push.v local.b", "push.v local.b", "add.v.v", "push.v local.b", "add.v.v", "pop.v.v local.c",
                  "push.v local.b", "push.s \"gh\"", "add.s.v", "pop.v.v local.d",
                  "push.s \"<\"", "push.v local.a", "add.v.s", "push.s \">\"", "add.s.v", "pop.v.v local.e",
                  "push.s \"\"", "conv.s.v")";
    for (int i = 0; i < 8; i++) asmLines += R"(, "push.s \"0123456789abcdefghij0123456789ABCDEFGHIJ\"", "add.s.v")";
    asmLines += R"(, "pop.v.v local.f",
                  "push.v local.a", "push.s \"|\"", "add.s.v", "push.v local.b", "add.v.v", "push.s \"|\"", "add.s.v",
                  "push.v local.c", "add.v.v", "push.s \"|\"", "add.s.v", "push.v local.d", "add.v.v",
                  "push.s \"|\"", "add.s.v", "push.v local.e", "add.v.v", "push.s \"|\"", "add.s.v",
                  "push.v local.f", "add.v.v", "ret.v")";
    LoadGame(R"({"name": "csl_Script_joins", "args": 0, "locals": ["a", "b", "c", "d", "e", "f"], "asm": [)" + asmLines +
                 "]}",
             R"({"name": "joins", "code": "csl_Script_joins"})");
    RValue r = CallScript("joins", {});
    std::string want = "ab|abcdef|abcdefabcdefabcdef|abcdefgh|<ab>|";
    for (int i = 0; i < 8; i++) want += "0123456789abcdefghij0123456789ABCDEFGHIJ";
    ASSERT_EQ(RValue_Kind(&r), VALUE_STRING);
    EXPECT_EQ(std::string(RValue_GetCString(&r)), want);
    RValue_Free(&r);
    EXPECT_EQ(StringHandle_Count(), 0u) << "no string entry left behind";
}

// A text constant pushed again after the string table changed under it (another game's table, or the same
// buffer rewritten in place) gives the new text; values made from the old one keep theirs.
char g_ProgramTableText[8] = "one";
TEST_F(VmPrograms, TextConstantsFollowTheirTable) {
    LoadGame(R"({"name": "csl_Script_word", "args": 0, "asm": ["push.s \"one\"", "conv.s.v", "ret.v"]})",
             R"({"name": "word", "code": "csl_Script_word"})");
    const ScriptLoadedState saved = g_Script.loaded;
    const size_t entries = static_cast<size_t>(saved.stringCount);
    RValue first = CallScript("word", {});
    RValue again = CallScript("word", {});
    const std::vector<const char*> other(entries, "two");
    Script_SetStringTable(other.data(), saved.stringCount);
    RValue second = CallScript("word", {});
    const std::vector<const char*> rewritten(entries, g_ProgramTableText);
    Script_SetStringTable(rewritten.data(), saved.stringCount);
    RValue third = CallScript("word", {});
    memcpy(g_ProgramTableText, "six", 4);  // the same address, another text
    RValue fourth = CallScript("word", {});
    Script_SetStringTable(saved.strings, saved.stringCount);
    memcpy(g_ProgramTableText, "one", 4);
    const struct {
        RValue* value;
        const char* want;
    } cases[] = {{&first, "one"}, {&again, "one"}, {&second, "two"}, {&third, "one"}, {&fourth, "six"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(RValue_GetCString(c.value), c.want);
        RValue_Free(c.value);
    }
}

// Text constants joined with each other and onto a local read the table as it stands when they run, as their
// pushes do: after the table changed under them, and after its text was rewritten in place, the joins give the new
// text, while the texts joined before keep theirs, and so does the constant a local took before a join onto it.
TEST_F(VmPrograms, JoinedTextConstantsFollowTheirTable) {
    LoadGame(R"({"name": "csl_Script_joined", "args": 0, "locals": ["a", "b", "c", "d"], "asm": [
                  "push.s \"one\"", "conv.s.v", "pop.v.v local.a", "push.v local.a", "pop.v.v local.d",
                  "push.v local.a", "push.s \"one\"", "add.s.v", "pop.v.v local.b",
                  "push.s \"one\"", "push.s \"one\"", "add.s.s", "conv.s.v", "pop.v.v local.c",
                  "push.v local.a", "push.s \"one\"", "add.s.v", "pop.v.v local.a",
                  "push.v local.b", "push.v local.c", "add.v.v", "push.v local.d", "add.v.v", "ret.v"]})",
             R"({"name": "joined", "code": "csl_Script_joined"})");
    const ScriptLoadedState saved = g_Script.loaded;
    const size_t entries = static_cast<size_t>(saved.stringCount);
    RValue first = CallScript("joined", {});
    const std::vector<const char*> other(entries, "two");
    Script_SetStringTable(other.data(), saved.stringCount);
    RValue second = CallScript("joined", {});
    const std::vector<const char*> rewritten(entries, g_ProgramTableText);
    Script_SetStringTable(rewritten.data(), saved.stringCount);
    memcpy(g_ProgramTableText, "six", 4);  // the same address, another text
    RValue third = CallScript("joined", {});
    Script_SetStringTable(saved.strings, saved.stringCount);
    memcpy(g_ProgramTableText, "one", 4);
    RValue fourth = CallScript("joined", {});
    const struct {
        RValue* value;
        const char* want;
    } cases[] = {{&first, "oneoneoneoneone"}, {&second, "twotwotwotwotwo"}, {&third, "sixsixsixsixsix"},
                 {&fourth, "oneoneoneoneone"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(RValue_GetCString(c.value), c.want);
        RValue_Free(c.value);
    }
    EXPECT_EQ(StringHandle_Count(), 0u) << "no string entry left behind";
}

TEST_F(VmPrograms, RuntimeErrorReport) {
    // Event code calls a script that divides by an int32 zero.
    LoadGame(R"({"name": "csl_Script_bad", "args": 1, "asm": [
                  "push.i 1", "push.i 0", "div.i.i", "conv.i.v", "ret.v"]},
               {"name": "csl_Object_obj_player_3", "args": 0, "asm": [
                  "push.d 5", "conv.d.v", "call.i bad, 1", "popz.v"]})",
             R"({"name": "bad", "code": "csl_Script_bad"})");
    CCode event(1);
    RValue result{};
    Code_ExecuteEvent(nullptr, nullptr, &event, &result, 0);
    const std::string hashes(92, '#');
    const std::string dashes(92, '-');
    const std::string want = hashes + "\n" +
                             "FATAL ERROR in\naction number 3\nof " + g_ScriptSlots.eventName(g_Script.run.eventType, g_Script.run.eventNumber) +
                             "\nfor object " + g_ScriptSlots.objectName(g_Script.run.eventObject) + ":\n\n\nDoDiv :: Divide by zero\n" +
                             "at csl_Script_bad\n" + hashes + "\n" + dashes + "\n" +
                             "stack frame is\ncsl_Script_bad (line -1)\ncsl_Object_obj_player_3\n";
    EXPECT_EQ(LastError(), want);
    EXPECT_EQ(g_Script.run.PendingRoom, -100) << "a game started by another game's change ends";
}

}  // namespace

namespace {

// A script that calls itself without end: the run stops at the call-depth limit with the "Stack
// overflow..." box (standard error without a display), and returns to its caller.
TEST_F(VmPrograms, EndlessRecursionEndsTheRunWithTheOverflowBox) {
    LoadGame(R"({"name": "csl_Script_deep", "args": 1, "asm": [
                  "push.v self.argument0", "push.i 1", "add.i.v", "call.i deep, 1", "ret.v"]})",
             R"({"name": "deep", "code": "csl_Script_deep"})");
    testing::internal::CaptureStderr();
    RValue r = CallScript("deep", {0});
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_NE(text.find("Stack overflow..."), std::string::npos) << text;
    EXPECT_NE(text.find("csl_Script_deep"), std::string::npos) << text;
    EXPECT_EQ(RValue_Kind(&r), VALUE_REAL);
    EXPECT_EQ(g_Script.vm.VMCurrentContext, nullptr) << "the run returned to its caller";
}

// Values a code pushed before a call that the limit abandons are let go with it: the text a global holds
// is pushed by the run's code before its first call and by every level before the next, as a value, with
// a text constant and an int32 above it; none of those references outlives the run.
TEST_F(VmPrograms, ValuesPushedBeforeCallsAbandonedAtTheLimitAreReleased) {
    LoadGame(R"({"name": "csl_Script_deep", "args": 0, "asm": [
                  "push.v global.total", "push.s \"held\"", "push.i 0", "call.i deep, 0", "popz.v",
                  "popz.i", "popz.s", "ret.v"]},
               {"name": "csl_Script_outer", "args": 0, "asm": [
                  "push.v global.total", "push.i 1", "conv.i.b", "bf skip", "push.v global.total", "popz.v",
                  "skip:", "call.i deep, 0", "add.v.v", "ret.v"]})",
             R"({"name": "deep", "code": "csl_Script_deep"}, {"name": "outer", "code": "csl_Script_outer"})");
    RValue* total = g_Script.globals.GlobalObject->GetSlot(0);
    RValue_Free(total);
    RValue text;
    RValue_SetUndefined(&text);
    RValue_SetString(&text, "kept by the global");
    *total = text;
    RValueString* record = total->val.string;
    const uint32_t handles = StringHandle_Count();
    testing::internal::CaptureStderr();
    RValue r = CallScript("outer", {});
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Stack overflow..."), std::string::npos) << shown;
    EXPECT_EQ(record->refCount, 1) << "only the global holds the text";
    EXPECT_EQ(StringHandle_Count(), handles) << "every string entry's handle was given back";
    RValue_Free(&r);
}

}  // namespace

namespace {

int32_t g_reentries = 0;
void F_Reenter(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    g_reentries++;
    Script_Call(Script_Find("again"), nullptr, nullptr, 0, &result, nullptr);
}

// Code that runs itself again through a built-in nests interpreter runs; the innermost one past the limit
// shows the box and returns, and every outer run finishes.
TEST_F(VmPrograms, NestedRunsStopAtTheLimit) {
    Code_Function_Add("reenter", F_Reenter, 0);
    LoadGame(R"({"name": "csl_Script_again", "args": 0, "asm": ["call.i reenter, 0", "ret.v"]})",
             R"({"name": "again", "code": "csl_Script_again"})");
    g_reentries = 0;
    testing::internal::CaptureStderr();
    RValue r = CallScript("again", {});
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(g_reentries, VM_MAX_NESTED_RUNS);
    EXPECT_NE(text.find("Stack overflow..."), std::string::npos);
    EXPECT_EQ(g_Script.vm.VMCurrentContext, nullptr);
    RValue_Free(&r);
}

}  // namespace
