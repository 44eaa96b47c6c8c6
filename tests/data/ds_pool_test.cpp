// Pools: the slot rule, destroy results, nested containers and their cascade, worker threads.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "data/data_state.h"
#include "data/ds_fixtures.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_queue.h"
#include "data/ds_services.h"
#include "data/ds_stack.h"

using namespace dstest;

namespace {

// Drives the container pools through create, look up, clear and destroy calls, first on one thread
// and then with workers filing maps at the same time. Containers refer to each other only by id: a
// real carrying a type mark makes its holder the owner of that slot, and clearing or destroying
// the holder follows those marks into the other pools. The pools are shared state, so the fixed
// ids expected here hold only when a test starts with empty pools and creates its containers in
// the order written.
TEST_F(DsTest, IdsAreTheLowestFreeSlots) {
    EXPECT_EQ(DsList_NewSlot(new CDS_List), 0);
    EXPECT_EQ(DsList_NewSlot(new CDS_List), 1);
    EXPECT_EQ(Ds_Destroy(DS_TYPE_LIST, 0), DS_DESTROYED);
    EXPECT_EQ(DsList_NewSlot(new CDS_List), 0);
    EXPECT_EQ(DsMap_NewSlot(new CDS_Map), 0) << "each kind has its own ids";

    // Map 0 is already live, so ids 1 to 15 fill the first 16 slots exactly. The next create finds
    // no free slot and the capacity doubles to 32.
    for (int32_t i = 1; i < 16; i++) EXPECT_EQ(DsMap_NewSlot(new CDS_Map(1)), i);
    EXPECT_EQ(Ds_PoolCapacity(DS_TYPE_MAP), 16);
    EXPECT_EQ(DsMap_NewSlot(new CDS_Map(1)), 16) << "the 17th map grows the pool";
    EXPECT_EQ(Ds_PoolCapacity(DS_TYPE_MAP), 32);
    EXPECT_EQ(DsMap_NewSlot(new CDS_Map(1)), 17);
}

TEST_F(DsTest, DestroyTellsFreeSlotsFromIdsOutOfRange) {
    const int32_t s = DsStack_Create();
    EXPECT_EQ(Ds_Destroy(DS_TYPE_STACK, s), DS_DESTROYED);
    // The slot stays within the pool's range after its container is gone, so a second destroy
    // reports a free slot. Id 1 was never handed out and counts as out of range instead.
    EXPECT_EQ(Ds_Destroy(DS_TYPE_STACK, s), DS_DESTROY_FREE_SLOT);
    EXPECT_EQ(Ds_Destroy(DS_TYPE_STACK, 1), DS_DESTROY_OUT_OF_RANGE);
    EXPECT_EQ(Ds_Destroy(DS_TYPE_STACK, -1), DS_DESTROY_OUT_OF_RANGE);
    // A type number that names no pool gives the same result as a bad id.
    EXPECT_EQ(Ds_Destroy(7, 0), DS_DESTROY_OUT_OF_RANGE);
    EXPECT_EQ(DsStack_FromIndex(s), nullptr);
}

TEST_F(DsTest, ExistsByTypeAndId) {
    const int32_t map = DsMap_NewSlot(new CDS_Map);
    const int32_t grid = DsGrid_Create(2, 2);
    const int32_t queue = DsQueue_NewSlot(new CDS_Queue);
    const int32_t priority = DsPriority_NewSlot(new CDS_Priority);
    // The four containers each have id 0 in their own pool, so only the type tells them apart:
    // {map, DS_TYPE_LIST} asks for list 0, which was never made.
    struct Case {
        int32_t id, type;
        bool exists;
    } cases[] = {{map, DS_TYPE_MAP, true},      {map, DS_TYPE_LIST, false},     {grid, DS_TYPE_GRID, true},
                 {queue, DS_TYPE_QUEUE, true},   {priority, DS_TYPE_PRIORITY, true}, {0, 7, false},
                 {-1, DS_TYPE_MAP, false},       {1, DS_TYPE_MAP, false},        {0, 0, false}};
    for (const Case& c : cases) EXPECT_EQ(Ds_Exists(c.id, c.type), c.exists) << c.id << "/" << c.type;
    EXPECT_EQ(DsGrid_Create(-1, 3), -1);
    // 65536 * 65536 is 2^32 cells, more than an int32_t can count, so the create is refused.
    EXPECT_EQ(DsGrid_Create(65536, 65536), -1);
    int32_t count = 0;
    CDS_Grid** grids = DsGrid_GetPool(&count);
    // The two refused creates took no slot: the pool still spans only the 2 by 2 grid.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(grids[0]->Width(), 2);
}

// A list or map value that owns the container with that id.
Val Owns(int32_t id, uint32_t mark) { return Marked(id, mark); }

TEST_F(DsTest, ClearingDestroysNestedContainersDeletingDoesNot) {
    const int32_t inner = DsMap_NewSlot(new CDS_Map);
    const int32_t innerList = DsList_NewSlot(new CDS_List);
    CDS_List* list = new CDS_List;
    const int32_t outer = DsList_NewSlot(list);
    Val ownsMap = Owns(inner, kDsMarkMap), ownsList = Owns(innerList, kDsMarkList);
    list->Add(&ownsMap);
    list->Add(&ownsList);
    // Drops the entry naming the map, so the Clear below has only the mark for innerList left to
    // follow.
    list->Delete(0);
    EXPECT_TRUE(Ds_Exists(inner, DS_TYPE_MAP)) << "deleting an entry leaves its container";
    list->Clear();
    EXPECT_TRUE(Ds_Exists(inner, DS_TYPE_MAP));
    EXPECT_FALSE(Ds_Exists(innerList, DS_TYPE_LIST));
    EXPECT_TRUE(Ds_Exists(outer, DS_TYPE_LIST));

    // A map value marked as a list: Clear destroys the list; Delete would not.
    CDS_Map* map = DsMap_FromIndex(inner);
    // Gets list id 0 again, the slot innerList left when the outer list was cleared; the outer
    // list still holds id 1.
    const int32_t child = DsList_NewSlot(new CDS_List);
    Val key = S("k"), owns = Owns(child, kDsMarkList);
    map->Add(&key, &owns);
    map->Clear();
    EXPECT_FALSE(Ds_Exists(child, DS_TYPE_LIST));
    EXPECT_EQ(map->Size(), 0);

    // Marks are honoured only on reals: a string with a mark bit names nothing.
    const int32_t keep = DsList_NewSlot(new CDS_List);
    Val fake = S("x");
    // Sets the list mark by hand on a string's kind, a mix that Clear has to tell from a marked
    // real.
    fake.v.kind |= kDsMarkList;
    list->Add(&fake);
    list->Clear();
    EXPECT_TRUE(Ds_Exists(keep, DS_TYPE_LIST));
}

// A cascade must cope with slots that are already emptied or are being emptied, or a cycle would
// run for ever or free a container twice.
TEST_F(DsTest, CascadeEndsOnCyclesAndSelfReferences) {
    // List 0 owns map 0, map 0 owns list 0 and itself, list 1 is named twice.
    CDS_List* list = new CDS_List;
    CDS_Map* map = new CDS_Map;
    // The marks below name ids 0 and 1 as literals, so these ids are asserted before any entry is
    // built from them.
    ASSERT_EQ(DsList_NewSlot(list), 0);
    ASSERT_EQ(DsMap_NewSlot(map), 0);
    ASSERT_EQ(DsList_NewSlot(new CDS_List), 1);
    Val ownsMap = Owns(0, kDsMarkMap), ownsList0 = Owns(0, kDsMarkList), ownsList1 = Owns(1, kDsMarkList);
    list->Add(&ownsMap);
    list->Add(&ownsList1);
    Val k1 = S("back"), k2 = S("self"), k3 = S("again");
    map->Add(&k1, &ownsList0);
    map->Add(&k2, &ownsMap);
    map->Add(&k3, &ownsList1);

    // Clearing the map keeps the map itself, and destroys list 0 (and through it list 1).
    map->Clear();
    // Trace: "back" destroys list 0, whose entries name map 0, the one being cleared, and list 1.
    // The map must survive that path as well as its own "self" entry, and "again" names list 1 a
    // second time, so one of the two namings finds it gone.
    EXPECT_TRUE(Ds_Exists(0, DS_TYPE_MAP));
    EXPECT_FALSE(Ds_Exists(0, DS_TYPE_LIST));
    EXPECT_FALSE(Ds_Exists(1, DS_TYPE_LIST));

    // Destroying a container that names itself.
    map->Add(&k2, &ownsMap);
    EXPECT_EQ(Ds_Destroy(DS_TYPE_MAP, 0), DS_DESTROYED);
    EXPECT_FALSE(Ds_Exists(0, DS_TYPE_MAP));
}

// One stack frame or more per nested list would add up over 30000 levels, so the cascade has to
// work without recursing once per level.
TEST_F(DsTest, LongChainsOfNestedListsAreDestroyedWithoutDeepRecursion) {
    const int32_t n = 30000;
    ASSERT_EQ(DsList_NewSlot(new CDS_List), 0);
    for (int32_t i = 1; i < n; i++) {
        ASSERT_EQ(DsList_NewSlot(new CDS_List), i);
        Val owns = Owns(i, kDsMarkList);
        // List i - 1 owns list i, so destroying list 0 has to reach list 29999 through every link.
        DsList_FromIndex(i - 1)->Add(&owns);
    }
    EXPECT_EQ(Ds_Destroy(DS_TYPE_LIST, 0), DS_DESTROYED);
    EXPECT_FALSE(Ds_Exists(n - 1, DS_TYPE_LIST));
    // With the whole chain gone, the lowest free slot is 0 again.
    EXPECT_EQ(DsList_NewSlot(new CDS_List), 0);
}

TEST_F(DsTest, WorkersFileMapsWhileTheMainThreadCreatesAndDestroys) {
    const int32_t workers = 4, perWorker = 300;
    std::vector<std::vector<int32_t>> filed(workers);
    // Holds the workers in a spin until all are started, so that their creates overlap with the
    // main thread's.
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int32_t w = 0; w < workers; w++) {
        threads.emplace_back([&, w] {
            while (!go) {
            }
            for (int32_t i = 0; i < perWorker; i++) {
                auto* map = new CDS_Map(4);
                map->AddKeyValue("Content-Type", 0, "text/plain");
                // Each worker appends only to its own inner vector, and the outer one is sized
                // beforehand, so the test's own bookkeeping needs no lock.
                filed[size_t(w)].push_back(DsMap_NewSlot(map));
            }
        });
    }
    go = true;
    std::vector<int32_t> mine;
    for (int32_t i = 0; i < perWorker; i++) {
        mine.push_back(DsMap_NewSlot(new CDS_Map(1)));
        // Destroys 100 of the 300 maps (i = 0, 3, ... 297). Workers may be given the freed ids, so
        // only ids still live at the end are compared: 200 here and 1200 from the workers.
        if (i % 3 == 0) {
            Ds_Destroy(DS_TYPE_MAP, mine.back());
            mine.pop_back();
        }
        // The id may be empty, the main thread's or a worker's at this moment, so the result is
        // ignored; the lookup is made only to run alongside the creates.
        DsMap_FromIndex(i);
    }
    // The workers' vectors may be read only after the joins.
    for (std::thread& t : threads) t.join();
    std::set<int32_t> ids(mine.begin(), mine.end());
    for (const auto& list : filed) {
        for (int32_t id : list) {
            EXPECT_TRUE(ids.insert(id).second) << "id " << id << " handed out twice";
            CDS_Map* map = DsMap_FromIndex(id);
            ASSERT_TRUE(map);
            EXPECT_EQ(map->Size(), 1);
        }
    }
    int32_t count = 0;
    CDS_Map** slots = DsMap_GetPool(&count);
    size_t live = 0;
    // Counting the filled slots also catches a map that was overwritten or left behind, which
    // distinct ids alone would not show.
    for (int32_t i = 0; i < count; i++) live += slots[i] != nullptr;
    EXPECT_EQ(live, ids.size()) << "every filed map sits in its own slot";
}

