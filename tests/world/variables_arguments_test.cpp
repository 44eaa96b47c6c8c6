// The argument variables and script_execute, run end to end: scripts assembled by the project's tools,
// loaded by the real chunk readers, reading their arguments through the registered built-in variables.
#include <string>
#include <vector>

#include "script/runtime_error.h"
#include "script/script.h"
#include "script/script_fixtures.h"
#include "script/vm_game_fixture.h"
#include "script/vm_prepare.h"
#include "script/code.h"
#include "world/variables.h"

using namespace scripttest;

namespace {

// Runs assembled scripts to check how they read and assign their arguments, how script_execute
// builds and releases a frame, and how the prepared forms of argument code compare with single
// steps. The first fixture loads one game with a small script for each way of reaching an
// argument; the second leaves loading to its tests, which generate their scripts in loops. Values
// go in through CallScript, Script_Call or F_ScriptExecute, and errors are collected by ErrorOf.
// The tests of prepared forms run each call twice, with debuggerConnected 0 and 1, and require the
// same outcome.
class ArgumentVariables : public vmgame::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The game run's own registration instead of the fixture's three stand-ins.
        Variable_BuiltIn_Free();
        // The full set has to be in place before LoadGame, whose recipe names these variables.
        Variable_BuiltIn_Init();
        // An indexed read pushes the index before the variable, and an indexed assignment pushes
        // the value and then the index. So overwrite puts 9 in argument0 and 4 in argument[1], and
        // returns 9 * 10 + 4 = 94.
        LoadGame(R"("builtin_vars": ["argument0", "argument1", "argument2", "argument3", "argument",
                                     "argument_count", "argument_relative"],
            "codes": [
            {"name": "csl_Script_count", "asm": ["push.v self.argument_count", "ret.v"]},
            {"name": "csl_Script_second", "asm": ["push.v self.argument1", "ret.v"]},
            {"name": "csl_Script_third", "asm": ["push.v self.argument2", "ret.v"]},
            {"name": "csl_Script_third_element", "asm": ["push.i 2", "push.v self.argument[]", "ret.v"]},
            {"name": "csl_Script_element3", "asm": ["push.i 3", "push.v self.argument0[]", "ret.v"]},
            {"name": "csl_Script_elements", "asm": ["push.i 2", "push.v self.argument[]", "push.i 0", "push.v self.argument[]",
                "sub.v.v", "push.i 1", "push.v self.argument[]", "mul.v.v", "ret.v"]},
            {"name": "csl_Script_overwrite", "asm": [
                "push.d 9", "conv.d.v", "pop.v.v self.argument0",
                "push.d 4", "conv.d.v", "push.i 1", "pop.v.v self.argument[]",
                "push.v self.argument0", "push.d 10", "mul.d.v", "push.v self.argument1", "add.v.v", "ret.v"]},
            {"name": "csl_Script_beyond", "asm": ["push.d 5", "conv.d.v", "pop.v.v self.argument3",
                "push.d 1", "conv.d.v", "ret.v"]},
            {"name": "csl_Script_relative", "asm": ["push.v self.argument_relative", "ret.v"]}],
            "scripts": [{"name": "count", "code": "csl_Script_count"},
                        {"name": "second", "code": "csl_Script_second"},
                        {"name": "third", "code": "csl_Script_third"},
                        {"name": "third_element", "code": "csl_Script_third_element"},
                        {"name": "element3", "code": "csl_Script_element3"},
                        {"name": "elements", "code": "csl_Script_elements"},
                        {"name": "overwrite", "code": "csl_Script_overwrite"},
                        {"name": "beyond", "code": "csl_Script_beyond"},
                        {"name": "relative", "code": "csl_Script_relative"}])");
    }

    // script_execute with the given values after the script index.
    static RValue Execute(double script, std::vector<double> values) {
        // The script index is the first value, so the count handed over is one more than the
        // script itself sees.
        std::vector<RValue> args{Real(script)};
        for (double v : values) args.push_back(Real(v));
        // A marker no script here returns: finding -123 afterwards means the result was left
        // alone.
        RValue result = Real(-123);
        F_ScriptExecute(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        return result;
    }
};

