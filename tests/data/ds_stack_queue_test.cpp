// Stacks, queues and priority queues: growth, compaction, tie-breaks and their text forms.
#include <string>
#include <vector>

#include "data/ds_fixtures.h"
#include "data/ds_priority.h"
#include "data/ds_queue.h"
#include "data/ds_stack.h"

using namespace dstest;

namespace {

// Walks the raw storage from slot 0 to the capacity, not from head to tail, so drained and
// unfilled slots show as well.
std::vector<std::string> QueueSlots(const CDS_Queue& q) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < q.Capacity(); i++) out.push_back(Show(q.Slot(i)));
    return out;
}

// Seventeen pushes go one past sixteen, and the capacity must then be 32. Popping until Pop
// returns null empties the stack but keeps that storage, so the capacity is still 32 after the
// next push.
TEST_F(DsTest, StackGrowthAndTextForm) {
    CDS_Stack stack;
    EXPECT_EQ(Take(stack.WriteToString()), "6500000000000000");
    for (int32_t i = 0; i < 17; i++) {
        Val v = R(i);
        stack.Push(&v);
    }
    EXPECT_EQ(stack.Capacity(), 32);
    while (stack.Pop()) {
    }
    Val one = R(1);
    stack.Push(&one);
    EXPECT_EQ(stack.Size(), 1);
    EXPECT_EQ(stack.Capacity(), 32);

    CDS_Stack pair;
    Val two = R(2);
    pair.Push(&one);
    pair.Push(&two);
    const std::string text = Take(pair.WriteToString());
    // A real record is a zero kind word and the eight bytes of the double, low byte first: 1.0 is
    // 3FF0000000000000, so it ends in F03F. Records run from the bottom of the stack up, which is
    // why the read stack has 2 on top.
    EXPECT_EQ(text, "65000000" "02000000" "00000000000000000000F03F" "000000000000000000000040");
    CDS_Stack back;
    ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
    EXPECT_EQ(Show(back.Top()), "2");
    EXPECT_EQ(back.Capacity(), 2) << "storage sized exactly to the count";
    EXPECT_EQ(Show(back.Pop()), "2");
    EXPECT_EQ(Show(back.Pop()), "1");
    EXPECT_EQ(back.Pop(), nullptr);
    EXPECT_EQ(back.Top(), nullptr);
}

TEST_F(DsTest, QueueCompactsOnlyPastSixteenAndHalfTheTail) {
    struct Case {
        int32_t fed, drained;
        // Expected indices after the drain. The head must pass both 16 and half the tail: with 20
        // fed, draining 16 moves nothing, while the 17th leaves 3 values that move to slots 0 to
        // 2. With 40 fed, head 20 is exactly half and stays, and 21 compacts to 0 and 19. Emptying
        // a short queue, 3 of 3, does not reset its indices.
        int32_t head, tail;
    } cases[] = {{20, 17, 0, 3}, {20, 10, 10, 20}, {20, 16, 16, 20}, {40, 20, 20, 40}, {40, 21, 0, 19}, {3, 3, 3, 3}};
    for (const Case& c : cases) {
        CDS_Queue q;
        for (int32_t i = 0; i < c.fed; i++) {
            Val v = R(i);
            q.Enqueue(&v);
        }
        for (int32_t i = 0; i < c.drained; i++) {
            const RValue* taken = q.Dequeue();
            ASSERT_TRUE(taken);
            EXPECT_EQ(taken->val.real, i) << "the value handed out survives compaction";
        }
        EXPECT_EQ(q.HeadIndex(), c.head) << c.fed << "/" << c.drained;
        EXPECT_EQ(q.TailIndex(), c.tail) << c.fed << "/" << c.drained;
        if (q.Size() > 0) {
            EXPECT_EQ(q.Head()->val.real, c.drained);
        }
    }
    CDS_Queue q;
    for (int32_t i = 0; i < 20; i++) {
        Val v = R(i);
        q.Enqueue(&v);
    }
    for (int32_t i = 0; i < 17; i++) q.Dequeue();
    const std::vector<std::string> slots = QueueSlots(q);
    EXPECT_EQ(std::vector<std::string>(slots.begin(), slots.begin() + 3), (std::vector<std::string>{"17", "18", "19"}));
}

TEST_F(DsTest, QueueTextWritesEverySlot) {
    CDS_Queue q;
    Val seven = R(7);
    q.Enqueue(&seven);
    // After the type word come the tail 1, the head 0 and the capacity 16 (hex 10), then one
    // record per slot. The 15 unfilled slots of a fresh queue are written as the real 0.
    std::string expected = "C9000000" "01000000" "00000000" "10000000" "00000000" "0000000000001C40";
    for (int32_t i = 0; i < 15; i++) expected += "00000000" "0000000000000000";
    EXPECT_EQ(Take(q.WriteToString()), expected);

    // A cleared queue keeps its storage: slots the clear emptied come back undefined.
    CDS_Queue used;
    for (int32_t i = 0; i < 40; i++) used.Enqueue(&seven);
    used.Clear();
    used.Enqueue(&seven);
    const std::vector<std::string> slots = QueueSlots(used);
    ASSERT_EQ(slots.size(), 16u);
    EXPECT_EQ(slots[0], "7");
    for (size_t i = 1; i < 16; i++) EXPECT_EQ(slots[i], "undefined") << i;
    const std::string text = Take(used.WriteToString());
    CDS_Queue back;
    ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
    EXPECT_EQ(QueueSlots(back), slots);
    EXPECT_EQ(back.HeadIndex(), 0);
    EXPECT_EQ(back.TailIndex(), 1);
    EXPECT_EQ(Show(back.Head()), "7");
    EXPECT_EQ(back.Head(), back.Tail()) << "one value is both head and tail";
}

