// The argument variables and script_execute, run end to end: scripts assembled by the project's tools,
// loaded by the real chunk readers, reading their arguments through the registered built-in variables.
#include <string>
#include <vector>

#include "script/runtime_error.h"
#include "script/script.h"
#include "script/script_fixtures.h"
#include "script/vm_game_fixture.h"
#include "world/variables.h"

using namespace scripttest;

namespace {

class ArgumentVariables : public vmgame::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The game run's own registration instead of the fixture's three stand-ins.
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Init();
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
        std::vector<RValue> args{Real(script)};
        for (double v : values) args.push_back(Real(v));
        RValue result = Real(-123);
        F_ScriptExecute(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
        return result;
    }
};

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

TEST_F(ArgumentVariables, IndexingArgumentPastTheCountIsAFatalError) {
    RValue result{};
    std::string error = ErrorOf([&] { result = CallScript("third_element", {7, 8}); });
    EXPECT_NE(error.find("illegal access of argument, argument is not provided to script"), std::string::npos)
        << error;
    EXPECT_TRUE(g_Script.errors.errorsFinal) << "fatal";
}

TEST_F(ArgumentVariables, AnIndexReadsAnElementOfAnArrayArgument) {
    RValue array{};
    RValue_SetUndefined(&array);
    for (int32_t i = 0; i < 5; i++) {
        RValue element = Real(i * 11);
        ASSERT_TRUE(Array_SetElement(&array, &element, i));
    }
    RValue result{};
    RValue_SetUndefined(&result);
    ASSERT_TRUE(Script_Call(Script_Find("element3"), nullptr, nullptr, 1, &result, &array));
    EXPECT_EQ(result.val.real, 33);
}

TEST_F(ArgumentVariables, AssignmentsReachPassedSlotsAndFailPastThem) {
    EXPECT_EQ(CallScript("overwrite", {1, 2}).val.real, 94);
    std::string error = ErrorOf([] { CallScript("beyond", {1}); });
    EXPECT_NE(error.find("Variable set failed argument3"), std::string::npos) << error;
}

TEST_F(ArgumentVariables, ScriptExecuteRunsTheScriptWithItsOwnCount) {
    // The caller's frame (two values) is current again after the call.
    RValue outer[2] = {Real(1), Real(2)};
    g_Script.vm.VMArgs = outer;
    g_Script.vm.VMArgCount = 2;
    int32_t count = Script_Find("count");
    EXPECT_EQ(Execute(count, {1, 2, 3}).val.real, 3);
    EXPECT_EQ(g_Script.vm.VMArgCount, 2);
    EXPECT_EQ(g_Script.vm.VMArgs, outer);
    std::vector<double> twenty(20, 5.0);
    EXPECT_EQ(Execute(count, twenty).val.real, 15) << "the values past the fifteenth are dropped";
    EXPECT_EQ(Execute(Script_Find("second") + 0.7, {6, 7}).val.real, 7) << "the index is truncated";
    g_Script.vm.VMArgs = nullptr;
    g_Script.vm.VMArgCount = 0;
}

TEST_F(ArgumentVariables, ScriptExecuteOfAMissingScriptReportsAndLeavesTheResult) {
    for (double index : {99.0, -1.0}) {
        RValue result{};
        std::string error = ErrorOf([&] { result = Execute(index, {1}); });
        EXPECT_NE(error.find("Trying to execute non-existing script."), std::string::npos) << error;
        EXPECT_FALSE(g_Script.errors.errorsFinal) << "not fatal";
        EXPECT_EQ(result.val.real, -123);
    }
}

TEST_F(ArgumentVariables, ScriptExecuteSharesStringsAndReleasesItsFrame) {
    RValue call[3] = {Real(Script_Find("count")), String("kept"), String("also kept")};
    RValue result = Real(0);
    F_ScriptExecute(result, nullptr, nullptr, 3, call);
    EXPECT_EQ(result.val.real, 2);
    for (int32_t i = 1; i < 3; i++) {
        EXPECT_EQ(call[i].val.string->refCount, 1) << "the frame's references were released";
        RValue_Free(&call[i]);
    }
}

}  // namespace
