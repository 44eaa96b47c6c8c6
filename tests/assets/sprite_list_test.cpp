// The sprite table and the name map behind sprite names.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "assets/assets_state.h"
#include "assets/name_index_map.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"

namespace {

// These two names share their whole 31-bit hash, not only a home slot.
constexpr const char* kCollidingA = "spr_64232";
constexpr const char* kCollidingB = "spr_73307";

// The stored hash has 31 bits, so it fits a non-negative int32_t. The equality for the colliding
// pair is also a precondition of the tests below: if the hash function changes, a new pair must be
// found, or they stop covering names that only a text comparison can tell apart.
TEST(NameIndexMap, HashIsMurmur3WithTheTopBitCleared) {
    EXPECT_EQ(NameIndexMap_Hash("hello"), 0x248bfa47);
    EXPECT_EQ(NameIndexMap_Hash("The quick brown fox jumps over the lazy dog"), 0x2e4ff723);
    EXPECT_EQ(NameIndexMap_Hash(kCollidingA), NameIndexMap_Hash(kCollidingB));
    EXPECT_NE(NameIndexMap_Hash(""), 0) << "0 marks an empty slot";
}

TEST(NameIndexMap, NamesSharingAHashNeverAnswerForEachOther) {
    NameIndexMap map;
    map.Insert(kCollidingA, 1);
    // Only the first name is in the map, so a lookup that trusted equal hashes would wrongly
    // answer 1 here.
    EXPECT_EQ(map.Find(kCollidingB), nullptr);
    map.Insert(kCollidingB, 2);
    ASSERT_NE(map.Find(kCollidingA), nullptr);
    ASSERT_NE(map.Find(kCollidingB), nullptr);
    EXPECT_EQ(*map.Find(kCollidingA), 1);
    EXPECT_EQ(*map.Find(kCollidingB), 2);
    map.Remove(kCollidingA);
    EXPECT_EQ(map.Find(kCollidingA), nullptr);
    ASSERT_NE(map.Find(kCollidingB), nullptr);
    EXPECT_EQ(*map.Find(kCollidingB), 2);
    map.Remove(kCollidingA);  // absent: nothing changes
    EXPECT_EQ(map.Count(), 1);
}

// The threshold is four fifths of the size, rounded down: 128 gives 102 and 256 gives 204. The
// check runs before an entry is added, so the 103rd insertion sees 102 entries and stays, while
// the 104th sees 103 and doubles the table.
TEST(NameIndexMap, GrowsPastItsThresholdAndClearKeepsTheSize) {
    NameIndexMap map;
    EXPECT_EQ(map.Size(), 128);
    EXPECT_EQ(map.Threshold(), 102);
    std::vector<std::string> names;
    for (int i = 0; i < 103; ++i) names.push_back("name" + std::to_string(i));
    for (int i = 0; i < 103; ++i) map.Insert(names[static_cast<size_t>(i)].c_str(), i);
    EXPECT_EQ(map.Size(), 128) << "103 entries fit before the next insertion checks";
    names.push_back("one more");
    map.Insert(names.back().c_str(), 103);
    EXPECT_EQ(map.Size(), 256);
    EXPECT_EQ(map.Threshold(), 204);
    // Growing changes which hash bits choose a home slot, so each entry is looked up again to show
    // that it was placed anew with its value.
    for (int i = 0; i < 104; ++i) {
        ASSERT_NE(map.Find(names[static_cast<size_t>(i)].c_str()), nullptr) << names[static_cast<size_t>(i)];
        EXPECT_EQ(*map.Find(names[static_cast<size_t>(i)].c_str()), i);
    }
    map.Clear();
    EXPECT_EQ(map.Size(), 256);
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.Find("name5"), nullptr);
}