TEST_F(DsTest, QueueCopyIsExact) {
    CDS_Queue q;
    for (int32_t i = 0; i < 16; i++) {
        Val v = R(i);
        q.Enqueue(&v);
    }
    // Sixteen values fill the storage, so the tail index is one past the last slot. The copy has
    // to keep that position and the drained slot 0 too, as slots and texts are compared whole.
    ASSERT_EQ(q.TailIndex(), q.Capacity());
    q.Dequeue();
    CDS_Queue copy;
    copy.Assign(&q);
    EXPECT_EQ(Show(copy.Tail()), "15");
    EXPECT_EQ(Show(copy.Head()), "1");
    EXPECT_EQ(QueueSlots(copy), QueueSlots(q));
    EXPECT_EQ(Take(copy.WriteToString()), Take(q.WriteToString()));
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
}

// Values a..d with priorities; the pairs as "value:priority" in storage order.
std::vector<std::string> Pairs(const CDS_Priority& p) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < p.Size(); i++) out.push_back(Show(p.ValueAt(i)) + ":" + Show(p.PriorityAt(i)));
    return out;
}

CDS_Priority* FillContainer(CDS_Priority* p, std::initializer_list<std::pair<const char*, Val>> pairs) {
    for (const auto& [name, priority] : pairs) {
        Val v = S(name);
        p->Add(&v, &priority);
    }
    return p;
}

TEST_F(DsTest, PriorityTieBreaksByStorageOrder) {
    CDS_Priority p;
    FillContainer(&p, {{"a", R(2)}, {"b", R(1)}, {"c", R(1)}});
    EXPECT_EQ(Show(p.FindMin()), "\"b\"");
    EXPECT_EQ(Show(p.FindMax()), "\"a\"");

    CDS_Priority q;
    FillContainer(&q, {{"a", R(5)}, {"b", R(1)}, {"c", R(3)}});
    Val out;
    q.DeleteMin(&out);
    EXPECT_EQ(Show(out), "\"b\"");
    EXPECT_EQ(Pairs(q), (std::vector<std::string>{"\"a\":5", "\"c\":3"}));

    CDS_Priority r;
    FillContainer(&r, {{"a", R(5)}, {"b", R(1)}, {"c", R(3)}, {"d", R(1)}});
    r.DeleteMin(&out);
    // The last pair moves into the hole: deleting b at index 1 puts d there, ahead of c.
    // Priorities b and d were equal, and the lower index went first.
    EXPECT_EQ(Pairs(r), (std::vector<std::string>{"\"a\":5", "\"d\":1", "\"c\":3"}));
    r.DeleteMin(&out);
    EXPECT_EQ(Show(out), "\"d\"");

    CDS_Priority mixed;
    FillContainer(&mixed, {{"two", R(2)}, {"text", S("p")}, {"one", R(1)}});
    EXPECT_EQ(Show(mixed.FindMin()), "\"one\"");
    // A string and a number compare as greater whichever comes first, so the scan takes the text
    // over 2 and then 1 over the text, and the last pair ends as the maximum.
    EXPECT_EQ(Show(mixed.FindMax()), "\"one\"");

    CDS_Priority empty;
    // Starts with a value to prove that a delete on an empty queue overwrites it with the real 0;
    // FindMin answers null instead.
    Val was = S("old");
    empty.DeleteMin(&was);
    EXPECT_EQ(Show(was), "0");
    empty.DeleteMax(&was);
    EXPECT_EQ(Show(was), "0");
    EXPECT_EQ(empty.FindMin(), nullptr);
}

TEST_F(DsTest, PriorityValueOperationsTakeTheFirstMatch) {
    CDS_Priority p;
    FillContainer(&p, {{"x", R(1)}, {"y", R(2)}, {"x", R(3)}});
    Val x = S("x"), missing = S("m"), ten = R(10);
    p.ChangePriority(&missing, &ten);
    EXPECT_EQ(Pairs(p), (std::vector<std::string>{"\"x\":1", "\"y\":2", "\"x\":3"}));
    p.ChangePriority(&x, &ten);
    EXPECT_EQ(Show(p.FindPriority(&x)), "10");
    EXPECT_EQ(p.FindPriority(&missing), nullptr);
    p.DeleteValue(&x);
    // The first x, at index 0 with priority 10, goes, and the last pair, x with 3, takes its
    // place.
    EXPECT_EQ(Pairs(p), (std::vector<std::string>{"\"x\":3", "\"y\":2"}));
}

TEST_F(DsTest, PriorityTextKeepsStorageOrder) {
    CDS_Priority p;
    EXPECT_EQ(Take(p.WriteToString()), "F501000000000000");
    FillContainer(&p, {{"a", R(1)}, {"b", R(1)}});
    const std::string text = Take(p.WriteToString());
    // The priorities come first, then the values, both in storage order. That order must survive
    // the round trip, because the two priorities are equal and the lower index decides the
    // minimum.
    EXPECT_EQ(text, "F5010000" "02000000" "00000000000000000000F03F" "00000000000000000000F03F"
                    "010000000100000061" "010000000100000062");
    CDS_Priority back;
    ASSERT_TRUE(back.ReadFromString(text.c_str(), false));
    EXPECT_EQ(Pairs(back), Pairs(p));
    EXPECT_EQ(Show(back.FindMin()), "\"a\"");
    CDS_Priority copy;
    copy.Assign(&back);
    EXPECT_EQ(Pairs(copy), Pairs(p));
}

}  // namespace
