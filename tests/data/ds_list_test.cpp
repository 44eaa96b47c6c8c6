// The list: growth, set past the end, insert and delete, find, sort and shuffle.
#include <string>
#include <vector>

#include "data/data_state.h"
#include "data/ds_fixtures.h"
#include "data/ds_list.h"
#include "platform/random.h"

using namespace dstest;

namespace {

// Reads the list back as Show texts. Strings carry quotes there and numbers do not, so the text
// "5" and the real 5 stay apart when compared.
std::vector<std::string> Entries(const CDS_List& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.Size(); i++) out.push_back(Show(list.GetItem(i)));
    return out;
}

// The braced items end with the calling statement while the entries are read later, so the list
// has to keep its own hold on what Add is given.
CDS_List* Fill(CDS_List* list, std::initializer_list<Val> items) {
    for (const Val& v : items) list->Add(&v);
    return list;
}

TEST_F(DsTest, ListGrowthSteps) {
    // Each count of adds either fills a capacity exactly or goes one past it. The expected values
    // fit steps of 16 up to 128, then steps of an eighth rounded down: 162 + 20 = 182, 182 + 22 =
    // 204.
    struct Step {
        int32_t adds;
        int32_t capacity;
    } steps[] = {{1, 16}, {16, 16}, {17, 32}, {128, 128}, {129, 144}, {145, 162}, {163, 182}, {183, 204},
                 {205, 229}, {230, 257}};
    for (const Step& s : steps) {
        CDS_List list;
        Val v = R(1);
        for (int32_t i = 0; i < s.adds; i++) list.Add(&v);
        EXPECT_EQ(list.Capacity(), s.capacity) << s.adds << " adds";
    }
    CDS_List list;
    Val v = R(1);
    // 128 adds leave the storage exactly full, so the single insert has to grow it: 128 + 16 =
    // 144.
    for (int32_t i = 0; i < 128; i++) list.Add(&v);
    list.Insert(0, &v);
    EXPECT_EQ(list.Capacity(), 144) << "insert grows by 16 at any size";
}

TEST_F(DsTest, SetPastTheEndExposesWhatTheSlotsHeld) {
    Val v = S("v");
    CDS_List fresh;
    fresh.Set(5, &v, nullptr);
    EXPECT_EQ(Entries(fresh), (std::vector<std::string>{"0", "0", "0", "0", "0", "\"v\""}));

    // Clear leaves undefined in the three slots that held entries. Slots 3 and 4 were never used
    // and still read as 0, so the gap shows both.
    CDS_List cleared;
    Fill(&cleared, {R(1), R(2), R(3)});
    cleared.Clear();
    cleared.Set(5, &v, nullptr);
    EXPECT_EQ(Entries(cleared),
              (std::vector<std::string>{"undefined", "undefined", "undefined", "0", "0", "\"v\""}));

    // Unlike Clear, Delete leaves its vacated slot reading as 0: slot 2 held "c", and the set at 3
    // brings it back into the list as 0.
    CDS_List deleted;
    Fill(&deleted, {S("a"), S("b"), S("c")});
    deleted.Delete(2);
    deleted.Set(3, &v, nullptr);
    EXPECT_EQ(Entries(deleted), (std::vector<std::string>{"\"a\"", "\"b\"", "0", "\"v\""}));

    Val old;
    CDS_List two;
    Fill(&two, {R(1), R(2)});
    // The third argument receives what the slot held before the store, even for a slot beyond the
    // count: slot 5 was never used, so it gives 0.
    two.Set(5, &v, &old);
    EXPECT_EQ(Show(old), "0");
    EXPECT_EQ(two.Size(), 6);
    two.Set(0, &v, &old);
    EXPECT_EQ(Show(old), "1");

    EXPECT_FALSE(two.Set(-1, &v, nullptr));
    EXPECT_FALSE(two.Set(INT32_MAX, &v, nullptr)) << "an index no storage can reach is refused";
    EXPECT_EQ(two.Size(), 6);
}

