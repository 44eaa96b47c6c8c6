// Arrays: growth, out-of-range reports, copy-on-write and ownership, release of nested arrays.
#include <gtest/gtest.h>

#include "script/array.h"
#include "script_fixtures.h"

using namespace scripttest;

namespace {

// Reads one element as a double. It takes val.real without checking the kind, so the element must
// be a real. The read goes through Array_GetElement, so it can also make the holder the owner of a
// record that has none.
double RealAt(RValue* array, int32_t row, int32_t column) {
    RValue out = Undefined();
    EXPECT_TRUE(Array_GetElement(&out, array, Array_PackIndex(row, column)));
    double d = out.val.real;
    RValue_Free(&out);
    return d;
}

// Takes a packed index, unlike RealAt. In row 0 the packed index equals the column, so callers
// there pass a plain number.
void SetReal(RValue* array, int32_t index, double d) {
    RValue v = Real(d);
    EXPECT_TRUE(Array_SetElement(array, &v, index));
}

}  // namespace

// A write past the end makes what is missing: an undefined value becomes an array, a short row
// gets zero reals, and skipped rows stay empty.
TEST(Array, WritesGrowRowsAndColumnsWithZeroes) {
    RValue a = Undefined();
    SetReal(&a, Array_PackIndex(0, 5), 9.0);
    RValueArray* record = a.val.array;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->owner, &a);
    ASSERT_EQ(record->rowCount, 1);
    // Column 5 is the highest one written, so the row holds columns 0 to 5.
    ASSERT_EQ(record->rows[0].length, 6);
    for (int i = 0; i < 5; i++) {
        const RValue& e = record->rows[0].values[i];
        EXPECT_EQ(e.kind, VALUE_REAL);
        EXPECT_EQ(e.flags, 0u);
        // Compares all 64 bits, which a negative zero would not pass.
        EXPECT_EQ(e.val.int64, 0);
    }
    EXPECT_EQ(RealAt(&a, 0, 5), 9.0);

    SetReal(&a, Array_PackIndex(3, 0), 1.0);
    // The record pointer taken before this write is still used: growing the rows leaves the record
    // itself in place.
    ASSERT_EQ(record->rowCount, 4);
    for (int r = 1; r <= 2; r++) {
        EXPECT_EQ(record->rows[r].length, 0);
        EXPECT_EQ(record->rows[r].values, nullptr);
    }
    RValue_Free(&a);
}

// A failed access returns false and leaves its row, column and the sizes it met in the global
// ArrayIndexError, which is cleared before each check so that no earlier values can pass for new
// ones.
TEST(Array, FailedReadsAndWritesFillTheIndexError) {
    RValue a = Undefined();
    SetReal(&a, Array_PackIndex(0, 1), 1.0);
    struct Case {
        int32_t index;
        int32_t row, column, rowCount, rowLength;
    };
    // A packed index is row * 32000 + column, and unpacking rounds toward zero: -1 gives row 0,
    // column -1, while -32001 gives row -1, column -1. A rowLength of -1 means that the row does
    // not exist; for -1 row 0 does exist, so its length 2 is reported.
    const Case reads[] = {
        {Array_PackIndex(0, 2), 0, 2, 1, 2},
        {Array_PackIndex(1, 0), 1, 0, 1, -1},
        {-1, 0, -1, 1, 2},
        {-32001, -1, -1, 1, -1},
    };
    for (const Case& c : reads) {
        g_Script.values.ArrayIndexError = {};
        RValue out = Undefined();
        // A failed read sets the result to real 0 but must leave its flags alone.
        out.flags = 3;
        EXPECT_FALSE(Array_GetElement(&out, &a, c.index));
        EXPECT_EQ(out.kind, VALUE_REAL);
        EXPECT_EQ(out.val.real, 0.0);
        EXPECT_EQ(out.flags, 3u);
        EXPECT_EQ(g_Script.values.ArrayIndexError.failed, 1);
        EXPECT_EQ(g_Script.values.ArrayIndexError.row, c.row) << c.index;
        EXPECT_EQ(g_Script.values.ArrayIndexError.column, c.column) << c.index;
        EXPECT_EQ(g_Script.values.ArrayIndexError.rowCount, c.rowCount) << c.index;
        EXPECT_EQ(g_Script.values.ArrayIndexError.rowLength, c.rowLength) << c.index;
    }

    // A negative write changes nothing.
    g_Script.values.ArrayIndexError = {};
    RValue v = Real(5.0);
    // 64000 - 96000 is -32000, which is row -1, column 0.
    EXPECT_FALSE(Array_SetElement(&a, &v, Array_PackIndex(2, 0) - 32000 * 3));
    EXPECT_EQ(g_Script.values.ArrayIndexError.failed, 1);
    EXPECT_EQ(g_Script.values.ArrayIndexError.rowLength, -1);
    EXPECT_EQ(a.val.array->rowCount, 1);
    EXPECT_EQ(a.val.array->rows[0].length, 2);

    // An array value without a record.
    RValue empty = Kind(VALUE_ARRAY);
    RValue out = Undefined();
    g_Script.values.ArrayIndexError = {};
    EXPECT_FALSE(Array_GetElement(&out, &empty, 0));
    EXPECT_EQ(g_Script.values.ArrayIndexError.rowCount, 0);
    EXPECT_EQ(g_Script.values.ArrayIndexError.rowLength, -1);
    RValue_Free(&a);
}

