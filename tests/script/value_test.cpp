// Values: string sharing, release and copy rules per kind, payload widths, and aliasing between a copy's
// source and destination.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/array.h"
#include "script/builtins.h"
#include "script/value.h"
#include "script_fixtures.h"

using namespace scripttest;

namespace {

class Probe : public COwnedObject {
public:
    explicit Probe(int* deleted) : m_deleted(deleted) {}
    ~Probe() override { ++*m_deleted; }

private:
    int* m_deleted;
};

RValue OwnedPointer(Probe* probe) {
    RValue v = Pointer(reinterpret_cast<uintptr_t>(static_cast<COwnedObject*>(probe)));
    v.flags = RVALUE_FLAG_OWNED;
    return v;
}

}  // namespace

TEST(Value, LayoutIsSixteenBytes) {
    EXPECT_EQ(sizeof(RValue), 16u);
    RValue v = Int32(-1);
    EXPECT_EQ(v.val.int64, 0xFFFFFFFFll);  // upper bytes zero
}

TEST(Value, SharedStringIsFreedOnlyAtTheLastRelease) {
    RValue a = String("hello");
    RValue b = Undefined(), c = Undefined();
    RValue_Copy(&b, &a);
    RValue_Copy(&c, &b);
    RValueString* record = a.val.string;
    EXPECT_EQ(b.val.string, record);
    EXPECT_EQ(record->refCount, 3);
    EXPECT_EQ(record->length, 5);

    RValue_Free(&a);
    EXPECT_EQ(RValue_Kind(&a), VALUE_STRING);  // kind stays, record gone
    EXPECT_EQ(a.val.string, nullptr);
    EXPECT_EQ(RValue_GetCString(&a), nullptr);
    RValue_Free(&b);
    EXPECT_EQ(record->refCount, 1);
    EXPECT_STREQ(RValue_GetCString(&c), "hello");  // still readable (the sanitizer checks the block)
    RValue_Free(&c);
}

// A joined text lives in its record's block: each pair (empty texts, a text past the small-block sizes,
// bytes above 127) reads back whole through a shared copy, and a text set later in a block of its own is
// freed apart from the record (the sanitizer build checks every block).
TEST(Value, JoinedTextLivesInItsRecordsBlock) {
    const std::string longText(300, 'q');
    const struct {
        const char* first;
        const char* second;
    } cases[] = {{"", ""}, {"ab", ""}, {"", "cd"}, {"kiwi", "\xc3\xa9"}, {longText.c_str(), "z"}, {"y", longText.c_str()}};
    for (const auto& k : cases) {
        const std::string want = std::string(k.first) + k.second;
        SCOPED_TRACE(want.substr(0, 12));
        RValue v = Undefined();
        v.kind = VALUE_STRING;
        v.val.string = RValueString_Join(k.first, strlen(k.first), k.second, strlen(k.second));
        EXPECT_EQ(v.val.string->refCount, 1);
        EXPECT_EQ(v.val.string->length, want.size());
        RValue copy = Undefined();
        RValue_Copy(&copy, &v);
        RValue_Free(&v);
        ASSERT_NE(RValue_GetCString(&copy), nullptr);
        EXPECT_EQ(std::string(RValue_GetCString(&copy)), want);
        RValue_Free(&copy);
    }
    RValueString* record = RValueString_Join("a", 1, "b", 1);
    RValueString_InitBuffer(record, 40);
    memcpy(record->text, "replaced", 9);
    EXPECT_STREQ(record->text, "replaced");
    RValueString_Release(record);
}

TEST(Value, GetCStringOnlyForStringsWithText) {
    RValue str = String("x");
    RValue noText = String(nullptr);
    RValue marked = str;
    marked.kind |= 0xC0000000;  // container marks in the top bits do not change the kind
    struct Case {
        RValue value;
        const char* expected;
    };
    const Case cases[] = {
        {Real(1.0), nullptr}, {Undefined(), nullptr}, {EmptyString(), nullptr},
        {noText, nullptr},    {Int32(5), nullptr},    {Kind(VALUE_OBJECT), nullptr},
        {str, "x"},           {marked, "x"},
    };
    for (const Case& c : cases) {
        const char* got = RValue_GetCString(&c.value);
        if (c.expected) EXPECT_STREQ(got, c.expected);
        else EXPECT_EQ(got, nullptr) << c.value.kind;
    }
    EXPECT_EQ(noText.val.string->length, 0);
    RValue_Free(&str);
    RValue_Free(&noText);
}