// A set of a slot the list holds stores over whatever the slot held, and grows the storage only where the list
// is full (as a set past the end does), in a list with room and in a full one.
TEST_F(DsTest, SetWithinTheListStoresOverTheSlot) {
    struct Case {
        int32_t adds;
        int32_t capacity;  // after the sets
    };
    // Sixteen adds fill the first 16 slots, so the first set grows the storage to 32 although the
    // count stays 16. The later sets then find room and leave the capacity alone.
    for (const Case& c : {Case{3, 16}, Case{16, 32}}) {
        CDS_List list;
        Val one = R(1), text = S("t");
        for (int32_t i = 0; i < c.adds; i++) list.Add(i % 2 ? &text : &one);
        Val v = R(7), w = S("w");
        list.Set(0, &w, nullptr);  // a text over a real
        list.Set(1, &v, nullptr);  // a real over a text
        list.Set(2, &w, nullptr);  // a text over a real, then over itself
        list.Set(2, &w, nullptr);
        EXPECT_EQ(list.Size(), c.adds);
        EXPECT_EQ(list.Capacity(), c.capacity) << c.adds << " adds";
        const std::vector<std::string> entries = Entries(list);
        EXPECT_EQ(std::vector<std::string>(entries.begin(), entries.begin() + 3), (std::vector<std::string>{"\"w\"", "7", "\"w\""}));
    }
}

TEST_F(DsTest, InsertReplaceDeleteIgnorePositionsOutsideTheList) {
    CDS_List list;
    Fill(&list, {S("a"), S("b")});
    Val x = S("x");
    // The count is 2 here and becomes 3, which is why position 4 in the next call lies past the
    // end and not at it.
    list.Insert(2, &x);   // at count: appends
    list.Insert(4, &x);   // past count: nothing
    list.Insert(-1, &x);  // nothing
    list.Insert(0, &x);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"\"x\"", "\"a\"", "\"b\"", "\"x\""}));
    Val y = S("y");
    // With four entries, 4 is the first position outside. Unlike Insert, which appends at the
    // count, Replace and Delete do nothing there.
    list.Replace(4, &y);
    list.Replace(-1, &y);
    list.Replace(1, &y);
    list.Delete(4);
    list.Delete(-1);
    list.Delete(0);
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"\"y\"", "\"b\"", "\"x\""}));
    EXPECT_EQ(list.GetItem(3), nullptr);
}

TEST_F(DsTest, FindIndexUsesThePrecision) {
    CDS_List list;
    Val array = Array({R(2)});
    // The text "2" stands first to show that a string does not match the real 2; otherwise the
    // find would give 0.
    Fill(&list, {S("2"), I32(2), R(2), array});
    Val two = R(2);
    EXPECT_EQ(list.FindIndex(&two), 1) << "the int32 2 equals the real 2";
    EXPECT_EQ(list.FindIndex(&array), -1) << "arrays are never found";
    Val near = R(2.000000001);
    EXPECT_EQ(list.FindIndex(&near), 1);
    // Even an exact match fails now, since a difference of 0 is not below a precision of 0.
    g_Data.DsPrecision = 0;
    EXPECT_EQ(list.FindIndex(&two), -1) << "with precision 0 no real is found";
}

struct SortCase {
    const char* name;
    std::vector<Val> items;
    bool ascending;
    std::vector<std::string> expected;
};

