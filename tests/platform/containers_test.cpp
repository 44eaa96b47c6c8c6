// Container templates: hash map and its iterator, pointer list, linked lists and the array templates.
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/containers.h"
#include "platform/memory.h"

namespace {

// An object that records its destruction, so tests can see which values were disposed of and in what order.
struct Tracked {
    // The log belongs to the test and must outlive the object, because the destructor writes to
    // it.
    Tracked(int id, std::vector<int>* log) : id(id), log(log) {}
    virtual ~Tracked() { log->push_back(id); }
    int id;
    std::vector<int>* log;
};

// A derived object, so that deletion through the base must use the virtual destructor.
struct TrackedChild : Tracked {
    TrackedChild(int id, std::vector<int>* log, std::string* note) : Tracked(id, log), note(note) {}
    // Runs before the base destructor, which then adds the id to the log. Finding both records
    // proves that the whole chain ran.
    ~TrackedChild() override { *note += "child" + std::to_string(id) + ";"; }
    std::string* note;
};

// A Tracked object living in a memory-manager block (disposal mode 3).
Tracked* NewTrackedInManagerBlock(int id, std::vector<int>* log) {
    void* storage = MemoryManager::Alloc(sizeof(Tracked), __FILE__, __LINE__, true);
    // The object is built in place inside the block, so plain delete does not fit it: the
    // destructor has to be called and the block then given back to the manager.
    return new (storage) Tracked(id, log);
}

// Returns the ids of the values in iteration order, which equal the keys when a test stores each
// value under its own id. A null value would end the loop early. It also checks that a finished
// iterator reports index -1.
std::vector<int> Keys(const Hash<Tracked>& map) {
    std::vector<int> ids;
    HashIterator<Tracked> it;
    for (Tracked* value = it.Start(map); value; value = it.Next()) ids.push_back(value->id);
    EXPECT_EQ(it.Index(), -1);
    return ids;
}

template <typename Node>
std::vector<int> ForwardIds(Node* head) {
    std::vector<int> ids;
    for (Node* node = head; node; node = node->next) ids.push_back(*node->data);
    return ids;
}

// Walks the prev links from the tail and inserts each value at the front, so an intact list gives
// the same sequence as ForwardIds. A difference between the two points to a broken back link.
template <typename Node>
std::vector<int> BackwardIds(Node* tail) {
    std::vector<int> ids;
    for (Node* node = tail; node; node = node->prev) ids.insert(ids.begin(), *node->data);
    return ids;
}

}  // namespace

TEST(Hash, DuplicateKeysKeepBothAndDeleteTakesTheFirst) {
    std::vector<int> log;
    Hash<Tracked> map(8);
    auto* first = new Tracked(1, &log);
    auto* second = new Tracked(2, &log);
    map.Insert(5, first);
    map.Insert(5, second);
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Find(5), first);
    // Of two values under one key, the one inserted first is found and deleted; the second then
    // becomes the one that Find returns.
    EXPECT_TRUE(map.Delete(5, kDisposeDelete));
    EXPECT_EQ(log, std::vector<int>{1});
    EXPECT_EQ(map.Find(5), second);
    // Remove only unlinks the value, so the test owns it again and deletes it at the end.
    EXPECT_TRUE(map.Remove(5));
    EXPECT_EQ(map.Find(5), nullptr);
    EXPECT_FALSE(map.Remove(5));
    EXPECT_FALSE(map.Delete(5, kDisposeDelete));
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(log, std::vector<int>{1});  // Remove left the value alone
    delete second;
}

// Order of iteration: ascending bucket (key & mask, negative keys too), then insertion order.
TEST(Hash, IteratesByBucketThenInsertion) {
    std::vector<int> log;
    Hash<Tracked> map(4);
    const int keys[] = {6, 1, -1, 2, 5, 4, 10, -8};  // buckets 2, 1, 3, 2, 1, 0, 2, 0
    for (int key : keys) map.Insert(key, new Tracked(key, &log));
    // Bucket 0 holds 4 and -8, bucket 1 holds 1 and 5, bucket 2 holds 6, 2 and 10, and bucket 3
    // holds -1. The mask is 3, so -8 & 3 is 0 and -1 & 3 is 3, which keeps negative keys in range.
    EXPECT_EQ(Keys(map), (std::vector<int>{4, -8, 1, 5, 6, 2, 10, -1}));
    EXPECT_EQ(map.Find(-1)->id, -1);
    EXPECT_EQ(map.Find(-5), nullptr);  // same bucket as -1, other key
    map.Clear(kDisposeDelete);
    // Clear runs from the highest bucket down, each bucket from head to tail.
    EXPECT_EQ(log, (std::vector<int>{-1, 6, 2, 10, 1, 5, 4, -8}));
    EXPECT_EQ(map.Count(), 0);
    EXPECT_TRUE(Keys(map).empty());
}