// Covers reads by name, where a number past the count is harmless, and reads by index within the
// count. For 7, 8 and 9.5 the script elements gives (9.5 - 7) * 8 = 20.
TEST_F(ArgumentVariables, AScriptReadsThePassedValuesOnly) {
    EXPECT_EQ(CallScript("count", {7, 8}).val.real, 2);
    EXPECT_EQ(CallScript("second", {7, 8}).val.real, 8);
    RValue third = CallScript("third", {7, 8});
    EXPECT_EQ(RValue_Kind(&third), VALUE_UNDEFINED) << "argumentN past the count is undefined, no error";
    EXPECT_EQ(g_Script.errors.Code_ErrorLast, nullptr);
    EXPECT_EQ(CallScript("count", {}).val.real, 0);
    EXPECT_EQ(CallScript("relative", {}).val.real, 0);
    EXPECT_EQ(CallScript("third_element", {7, 8, 9}).val.real, 9) << "argument[2] passed";
    EXPECT_EQ(CallScript("elements", {7, 8, 9.5}).val.real, (9.5 - 7) * 8) << "argument[k] in arithmetic";
}

// The index 2 is one past the two values passed. Unlike argument2 read by name, which gives
// undefined, the indexed form raises an error that ends the game.
TEST_F(ArgumentVariables, IndexingArgumentPastTheCountIsAFatalError) {
    RValue result{};
    std::string error = ErrorOf([&] { result = CallScript("third_element", {7, 8}); });
    EXPECT_NE(error.find("illegal access of argument, argument is not provided to script"), std::string::npos)
        << error;
    EXPECT_TRUE(g_Script.errors.errorsFinal) << "fatal";
}

TEST_F(ArgumentVariables, AnIndexReadsAnElementOfAnArrayArgument) {
    RValue array{};
    // The value starts as undefined and becomes an array with the first Array_SetElement; its
    // elements are 0, 11, 22, 33 and 44.
    RValue_SetUndefined(&array);
    for (int32_t i = 0; i < 5; i++) {
        RValue element = Real(i * 11);
        ASSERT_TRUE(Array_SetElement(&array, &element, i));
    }
    RValue result{};
    RValue_SetUndefined(&result);
    // The array is the one argument, so index 3 after argument0 picks an element of it, 33, and
    // not a fourth argument.
    ASSERT_TRUE(Script_Call(Script_Find("element3"), nullptr, nullptr, 1, &result, &array));
    EXPECT_EQ(result.val.real, 33);
}

// An assignment may replace a value that was passed but does not create a missing one: with a
// single value there is no slot for argument3, and the script fails at that line.
TEST_F(ArgumentVariables, AssignmentsReachPassedSlotsAndFailPastThem) {
    EXPECT_EQ(CallScript("overwrite", {1, 2}).val.real, 94);
    std::string error = ErrorOf([] { CallScript("beyond", {1}); });
    EXPECT_NE(error.find("Variable set failed argument3"), std::string::npos) << error;
}

TEST_F(ArgumentVariables, ScriptExecuteRunsTheScriptWithItsOwnCount) {
    // The caller's frame (two values) is current again after the call.
    RValue outer[2] = {Real(1), Real(2)};
    // Installed by hand, as there is no calling script here. Comparing the pointer as well as the
    // count afterwards shows that this very frame came back, not a copy.
    g_Script.vm.VMArgs = outer;
    g_Script.vm.VMArgCount = 2;
    int32_t count = Script_Find("count");
    EXPECT_EQ(Execute(count, {1, 2, 3}).val.real, 3);
    EXPECT_EQ(g_Script.vm.VMArgCount, 2);
    EXPECT_EQ(g_Script.vm.VMArgs, outer);
    // Twenty values follow the script index, five more than script_execute passes on.
    std::vector<double> twenty(20, 5.0);
    EXPECT_EQ(Execute(count, twenty).val.real, 15) << "the values past the fifteenth are dropped";
    EXPECT_EQ(Execute(Script_Find("second") + 0.7, {6, 7}).val.real, 7) << "the index is truncated";
    // outer is a local array, so the frame must stop pointing at it before the test returns.
    g_Script.vm.VMArgs = nullptr;
    g_Script.vm.VMArgCount = 0;
}

