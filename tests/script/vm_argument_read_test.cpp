// Reads of argument0..15 inside a script: plain numbers come straight from the argument frame, every
// other kind and every missing argument through the getter; names that only look alike (argument_count,
// argument10 beside argument1) keep their own meaning.
#include <string>
#include <vector>

#include "script/builtin_variables.h"
#include "script/code.h"
#include "shell/game_data_fixture.h"
#include "vm_fixture.h"

namespace {

int g_getterCalls = 0;

bool GetReadArgument(int32_t k, RValue* out) {
    g_getterCalls++;
    RValue_Free(out);
    if (k >= g_Script.vm.VMArgCount) {
        RValue_SetUndefined(out);
        return true;
    }
    RValue_CopyNew(out, &g_Script.vm.VMArgs[k]);
    return true;
}
bool GV_ReadArgument0(CInstance*, int32_t, RValue* out) { return GetReadArgument(0, out); }
bool GV_ReadArgument1(CInstance*, int32_t, RValue* out) { return GetReadArgument(1, out); }
bool GV_Argument10(CInstance*, int32_t, RValue* out) { return GetReadArgument(10, out); }
bool GV_ReadArgumentCount(CInstance*, int32_t, RValue* out) {
    RValue_InitReal(out, g_Script.vm.VMArgCount);
    return true;
}
// A look-alike name that is no argument slot: always 7.
bool GV_ReadSeven(CInstance*, int32_t, RValue* out) {
    RValue_InitReal(out, 7);
    return true;
}

RValue ArgReal(double d) {
    RValue v{};
    RValue_InitReal(&v, d);
    return v;
}
RValue ArgInt64(int64_t i) {
    RValue v{};
    v.kind = VALUE_INT64;
    v.val.int64 = i;
    return v;
}

class VmArgumentReads : public gamedata::LoadTest {
protected:
    void SetUp() override {
        LoadTest::SetUp();
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Add("argument_count", GV_ReadArgumentCount, nullptr);
        Variable_BuiltIn_Add("argument01", GV_ReadSeven, nullptr);
        Variable_BuiltIn_Add("argument1", GV_ReadArgument1, nullptr);
        Variable_BuiltIn_Add("argument10", GV_Argument10, nullptr);
        Variable_BuiltIn_Add("argument0", GV_ReadArgument0, nullptr);
    }
    void TearDown() override {
        LoadTest::TearDown();
        Variable_BuiltIn_Free();
    }

    void LoadGame() {
        // weigh() = argument0 + argument1 * 10 + argument10 * 100 + argument_count * 1000 + argument01 * 10000
        // first() = argument0; second() = argument1 (the same read twice, so a string is seen twice)
        std::string recipe = R"({"bytecode_version": 16,
            "builtin_vars": ["argument_count", "argument01", "argument1", "argument10", "argument0"],
            "codes": [
              {"name": "csl_Script_weigh", "args": 0, "asm": [
                "push.v self.argument0",
                "push.v self.argument1", "push.d 10", "mul.d.v", "add.v.v",
                "push.v self.argument10", "push.d 100", "mul.d.v", "add.v.v",
                "push.v self.argument_count", "push.d 1000", "mul.d.v", "add.v.v",
                "push.v self.argument01", "push.d 10000", "mul.d.v", "add.v.v", "ret.v"]},
              {"name": "csl_Script_first", "args": 0, "asm": ["push.v self.argument0", "ret.v"]},
              {"name": "csl_Script_second", "args": 0, "asm": [
                "push.v self.argument1", "pop.v.v global.keep", "push.v self.argument1", "ret.v"]}],
            "globals": ["keep"],
            "scripts": [{"name": "weigh", "code": "csl_Script_weigh"}, {"name": "first", "code": "csl_Script_first"},
                        {"name": "second", "code": "csl_Script_second"}]})";
        ASSERT_TRUE(BuildAndLoad(recipe)) << LoadErrorText();
        ASSERT_TRUE(Script_Prepare());
    }

    static RValue Call(const char* name, std::vector<RValue> args) {
        RValue result{};
        RValue_SetUndefined(&result);
        int32_t index = Script_Find(name);
        EXPECT_GE(index, 0) << name;
        Script_Call(index, nullptr, nullptr, static_cast<int32_t>(args.size()), &result, args.data());
        for (RValue& a : args) RValue_Free(&a);
        return result;
    }

    // A script called with its arguments: what it gives back, and whether an argument's getter was asked.
    struct ReadCase {
        const char* script;
        std::vector<RValue> args;
        uint32_t kind;
        double real;  // a real given back (an int64 one is always 2^40)
        const char* text;
        bool getterCalled;
    };
    static void ExpectReads(std::vector<ReadCase>& cases) {
        for (ReadCase& c : cases) {
            SCOPED_TRACE(std::string(c.script) + " of " + std::to_string(c.args.size()));
            g_getterCalls = 0;
            RValue r = Call(c.script, c.args);
            EXPECT_EQ(RValue_Kind(&r), c.kind);
            if (c.kind == VALUE_REAL) { EXPECT_EQ(r.val.real, c.real); }
            if (c.kind == VALUE_INT64) { EXPECT_EQ(r.val.int64, 1ll << 40); }
            if (c.text) { EXPECT_STREQ(RValue_GetCString(&r), c.text); }
            EXPECT_EQ(g_getterCalls > 0, c.getterCalled);
            RValue_Free(&r);
        }
    }
};

}  // namespace