TEST(Hash, EmptyAndUninitialisedMapsIterateToNothing) {
    Hash<Tracked> empty(16);
    // One iterator serves both maps, so Start has to discard whatever position the previous run
    // left.
    HashIterator<Tracked> it;
    EXPECT_EQ(it.Start(empty), nullptr);
    EXPECT_EQ(it.Index(), -1);
    // Asking again after the end must keep giving null.
    EXPECT_EQ(it.Next(), nullptr);

    Hash<Tracked> bare;
    EXPECT_EQ(it.Start(bare), nullptr);
    EXPECT_EQ(bare.Find(3), nullptr);
    EXPECT_FALSE(bare.Remove(3));
    bare.Clear(kDisposeDelete);
    std::vector<int> log;
    // This value lives on the stack, so it must not be passed to a mode that deletes or frees.
    Tracked value(3, &log);
    bare.Insert(3, &value);  // a map used before Init still works
    EXPECT_EQ(bare.Find(3), &value);
}

// The iterator must not need the node it has just returned, because the loop may free that node
// before calling Next.
TEST(Hash, CurrentNodeMayBeDeletedWhileIterating) {
    std::vector<int> log;
    Hash<Tracked> map(2);
    for (int key = 0; key < 10; ++key) map.Insert(key, new Tracked(key, &log));
    HashIterator<Tracked> it;
    std::vector<int> seen;
    for (Tracked* value = it.Start(map); value; value = it.Next()) {
        seen.push_back(value->id);
        // The id is read before the deletion, and value dangles afterwards until Next replaces it.
        // With two buckets the even keys come first and then the odd ones, so the multiples of
        // three go in the order 0, 6, 3, 9 and six values remain.
        if (value->id % 3 == 0) map.Delete(value->id, kDisposeDelete);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 2, 4, 6, 8, 1, 3, 5, 7, 9}));
    EXPECT_EQ(log, (std::vector<int>{0, 6, 3, 9}));
    EXPECT_EQ(map.Count(), 6);
    map.Clear(kDisposeDelete);
}

TEST(Hash, DisposalModes) {
    // Taken before the map exists, so the final comparison also covers any blocks the map itself
    // takes from the manager.
    const int32_t liveBlocks = MemoryManager::LiveBlocks();
    std::vector<int> log;
    std::string note;
    Hash<Tracked> map(4);
    map.Insert(0, new Tracked(10, &log));                  // mode 0: left alone
    map.Insert(1, new TrackedChild(11, &log, &note));      // mode 1: deleted through the base
    // No Tracked is ever built in this block. Running its virtual destructor would use an
    // uninitialised object, so only the mode that just frees suits it.
    auto* block = static_cast<Tracked*>(MemoryManager::Alloc(4000, __FILE__, __LINE__, true));
    map.Insert(2, block);                                  // mode 2: freed, no destructor
    map.Insert(3, NewTrackedInManagerBlock(13, &log));     // mode 3: destroyed, then freed
    // Fetched before the deletion, since mode 0 drops the map's entry but leaves the object for
    // the test to delete.
    Tracked* kept = map.Find(0);

    EXPECT_TRUE(map.Delete(0, kDisposeNone));
    EXPECT_TRUE(map.Delete(1, kDisposeDelete));
    EXPECT_TRUE(map.Delete(2, kDisposeFree));
    EXPECT_TRUE(map.Delete(3, kDisposeDestructFree));
    // Value 10 is absent because mode 0 did not destroy it, and the raw block of mode 2 leaves no
    // record either.
    EXPECT_EQ(log, (std::vector<int>{11, 13}));
    EXPECT_EQ(note, "child11;");
    delete kept;
    map.Term();
    EXPECT_EQ(MemoryManager::LiveBlocks(), liveBlocks);
}

