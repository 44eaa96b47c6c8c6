// The built-in convention: every result writer over the real 0 a call hands in and over a result that
// still holds a shared string, the value copy's kind word and flags, argument reads past the count a
// call gave, and the registration of a table in order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "script/builtin.h"
#include "script/function_table.h"
#include "script/value.h"

namespace {

// What a call hands a routine: the real 0 with no flags.
RValue CallResult() {
    RValue result;
    // The 64-bit payload is cleared through its integer member. The double 0.0 has all bits zero
    // as well, so this is also the real 0.
    result.val.int64 = 0;
    result.flags = 0;
    result.kind = VALUE_REAL;
    return result;
}

// Only the address counts: the pointer row stores &dummy and compares it, and nothing reads the
// int.
int dummy;

// One row per writer. Keeping write and check apart lets the same row run over a fresh real 0 and
// over a result that still holds a string, so a writer added to the table is covered by both
// tests.
struct WriterCase {
    const char* name;
    std::function<void(RValue&)> write;
    std::function<void(const RValue&)> check;
};

const WriterCase kWriters[] = {
    {"real", [](RValue& r) { Result_Real(r, 2.5); },
     [](const RValue& r) {
         EXPECT_EQ(r.kind, VALUE_REAL);
         EXPECT_EQ(r.val.real, 2.5);
     }},
    {"bool", [](RValue& r) { Result_Bool(r, true); },
     [](const RValue& r) {
         // A bool keeps its truth as the real 1.0, not as an integer 1, so the payload is read
         // through val.real.
         EXPECT_EQ(r.kind, VALUE_BOOL);
         EXPECT_EQ(r.val.real, 1.0);
     }},
    {"int32", [](RValue& r) { Result_Int32(r, -1); },
     [](const RValue& r) {
         // As 32 bits, -1 is 0xFFFFFFFF. Read as 64 bits it stays 4294967295 only if the upper
         // half was cleared; a sign-extended store would read back as -1.
         EXPECT_EQ(r.kind, VALUE_INT32);
         EXPECT_EQ(r.val.int64, 0xFFFFFFFFll) << "upper bytes zero";
     }},
    {"int64", [](RValue& r) { Result_Int64(r, -5); },
     [](const RValue& r) {
         EXPECT_EQ(r.kind, VALUE_INT64);
         EXPECT_EQ(r.val.int64, -5);
     }},
    {"pointer", [](RValue& r) { Result_Pointer(r, &dummy); },
     [](const RValue& r) {
         EXPECT_EQ(r.kind, VALUE_PTR);
         EXPECT_EQ(r.val.pointer, &dummy);
     }},
    {"undefined", [](RValue& r) { Result_Undefined(r); },
     [](const RValue& r) {
         EXPECT_EQ(r.kind, VALUE_UNDEFINED);
         EXPECT_EQ(r.val.int64, 0);
     }},
    {"string", [](RValue& r) { Result_String(r, "abc"); },
     [](const RValue& r) {
         // ASSERT leaves only this lambda, so text and count are not read through a payload that
         // is no string. The calling test carries on.
         ASSERT_EQ(r.kind, VALUE_STRING);
         EXPECT_STREQ(RValue_GetCString(&r), "abc");
         // The result is the only holder of the new string, so the single RValue_Free in each test
         // is enough.
         EXPECT_EQ(r.val.string->refCount, 1);
     }},
    {"owned text", [](RValue& r) { Result_OwnedText(r, KXStrDup("xyz")); },
     [](const RValue& r) {
         // The row keeps no pointer to the duplicate and does not free it: the buffer passes to
         // the writer.
         ASSERT_EQ(r.kind, VALUE_STRING);
         EXPECT_STREQ(RValue_GetCString(&r), "xyz");
     }},
    {"copy of a real", [](RValue& r) {
         // source ends with this lambda, so the result must hold its own 7.0 by the time check
         // runs.
         RValue source = CallResult();
         source.val.real = 7;
         Result_Copy(r, &source);
     },
     [](const RValue& r) {
         EXPECT_EQ(r.kind, VALUE_REAL);
         EXPECT_EQ(r.val.real, 7.0);
     }},
    {"copy of none", [](RValue& r) { Result_Copy(r, nullptr); },
     [](const RValue& r) { EXPECT_EQ(r.kind, VALUE_UNDEFINED); }},
};

TEST(BuiltinResult, WritersFillTheRealZeroACallHandsIn) {
    for (const WriterCase& c : kWriters) {
        SCOPED_TRACE(c.name);
        RValue result = CallResult();
        c.write(result);
        c.check(result);
        // Checked here rather than in the rows, because the flag word must be 0 after every
        // writer.
        EXPECT_EQ(result.flags, 0u);
        RValue_Free(&result);
    }
}

// kept holds a second reference, so the string outlives the write and its count can still be read.
// The count runs 1, then 2 after the copy, then 1 after the writer; a writer that just overwrote
// the payload would leave it at 2.
TEST(BuiltinResult, WritersReleaseTheStringTheResultHeld) {
    for (const WriterCase& c : kWriters) {
        SCOPED_TRACE(c.name);
        RValue kept = CallResult();
        RValue_MakeString(&kept, "held");
        RValue result = CallResult();
        RValue_Copy(&result, &kept);
        // Without this, the count of 1 below would also pass if the copy had never shared the
        // string.
        ASSERT_EQ(kept.val.string->refCount, 2);
        c.write(result);
        EXPECT_EQ(kept.val.string->refCount, 1) << "the result's reference is dropped";
        c.check(result);
        RValue_Free(&result);
        RValue_Free(&kept);
    }
}

TEST(BuiltinResult, ACopySharesTheValueKeepsItsKindWordAndDropsOwnership) {
    RValue text = CallResult();
    RValue_MakeString(&text, "shared");
    RValue result = CallResult();
    Result_Copy(result, &text);
    // Equal pointers, not just equal text: the copy adds a reference to the same string object.
    EXPECT_EQ(result.val.string, text.val.string);
    EXPECT_EQ(text.val.string->refCount, 2);
    // Source and target are one value here, so a release before the new reference is taken must
    // not unbalance the count held by text and result.
    Result_Copy(result, &result);
    EXPECT_EQ(text.val.string->refCount, 2) << "a copy onto itself changes nothing";
    RValue_Free(&result);
    RValue_Free(&text);

    RValue marked = CallResult();
    marked.kind = VALUE_REAL | 0x80000000u;  // a mark in the top bits of the kind word
    // Two flags go in and only bit 0 may come out, so the copy has to mask out the ownership flag
    // rather than clear the word.
    marked.flags = RVALUE_FLAG_OWNED | 1u;
    marked.val.real = 3;
    // The string was released above, so plain assignment over result loses no reference.
    result = CallResult();
    Result_Copy(result, &marked);
    EXPECT_EQ(result.kind, marked.kind);
    EXPECT_EQ(result.flags, 1u) << "the result never owns another value's object";
    EXPECT_EQ(result.val.real, 3.0);
}

TEST(BuiltinArgs, ReadsPastTheCountGiveTheirDefaults) {
    RValue args[2] = {CallResult(), CallResult()};
    RValue_MakeString(&args[0], "seven");
    args[1] = CallResult();
    args[1].val.real = 7.0;

    EXPECT_STREQ(Arg_String(1, args, 0), "seven");
    EXPECT_STREQ(Arg_StringOrNull(1, args, 0), "seven");
    EXPECT_EQ(Arg_Real(2, args, 1), 7.0);
    EXPECT_EQ(Arg_Float(2, args, 1), 7.0f);
    EXPECT_EQ(Arg_Int32(2, args, 1), 7);
    EXPECT_EQ(Arg_Int64(2, args, 1), 7);
    EXPECT_TRUE(Arg_Bool(2, args, 1));
    EXPECT_EQ(Arg_Value(2, args, 1), &args[1]);

    // The same positions with a count that stops before them.
    EXPECT_STREQ(Arg_String(0, args, 0), "");
    // Null instead of the empty text lets a routine tell a missing argument from an empty string.
    EXPECT_EQ(Arg_StringOrNull(0, args, 0), nullptr);
    // args[1] still holds 7.0, so a 0 here can only come from the count check and not from the
    // memory.
    EXPECT_EQ(Arg_Real(1, args, 1), 0.0);
    EXPECT_EQ(Arg_Float(1, args, 1), 0.0f);
    EXPECT_EQ(Arg_Int32(1, args, 1), 0);
    EXPECT_EQ(Arg_Int64(1, args, 1), 0);
    EXPECT_FALSE(Arg_Bool(1, args, 1));
    EXPECT_EQ(RValue_Kind(Arg_Value(1, args, 1)), VALUE_UNDEFINED);
    RValue_Free(&args[0]);
}

// The unsigned and pointer readers take what the call gave and their defaults past the count; the missing
// value is undefined again on every read, whatever a routine wrote into it before.
TEST(BuiltinArgs, UnsignedAndPointerReadersAndTheMissingValue) {
    int marker = 0;
    RValue args[2] = {CallResult(), CallResult()};
    args[0].val.real = -1.0;
    RValue_InitPointer(&args[1], &marker);

    // -1.0 wraps to 2^32 - 1 and is not clamped to 0.
    EXPECT_EQ(Arg_Uint32(1, args, 0), 4294967295u);
    EXPECT_EQ(Arg_PtrOrInt(1, args, 0), -1);
    EXPECT_EQ(Arg_PtrOrInt(2, args, 1), reinterpret_cast<intptr_t>(&marker));
    EXPECT_EQ(Arg_Ptr(2, args, 1), &marker);

    EXPECT_EQ(Arg_Uint32(0, args, 0), 0u);
    EXPECT_EQ(Arg_PtrOrInt(0, args, 0), 0);
    EXPECT_EQ(Arg_Ptr(1, args, 1), nullptr);

    const RValue* given = args;
    EXPECT_EQ(Arg_Value(2, given, 1), &args[1]);
    // The value handed out for a missing argument can be written to. If the 5.0 stayed in it, the
    // next routine with a missing argument would read it.
    RValue* missing = Arg_Value(0, args, 0);
    missing->val.real = 5.0;
    missing->kind = VALUE_REAL;
    EXPECT_EQ(RValue_Kind(Arg_Value(0, given, 3)), VALUE_UNDEFINED);
    EXPECT_EQ(Arg_Value(0, args, 0)->val.int64, 0);
}

// These are not called; the table test only compares their addresses.
CL_BUILTIN(First) {}
CL_BUILTIN(Second) {}

// The function table is global, so it is emptied before a test to make ids start at 0, and
// afterwards so that these names are not left behind.
class BuiltinTable : public ::testing::Test {
protected:
    void SetUp() override { Code_Function_Clear(); }
    void TearDown() override { Code_Function_Clear(); }
};

TEST_F(BuiltinTable, RegistersEveryEntryInOrderWithItsCountAndFlags) {
    constexpr BuiltinEntry kTable[] = {
        {"first", First, 2, 0},
        {"second", Second, -1, 1},
        {"first_again", First, 0, 7},
    };
    // One entry is already there, so registration must append: row i lands at id i + 1 and the
    // count becomes 1 + 3 = 4.
    Code_Function_Add("before", Second, 1);
    Builtin_Register(kTable);
    ASSERT_EQ(Code_Function_Count(), 4);
    for (int32_t i = 0; i < 3; ++i) {
        const BuiltinFunction* entry = Code_Function_Get(i + 1);
        SCOPED_TRACE(kTable[i].name);
        EXPECT_STREQ(entry->name, kTable[i].name);
        EXPECT_EQ(entry->routine, kTable[i].routine);
        EXPECT_EQ(entry->argCount, kTable[i].argCount);
        EXPECT_EQ(entry->flag, kTable[i].flags);
    }
    Builtin_Register(kTable, 0);
    EXPECT_EQ(Code_Function_Count(), 4) << "an empty run adds nothing";
}

}  // namespace
