// The instance id map as it grows and shrinks: finds, the older entry of a shared id first, and the walk
// bucket by bucket (id & 511) in insertion order, checked against a plain list of what was added.
#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "world_fixture.h"

namespace {

using namespace worldtest;

class InstanceIdMapGrowth : public WorldTest {
protected:
    struct Added {
        int32_t id;
        CInstance* instance;
    };

    void TearDown() override {
        for (CInstance* instance : m_made) {
            InstanceIdMap_RemoveInstance(instance);
            delete instance;
        }
        WorldTest::TearDown();
    }

    CInstance* Make(int32_t id) {
        m_made.push_back(new CInstance(0, 0, id, 0, false));
        return m_made.back();
    }

    void Add(CInstance* instance) {
        InstanceIdMap_Add(instance);
        m_added.push_back({instance->i_id, instance});
    }
    // What InstanceIdMap_Remove takes: the oldest entry of the instance's current id. Gives the
    // instance of that entry, or null.
    CInstance* Remove(CInstance* instance) {
        InstanceIdMap_Remove(instance);
        for (auto it = m_added.begin(); it != m_added.end(); ++it) {
            if (it->id == instance->i_id) {
                CInstance* taken = it->instance;
                m_added.erase(it);
                return taken;
            }
        }
        return nullptr;
    }
    void RemoveInstance(CInstance* instance) {
        InstanceIdMap_RemoveInstance(instance);
        for (auto it = m_added.begin(); it != m_added.end(); ++it) {
            if (it->instance == instance) {
                m_added.erase(it);
                return;
            }
        }
    }

    void ExpectMatchesWhatWasAdded(const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(InstanceIdMap_Count(), int32_t(m_added.size()));
        std::vector<Added> walk = m_added;
        std::stable_sort(walk.begin(), walk.end(),
                         [](const Added& a, const Added& b) { return (uint32_t(a.id) & 511) < (uint32_t(b.id) & 511); });
        std::vector<CInstance*> expected, order;
        for (const Added& a : walk) expected.push_back(a.instance);
        InstanceIdMapIterator it;
        while (CInstance* i = InstanceIdMap_Next(&it)) order.push_back(i);
        ASSERT_EQ(order, expected);
        std::unordered_map<int32_t, CInstance*> oldest;
        for (const Added& a : m_added) oldest.emplace(a.id, a.instance);
        std::vector<int32_t> ids = {0, 1, 3, 2047, 2048, INT32_MAX};  // (id 0's home is often an empty slot)
        for (CInstance* instance : m_made) ids.push_back(instance->i_id);
        for (const int32_t id : ids) {
            const auto found = oldest.find(id);
            CInstance* expect = id < 0 || found == oldest.end() ? nullptr : found->second;
            ASSERT_EQ(InstanceIdMap_Find(id), expect) << "id " << id;
        }
    }

    std::vector<CInstance*> m_made;
    std::vector<Added> m_added;
};

TEST_F(InstanceIdMapGrowth, FindsAndWalkHoldThroughGrowthRemovalAndReuse) {
    MakeObjects(1);
    // Ids of a room's instances, ids crowding one bucket, repeated ids and negative ones.
    for (int32_t i = 0; i < 6000; i++) {
        int32_t id = 100001 + i;
        if (i % 7 == 1) id = (i / 7) * 512 + 3;
        if (i % 11 == 2) id = 100001 + i / 2;  // an earlier instance's id
        if (i % 97 == 5) id = -i;
        if (i == 4000) id = 0;
        Add(Make(id));
    }
    ExpectMatchesWhatWasAdded("after adding");

    std::vector<CInstance*> shuffled = m_made;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(52));
    std::vector<CInstance*> gone;
    for (size_t i = 0; i < shuffled.size(); i += 2) {
        // Removing by id may take an older instance of the same id: keep the one actually taken.
        if (CInstance* taken = Remove(shuffled[i])) gone.push_back(taken);
        if (i % 1024 == 0) ExpectMatchesWhatWasAdded("while removing");
    }
    ExpectMatchesWhatWasAdded("after removing half");

    for (CInstance* instance : gone) Add(instance);
    ExpectMatchesWhatWasAdded("after adding back");

    // The younger of a shared id goes by itself, and one whose id changed unseen is found anyway.
    for (CInstance* instance : m_made) {
        if (InstanceIdMap_Find(instance->i_id) != instance && instance->i_id >= 0) {
            RemoveInstance(instance);
            break;
        }
    }
    CInstance* moved = m_made[4000];
    RemoveInstance((moved->i_id = 7, moved));
    ExpectMatchesWhatWasAdded("after removing single instances");

    while (!m_added.empty()) Remove(m_added.back().instance);
    ExpectMatchesWhatWasAdded("emptied");
    Add(m_made[0]);
    ExpectMatchesWhatWasAdded("one again");
}

// Id shapes that crowd one home: ids alike in their low bits at every table size, ids that all wait at
// the table's end, and ids that fold onto each other's homes. Each is added, half removed in a shuffled
// order and added back, then emptied, with the map checked against the plain list at every stage.
TEST_F(InstanceIdMapGrowth, CrowdedHomesKeepFindsAndWalk) {
    MakeObjects(1);
    struct IdShape {
        const char* name;
        int32_t (*id)(int32_t i);
    };
    const IdShape shapes[] = {
        {"low bits alike", [](int32_t i) { return (i << 20) | 5; }},
        // With 1500 ids the table holds 2048 slots, and every one of these ids has the last for home.
        {"one home at the table's end", [](int32_t i) { return (i << 11) | (2047 ^ i); }},
        {"high bits fold onto low", [](int32_t i) { return (i << 11) + i; }},
        {"negative and huge", [](int32_t i) { return i % 2 ? -1 - i : INT32_MAX - i; }},
    };
    for (const IdShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        const size_t first = m_made.size();
        for (int32_t i = 0; i < 1500; i++) Add(Make(shape.id(i)));
        ExpectMatchesWhatWasAdded("added");
        std::vector<CInstance*> shuffled(m_made.begin() + std::ptrdiff_t(first), m_made.end());
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(53));
        std::vector<CInstance*> gone;
        for (size_t i = 0; i < shuffled.size(); i += 2) {
            if (CInstance* taken = Remove(shuffled[i])) gone.push_back(taken);
        }
        ExpectMatchesWhatWasAdded("half removed");
        for (CInstance* instance : gone) Add(instance);
        ExpectMatchesWhatWasAdded("added back");
        while (!m_added.empty()) Remove(m_added.back().instance);
        ExpectMatchesWhatWasAdded("emptied");
    }
}

}  // namespace