TEST_F(ArgumentVariables, ScriptExecuteOfAMissingScriptReportsAndLeavesTheResult) {
    // One index lies past the table and one below it; both take the same path to the report.
    for (double index : {99.0, -1.0}) {
        RValue result{};
        std::string error = ErrorOf([&] { result = Execute(index, {1}); });
        EXPECT_NE(error.find("Trying to execute non-existing script."), std::string::npos) << error;
        EXPECT_FALSE(g_Script.errors.errorsFinal) << "not fatal";
        // Execute returned normally, with its marker untouched: a missing script writes no result.
        EXPECT_EQ(result.val.real, -123);
    }
}

TEST_F(ArgumentVariables, ScriptExecuteSharesStringsAndReleasesItsFrame) {
    // These values hold the one reference to each string before the call.
    RValue call[3] = {Real(Script_Find("count")), String("kept"), String("also kept")};
    RValue result = Real(0);
    F_ScriptExecute(result, nullptr, nullptr, 3, call);
    EXPECT_EQ(result.val.real, 2);
    for (int32_t i = 1; i < 3; i++) {
        // A count above 1 would be a leak. A count below it would mean that the frame had released
        // a reference belonging to the caller, and the RValue_Free below would let it go a second
        // time.
        EXPECT_EQ(call[i].val.string->refCount, 1) << "the frame's references were released";
        RValue_Free(&call[i]);
    }
}

// An argument with a constant, then with the value below it (`a + b * 3`, as a sum over a script's arguments
// compiles), read through a built-in variable of self, by pushbltn and as argument[] at a constant index: the
// prepared form takes each as one step, which gives what single steps give for every operator at both places,
// for a real, an int64 and a bool on either side, and for an argument not passed.
class ArgumentArithmetic : public vmgame::GameTest {
protected:
    // No game is loaded here, since each test generates its own scripts; the built-in variables
    // must still be registered before it does.
    void SetUp() override {
        GameTest::SetUp();
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Init();
    }
};