TEST(NameIndexMap, RemovingShiftsDisplacedSuccessorsBack) {
    NameIndexMap map;
    // Three names with one home slot, found by scanning.
    std::vector<std::string> same;
    // Masking with 127 gives the home slot only while the map has its initial 128 slots; three
    // entries stay far below the threshold, so it does not grow here.
    const int32_t home = NameIndexMap_Hash("anchor") & 127;
    same.push_back("anchor");
    // The loop has no upper limit on i. It ends because about one name in 128 lands on the wanted
    // slot, so two matches turn up after a few hundred tries.
    for (int i = 0; same.size() < 3; ++i) {
        std::string name = "k" + std::to_string(i);
        if ((NameIndexMap_Hash(name.c_str()) & 127) == home) same.push_back(name);
    }
    for (size_t i = 0; i < same.size(); ++i) map.Insert(same[i].c_str(), static_cast<int32_t>(i));
    // Insertion order decides the layout: the entries sit at home, home + 1 and home + 2, with
    // probe distances 0, 1 and 2. The mask wraps the run round the end of the table if home is 126
    // or 127.
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(map.Slot((home + i) & 127).hash, NameIndexMap_Hash(same[static_cast<size_t>(i)].c_str()));
        EXPECT_EQ(map.ProbeDistance((home + i) & 127), i);
    }
    // Taking out the entry at home moves the other two back one slot each, so value 1 is now at
    // home, value 2 follows it, and the freed slot is the last of the run, not a gap in its
    // middle.
    map.Remove(same[0].c_str());
    EXPECT_EQ(map.Slot(home).value, 1);
    EXPECT_EQ(map.Slot((home + 1) & 127).value, 2);
    EXPECT_EQ(map.Slot((home + 2) & 127).hash, 0);
    EXPECT_EQ(*map.Find(same[1].c_str()), 1);
    EXPECT_EQ(*map.Find(same[2].c_str()), 2);
}

TEST(NameIndexMap, RandomInsertsAndRemovesAgreeWithAnOrderedMap) {
    // The fixed seed makes each run repeat the same steps, so a step number in a failure message
    // can be reproduced.
    std::mt19937 random(12);
    std::vector<std::string> keys;
    for (int i = 0; i < 600; ++i) keys.push_back("key" + std::to_string(i));
    keys.push_back(kCollidingA);
    keys.push_back(kCollidingB);
    NameIndexMap map;
    std::map<std::string, int32_t> oracle;
    // Two steps in three insert, so about 400 of the 602 keys are held once the mix settles. That
    // takes the map past the thresholds 102 and 204, and removals also run on grown tables.
    for (int step = 0; step < 20000; ++step) {
        const std::string& key = keys[random() % keys.size()];
        if (random() % 3 == 0) {
            map.Remove(key.c_str());
            oracle.erase(key);
        } else {
            auto value = static_cast<int32_t>(random() % 1000);
            // Inserting a key that is already held replaces its value and adds no entry; the count
            // comparison below relies on this.
            map.Insert(key.c_str(), value);
            oracle[key] = value;
        }
        if (step % 500 == 0 || step == 19999) {
            ASSERT_EQ(map.Count(), static_cast<int32_t>(oracle.size())) << "step " << step;
            for (const std::string& k : keys) {
                auto found = oracle.find(k);
                int32_t* got = map.Find(k.c_str());
                // Presence is compared first, so the iterator is read only when the ordered map
                // holds the key.
                ASSERT_EQ(got != nullptr, found != oracle.end()) << k << " at step " << step;
                if (got) {
                    ASSERT_EQ(*got, found->second) << k;
                }
            }
        }
    }
}