TEST_F(VmArgumentReads, EachNameReadsItsOwnSlot) {
    LoadGame();
    struct Case {
        const char* name;
        std::vector<RValue> args;
        double expected;
    };
    std::vector<RValue> eleven;
    for (int i = 1; i <= 11; i++) eleven.push_back(ArgReal(i));
    std::vector<Case> cases = {
        {"eleven reals", eleven, 1 + 20 + 1100 + 11000 + 70000},
        {"int64 and real", {ArgInt64(3), ArgReal(4), ArgReal(0), ArgReal(0), ArgReal(0), ArgReal(0), ArgReal(0), ArgReal(0), ArgReal(0),
                            ArgReal(0), ArgInt64(5)},
         3 + 40 + 500 + 11000 + 70000},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue r = Call("weigh", c.args);
        EXPECT_EQ(r.val.real, c.expected);
        RValue_Free(&r);
    }
}

TEST_F(VmArgumentReads, MissingArgumentsGoThroughTheGetter) {
    LoadGame();
    using Case = ReadCase;
    RValue text{};
    text.kind = VALUE_STRING;
    text.val.string = new RValueString("words");
    std::vector<Case> cases = {
        {"first", {ArgReal(2.5)}, VALUE_REAL, 2.5, nullptr, false},
        {"first", {ArgInt64(1ll << 40)}, VALUE_INT64, 0, nullptr, false},
        {"first", {}, VALUE_UNDEFINED, 0, nullptr, true},
        {"second", {ArgReal(1)}, VALUE_UNDEFINED, 0, nullptr, true},
        // a text is read from the frame as a number is, its record shared with the caller's
        {"second", {ArgReal(1), text}, VALUE_STRING, 0, "words", false},
    };
    ExpectReads(cases);
}

// argument[i]: the frame's value, undefined past the passed ones (counted with the numbered getters).
bool GV_ReadArgumentArray(CInstance*, int32_t index, RValue* out) {
    return index >= 0 && index < 16 ? GetReadArgument(index, out) : GetReadArgument(16, out);
}

// Arguments read through other and the built-in scope, and argument[i] through self, other and the built-in scope,
// are the running frame's, as through self: a passed one straight from the frame, a missing one through its getter.
TEST_F(VmArgumentReads, EveryScopeReadsTheRunningFrame) {
    Variable_BuiltIn_Add("argument", GV_ReadArgumentArray, nullptr);
    // sum() = other.argument0 + builtin.argument1 * 10 + self.argument[1] * 100 + other.argument[0] * 1000 +
    //         builtin.argument[1] * 10000
    // pick_other() = other.argument1; pick_builtin() = builtin.argument1; element() = builtin.argument[argument0]
    std::string recipe = R"({"bytecode_version": 16,
        "builtin_vars": ["argument_count", "argument01", "argument1", "argument10", "argument0", "argument"],
        "codes": [
          {"name": "csl_Script_sum", "args": 0, "asm": [
            "push.v other.argument0",
            "push.v builtin.argument1", "push.d 10", "mul.d.v", "add.v.v",
            "push.e 1", "push.v self.argument[]", "push.d 100", "mul.d.v", "add.v.v",
            "push.e 0", "push.v other.argument[]", "push.d 1000", "mul.d.v", "add.v.v",
            "push.e 1", "push.v builtin.argument[]", "push.d 10000", "mul.d.v", "add.v.v", "ret.v"]},
          {"name": "csl_Script_pick_other", "args": 0, "asm": ["push.v other.argument1", "ret.v"]},
          {"name": "csl_Script_pick_builtin", "args": 0, "asm": ["push.v builtin.argument1", "ret.v"]},
          {"name": "csl_Script_element", "args": 0, "asm": [
            "push.v self.argument0", "conv.v.i", "push.v builtin.argument[]", "ret.v"]}],
        "scripts": [{"name": "sum", "code": "csl_Script_sum"}, {"name": "pick_other", "code": "csl_Script_pick_other"},
                    {"name": "pick_builtin", "code": "csl_Script_pick_builtin"},
                    {"name": "element", "code": "csl_Script_element"}]})";
    ASSERT_TRUE(BuildAndLoad(recipe)) << LoadErrorText();
    ASSERT_TRUE(Script_Prepare());
    const auto text = [](const char* s) {
        RValue v{};
        v.kind = VALUE_STRING;
        v.val.string = new RValueString(s);
        return v;
    };
    using Case = ReadCase;
    std::vector<Case> cases = {
        {"sum", {ArgReal(3), ArgReal(4)}, VALUE_REAL, 3 + 40 + 400 + 3000 + 40000, nullptr, false},
        {"pick_other", {ArgReal(1), ArgReal(2.5)}, VALUE_REAL, 2.5, nullptr, false},
        {"pick_other", {ArgReal(1), text("other")}, VALUE_STRING, 0, "other", false},
        {"pick_other", {ArgReal(1)}, VALUE_UNDEFINED, 0, nullptr, true},
        {"pick_builtin", {ArgReal(1), ArgInt64(1ll << 40)}, VALUE_INT64, 0, nullptr, false},
        {"pick_builtin", {ArgReal(1), text("built-in")}, VALUE_STRING, 0, "built-in", false},
        {"pick_builtin", {}, VALUE_UNDEFINED, 0, nullptr, true},
        {"element", {ArgReal(1), text("second")}, VALUE_STRING, 0, "second", false},
        {"element", {ArgReal(0)}, VALUE_REAL, 0, nullptr, false},
        {"element", {ArgReal(2), ArgReal(5)}, VALUE_UNDEFINED, 0, nullptr, true},
        {"element", {ArgReal(-1)}, VALUE_UNDEFINED, 0, nullptr, true},
    };
    ExpectReads(cases);
}