TEST_F(ArgumentArithmetic, ArgumentWithConstantThenValueBelowGivesWhatSingleStepsGive) {
    struct Read {
        const char* name;
        const char* lines;  // the read of the second argument, as assembly lines of a JSON list
        // The one step that the read, the constant and both operators are expected to become.
        VMStepLabel label;
        bool missingIsFatal;  // argument[] past the count stops the game
    };
    const Read reads[] = {
        {"self", R"("push.v self.argument1")", kStepPushBuiltin_PushInt_ArithIV_ArithVV, false},
        {"bltn", R"("push.b.v argument1")", kStepPushBuiltin_PushInt_ArithIV_ArithVV, false},
        {"index", R"("push.i 1", "push.v self.argument[]")", kStepPushBuiltin_PushInt_ArithIV_ArithVV, true},
    };
    const char* ops[] = {"add", "sub", "mul"};
    std::string codes, scripts;
    struct Made {
        std::string name;
        const Read* read;
        int32_t first, second;  // the operators, by their place in ops
    };
    std::vector<Made> made;
    // Three ways of reading times three operators times three gives 27 scripts. Each pushes
    // argument0, reads the second argument, pushes 3, applies the first operator to that argument
    // and 3, and the second operator to argument0 and the outcome.
    for (const Read& read : reads) {
        for (int32_t first = 0; first < 3; first++) {
            for (int32_t second = 0; second < 3; second++) {
                const std::string name = std::string(read.name) + "_" + ops[first] + "_" + ops[second];
                made.push_back({name, &read, first, second});
                codes += (codes.empty() ? "" : ",") + std::string(R"({"name": "csl_Script_)") + name + R"(", "asm": [
                    "push.v self.argument0", )" + read.lines + R"(, "push.i 3", ")" + ops[first] + R"(.i.v", ")" +
                         ops[second] + R"(.v.v", "ret.v"]})";
                scripts += (scripts.empty() ? "" : ",") + std::string(R"({"name": ")") + name +
                           R"(", "code": "csl_Script_)" + name + R"("})";
            }
        }
    }
    LoadGame(R"("builtin_vars": ["argument0", "argument1", "argument"], "codes": [)" + codes + R"(], "scripts": [)" +
             scripts + "]");
    // The second to fifth calls mix int64 and bool with reals on either side; the last passes one
    // value, so argument1 is missing.
    const std::vector<std::vector<RValue>> calls = {
        {Real(2), Real(7.5)}, {Real(-4), Int64(6)}, {Int64(5), Real(2)}, {Real(2), Bool(true)}, {Bool(true), Real(3)},
        {Real(2)},
    };
    // Indexed by first and then second operator, for the first call: mul and then add gives 2 +
    // 7.5 * 3 = 24.5.
    const double expected[3][3] = {{2 + (7.5 + 3), 2 - (7.5 + 3), 2 * (7.5 + 3)},
                                   {2 + (7.5 - 3), 2 - (7.5 - 3), 2 * (7.5 - 3)},
                                   {2 + 7.5 * 3, 2 - 7.5 * 3, 2 * (7.5 * 3)}};
    for (const Made& m : made) {
        // Where the run starts: past the push of the value below.
        const CCode* code = Script_Get(Script_Find(m.name.c_str()))->GetCode();
        // Prepared here just to look at the label; the test owns this form and frees it before
        // running the script.
        VMPrepared* prepared = VM_Prepare(code->bytecode->data, code->bytecode->size);
        EXPECT_EQ(prepared->steps[2].label, m.read->label) << m.name;
        VM_FreePrepared(prepared);
        for (size_t i = 0; i < calls.size(); i++) {
            // With argument[] the missing value would stop the game, so that call is left to the
            // two forms that read it as undefined.
            if (calls[i].size() < 2 && m.read->missingIsFatal) continue;
            SCOPED_TRACE(testing::Message() << m.name << ", call " << i);
            std::string results[2];
            double plain = 0;
            // With a debugger marked as connected the code runs word by word, which gives the
            // single-step result to compare with.
            for (int32_t debug : {0, 1}) {
                g_Script.run.debuggerConnected = debug;
                std::vector<RValue> args = calls[i];
                RValue result{};
                RValue_SetUndefined(&result);
                const std::string error = ErrorOf([&] {
                    Script_Call(Script_Find(m.name.c_str()), nullptr, nullptr, static_cast<int32_t>(args.size()),
                                &result, args.data());
                });
                // Cleared straight after the call, so that the flag does not reach the next script
                // or test.
                g_Script.run.debuggerConnected = 0;
                // Kind, raw bits and error text together make the comparison strict: equal numbers
                // of different kinds, or reals differing in the last bit, do not pass.
                results[debug] = std::to_string(RValue_Kind(&result)) + ":" + std::to_string(result.val.int64) + ":" + error;
                if (!debug) plain = result.val.real;
                RValue_Free(&result);
            }
            EXPECT_EQ(results[0], results[1]);
            // The numbers in the table belong to the first call; the others are held to agreement
            // between the two runs.
            if (i == 0) {
                EXPECT_EQ(plain, expected[m.first][m.second]);
            }
        }
    }
}