// Ids are looked up without the pool's lock: while workers file maps through the routines extension
// libraries are handed, growing the pool's slot array many times over, the main thread's finds on its
// own maps must keep reading live slots (an outgrown array freed under a reader is a use after free).
TEST_F(DsTest, FindsOnTheMainThreadRunWhileWorkersGrowThePool) {
    const int32_t own = 40, workers = 3, perWorker = 1500;
    std::vector<CDS_Map*> mine;
    for (int32_t i = 0; i < own; i++) {
        mine.push_back(new CDS_Map(1));
        // Ids 0 to 39 are fixed before any worker starts, so the finds below can use i as both the
        // id and the index into mine.
        ASSERT_EQ(DsMap_NewSlot(mine.back()), i);
        Val key = S("n"), value = R(i);
        mine.back()->Add(&key, &value);
    }
    std::vector<std::vector<int32_t>> filed(workers);
    std::atomic<int32_t> running{workers};
    std::vector<std::thread> threads;
    for (int32_t w = 0; w < workers; w++) {
        threads.emplace_back([&, w] {
            for (int32_t i = 0; i < perWorker; i++) {
                // One pair is a key, a real and a string; the null string makes the value the real
                // w. The "item" added next completes the map, and both are checked after the
                // joins.
                const int32_t id = DsMap_CreateFromPairs(1, "worker", double(w), static_cast<const char*>(nullptr));
                DsMap_AddRealDirect(id, "item", i);
                filed[size_t(w)].push_back(id);
            }
            running--;
        });
    }
    int64_t rounds = 0, wrong = 0;
    Val key = S("n");
    // Runs at least one round even if the workers finish before the main thread gets here.
    do {
        for (int32_t i = 0; i < own; i++) {
            CDS_Map* found = DsMap_FromIndex(i);
            const SDsMapEntry* entry = found ? found->Find(&key) : nullptr;
            // Growing the pool may move the slot array but not the maps, so each find must return
            // the same pointer as at creation. Misses are tallied and checked once after the
            // joins.
            wrong += found != mine[size_t(i)] || !entry || entry->value.val.real != i;
        }
        rounds++;
    } while (running > 0);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, 0) << "over " << rounds << " rounds of finds";
    // Nothing is destroyed here, so 40 + 3 * 1500 = 4540 maps are live together and the capacity
    // cannot be lower.
    EXPECT_GE(Ds_PoolCapacity(DS_TYPE_MAP), own + workers * perWorker);
    std::set<int32_t> ids;
    for (int32_t w = 0; w < workers; w++) {
        ASSERT_EQ(filed[size_t(w)].size(), size_t(perWorker));
        for (int32_t i = 0; i < perWorker; i++) {
            const int32_t id = filed[size_t(w)][size_t(i)];
            EXPECT_TRUE(ids.insert(id).second) << "id " << id << " handed out twice";
            CDS_Map* map = DsMap_FromIndex(id);
            ASSERT_TRUE(map);
            Val worker = S("worker"), item = S("item");
            const SDsMapEntry* a = map->Find(&worker);
            const SDsMapEntry* b = map->Find(&item);
            ASSERT_TRUE(a && b);
            EXPECT_EQ(a->value.val.real, w);
            EXPECT_EQ(b->value.val.real, i);
        }
    }
    // Ids 0 to 39 stayed taken throughout, so no worker can have been given one.
    EXPECT_GE(*ids.begin(), own) << "the main thread's maps keep their ids";
}

TEST_F(DsTest, ResetGivesAFreshRuntime) {
    DsStack_Create();
    g_Data.DsPrecision = 0.5;
    Data_ResetState();
    EXPECT_EQ(g_Data.DsPrecision, kDsDefaultPrecision);
    EXPECT_EQ(DsStack_Create(), 0);
    // Starts at -1 so that the 0 below must have been written by the call.
    int32_t count = -1;
    DsMap_GetPool(&count);
    EXPECT_EQ(count, 0);
}

}  // namespace