TEST(List, AddUniqueDoublesWhenFullEvenForAPresentItem) {
    // Only the addresses are used; the integers are never read.
    int items[40];
    List<int> list;
    EXPECT_EQ(list.Capacity(), 32);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(list.AddUnique(&items[i]), i);
    // The list holds 32 of 32 items when this call comes. Room is made even though the item is
    // already present at index 5, so the capacity becomes 64 while the count stays at 32.
    EXPECT_EQ(list.AddUnique(&items[5]), 5);
    EXPECT_EQ(list.Capacity(), 64);
    EXPECT_EQ(list.Count(), 32);
    EXPECT_EQ(list.AddUnique(&items[32]), 32);
    EXPECT_EQ(list[32], &items[32]);

    // Later items move down by one to close the gap, so indices saved before a removal no longer
    // match: the item at 32 is now at 31.
    list.RemoveAt(0);
    EXPECT_EQ(list.Count(), 32);
    EXPECT_EQ(list[0], &items[1]);
    EXPECT_EQ(list[31], &items[32]);
    list.RemoveAt(32);  // out of range: nothing
    EXPECT_EQ(list.Count(), 32);
    // Clear forgets the items but keeps the enlarged capacity.
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Capacity(), 64);
    EXPECT_EQ(list.AddUnique(&items[1]), 0);
}

TEST(SLinkedList, RemoveTakesTheFirstNodeHoldingTheValue) {
    int values[5] = {0, 1, 2, 3, 4};
    SLinkedList<int> list;
    // Value 1 goes in twice, at the second and fourth places, so the check below can tell which of
    // its nodes was removed.
    for (int i : {0, 1, 2, 1, 3, 4}) list.Add(&values[i]);
    EXPECT_EQ(list.Count(), 6);
    EXPECT_TRUE(list.Remove(&values[1]));
    EXPECT_EQ(ForwardIds(list.Head()), (std::vector<int>{0, 2, 1, 3, 4}));
    EXPECT_TRUE(list.Remove(&values[0]));  // head
    EXPECT_TRUE(list.Remove(&values[4]));  // tail
    // Removing both ends must move Head and Tail and cut the links to the old nodes, which is why
    // the list is read in both directions.
    EXPECT_EQ(ForwardIds(list.Head()), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(BackwardIds(list.Tail()), (std::vector<int>{2, 1, 3}));
    EXPECT_FALSE(list.Remove(&values[4]));
    EXPECT_EQ(list.Count(), 3);
    // Each removal here takes the current head, and the last one has to reset both ends to null.
    for (int i : {2, 1, 3}) EXPECT_TRUE(list.Remove(&values[i]));
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.Tail(), nullptr);
    EXPECT_EQ(list.Count(), 0);
}

TEST(SLinkedList, ClearAndRemoveDisposeOfValues) {
    std::vector<int> log;
    SLinkedList<Tracked> list;
    // Points to the value with id 2, which is neither head nor tail, so its removal has to join
    // its two neighbours.
    Tracked* middle = nullptr;
    for (int id = 1; id <= 4; ++id) {
        Tracked* value = new Tracked(id, &log);
        if (id == 2) middle = value;
        list.Add(value);
    }
    EXPECT_TRUE(list.Remove(middle, kDisposeDelete));
    EXPECT_EQ(log, std::vector<int>{2});
    list.Clear(kDisposeDelete);
    // Id 2 was logged by the removal above; Clear then disposes of the remaining values from head
    // to tail.
    EXPECT_EQ(log, (std::vector<int>{2, 1, 3, 4}));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Head(), nullptr);
}

TEST(TStringList, ClearFreesNodesAndTheOwnedBuffer) {
    const int32_t liveBytes = MemoryManager::LiveBytes();
    // Three strings in one array, each ended by a zero. "first" takes 6 units and "second" 7, so
    // the later ones begin at 6 and 13.
    const char16_t text[] = u"first\0second\0third";
    auto* buffer = static_cast<char16_t*>(MemoryManager::Alloc(sizeof(text) + 200, __FILE__, __LINE__, true));
    memcpy(buffer, text, sizeof(text));
    {
        TStringList<char16_t> lines;
        // Hands the block to the list, which frees it in Clear, so the test must not free it as
        // well.
        lines.SetBuffer(buffer);
        lines.Add(buffer);
        lines.Add(buffer + 6);
        lines.Add(buffer + 13);
        EXPECT_EQ(lines.Count(), 3);
        std::vector<std::u16string> seen;
        for (auto* node = lines.Head(); node; node = node->next) seen.emplace_back(node->text);
        EXPECT_EQ(seen, (std::vector<std::u16string>{u"first", u"second", u"third"}));
        // Compares addresses, not characters: the nodes point into the shared buffer, so their
        // text is valid only as long as the buffer is.
        EXPECT_EQ(lines.Tail()->text, buffer + 13);
        lines.Clear();
        EXPECT_EQ(lines.Count(), 0);
        EXPECT_EQ(lines.Head(), nullptr);
        EXPECT_EQ(lines.Buffer(), nullptr);
        EXPECT_EQ(MemoryManager::LiveBytes(), liveBytes);
        lines.Add(const_cast<char16_t*>(u"borrowed"));  // a list without a buffer frees only its nodes
    }
    // The node added after Clear was still in the list at the end of the scope, so this balance
    // shows that the destructor frees it.
    EXPECT_EQ(MemoryManager::LiveBytes(), liveBytes);
}

