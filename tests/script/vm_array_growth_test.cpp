// Array growth without zero-filling the slack: every element a write brings into use still reads as
// unset (a real 0), however the row grew to reach it; the uncleared reallocation keeps bytes and alignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "script/array.h"
#include "script_fixtures.h"

using namespace scripttest;

namespace {

void ExpectUnset(const RValue& e, int32_t row, int32_t column) {
    EXPECT_EQ(e.kind, VALUE_REAL) << row << "," << column;
    EXPECT_EQ(e.flags, 0u) << row << "," << column;
    EXPECT_EQ(e.val.int64, 0) << row << "," << column;
}

}  // namespace

TEST(VmArrayGrowth, ElementsBroughtIntoUseReadAsUnset) {
    // Each case writes the listed columns of one row in order; every other column up to the last
    // written must read as unset afterwards. Steps that land inside the block's slack are the ones a
    // missing clear would show.
    struct Case {
        const char* name;
        std::vector<int32_t> columns;
    };
    const Case cases[] = {
        {"one by one", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"into the slack", {9, 10, 14, 15, 22, 23, 34}},
        {"sparse far", {0, 200, 201, 450, 1000, 5000}},
        {"pool sized to header", {1, 7, 8, 9, 13, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue a = Undefined();
        std::vector<bool> written;
        for (int32_t column : c.columns) {
            RValue v = Real(column + 0.5);
            ASSERT_TRUE(Array_SetElement(&a, &v, Array_PackIndex(0, column)));
            if (written.size() <= size_t(column)) written.resize(size_t(column) + 1, false);
            written[size_t(column)] = true;
            const RValueArrayRow& row = a.val.array->rows[0];
            ASSERT_EQ(row.length, column + 1);
            for (int32_t i = 0; i < row.length; i++) {
                if (written[size_t(i)]) EXPECT_EQ(row.values[i].val.real, i + 0.5) << i;
                else ExpectUnset(row.values[i], 0, i);
            }
        }
        RValue_Free(&a);
    }
}

TEST(VmArrayGrowth, RowsBroughtIntoUseAreEmpty) {
    const int32_t rows[] = {0, 1, 4, 5, 6, 11, 30, 31, 100};
    RValue a = Undefined();
    for (int32_t r : rows) {
        RValue s = String("x");
        ASSERT_TRUE(Array_SetElement(&a, &s, Array_PackIndex(r, 2)));
        RValue_Free(&s);
        const RValueArray* record = a.val.array;
        ASSERT_EQ(record->rowCount, r + 1);
        for (int32_t i = 0; i <= r; i++) {
            bool written = false;
            for (int32_t w : rows) written = written || (w == i && w <= r);
            if (written) {
                ASSERT_EQ(record->rows[i].length, 3) << i;
                ExpectUnset(record->rows[i].values[0], i, 0);
                ExpectUnset(record->rows[i].values[1], i, 1);
                EXPECT_EQ(record->rows[i].values[2].kind, VALUE_STRING) << i;
            } else {
                EXPECT_EQ(record->rows[i].length, 0) << i;
                EXPECT_EQ(record->rows[i].values, nullptr) << i;
            }
        }
    }
    RValue_Free(&a);
}

TEST(VmArrayGrowth, UnclearedReAllocKeepsBytesSizeAndAlignment) {
    struct Case {
        size_t from, to, alignment;  // alignment 0: a plain block
    };
    const Case cases[] = {{0, 24, 0},   {5, 7, 0},      {10, 17, 0},    {20, 128, 0},  {100, 129, 0},
                          {129, 130, 0}, {200, 5000, 0}, {5000, 300000, 0}, {48, 4096, 64}, {300, 9000, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + " @" + std::to_string(c.alignment));
        const MemoryStats before = MemoryManager::Stats();
        unsigned char* block = nullptr;
        if (c.from) {
            block = static_cast<unsigned char*>(
                c.alignment ? MemoryManager::AllocAligned(c.from, c.alignment, __FILE__, __LINE__)
                            : MemoryManager::Alloc(c.from, __FILE__, __LINE__));
            for (size_t i = 0; i < c.from; ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
        }
        auto* grown = static_cast<unsigned char*>(MemoryManager::ReAllocUncleared(block, c.to, __FILE__, __LINE__));
        ASSERT_NE(grown, nullptr);
        for (size_t i = 0; i < c.from; ++i) ASSERT_EQ(grown[i], static_cast<unsigned char>(i * 7 + 1)) << i;
        EXPECT_GE(MemoryManager::GetSize(grown), c.to);
        if (c.alignment) { EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % c.alignment, 0u); }
        memset(grown, 0x5a, c.to);  // the whole size is writable
        EXPECT_EQ(MemoryManager::ReAllocUncleared(grown, c.to / 2, __FILE__, __LINE__), grown);  // never shrinks
        MemoryManager::Free(grown);
        EXPECT_EQ(MemoryManager::LiveBytes(), before.liveBytes);
        EXPECT_EQ(MemoryManager::LiveBlocks(), before.liveBlocks);
    }
    EXPECT_EQ(MemoryManager::ReAllocUncleared(nullptr, 0, __FILE__, __LINE__), nullptr);
}

TEST(VmArrayGrowth, RowsGrowingIntoAFreedArraysBlockReadAsTheirOwn) {
    // A large row freed with its array may serve the next row that grows as far: the new array must see
    // only what was written to it (elements it did not write read as unset, not as the old array's), a
    // nested array keeps no owner at an old address, and both arrays' elements are released.
    struct Case {
        const char* name;
        int32_t firstLength;  // elements the freed array held (16 bytes each)
        std::vector<int32_t> columns;  // written in the second array, in order
    };
    const Case cases[] = {
        {"refilled one by one", 6000, {0, 1, 2, 3, 4, 5, 6, 7, 8, 4095, 4096, 4097, 5999}},
        {"a longer row", 4500, {0, 3000, 4600, 7000}},
        {"a shorter row", 9000, {10, 4200, 4300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RValue first = Undefined();
        for (int32_t i = 0; i < c.firstLength; i++) {
            RValue v = Real(-1 - i);
            if (i % 100 == 0) RValue_SetString(&v, "old");
            ASSERT_TRUE(Array_SetElement(&first, &v, Array_PackIndex(0, i)));
            RValue_Free(&v);
        }
        RValue_Free(&first);

        RValue second = Undefined();
        RValue inner = Undefined();
        RValue one = Real(1);
        ASSERT_TRUE(Array_SetElement(&inner, &one, Array_PackIndex(0, 0)));
        ASSERT_TRUE(Array_SetElement(&second, &inner, Array_PackIndex(0, 1)));  // an element holding an array
        RValue_Free(&inner);
        std::vector<bool> written(2, false);
        written[1] = true;
        for (int32_t column : c.columns) {
            if (column == 1) continue;
            RValue v = Real(column + 0.5);
            ASSERT_TRUE(Array_SetElement(&second, &v, Array_PackIndex(0, column)));
            if (written.size() <= size_t(column)) written.resize(size_t(column) + 1, false);
            written[size_t(column)] = true;
        }
        const RValueArrayRow& row = second.val.array->rows[0];
        ASSERT_EQ(row.length, static_cast<int32_t>(written.size()));
        for (int32_t i = 0; i < row.length; i++) {
            if (i == 1) {
                ASSERT_EQ(RValue_Kind(&row.values[1]), VALUE_ARRAY);
                const RValue* owner = row.values[1].val.array->owner;
                EXPECT_TRUE(owner == nullptr || owner == &row.values[1]) << "no owner left at the element's old address";
            } else if (written[size_t(i)]) {
                EXPECT_EQ(row.values[i].val.real, i + 0.5) << i;
            } else {
                ExpectUnset(row.values[i], 0, i);
            }
        }
        RValue_Free(&second);
    }
    Array_FreeKeptBlocks();
}