// Two entries of one name under different keys (two assets of one name): the lower value answers, through
// growth, removals and the displacement of entries of other names, and each key removes only its own entry.
TEST(NameIndexMap, EntriesOfOneNameAnswerWithTheirLowestValue) {
    std::mt19937 random(34);
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) texts.push_back("n" + std::to_string(i));
    texts.push_back(kCollidingA);
    texts.push_back(kCollidingB);
    // Two keys of each text, at different addresses.
    const std::vector<std::string> first = texts, second = texts;
    NameIndexMap map;
    // The inner map orders its keys by address, not by text, so the two copies of one text count
    // as separate entries, as they do in the tested map.
    std::map<std::string, std::map<const char*, int32_t>> oracle;  // text -> key -> value
    for (int step = 0; step < 20000; ++step) {
        const size_t t = random() % texts.size();
        const char* key = (random() % 2 ? first : second)[t].c_str();
        if (random() % 3 == 0) {
            map.Remove(key);
            oracle[texts[t]].erase(key);
        } else {
            auto value = static_cast<int32_t>(random() % 1000);
            map.Insert(key, value);
            oracle[texts[t]][key] = value;
        }
        if (step % 500 == 0 || step == 19999) {
            int32_t entries = 0;
            for (const std::string& text : texts) {
                // Indexing creates an empty inner map for a text not used so far, so such a text
                // is expected to be absent.
                const auto& held = oracle[text];
                entries += static_cast<int32_t>(held.size());
                // This lookup passes a third copy of the text, whose address was not inserted, so
                // the match has to come from the characters. If the two keys hold 700 and 300, the
                // answer is 300, and 700 once the key with 300 is removed.
                int32_t* got = map.Find(text.c_str());
                ASSERT_EQ(got != nullptr, !held.empty()) << text << " at step " << step;
                if (!got) continue;
                int32_t lowest = INT32_MAX;
                for (const auto& [k, v] : held) lowest = std::min(lowest, v);
                ASSERT_EQ(*got, lowest) << text << " at step " << step;
            }
            ASSERT_EQ(map.Count(), entries) << "step " << step;
        }
    }
}

// The sprite table and its name map live in global state. Resetting on both sides makes indices
// start at 0 in each test and leaves no sprites behind for later ones.
class SpriteList : public ::testing::Test {
protected:
    void SetUp() override { Assets_ResetState(); }
    void TearDown() override { Assets_ResetState(); }
};

TEST_F(SpriteList, IndicesOutsideTheTableOrOnEmptySlotsGiveNothing) {
    for (int i = 0; i < 5; ++i) Sprite_Store(i, new CSprite(), ("spr" + std::to_string(i)).c_str());
    EXPECT_EQ(Sprite_Get(-1), nullptr);
    EXPECT_EQ(Sprite_Get(5), nullptr);
    EXPECT_FALSE(Sprite_IsValid(5));
    EXPECT_STREQ(Sprite_GetName(-1), "<undefined>");

    // Run-time sprites are numbered by their index and found by that name.
    EXPECT_EQ(Sprite_AddEmpty(), 5);
    EXPECT_STREQ(Sprite_GetName(5), "__newsprite5");
    EXPECT_EQ(Sprite_Find("__newsprite5"), 5);
    EXPECT_EQ(Sprite_Get(5)->index, 5);

    EXPECT_TRUE(Sprite_Delete(2));
    EXPECT_EQ(Sprite_Get(2), nullptr);
    EXPECT_FALSE(Sprite_IsValid(2));
    EXPECT_STREQ(Sprite_GetName(2), "<undefined>");
    EXPECT_EQ(Sprite_Find("spr2"), -1) << "a deleted sprite's name leaves the map";
    EXPECT_EQ(Sprite_Count(), 6) << "slots stay";
    EXPECT_FALSE(Sprite_Delete(2));
    EXPECT_FALSE(Sprite_Delete(6));
    EXPECT_FALSE(Sprite_Delete(-1));
    EXPECT_EQ(Sprite_AddEmpty(), 6) << "indices are not reused";
    EXPECT_EQ(Sprite_Find("spr3"), 3);
}