// A record remembers the address of the value that owns it. A write through the owner changes the
// record in place; a write through another holder of a shared record first gives that holder its
// own copy.
TEST(Array, CopyOnWriteFollowsTheOwner) {
    RValue a = Undefined(), b = Undefined();
    SetReal(&a, 0, 1.0);
    RValueArray* x = a.val.array;
    RValue_Copy(&b, &a);  // shared: count 2, owner still a
    EXPECT_EQ(b.val.array, x);
    EXPECT_EQ(x->refCount, 2);
    EXPECT_EQ(x->owner, &a);

    SetReal(&b, 0, 2.0);  // b takes a private copy
    RValueArray* y = b.val.array;
    EXPECT_NE(y, x);
    EXPECT_EQ(y->owner, &b);
    EXPECT_EQ(y->refCount, 1);
    EXPECT_EQ(x->refCount, 1);
    EXPECT_EQ(RealAt(&a, 0, 0), 1.0);
    EXPECT_EQ(RealAt(&b, 0, 0), 2.0);

    SetReal(&a, 0, 3.0);  // the owner writes in place
    EXPECT_EQ(a.val.array, x);
    EXPECT_EQ(RealAt(&a, 0, 0), 3.0);

    // After the owner lets go, the next access through another holder makes it the owner.
    RValue c = Undefined();
    RValue_Copy(&c, &a);
    RValue_Free(&a);
    // The record lives on through c, but the owner must be cleared here, or it would keep pointing
    // at a value that no longer holds the array.
    EXPECT_EQ(x->owner, nullptr);
    RValue whole = Undefined();
    EXPECT_TRUE(Array_GetElement(&whole, &c, ARRAY_NO_INDEX));
    EXPECT_EQ(x->owner, &c);
    EXPECT_EQ(whole.val.array, x);
    RValue_Free(&whole);
    SetReal(&c, 0, 4.0);
    EXPECT_EQ(c.val.array, x);  // written in place

    RValue_Free(&b);
    RValue_Free(&c);
}

TEST(Array, ReleasingTheLastReferenceFreesNestedArrays) {
    RValue inner = Undefined(), outer = Undefined();
    SetReal(&inner, 0, 1.0);
    RValueArray* innerRecord = inner.val.array;
    ASSERT_TRUE(Array_SetElement(&outer, &inner, 0));
    // The element holds its own reference beside inner's, so each of the two must be released.
    EXPECT_EQ(innerRecord->refCount, 2);
    RValue str = String("kept");
    ASSERT_TRUE(Array_SetElement(&outer, &str, 1));
    EXPECT_EQ(str.val.string->refCount, 2);

    RValue_Free(&outer);
    EXPECT_EQ(outer.val.array, nullptr);
    EXPECT_EQ(innerRecord->refCount, 1);
    EXPECT_EQ(str.val.string->refCount, 1);
    RValue_Free(&inner);
    RValue_Free(&str);

    // Nested arrays held nowhere else go with their parent (the sanitizer checks nothing is touched after).
    RValue parent = Undefined();
    for (int i = 0; i < 3; i++) {
        RValue child = Undefined();
        SetReal(&child, 0, i);
        Array_SetElement(&parent, &child, i);
        RValue_Free(&child);
    }
    RValue_Free(&parent);
}

