// Services for other subsystems: result maps from pairs, typed adders, list and queue services.
#include <string>

#include "data/ds_checked.h"
#include "data/ds_fixtures.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_queue.h"
#include "data/ds_services.h"

using namespace dstest;

namespace {

// Calls the id-based services and checks both what lands in the containers and what is reported.
// ServiceLookup renders a map's value as text, while Count tallies a message in the fixture's
// output.text. That text builds up during a test, so each count covers all calls so far and the
// order of calls matters. Count moves on one character after each hit, so overlapping matches
// would count too.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// The map must be live, since its pointer is used unchecked. Strings are shown in quotes, so a
// plain "absent" cannot be mistaken for a stored value.
std::string ServiceLookup(int32_t map, const char* key) {
    Val k = S(key);
    SDsMapEntry* e = DsMap_FromIndex(map)->Find(&k);
    return e ? Show(&e->value) : "absent";
}

TEST_F(DsTest, MapsFromPairs) {
    const std::string text = "done";
    // Each pair is a key, a real and a string, and a non-null string wins over the real: "result"
    // holds "done", not 0. The second "id" is dropped, so three pairs leave two entries.
    const int32_t id = DsMap_CreateFromPairs(3, "id", 3.0, static_cast<const char*>(nullptr), "result", 0.0,
                                             text.c_str(), "id", 9.0, static_cast<const char*>(nullptr));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(DsMap_FromIndex(id)->Size(), 2);
    EXPECT_EQ(ServiceLookup(id, "id"), "3") << "the first pair of a key wins";
    EXPECT_EQ(ServiceLookup(id, "result"), "\"done\"");
    EXPECT_EQ(DsMap_FromIndex(id)->BucketCount(), 4096);

    const int32_t empty = DsMap_CreateFromPairs(0);
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(DsMap_FromIndex(empty)->Size(), 0);
    DsMap_Destroy(id);
    // A negative count still makes a map. Id 0 was freed just above while map 1 is live, so 0 is
    // handed out.
    EXPECT_EQ(DsMap_CreateFromPairs(-4), 0) << "the lowest free id is taken";
    EXPECT_TRUE(output.text.empty());
}

TEST_F(DsTest, TypedAddersValidateLikeTheBuiltIns) {
    const int32_t map = DsMap_Create();
    DsMap_AddInt(map, "int", 7);
    DsMap_AddReal(map, "real", 1.5);
    // 2^40 does not fit in 32 bits; the "i64:" shown below proves it was stored as an integer and
    // not turned into a real.
    DsMap_AddInt64(map, "big", INT64_C(1) << 40);
    DsMap_AddString(map, "text", "t");
    DsMap_AddReal(map, "real", 99);  // present: unchanged
    EXPECT_EQ(ServiceLookup(map, "int"), "7");
    EXPECT_EQ(ServiceLookup(map, "real"), "1.5");
    EXPECT_EQ(ServiceLookup(map, "big"), "i64:1099511627776");
    EXPECT_EQ(ServiceLookup(map, "text"), "\"t\"");
    EXPECT_TRUE(DsMap_AddRealDirect(map, "direct", 2));
    // The direct adders return whether the key was added, so a key already present gives false.
    EXPECT_FALSE(DsMap_AddRealDirect(map, "direct", 3));
    EXPECT_TRUE(DsMap_AddStringDirect(map, "s", "v"));
    EXPECT_FALSE(DsMap_AddStringDirect(77, "s", "v")) << "no map: refused without a report";
    EXPECT_TRUE(output.text.empty());

    // Unlike the direct adder above, these calls report a bad id, one message each.
    DsMap_AddReal(5, "k", 1);
    DsMap_Clear(-1);
    EXPECT_EQ(Count(output.text, kDsInvalidIdMessage), 2);

    const int32_t list = DsList_Create();
    DsMap_AddList(map, "list", list);
    // The entry holds list id 0 with the list mark, which is what makes the map its owner and lets
    // the Clear below destroy it.
    EXPECT_EQ(ServiceLookup(map, "list"), "marked64:0");
    // No list 12 exists, so the call reports that and adds no entry.
    DsMap_AddList(map, "missing", 12);
    EXPECT_EQ(Count(output.text, "Invalid list index for value"), 1);
    EXPECT_EQ(ServiceLookup(map, "missing"), "absent");
    DsMap_Clear(map);
    EXPECT_FALSE(Ds_Exists(list, DS_TYPE_LIST)) << "the map owned the list";
}

TEST_F(DsTest, ListServices) {
    const int32_t list = DsList_Create();
    DsList_AddInt64(list, -5);
    const int32_t map = DsMap_Create();
    DsList_AddMap(list, map);
    CDS_List* l = DsList_FromIndex(list);
    ASSERT_EQ(l->Size(), 2);
    EXPECT_EQ(Show(l->GetItem(0)), "i64:-5");
    EXPECT_EQ(Show(l->GetItem(1)), "marked128:0");
    EXPECT_EQ(Ds_Destroy(DS_TYPE_LIST, list), DS_DESTROYED);
    EXPECT_FALSE(Ds_Exists(map, DS_TYPE_MAP)) << "destroying the list freed the map's id";

    // The list was destroyed above, so all three calls report its id.
    DsList_AddMap(list, 0);
    DsList_AddInt64(list, 1);
    DsList_Clear(list);
    EXPECT_EQ(Count(output.text, kDsInvalidIdMessage), 3);
}

TEST_F(DsTest, QueueServices) {
    const int32_t q = DsQueue_Create();
    int object;
    DsQueue_EnqueueValues(q, 2, 1.0, static_cast<const char*>(nullptr), 0.0, "two");
    // A null pointer selects the real, as a null string does for values: this enqueues 3 and then
    // a pointer.
    DsQueue_EnqueuePointers(q, 2, 3.0, static_cast<void*>(nullptr), 0.0, static_cast<void*>(&object));
    DsQueue_EnqueueValues(q, 0);
    EXPECT_EQ(DsQueue_Size(q), 4);
    Val out;
    const char* expected[] = {"1", "\"two\"", "3", "ptr"};
    for (const char* e : expected) {
        DsQueue_Dequeue(q, &out.v);
        EXPECT_EQ(Show(out), e);
    }
    // Dequeuing from an empty queue gives undefined and, as the check of output.text further down
    // shows, reports nothing.
    DsQueue_Dequeue(q, &out.v);
    EXPECT_EQ(Show(out), "undefined");

    // Negative ids are ignored quietly; destroyed ones report.
    EXPECT_EQ(DsQueue_Size(-1), 0);
    DsQueue_EnqueueValues(-1, 1, 1.0, "x");
    DsQueue_Clear(-1);
    DsQueue_Dequeue(-1, &out.v);
    EXPECT_TRUE(output.text.empty());
    Ds_Destroy(DS_TYPE_QUEUE, q);
    // A destroyed queue has size 0 like a negative id, but this call and the Clear each add a
    // message.
    EXPECT_EQ(DsQueue_Size(q), 0);
    DsQueue_Clear(q);
    EXPECT_EQ(Count(output.text, kDsInvalidIdMessage), 2);
}

}  // namespace