// The results follow from one test, whether the entry before is less than or equal to the new one.
// Ascending moves the new entry forward while that fails, descending while it holds. Unrelated
// kinds fail it, so ascending passes them and descending stops. In the mixed case "x" passes 2, 1
// passes 2 and "x", and undefined passes all three.
TEST_F(DsTest, ListSortIsTheSpecifiedInsertionSort) {
    Val first = S("same"), second = S("same");
    RValue_SetString(&second.v, "same");  // a separate record, to tell the two apart
    const SortCase cases[] = {
        {"ascending", {R(3), R(1), R(2)}, true, {"1", "2", "3"}},
        {"descending", {R(3), R(1), R(2)}, false, {"3", "2", "1"}},
        {"equal under precision keep their order", {R(1.000000001), R(1)}, true, {"1.0000000010000001", "1"}},
        {"real then string", {R(5), S("5")}, true, {"\"5\"", "5"}},
        {"string then real", {S("5"), R(5)}, true, {"5", "\"5\""}},
        {"descending stops at an unrelated kind", {S("a"), R(1), R(2)}, false, {"\"a\"", "2", "1"}},
        {"strings by bytes", {S("b"), S("B"), S("a")}, true, {"\"B\"", "\"a\"", "\"b\""}},
        {"mixed kinds", {R(2), S("x"), R(1), U()}, true, {"undefined", "1", "\"x\"", "2"}},
    };
    for (const SortCase& c : cases) {
        CDS_List list;
        for (const Val& v : c.items) list.Add(&v);
        list.Sort(c.ascending);
        EXPECT_EQ(Entries(list), c.expected) << c.name;
    }
    // Two equal strings: ascending keeps their order, descending swaps it.
    CDS_List pair;
    pair.Add(&first);
    pair.Add(&second);
    pair.Sort(true);
    // Comparing record pointers tells the equal texts apart, and works only because the list
    // shares the string record it is given instead of duplicating the characters.
    EXPECT_EQ(pair.GetItem(0)->val.string, first.v.val.string);
    pair.Sort(false);
    EXPECT_EQ(pair.GetItem(0)->val.string, second.v.val.string);
}

TEST_F(DsTest, SortWithNonTransitiveEqualityStaysInsideTheList) {
    // Neighbours within the precision compare equal, the ends do not: no strict weak order.
    g_Data.DsPrecision = 0.6;
    CDS_List list;
    // 37 and 300 have no common factor, so each multiple of 0.5 from 0 to 149.5 occurs once, out
    // of order. Under precision 0.6, 0 equals 0.5 and 0.5 equals 1, but 0 does not equal 1. A
    // library sort such as std::sort has undefined behaviour with such a comparison.
    for (int32_t i = 0; i < 300; i++) {
        Val v = R(double((i * 37) % 300) * 0.5);
        list.Add(&v);
    }
    list.Sort(true);
    list.Sort(false);
    EXPECT_EQ(list.Size(), 300);
}

TEST_F(DsTest, ShuffleDrawsTwiceEightTimesPerEntry) {
    CDS_List list;
    Fill(&list, {R(0), R(1), R(2), R(3)});
    Random_Seed(7);
    list.Shuffle();
    // The same draws by hand.
    Random_Seed(7);
    std::vector<int32_t> expected = {0, 1, 2, 3};
    // Four entries times eight gives 32 swaps, so 64 draws. The order matters: a is drawn before
    // b, and both are drawn even when they turn out equal.
    for (int32_t k = 0; k < 32; k++) {
        const int32_t a = Random_Int(4), b = Random_Int(4);
        std::swap(expected[size_t(a)], expected[size_t(b)]);
    }
    for (int32_t i = 0; i < 4; i++) EXPECT_EQ(list.GetItem(i)->val.real, expected[size_t(i)]);
    Random_Seed(7);
    const uint32_t firstDraw = Random_Next();
    CDS_List empty;
    Random_Seed(7);
    empty.Shuffle();
    EXPECT_EQ(Random_Next(), firstDraw) << "an empty list draws nothing";
}

TEST_F(DsTest, CopiedListsShareNestedArraysAndMoveThemSafely) {
    CDS_List list;
    Val array = Array({R(1), R(2)});
    list.Add(&array);
    Val x = R(0);
    // With the array already in, 40 inserts make 41 entries, and each one shifts the array up a
    // slot.
    for (int32_t i = 0; i < 40; i++) list.Insert(0, &x);  // moves and regrowth
    list.Sort(true);
    list.Shuffle();
    CDS_List copy;
    copy.Assign(&list);
    // The shuffle decides where the zeros land, so any found position is folded to 0 and only a
    // miss stays -1.
    const int32_t at = copy.FindIndex(&x) == -1 ? -1 : 0;
    EXPECT_EQ(at, 0);
    int32_t found = 0;
    for (int32_t i = 0; i < copy.Size(); i++) found += RValue_Kind(copy.GetItem(i)) == VALUE_ARRAY;
    EXPECT_EQ(found, 1);
    // Assigning a list to itself must not release the entries before they are copied; all 41 have
    // to remain.
    copy.Assign(&copy);
    EXPECT_EQ(copy.Size(), 41);
}

}  // namespace