TEST(Array, WritingIntoAStringValueMakesAnArray) {
    RValue v = String("text");
    RValueString* record = v.val.string;
    // This second holder keeps the string record alive, so its count can still be read after v has
    // let go of it.
    RValue other = Undefined();
    RValue_Copy(&other, &v);
    SetReal(&v, 0, 7.0);
    EXPECT_EQ(RValue_Kind(&v), VALUE_ARRAY);
    EXPECT_EQ(v.val.array->rows[0].length, 1);
    EXPECT_EQ(record->refCount, 1);  // the string was released
    RValue_Free(&v);

    // The value written may be the value itself.
    ASSERT_TRUE(Array_SetElement(&other, &other, Array_PackIndex(0, 1)));
    ASSERT_EQ(RValue_Kind(&other), VALUE_ARRAY);
    // By now other held the last reference to the text, so the write has to secure the value
    // before it turns the target into an array.
    EXPECT_STREQ(RValue_GetCString(&other.val.array->rows[0].values[1]), "text");
    RValue_Free(&other);
}

TEST(Array, IndexingANonArrayIsFatal) {
    // In this style the child process runs the test binary afresh instead of going on from a plain
    // fork, so other threads cannot disturb it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RValue real = Real(1.0);
    RValue out = Undefined();
    EXPECT_EXIT(Array_GetElement(&out, &real, 1), testing::ExitedWithCode(1),
                "trying to index a variable which is not an array");
    // The whole value needs no array.
    EXPECT_TRUE(Array_GetElement(&out, &real, ARRAY_NO_INDEX));
    EXPECT_EQ(out.val.real, 1.0);
}

// An owner is an address inside the row's storage, so when growth moves that storage the owners of
// nested arrays must be set to the new addresses. A stale one would make the next write through
// the element treat it as a stranger. Two thousand appends make the row grow many times.
TEST(Array, OwnersOfNestedArraysFollowTheirElementsWhenARowMoves) {
    RValue a = Undefined();
    const int count = 2000;
    for (int i = 0; i < count; i++) {
        RValue child = Undefined();
        SetReal(&child, 0, i);
        ASSERT_TRUE(Array_SetElement(&a, &child, i));
        RValue_Free(&child);  // the element is now the only holder, and its first use makes it the owner
        RValue whole = Undefined();
        // The read goes through the element's own address, not a copy, so the slot in the row
        // becomes the owner.
        Array_GetElement(&whole, Array_GetElementPointer(&a, i), ARRAY_NO_INDEX);
        RValue_Free(&whole);
    }
    // Taken only after the last write, since a write may move the rows.
    RValueArrayRow& row = a.val.array->rows[0];
    ASSERT_EQ(row.length, count);
    for (int i = 0; i < count; i++) {
        RValueArray* child = row.values[i].val.array;
        ASSERT_EQ(child->refCount, 1);
        EXPECT_EQ(child->owner, &row.values[i]) << i;
        EXPECT_EQ(child->rows[0].values[0].val.real, i);
    }
    RValue_Free(&a);
}

TEST(Array, CopyDeepAndElementAddresses) {
    RValue a = Undefined();
    RValue s = String("shared");
    Array_SetElement(&a, &s, 0);
    RValue deep = Undefined();
    RValue_CopyDeep(&deep, &a);
    EXPECT_NE(deep.val.array, a.val.array);
    EXPECT_EQ(deep.val.array->owner, &deep);
    // The three holders are s, the element in a and the element in deep.
    EXPECT_EQ(s.val.string->refCount, 3);  // strings are shared, one level deep

    RValue* e = Array_GetElementPointer(&a, 0);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(RValue_GetCString(e), "shared");
    // Asking for an address never grows the array: past the end, or on a value that is not an
    // array, the answer is null.
    EXPECT_EQ(Array_GetElementPointer(&a, 1), nullptr);
    EXPECT_EQ(Array_GetElementPointer(&s, 0), nullptr);

    // The element-address form of the write copies a shared record first.
    RValue b = Undefined();
    RValue_Copy(&b, &a);
    RValue* w = Array_GetElementForWrite(&b, Array_PackIndex(1, 2));
    ASSERT_NE(w, nullptr);
    EXPECT_NE(b.val.array, a.val.array);
    // Row 1 was added to b's private copy only, so a keeps its single row.
    EXPECT_EQ(b.val.array->rowCount, 2);
    EXPECT_EQ(a.val.array->rowCount, 1);
    EXPECT_EQ(Array_GetElementForWrite(&b, -5), nullptr);

    for (RValue* v : {&a, &b, &s, &deep}) RValue_Free(v);
}
