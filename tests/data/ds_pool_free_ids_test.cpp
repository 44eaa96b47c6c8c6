// Container ids stay the lowest free slot under long random runs of creates and destroys, whichever way
// a slot was emptied: a destroy, or the cascade of a cleared or destroyed map holding marked entries.
#include <random>
#include <vector>

#include "data/ds_fixtures.h"
#include "data/ds_list.h"
#include "data/ds_map.h"

using namespace dstest;

namespace {

// The lowest id whose slot the reference holds empty: what a scan of the pool gives.
int32_t LowestFree(const std::vector<bool>& live) {
    for (size_t i = 0; i < live.size(); i++) {
        if (!live[i]) return int32_t(i);
    }
    return int32_t(live.size());
}

void TakeId(std::vector<bool>& live, int32_t id) {
    if (size_t(id) >= live.size()) live.resize(size_t(id) + 1, false);
    live[size_t(id)] = true;
}

TEST_F(DsTest, IdsStayTheLowestFreeSlotOverRandomRuns) {
    struct Run {
        uint32_t seed;
        int32_t operations;
        int32_t createPercent;  // the rest destroy
    };
    const Run runs[] = {{1, 20000, 50}, {2, 20000, 65}, {3, 5000, 35}};
    for (const Run& run : runs) {
        SCOPED_TRACE("seed " + std::to_string(run.seed));
        std::mt19937 random(run.seed);
        std::vector<bool> lists;  // live list ids
        std::vector<bool> maps;   // live map ids
        for (int32_t op = 0; op < run.operations; op++) {
            const bool create = int32_t(random() % 100) < run.createPercent || lists.empty();
            if (create) {
                const int32_t expected = LowestFree(lists);
                ASSERT_EQ(DsList_NewSlot(new CDS_List), expected) << "op " << op;
                TakeId(lists, expected);
            } else {
                const int32_t id = int32_t(random() % lists.size());
                ASSERT_EQ(Ds_Destroy(DS_TYPE_LIST, id), lists[size_t(id)] ? DS_DESTROYED : DS_DESTROY_FREE_SLOT)
                    << "op " << op;
                lists[size_t(id)] = false;
            }
            if (op % 97 == 0) {
                // A map owning a list by mark: clearing it empties the list's slot, destroying it
                // empties its own.
                const int32_t mapId = LowestFree(maps);
                ASSERT_EQ(DsMap_NewSlot(new CDS_Map(1)), mapId);
                TakeId(maps, mapId);
                const int32_t listId = LowestFree(lists);
                ASSERT_EQ(DsList_NewSlot(new CDS_List), listId);
                TakeId(lists, listId);
                Val key = S("owned"), value = Marked(double(listId), kDsMarkList);
                ASSERT_TRUE(DsMap_FromIndex(mapId)->Add(&key, &value));
                if (op % 2 == 0) {
                    DsMap_FromIndex(mapId)->Clear();
                } else {
                    ASSERT_EQ(Ds_Destroy(DS_TYPE_MAP, mapId), DS_DESTROYED);
                    maps[size_t(mapId)] = false;
                }
                ASSERT_EQ(DsList_FromIndex(listId), nullptr);
                lists[size_t(listId)] = false;
            }
        }
        for (size_t id = 0; id < lists.size(); id++) {
            EXPECT_EQ(DsList_FromIndex(int32_t(id)) != nullptr, bool(lists[id])) << id;
        }
        // After the whole pool is freed, ids start again from 0.
        Data_ResetState();
        EXPECT_EQ(DsList_NewSlot(new CDS_List), 0);
        EXPECT_EQ(DsMap_NewSlot(new CDS_Map(1)), 0);
        Data_ResetState();
    }
}

}  // namespace