// A call whose last arguments are locals pushed one after another takes them in one step, and tells its frame when
// they were all its arguments and all numbers, so that its return looks at none of them: unless the callee assigned
// one meanwhile, whose value the return then lets go. Every case agrees in the plain loop and word by word, and
// the text a global holds is held once again when the call is over.
using ArgumentFrames = ArgumentArithmetic;

// Arguments are pushed last first, so the local pushed last is argument0. Bodies vary in how many
// locals they push, in what lies among them and in what the callee does to its slots.
TEST_F(ArgumentFrames, LocalArgumentsPushedInOneStepGiveWhatSingleStepsGive) {
    constexpr int32_t kHeld = 100000;  // global 0
    struct Case {
        const char* name;
        const char* body;  // after the locals a = 1, b = 2, c = 3, t = the held text and r = an array
        double expected;
        // For a script that calls itself without end; expected is not looked at then.
        bool overflows;
    };
    // In three, weigh sees a = 1 and b = 2 first among three arguments: 3 * 1000 + 1 * 100 + 2 *
    // 10 = 3120. In after_a_constant the 5 takes the second place, giving 3150.
    const Case cases[] = {
        // argument_count * 1000 + argument0 * 100 + argument1 * 10
        {"three", R"("push.v local.c", "push.v local.b", "push.l.v a", "call.i weigh, 3")", 3120, false},
        {"fewer", R"("push.v local.b", "push.v local.a", "call.i weigh, 2")", 2120, false},
        {"more", R"("push.v local.c", "push.v local.c", "push.v local.b", "push.v local.a", "call.i weigh, 4")", 4120, false},
        {"after_a_constant", R"("push.v local.b", "push.i 5", "conv.i.v", "push.v local.a", "call.i weigh, 3")", 3150, false},
        {"text", R"("push.v local.a", "push.v local.t", "push.v local.b", "call.i count, 3")", 3, false},
        {"text_below", R"("push.v global.held", "push.v local.b", "push.v local.a", "call.i count, 3")", 3, false},
        {"array", R"("push.v local.a", "push.v local.r", "push.v local.b", "call.i count, 3")", 3, false},
        {"array_first", R"("push.v local.a", "push.v local.r", "call.i count, 2")", 2, false},
        {"assigned", R"("push.v local.c", "push.v local.a", "call.i take, 2")", 3, false},
        {"assigned_element", R"("push.v local.c", "push.v local.a", "call.i take_element, 2")", 1, false},
        {"made_an_array", R"("push.v local.c", "push.v local.a", "call.i grow, 2")", 3, false},
        {"deep", R"("push.i 300", "conv.i.v", "pop.v.v local.a", "push.v local.a", "call.i down, 1")", 300, false},
        {"endless", R"("push.v local.b", "push.v local.a", "call.i forever, 2")", 0, true},
    };
    // The callees. take, take_element and grow put the held text into an argument slot that came
    // in as a number, and return the other argument to show it is unharmed. down calls itself with
    // one less and adds 1 on the way back, so 300 returns 300 through 301 nested frames; forever
    // has no way out and must exhaust the stack.
    std::string codes = R"(
        {"name": "csl_Script_weigh", "args": 3, "asm": [
            "push.v self.argument_count", "push.i 1000", "mul.i.v", "push.v self.argument0", "push.i 100", "mul.i.v",
            "add.v.v", "push.v self.argument1", "push.i 10", "mul.i.v", "add.v.v", "ret.v"]},
        {"name": "csl_Script_count", "asm": ["push.v self.argument_count", "ret.v"]},
        {"name": "csl_Script_take", "args": 2, "asm": [
            "push.v global.held", "pop.v.v self.argument0", "push.v self.argument1", "ret.v"]},
        {"name": "csl_Script_take_element", "args": 2, "asm": [
            "push.v global.held", "push.i 1", "pop.v.v self.argument[]", "push.v self.argument0", "ret.v"]},
        {"name": "csl_Script_grow", "args": 2, "asm": [
            "push.v global.held", "push.i 2", "pop.v.v self.argument0[]", "push.v self.argument1", "ret.v"]},
        {"name": "csl_Script_down", "args": 1, "locals": ["k"], "asm": [
            "push.v self.argument0", "push.i 0", "set.i.v le", "bf go", "push.i 0", "conv.i.v", "ret.v",
            "go:", "push.v self.argument0", "push.i 1", "sub.i.v", "pop.v.v local.k",
            "push.v local.k", "call.i down, 1", "push.i 1", "add.i.v", "ret.v"]},
        {"name": "csl_Script_forever", "args": 2, "locals": ["a", "b"], "asm": [
            "push.i 1", "conv.i.v", "pop.v.v local.a", "push.v local.a", "push.v local.a", "call.i forever, 2", "ret.v"]})";
    std::string scripts = R"({"name": "weigh", "code": "csl_Script_weigh"}, {"name": "count", "code": "csl_Script_count"},
        {"name": "take", "code": "csl_Script_take"}, {"name": "take_element", "code": "csl_Script_take_element"},
        {"name": "grow", "code": "csl_Script_grow"}, {"name": "down", "code": "csl_Script_down"},
        {"name": "forever", "code": "csl_Script_forever"})";
    for (const Case& c : cases) {
        // Every case script first fills the same five locals, among them a reference to the held
        // text and an array whose element 0 is 5. Each also has to let go of the text and array
        // when it returns.
        codes += std::string(R"(, {"name": "csl_Script_)") + c.name + R"(", "locals": ["a", "b", "c", "t", "r"], "asm": [
            "push.i 1", "conv.i.v", "pop.v.v local.a", "push.i 2", "conv.i.v", "pop.v.v local.b",
            "push.i 3", "conv.i.v", "pop.v.v local.c", "push.v global.held", "pop.v.v local.t",
            "push.i 5", "conv.i.v", "push.i 0", "pop.v.v local.r[]", )" + c.body + R"(, "ret.v"]})";
        scripts += std::string(R"(, {"name": ")") + c.name + R"(", "code": "csl_Script_)" + c.name + R"("})";
    }
    LoadGame(R"("builtin_vars": ["argument0", "argument1", "argument", "argument_count"], "globals": ["held"],
        "codes": [)" + codes + R"(], "scripts": [)" + scripts + "]");
    // Done after LoadGame, as the global belongs to the loaded game. The record is kept so that
    // its reference count can be read after each run.
    RValueString* record = vmgame::HoldTextInGlobal(kHeld, "held by the global");
    for (const Case& c : cases) {
        std::string results[2];
        for (int32_t debug : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.name << (debug ? " word by word" : " in the plain loop"));
            g_Script.run.debuggerConnected = debug;
            RValue r{};
            // Whatever the run prints to stderr is added to the error text, so a message counts
            // whichever way it was given.
            testing::internal::CaptureStderr();
            std::string error = ErrorOf([&] { r = CallScript(c.name, {}); });
            error += testing::internal::GetCapturedStderr();
            g_Script.run.debuggerConnected = 0;
            if (c.overflows) {
                EXPECT_NE(error.find("Stack overflow"), std::string::npos) << error;
            } else {
                EXPECT_EQ(error, "");
                // The kind is required first, since the real member means nothing for a value of
                // another kind.
                ASSERT_EQ(RValue_Kind(&r), VALUE_REAL) << error;
                EXPECT_EQ(r.val.real, c.expected);
            }
            results[debug] = std::to_string(RValue_Kind(&r)) + ":" + std::to_string(r.val.int64) + ":" + error;
            RValue_Free(&r);
            // Just the global's own reference may remain. A higher count means that a local or an
            // argument slot was not released; this is checked after the overflow too, whose calls
            // never reached their return.
            EXPECT_EQ(record->refCount, 1);
        }
        // Compared for the overflowing case as well, so both ways of running must report the same
        // error text.
        EXPECT_EQ(results[0], results[1]) << c.name;
    }
}

}  // namespace