TEST_F(SpriteList, AFailedAdditionIsTakenBackWhole) {
    Sprite_AddEmpty();
    const int32_t failed = Sprite_AddEmpty();
    ASSERT_EQ(failed, 1);
    // Undoing the last slot shrinks the table, unlike Sprite_Delete, which keeps the slot and so
    // uses up its index.
    EXPECT_TRUE(Sprite_UndoAdd(failed));
    EXPECT_EQ(Sprite_Count(), 1);
    EXPECT_EQ(Sprite_Find("__newsprite1"), -1);
    EXPECT_EQ(g_Assets.sprites.nameMap.Count(), 1);
    EXPECT_EQ(Sprite_AddEmpty(), 1) << "the index is free again";
    EXPECT_STREQ(Sprite_GetName(1), "__newsprite1");
    Sprite_AddEmpty();
    EXPECT_TRUE(Sprite_UndoAdd(1)) << "not the last slot: emptied in place";
    EXPECT_EQ(Sprite_Count(), 3);
    // Slot 1 is already empty and index 3 is just past the end of the three slots, so neither has
    // anything to undo.
    EXPECT_FALSE(Sprite_UndoAdd(1));
    EXPECT_FALSE(Sprite_UndoAdd(3));
}

TEST_F(SpriteList, StoringOverASlotDropsItsOldName) {
    // Storing past the end extends the table: slot 0 is created empty, which makes the count 2.
    Sprite_Store(1, new CSprite(), kCollidingA);
    EXPECT_EQ(Sprite_Count(), 2);
    EXPECT_EQ(Sprite_Get(0), nullptr);
    Sprite_Store(1, new CSprite(), kCollidingB);
    EXPECT_EQ(Sprite_Find(kCollidingA), -1);
    EXPECT_EQ(Sprite_Find(kCollidingB), 1);
    EXPECT_STREQ(Sprite_Get(1)->name, kCollidingB);
    // A null sprite with a null name empties the slot and takes its name out of the map.
    Sprite_Store(1, nullptr, nullptr);
    EXPECT_EQ(Sprite_Find(kCollidingB), -1);
    EXPECT_FALSE(Sprite_Store(-1, nullptr, nullptr));
}

TEST_F(SpriteList, ClearingKeepsAGrownMapAndEmptiesTheTable) {
    // 150 names pass the first threshold of 102 but not the second of 204, so the map doubles
    // exactly once.
    for (int i = 0; i < 150; ++i) Sprite_AddEmpty();
    EXPECT_EQ(g_Assets.sprites.nameMap.Size(), 256);
    Sprite_Clear();
    EXPECT_EQ(Sprite_Count(), 0);
    EXPECT_EQ(g_Assets.sprites.nameMap.Size(), 256);
    EXPECT_EQ(Sprite_Find("__newsprite3"), -1);
    EXPECT_EQ(Sprite_AddEmpty(), 0);
    EXPECT_STREQ(Sprite_GetName(0), "__newsprite0");
}

// Two slots with the same name (a data file may hold duplicates): the earlier one answers for the name, the
// other once it is emptied, and emptying the slots in any order never leaves the map holding a name that was
// freed.
TEST_F(SpriteList, DuplicateNamesSurviveEmptyingInEitherOrder) {
    struct Case {
        const char* what;
        int32_t first, second;  // the order the two slots are deleted in
        int32_t foundBetween;   // what the name finds after the first deletion
    } cases[] = {
        {"earlier slot first", 0, 1, 1},
        {"later slot first", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh table and map, so that no entry of the case before can answer
        // for the name.
        Assets_ResetState();
        Sprite_Store(0, new CSprite(), "twin");
        Sprite_Store(1, new CSprite(), "twin");
        EXPECT_EQ(Sprite_Find("twin"), 0) << "the earlier slot answers";
        EXPECT_TRUE(Sprite_Delete(c.first));
        EXPECT_EQ(Sprite_Find("twin"), c.foundBetween) << "the other slot keeps its name";
        EXPECT_TRUE(Sprite_Delete(c.second));
        EXPECT_EQ(Sprite_Find("twin"), -1);
    }
    // A load's clear empties every slot of a table holding twins.
    Sprite_Store(0, new CSprite(), "twin");
    // With three twins, the clear has to drop entries of a name that other slots still hold,
    // whichever slot it empties first.
    Sprite_Store(1, new CSprite(), "twin");
    Sprite_Store(2, new CSprite(), "twin");
    Sprite_Clear();
    EXPECT_EQ(Sprite_Find("twin"), -1);
}

}  // namespace