// Shrinking deletes the dropped objects and clears their slots, so growing again shows empty slots.
TEST(cARRAY_CLASS, SetLengthDeletesWhatItDrops) {
    std::vector<int> log;
    cARRAY_CLASS<Tracked> array;
    array.SetLength(0);
    EXPECT_EQ(array.GetLength(), 0);
    EXPECT_EQ(array.Items(), nullptr);
    array.SetLength(5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(array.GetItem(i), nullptr);
    for (int i : {0, 1, 3, 4}) array.SetItem(i, new Tracked(i, &log));  // slot 2 stays null
    // The block's address is kept to show later that shrinking and growing again within its size
    // does not move it.
    Tracked** items = array.Items();
    array.SetLength(5);
    EXPECT_TRUE(log.empty());
    // Drops slots 2, 3 and 4. Slot 2 is null and is passed over, so only 3 and 4 are logged.
    array.SetLength(2);
    EXPECT_EQ(log, (std::vector<int>{3, 4}));
    array.SetLength(-1);  // ignored
    EXPECT_EQ(array.GetLength(), 2);
    array.SetLength(5);
    EXPECT_EQ(array.Items(), items);  // the block never shrank
    EXPECT_EQ(array.GetItem(0)->id, 0);
    // A slot that kept its old pointer would now expose a deleted object, and a later shrink would
    // delete it twice.
    for (int i = 2; i < 5; ++i) EXPECT_EQ(array.GetItem(i), nullptr);
    array.SetLength(200);  // grows past the block: new slots are null
    EXPECT_EQ(array.GetItem(1)->id, 1);
    for (int i = 2; i < 200; ++i) ASSERT_EQ(array.GetItem(i), nullptr) << i;
    // Length zero deletes the last two objects and also gives up the block, unlike a shrink to any
    // other length above.
    array.SetLength(0);
    EXPECT_EQ(log, (std::vector<int>{3, 4, 0, 1}));
    EXPECT_EQ(array.Items(), nullptr);
}

TEST(cARRAY_MEMORY, ClearFreesManagerBlocksOnly) {
    const MemoryStats before = MemoryManager::Stats();
    int32_t poolUsed = 0;
    // The pool figure is compared again at the end, to follow the small allocation separately from
    // the overall totals.
    MemoryManager::PoolCounts(16, &poolUsed, nullptr);

    // Stands for the loaded game data: names inside it belong to it.
    auto* gameData = static_cast<char*>(MemoryManager::Alloc(1000, __FILE__, __LINE__, true));
    // The name starts 100 bytes inside the block, so its address is not one the manager handed out
    // and must not be freed by itself.
    strcpy(gameData + 100, "room_first");
    static const char kLiteral[] = "literal";
    auto* ownedLarge = static_cast<char*>(MemoryManager::Alloc(500, __FILE__, __LINE__, true));
    auto* ownedSmall = static_cast<char*>(MemoryManager::Alloc(12, __FILE__, __LINE__, true));
    strcpy(ownedSmall, "small");

    cARRAY_MEMORY<const char> names;
    names.SetLength(6);
    names.SetItem(0, gameData + 100);
    // A literal lies in static storage and never came from the manager, so trying to free it would
    // be an error.
    names.SetItem(1, kLiteral);
    names.SetItem(2, ownedLarge);
    names.SetItem(3, ownedSmall);
    // slot 4 stays null
    names.SetItem(5, gameData + 100);
    names.SetLength(5);  // dropping a borrowed name leaves it alone
    EXPECT_EQ(names.GetItem(4), nullptr);
    // Clear meets a borrowed inner pointer, a literal, two owned blocks and a null. Only the two
    // owned blocks may be freed.
    names.Clear();
    EXPECT_EQ(names.GetLength(), 0);
    EXPECT_EQ(names.Items(), nullptr);
    EXPECT_STREQ(gameData + 100, "room_first");
    EXPECT_STREQ(kLiteral, "literal");
    // The game data is still the test's to free. The totals below match only if this block and
    // both owned names were each released once.
    MemoryManager::Free(gameData);

    const MemoryStats after = MemoryManager::Stats();
    EXPECT_EQ(after.liveBytes, before.liveBytes);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    int32_t poolUsedAfter = 0;
    MemoryManager::PoolCounts(16, &poolUsedAfter, nullptr);
    EXPECT_EQ(poolUsedAfter, poolUsed);  // the small name was freed too
}

TEST(cARRAY_CLASS_NO_DELETE, DropsPointersWithoutDeleting) {
    // Declared before the two objects, so it still exists when their destructors write to it at
    // the end of the test.
    std::vector<int> log;
    Tracked a(1, &log), b(2, &log);
    {
        cARRAY_CLASS_NO_DELETE<Tracked> carried;
        carried.SetLength(2);
        carried.SetItem(0, &a);
        carried.SetItem(1, &b);
        // Shrinking and growing again must empty slot 1 even though the object it pointed to is
        // still alive.
        carried.SetLength(1);
        carried.SetLength(2);
        EXPECT_EQ(carried.GetItem(0), &a);
        EXPECT_EQ(carried.GetItem(1), nullptr);
        carried.SetLength(0);
        EXPECT_EQ(carried.Items(), nullptr);
        carried.SetLength(1);
        // The array goes out of scope while still holding this pointer, so the empty log also
        // covers its destructor. These objects are on the stack and deleting them would be
        // undefined.
        carried.SetItem(0, &b);
    }
    EXPECT_TRUE(log.empty());
}

TEST(cARRAY_STRUCTURE, RecordsKeepTheirBytesAndDroppedOnesAreZeroed) {
    struct Record {
        int32_t a;
        double b;
    };
    cARRAY_STRUCTURE<Record> records;
    records.SetLength(3);
    // Record 2 becomes {3, 1.0}, the pair checked after the array has grown.
    for (int i = 0; i < 3; ++i) *records.GetItem(i) = {i + 1, i * 0.5};
    // Growing must carry the three records over unchanged and hand out the new ones zeroed.
    records.SetLength(40);
    EXPECT_EQ(records.GetItem(2)->a, 3);
    EXPECT_EQ(records.GetItem(2)->b, 1.0);
    EXPECT_EQ(records.GetItem(39)->a, 0);
    // Drops records 1 and 2. When the length returns to 3 they must read as zero and not show
    // their old values.
    records.SetLength(1);
    records.SetLength(3);
    EXPECT_EQ(records.GetItem(0)->a, 1);
    EXPECT_EQ(records.GetItem(1)->a, 0);
    EXPECT_EQ(records.GetItem(2)->b, 0.0);
    records.SetLength(0);
    EXPECT_EQ(records.Items(), nullptr);
}

TEST(cGROWABLE_ARRAY, ReusesEmptySlotsAndGrowsByItsStep) {
    int values[12];
    // Room for 8 at the start, then 4 more each time it is full, so the ninth Add takes the
    // capacity from 8 to 12.
    cGROWABLE_ARRAY<int> sources(8, 4);
    EXPECT_EQ(sources.Capacity(), 8);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sources.Add(&values[i]), i);
    EXPECT_EQ(sources.Capacity(), 8);
    EXPECT_EQ(sources.Add(&values[8]), 8);
    EXPECT_EQ(sources.Capacity(), 12);
    // Storing null marks a slot as empty. The next Add fills the gap at 3, and the one after it
    // goes on at index 9, so an index stays with its item but may be used again once emptied.
    sources.SetItem(3, nullptr);
    EXPECT_EQ(sources.Add(&values[9]), 3);
    EXPECT_EQ(sources.Add(&values[10]), 9);
    EXPECT_EQ(sources.Count(), 10);
    EXPECT_EQ(sources.GetItem(3), &values[9]);

    // Capacity goes from 0 to 1 to 2 over the two calls. A step of 0 taken literally would never
    // make room.
    cGROWABLE_ARRAY<int> unsized(0, 0);  // a step below 1 counts as 1
    EXPECT_EQ(unsized.Add(&values[0]), 0);
    EXPECT_EQ(unsized.Add(&values[1]), 1);
    EXPECT_EQ(unsized.Capacity(), 2);
}
