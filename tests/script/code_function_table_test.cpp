// The built-in function table (growth, lookup order, argument counts) and the argument helpers with their
// fatal messages.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <string>

#include "platform/platform_state.h"
#include "script/argument_helpers.h"
#include "script/function_table.h"
#include "script/runtime_error.h"
#include "script/value.h"
#include "script_fixtures.h"
#include "shell/game_data_fixture.h"
#include "platform/switches.h"

using namespace scripttest;

namespace {

// Two routines that do nothing. The tests compare their addresses to tell which table entry they
// were given.
void FirstFn(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void SecondFn(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// The table is global state, so it is emptied on both sides of each test: before, so that ids
// count from 0, and after, so that later tests do not find these entries.
class CodeFunctionTable : public ::testing::Test {
protected:
    void SetUp() override { Code_Function_Clear(); }
    void TearDown() override { Code_Function_Clear(); }
};

}  // namespace

// Add returns the new number of entries, not the index: the first call gives 1 for index 0, and
// adding f500 gives 501 while Find reports 500.
TEST_F(CodeFunctionTable, GrowsByFiveHundredAndKeepsIndexes) {
    EXPECT_EQ(Code_Function_Add("f0", FirstFn, 1), 1);
    // Together with f0 this makes exactly 500 entries, which fill the first block without making
    // it grow.
    for (int i = 1; i < 500; ++i) Code_Function_Add(("f" + std::to_string(i)).c_str(), FirstFn, 0);
    EXPECT_EQ(Code_Function_Count(), 500);
    EXPECT_EQ(Code_Function_Capacity(), 500);
    EXPECT_EQ(Code_Function_Add("f500", SecondFn, -1), 501);
    EXPECT_EQ(Code_Function_Capacity(), 1000);
    // 499 and 500 lie on either side of the growth step, so a name lost or moved while growing
    // would show here. The preset -2 is neither a valid index nor the -1 of a failed lookup.
    for (int i : {0, 250, 499, 500}) {
        int32_t id = -2;
        ASSERT_TRUE(Code_Function_Find(("f" + std::to_string(i)).c_str(), &id));
        EXPECT_EQ(id, i);
    }
    EXPECT_STREQ(Code_Function_Get(0)->name, "f0");
    EXPECT_EQ(Code_Function_Get(500)->routine, SecondFn);
    // The index equal to the count is already out of range and gives null, not an unused slot.
    EXPECT_EQ(Code_Function_Get(501), nullptr);

    // The 80-character name becomes entry 501, since 501 entries exist already. It is read back by
    // index because the stored name is the shortened one.
    std::string longName(80, 'n');
    Code_Function_Add(longName.c_str(), FirstFn, 0);
    EXPECT_EQ(std::string(Code_Function_Get(501)->name), std::string(63, 'n')) << "a name keeps 63 bytes";
}

// The entries get indexes 0, 1 and 2 in this order. A duplicate name is accepted and the lower
// index wins the lookup, so the second "dup" can be reached by index only.
TEST_F(CodeFunctionTable, LookupFindsTheFirstAndKnowsScriptExecute) {
    Code_Function_Add("dup", FirstFn, 1);
    Code_Function_Add("script_execute", FirstFn, -1);
    Code_Function_Add("dup", SecondFn, 2);
    int32_t id = 7;
    EXPECT_TRUE(Code_Function_Find("dup", &id));
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(Code_Function_Find("script_execute", &id));
    EXPECT_EQ(id, kFunctionIdScriptExecute) << "even with a built-in of that name";
    // "Dup" is in the list because the lookup is case-sensitive. The id is set to 7 before each
    // call to prove that a miss writes -1 and does not leave the old value.
    for (const char* missing : {"", "Dup", "nothing"}) {
        id = 7;
        EXPECT_FALSE(Code_Function_Find(missing, &id)) << missing;
        EXPECT_EQ(id, -1);
    }
    id = 7;
    EXPECT_FALSE(Code_Function_Find(nullptr, &id));
    EXPECT_EQ(id, -1);

    // Entry 0 held FirstFn until now, so its check shows the swap; entry 2 was added with SecondFn
    // and has to keep it.
    Code_Function_Replace("dup", SecondFn);
    EXPECT_EQ(Code_Function_Get(0)->routine, SecondFn);
    EXPECT_EQ(Code_Function_Get(2)->routine, SecondFn);
    Code_Function_Replace("absent", FirstFn);  // nothing happens
}

// -1 as an argument count means that any number is accepted, and it is passed through unchanged.
// It must not be confused with -100, the answer for an id that stands for no function.
TEST_F(CodeFunctionTable, InfoAndArgumentCounts) {
    Code_Function_Add("two", FirstFn, 2);
    Code_Function_Add("any", SecondFn, -1);
    const char* name = "untouched";
    BuiltinRoutine routine = nullptr;
    int32_t count = 99;
    Code_Function_GetInfo(1, &name, &routine, &count);
    EXPECT_STREQ(name, "any");
    EXPECT_EQ(routine, SecondFn);
    EXPECT_EQ(count, -1);
    // The call for index 1 has overwritten the name, so it is set again to show that indexes 2 and
    // -1, both outside the two entries, leave the caller's variables alone.
    name = "untouched";
    Code_Function_GetInfo(2, &name, &routine, &count);
    Code_Function_GetInfo(-1, &name, &routine, &count);
    EXPECT_STREQ(name, "untouched");

    // Ids 2 and -1 miss the two-entry table and give -100, and so does 500000. 100000 and
    // kFunctionIdScriptExecute give -1, the same as "any".
    struct {
        int32_t id;
        int32_t expected;
    } cases[] = {{0, 2}, {1, -1}, {2, -100}, {-1, -100}, {100000, -1}, {kFunctionIdScriptExecute, -1}, {500000, -100}};
    for (const auto& c : cases) EXPECT_EQ(Code_Function_ArgCount(c.id), c.expected) << c.id;
}

class CodeFunctionScripts : public gamedata::LoadTest {};

// Scripts are searched before built-ins: "move" exists as both and resolves to the script, while
// "other" still resolves to its table index.
TEST_F(CodeFunctionScripts, AScriptHidesABuiltInOfItsName) {
    // The id 1 expected for "other" below holds only if the table is empty at this point.
    Code_Function_Add("move", FirstFn, 1);
    Code_Function_Add("other", FirstFn, 0);
    // The null entry takes script index 0, so "move" has index 1 and the expected id is the script
    // base plus 1. A loader that skipped the hole would give the base itself.
    ASSERT_TRUE(BuildAndLoad(R"({"bytecode_version": 16,
        "codes": [{"name": "csl_Script_move", "asm": ["exit.i"]}],
        "scripts": [null, {"name": "move", "code": "csl_Script_move"}]})"))
        << LoadErrorText();
    int32_t id = -2;
    EXPECT_TRUE(Code_Function_Find("move", &id));
    EXPECT_EQ(id, kFunctionIdScriptBase + 1);
    EXPECT_TRUE(Code_Function_Find("other", &id));
    EXPECT_EQ(id, 1);
}

// ---- Argument helpers ------------------------------------------------------------------------------------

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Errors end the game instead of the process, without a dialog, so the messages can be read back.
class CodeArguments : public ::testing::Test {
protected:
    // The switches are copied before any is changed, so that TearDown can restore them all. With
    // relaunched set, a fatal error comes back to the caller; the exit test at the end clears it
    // to get a real exit. CurrentBuiltin supplies the name that the error messages start with.
    void SetUp() override {
        m_saved = g_Platform.switches;
        g_Platform.switches.headless = true;
        g_Platform.switches.relaunched = true;
        Code_Function_Clear();
        Code_Function_Add("show_debug_message", FirstFn, -1);
        g_Script.builtins.CurrentBuiltin = Code_Function_Get(0);
    }
    // All of this is global and would leak into later tests. CurrentBuiltin points at a table
    // entry, so it is set to null before the table is cleared.
    void TearDown() override {
        g_Platform.switches = m_saved;
        g_Script.errors.errorsFinal = false;
        g_Script.builtins.CurrentBuiltin = nullptr;
        Code_Function_Clear();
    }

private:
    RunnerSwitches m_saved;
};

// Searches for a part only, because a report has more text around the message than the tests spell
// out.
bool TableContains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST_F(CodeArguments, NumbersFromEveryKindThatConverts) {
    RValue nineTenths = Real(3.9), minus = Real(-3.9), nan = Real(kNaN), inf = Real(-kInf), twelve = String("12"),
           big = Real(3e10), minusOne = Real(-1.0), i64 = Int64(0x100000005ll), i32 = Int32(-7), half = Real(0.5),
           justAbove = Real(0.51), boolNaN = Bool(false), hexText = String(" 0x1F "), junk = String("12abc");
    // Puts NaN into a value that keeps its bool kind. NaN differs from 0.0, so it counts as true
    // below, whereas a real NaN counts as false.
    boolNaN.val.real = kNaN;

    // Reals are cut towards zero, so 3.9 gives 3 and -3.9 gives -3. NaN and infinity give 0, but a
    // finite value that does not fit, such as 3e10, gives the smallest int32.
    EXPECT_EQ(KXGetInt32(&nineTenths, 0), 3);
    EXPECT_EQ(KXGetInt32(&minus, 0), -3);
    EXPECT_EQ(KXGetInt32(&nan, 0), 0);
    EXPECT_EQ(KXGetInt32(&inf, 0), 0);
    EXPECT_EQ(KXGetInt32(&twelve, 0), 12);
    EXPECT_EQ(KXGetInt32(&big, 0), std::numeric_limits<int32_t>::min()) << "out of range";
    EXPECT_EQ(KXGetInt32(&i64, 0), 5) << "low word";
    // Blanks around the number are ignored and the 0x prefix is read: 16 + 15 = 31. "12abc" in the
    // next check is not read as 12; the whole text has to be a number.
    EXPECT_EQ(KXGetInt32(&hexText, 0), 31);
    EXPECT_EQ(KXGetInt32(&junk, 0), 0) << "NaN from the text";

    // -1.0 wraps to 2^32 - 1 here, where a clamp would give 0.
    EXPECT_EQ(KXGetUint32(&minusOne, 0), 4294967295u);
    EXPECT_EQ(KXGetUint32(&i32, 0), static_cast<uint32_t>(-7));
    EXPECT_EQ(KXGetInt64(&i32, 0), -7) << "sign-extended";
    EXPECT_EQ(KXGetInt64(&i64, 0), 0x100000005ll);
    EXPECT_EQ(KXGetInt64(&big, 0), 30000000000ll);

    EXPECT_EQ(KXGetReal(&nan, 0), 0.0);
    EXPECT_EQ(KXGetReal(&i32, 0), -7.0);
    EXPECT_TRUE(std::isnan(KXGetReal(&junk, 0))) << "a string's NaN comes through";
    EXPECT_EQ(KXGetReal(&twelve, 0), 12.0);
    EXPECT_EQ(KXGetFloat(&nineTenths, 0), 3.9f);
    EXPECT_EQ(KXGetFloat(&inf, 0), 0.0f);
    EXPECT_EQ(KXGetFloat(&i64, 0), static_cast<float>(0x100000005ll));

    // A number is true only above 0.5: exactly 0.5 is false, 0.51 is true, and the negative -7 is
    // false although it is not zero.
    EXPECT_FALSE(KXGetBool(&half, 0));
    EXPECT_TRUE(KXGetBool(&justAbove, 0));
    EXPECT_FALSE(KXGetBool(&nan, 0));
    EXPECT_TRUE(KXGetBool(&boolNaN, 0)) << "a bool is true when not 0.0";
    EXPECT_FALSE(KXGetBool(&i32, 0));
    EXPECT_TRUE(KXGetBool(&i64, 0));

    // The address needs more than 32 bits, so a helper that passed it through an int32 would
    // return 0x23456789.
    RValue pointer = Pointer(0x123456789ull), realPointer = Real(-2.7);
    EXPECT_EQ(KXGetPtrOrInt(&pointer, 0), static_cast<intptr_t>(0x123456789ull));
    EXPECT_EQ(KXGetPtrOrInt(&realPointer, 0), -2);
    EXPECT_EQ(KXGetPtr(&pointer, 0), reinterpret_cast<void*>(0x123456789ull));

    RValue noText = EmptyString();
    RValue object = Kind(VALUE_OBJECT);
    EXPECT_STREQ(KXGetString(&twelve, 0), "12");
    EXPECT_EQ(KXGetString(&noText, 0), nullptr);
    // ErrorOf runs the call and returns the error report, so an empty result means that no error
    // was raised. Null alone does not signal an error here: noText gives null as well.
    EXPECT_EQ(ErrorOf([&] { EXPECT_EQ(KXGetString(&object, 0), nullptr); }), "") << "an object is no error";

    for (RValue* v : {&twelve, &hexText, &junk}) RValue_Free(v);
}

// Indexes count from 0 in the calls and from 1 in the messages, so KXGetBool(args, 1) reads
// args[1] and reports "argument 2". The number in brackets is the kind of the value: 0 real, 1
// string, 3 pointer, 5 undefined.
TEST_F(CodeArguments, WrongKindsAreFatalAndNameTheBuiltIn) {
    RValue args[3] = {Real(1), String("text"), Pointer(8)};
    RValue undefinedValue = Undefined();
    // Each lambda also checks what the helper returns once the error has been raised: false, zero
    // or null, but -1 for pointer-or-int. The int64 and pointer messages carry neither the kind
    // nor a tag.
    struct {
        const char* what;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"bool of a string", [&] { EXPECT_FALSE(KXGetBool(args, 1)); },
         "show_debug_message argument 2 incorrect type (1) expecting a Number (KXGB)"},
        {"string of a real", [&] { EXPECT_EQ(KXGetString(args, 0), nullptr); },
         "show_debug_message argument 1 incorrect type (0) expecting a String (KXGS)"},
        {"real of a pointer", [&] { EXPECT_EQ(KXGetReal(args, 2), 0.0); },
         "show_debug_message argument 3 incorrect type (3) expecting a Number (KXGR)"},
        {"float of a string", [&] { EXPECT_EQ(KXGetFloat(args, 1), 0.0f); },
         "show_debug_message argument 2 incorrect type (1) expecting a Number (KXGF)"},
        {"int32 of undefined", [&] { EXPECT_EQ(KXGetInt32(&undefinedValue, 0), 0); },
         "show_debug_message argument 1 incorrect type (5) expecting a Number (KXGI32)"},
        {"uint32 of a pointer", [&] { EXPECT_EQ(KXGetUint32(args, 2), 0u); },
         "show_debug_message argument 3 incorrect type (3) expecting a Number (KXGU32)"},
        {"int64 of a pointer", [&] { EXPECT_EQ(KXGetInt64(args, 2), 0); },
         "show_debug_message argument 3 incorrect type expecting a Number"},
        {"pointer of a real", [&] { EXPECT_EQ(KXGetPtr(args, 0), nullptr); },
         "show_debug_message argument 1 incorrect type expecting a Pointer"},
        {"pointer-or-int of a string", [&] { EXPECT_EQ(KXGetPtrOrInt(args, 1), -1); },
         "show_debug_message argument 2 incorrect type (1) expecting a Number or Pointer"},
    };
    for (const auto& c : cases) {
        std::string report = ErrorOf(c.call);
        EXPECT_TRUE(TableContains(report, c.message)) << c.what << "\n" << report;
        EXPECT_TRUE(TableContains(report, "FATAL ERROR in")) << c.what;
    }
    // KXGetBool and KXGetInt32 take more kinds than this helper, which turns down a bool although
    // it holds a number.
    RValue boolean = Bool(true);
    EXPECT_TRUE(TableContains(ErrorOf([&] { KXGetPtrOrInt(&boolean, 0); }), "incorrect type (13)")) << "bool is refused";
    RValue_Free(&args[1]);
}

TEST_F(CodeArguments, AWrongKindEndsTheProcessWithCodeOne) {
    // The block runs in a child process, so clearing relaunched and leaving the string unfreed do
    // not touch the other tests.
    EXPECT_EXIT(
        {
            g_Platform.switches.relaunched = false;
            RValue text = String("x");
            KXGetInt64(&text, 0);  // converts: no error
            RValue pointer = Pointer(1);
            KXGetInt32(&pointer, 0);
        },
        ::testing::ExitedWithCode(1), "");
}