TEST(Value, CopyTakesThePayloadByKind) {
    // A source payload with every byte set shows which bytes each kind carries.
    const int64_t full = static_cast<int64_t>(0x8877665544332211ull);
    struct Case {
        uint32_t kind;
        int64_t expected;
    };
    const Case cases[] = {
        {VALUE_REAL, full},          {VALUE_BOOL, full},       {VALUE_INT64, full},       {VALUE_PTR, full},
        {VALUE_OBJECT, full},        {VALUE_ITERATOR, full},   {VALUE_INT32, 0x44332211}, {VALUE_UNDEFINED, 0},
        {VALUE_NULL, 0},             {VALUE_ACCESSOR, 0},      {VALUE_VEC3, 0},           {VALUE_UNSET, 0},
        {VALUE_INT32 | 0x40000000u, 0x44332211},
    };
    for (const Case& c : cases) {
        RValue source = Kind(c.kind);
        source.val.int64 = full;
        source.flags = 5;
        RValue destination = String("old");
        RValueString* old = destination.val.string;
        RValue other = Undefined();
        RValue_Copy(&other, &destination);  // keeps the old record alive to watch its count
        RValue_Copy(&destination, &source);
        EXPECT_EQ(destination.val.int64, c.expected) << c.kind;
        EXPECT_EQ(destination.kind, c.kind);
        EXPECT_EQ(destination.flags, 5u);
        EXPECT_EQ(old->refCount, 1) << "the destination's string reference is released";
        RValue_Free(&other);

        RValue fresh;
        memset(&fresh, 0xAB, sizeof fresh);
        RValue_CopyNew(&fresh, &source);
        EXPECT_EQ(fresh.val.int64, c.expected) << c.kind;
    }
}

TEST(Value, OwnedPointerIsDeletedByReleaseNotByCopy) {
    int deleted = 0;
    RValue v = OwnedPointer(new Probe(&deleted));
    RValue real = Real(2.0);
    RValue keep = v;
    RValue_Copy(&v, &real);  // assignment over an owned pointer does not delete
    EXPECT_EQ(deleted, 0);

    RValue_SetString(&keep, "now text");  // a setter does
    EXPECT_EQ(deleted, 1);
    EXPECT_STREQ(RValue_GetCString(&keep), "now text");
    EXPECT_EQ(keep.flags, 0u);
    RValue_Free(&keep);

    RValue w = OwnedPointer(new Probe(&deleted));
    RValue_Free(&w);
    RValue_Free(&w);  // a second release finds nothing left to delete
    EXPECT_EQ(deleted, 2);
    RValue unowned = Pointer(reinterpret_cast<uintptr_t>(&deleted));
    RValue_Free(&unowned);  // not owned: nothing deleted
    EXPECT_EQ(deleted, 2);
}

TEST(Value, SettersCopyTheirTextBeforeReleasingTheValue) {
    RValue v = String("abc");
    RValue_SetString(&v, RValue_GetCString(&v));
    EXPECT_STREQ(RValue_GetCString(&v), "abc");
    EXPECT_EQ(v.val.string->refCount, 1);

    RValue copy = Undefined();
    RValue_SetStringFromRecord(&copy, v.val.string);
    EXPECT_NE(copy.val.string, v.val.string);
    EXPECT_STREQ(RValue_GetCString(&copy), "abc");
    RValue_SetStringFromRecord(&copy, copy.val.string);
    EXPECT_STREQ(RValue_GetCString(&copy), "abc");

    RValue none = Real(1.0);
    none.flags = 7;
    EXPECT_TRUE(RValue_SetString(&none, nullptr));
    EXPECT_EQ(RValue_Kind(&none), VALUE_STRING);
    EXPECT_EQ(RValue_GetCString(&none), nullptr);
    EXPECT_EQ(none.flags, 0u);
    RValue_Free(&v);
    RValue_Free(&copy);
    RValue_Free(&none);
}

TEST(Value, CopyFromInsideTheDestinationsOwnArray) {
    // x = x[0]: releasing x frees the array that holds the source.
    RValue x = Undefined();
    RValue text = String("inner");
    Array_SetElement(&x, &text, 0);
    RValue_Free(&text);
    RValue_Copy(&x, &x.val.array->rows[0].values[0]);
    EXPECT_STREQ(RValue_GetCString(&x), "inner");
    EXPECT_EQ(x.val.string->refCount, 1);

    RValue_Copy(&x, &x);  // self-assignment keeps the value
    EXPECT_STREQ(RValue_GetCString(&x), "inner");
    RValue_Free(&x);
}
