// A family's registration checked against its table as the design lists it: rows of "name count/flag, ..."
// entries in built-in order, and the rule that only twin spellings share a routine.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "script/function_table.h"

namespace regtable {

struct Expected {
    std::string name;
    int32_t argCount = -2;
    int32_t flag = -1;
};

// One row of the family's table: entries first..last (1-based built-in order), as "name count/flag, ...", and
// whether its subsystem is built yet.
struct TableRow {
    int32_t first, last;
    bool built;
    const char* entries;
};

inline std::vector<Expected> ParseEntries(const std::string& text) {
    std::vector<Expected> entries;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        std::stringstream fields(item);
        Expected e;
        char slash = 0;
        fields >> e.name >> e.argCount >> slash >> e.flag;
        entries.push_back(e);
    }
    return entries;
}

// The rows number the entries 1..count without gaps; the function table holds the built rows' entries in order
// with their argument counts and flags. Gives how many entries were expected.
inline size_t ExpectRegisteredInOrder(std::span<const TableRow> rows, int32_t count) {
    std::vector<Expected> expected;
    int32_t next = 1;
    for (const TableRow& row : rows) {
        const std::vector<Expected> entries = ParseEntries(row.entries);
        EXPECT_EQ(row.first, next);
        EXPECT_EQ(static_cast<int32_t>(entries.size()), row.last - row.first + 1) << "row " << row.first;
        next = row.last + 1;
        if (row.built) expected.insert(expected.end(), entries.begin(), entries.end());
    }
    EXPECT_EQ(next, count + 1);
    EXPECT_EQ(Code_Function_Count(), static_cast<int32_t>(expected.size()));
    for (size_t i = 0; i < expected.size() && static_cast<int32_t>(i) < Code_Function_Count(); ++i) {
        const BuiltinFunction* f = Code_Function_Get(static_cast<int32_t>(i));
        EXPECT_EQ(f->name, expected[i].name) << "entry " << i;
        EXPECT_EQ(f->argCount, expected[i].argCount) << expected[i].name;
        EXPECT_EQ(f->flag, expected[i].flag) << expected[i].name;
    }
    return expected.size();
}

// Names share a routine exactly when their twin keys (the spelling twins have in common) are equal.
inline void ExpectOnlyTwinsShareARoutine(std::string (*twinKey)(std::string)) {
    std::map<std::string, BuiltinRoutine> byKey;
    std::map<BuiltinRoutine, std::string> keyOf;
    for (int32_t i = 0; i < Code_Function_Count(); ++i) {
        const BuiltinFunction* f = Code_Function_Get(i);
        ASSERT_NE(f->routine, nullptr) << f->name;
        const std::string key = twinKey(f->name);
        auto [slot, fresh] = byKey.emplace(key, f->routine);
        if (!fresh) {
            EXPECT_EQ(slot->second, f->routine) << f->name << " and its twin";
        }
        auto [owner, first] = keyOf.emplace(f->routine, key);
        if (!first) {
            EXPECT_EQ(owner->second, key) << f->name << " reuses the routine of " << owner->second;
        }
    }
}

}  // namespace regtable
