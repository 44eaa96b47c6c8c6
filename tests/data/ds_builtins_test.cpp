// The ds built-ins called through the function table: registration, ids, argument readings, results
// and the errors scripts see.
#include <cmath>
#include <string>
#include <vector>

#include "data/data_state.h"
#include "data/ds_builtins.h"
#include "data/ds_checked.h"
#include "data/ds_fixtures.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "script/function_table.h"
#include "support/builtin_family.h"

using namespace dstest;

namespace {

// Calls the built-ins by name, as a script would. The function table outlives a single test, so
// SetUp registers the family when ds_exists cannot be found in it, and TearDown puts back the
// shared settings that a test may have changed.
class DsBuiltins : public DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        int32_t id;
        if (!Code_Function_Find("ds_exists", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kDataStructures);
    }
    // The checked grid routines must be back in the table before the next test, because the grid
    // access test switches to the fast ones.
    void TearDown() override {
        DsGrid_SelectAccessors(true);
        g_Script.builtins.CurrentBuiltin = nullptr;
        DsTest::TearDown();
    }

    static Val Call(const char* name, std::vector<Val> args = {}) { return CallBuiltin(name, std::move(args)); }
    // Gives the result as text that keeps its kind: a real is bare, a string is quoted, an int64
    // starts with i64: and a missing value reads undefined.
    static std::string Run(const char* name, std::vector<Val> args = {}) { return Show(Call(name, std::move(args))); }
    // The count runs on through a test, so the expected numbers are running totals, and an
    // unchanged total proves that a call reported nothing.
    int InvalidIds() const { return Errors(kDsInvalidIdMessage); }
};

// Names and argument counts in registration order.
const std::vector<std::pair<const char*, int32_t>> kRegistered = {
    {"ds_set_precision", 1}, {"ds_exists", 2},
    {"ds_stack_create", 0}, {"ds_stack_destroy", 1}, {"ds_stack_clear", 1}, {"ds_stack_copy", 2},
    {"ds_stack_size", 1}, {"ds_stack_empty", 1}, {"ds_stack_push", -1}, {"ds_stack_pop", 1}, {"ds_stack_top", 1},
    {"ds_stack_write", 1}, {"ds_stack_read", 2},
    {"ds_queue_create", 0}, {"ds_queue_destroy", 1}, {"ds_queue_clear", 1}, {"ds_queue_copy", 2},
    {"ds_queue_size", 1}, {"ds_queue_empty", 1}, {"ds_queue_enqueue", -1}, {"ds_queue_dequeue", 1},
    {"ds_queue_head", 1}, {"ds_queue_tail", 1}, {"ds_queue_write", 1}, {"ds_queue_read", 2},
    {"ds_list_create", 0}, {"ds_list_destroy", 1}, {"ds_list_clear", 1}, {"ds_list_copy", 2}, {"ds_list_size", 1},
    {"ds_list_empty", 1}, {"ds_list_add", -1}, {"ds_list_insert", 3}, {"ds_list_replace", 3}, {"ds_list_delete", 2},
    {"ds_list_find_index", 2}, {"ds_list_find_value", 2}, {"ds_list_mark_as_list", 2}, {"ds_list_mark_as_map", 2},
    {"ds_list_sort", 2}, {"ds_list_shuffle", 1}, {"ds_list_write", 1}, {"ds_list_read", 2}, {"ds_list_set", 3},
    {"ds_list_set_post", 3}, {"ds_list_set_pre", 3},
    {"ds_map_create", 0}, {"ds_map_destroy", 1}, {"ds_map_clear", 1}, {"ds_map_copy", 2}, {"ds_map_size", 1},
    {"ds_map_empty", 1}, {"ds_map_add", 3}, {"ds_map_set", 3}, {"ds_map_set_pre", 3}, {"ds_map_set_post", 3},
    {"ds_map_add_list", 3}, {"ds_map_add_map", 3}, {"ds_map_replace", 3}, {"ds_map_replace_list", 3},
    {"ds_map_replace_map", 3}, {"ds_map_delete", 2}, {"ds_map_exists", 2}, {"ds_map_find_value", 2},
    {"ds_map_find_previous", 2}, {"ds_map_find_next", 2}, {"ds_map_find_first", 1}, {"ds_map_find_last", 1},
    {"ds_map_write", 1}, {"ds_map_read", 2}, {"ds_map_secure_save", 2}, {"ds_map_secure_load", 1},
    {"ds_priority_create", 0}, {"ds_priority_destroy", 1}, {"ds_priority_clear", 1}, {"ds_priority_copy", 2},
    {"ds_priority_size", 1}, {"ds_priority_empty", 1}, {"ds_priority_add", 3}, {"ds_priority_change_priority", 3},
    {"ds_priority_find_priority", 2}, {"ds_priority_delete_value", 2}, {"ds_priority_delete_min", 1},
    {"ds_priority_find_min", 1}, {"ds_priority_delete_max", 1}, {"ds_priority_find_max", 1},
    {"ds_priority_write", 1}, {"ds_priority_read", 2},
    {"ds_grid_create", 2}, {"ds_grid_destroy", 1}, {"ds_grid_copy", 2}, {"ds_grid_resize", 3}, {"ds_grid_width", 1},
    {"ds_grid_height", 1}, {"ds_grid_clear", 2}, {"ds_grid_set", 4}, {"ds_grid_set_pre", 4}, {"ds_grid_set_post", 4},
    {"ds_grid_add", 4}, {"ds_grid_multiply", 4}, {"ds_grid_set_region", 6}, {"ds_grid_add_region", 6},
    {"ds_grid_multiply_region", 6}, {"ds_grid_set_disk", 5}, {"ds_grid_add_disk", 5}, {"ds_grid_multiply_disk", 5},
    {"ds_grid_set_grid_region", 8}, {"ds_grid_add_grid_region", 8}, {"ds_grid_multiply_grid_region", 8},
    {"ds_grid_get", 3}, {"ds_grid_get_sum", 5}, {"ds_grid_get_max", 5}, {"ds_grid_get_min", 5},
    {"ds_grid_get_mean", 5}, {"ds_grid_get_disk_sum", 4}, {"ds_grid_get_disk_max", 4}, {"ds_grid_get_disk_min", 4},
    {"ds_grid_get_disk_mean", 4}, {"ds_grid_value_exists", 6}, {"ds_grid_value_x", 6}, {"ds_grid_value_y", 6},
    {"ds_grid_value_disk_exists", 5}, {"ds_grid_value_disk_x", 5}, {"ds_grid_value_disk_y", 5},
    {"ds_grid_shuffle", 1}, {"ds_grid_write", 1}, {"ds_grid_read", 2}, {"ds_grid_sort", 3},
};

TEST_F(DsBuiltins, RegisteredInOrderWithFlagOne) {
    int32_t first = -1;
    ASSERT_TRUE(Code_Function_Find("ds_set_precision", &first));
    // Ids must follow one another without gaps from ds_set_precision on, so a built-in inserted or
    // moved in the registration shifts the later ones and fails here. An argument count of -1
    // marks a routine that takes a varying number.
    for (size_t i = 0; i < kRegistered.size(); i++) {
        const BuiltinFunction* entry = Code_Function_Get(first + int32_t(i));
        ASSERT_TRUE(entry) << i;
        EXPECT_STREQ(entry->name, kRegistered[i].first);
        EXPECT_EQ(entry->argCount, kRegistered[i].second) << kRegistered[i].first;
        EXPECT_EQ(entry->flag, 1) << kRegistered[i].first;
    }
}

TEST_F(DsBuiltins, IdsDestroyAndExists) {
    EXPECT_EQ(Run("ds_list_create"), "0");
    EXPECT_EQ(Run("ds_list_create"), "1");
    // The freed slot 0 is handed out again. The stack below also gets 0, since each kind numbers
    // its own containers.
    Call("ds_list_destroy", {R(0)});
    EXPECT_EQ(Run("ds_list_create"), "0");
    EXPECT_EQ(Run("ds_stack_create"), "0");
    Call("ds_stack_destroy", {R(0)});
    Call("ds_stack_destroy", {R(0)});
    EXPECT_EQ(InvalidIds(), 1) << "a stack destroyed twice reports";
    Call("ds_list_destroy", {R(0)});
    Call("ds_list_destroy", {R(0)});
    EXPECT_EQ(InvalidIds(), 1) << "a list slot already free is ignored";
    // One error for each of the two calls brings the total from 1 to 3.
    Call("ds_map_destroy", {R(5)});
    Call("ds_list_destroy", {R(-1)});
    EXPECT_EQ(InvalidIds(), 3) << "ids outside the pool report for every kind";

    // The second argument is the kind: 2 asks for lists and 1 for maps. List 1 is the one
    // container still alive here.
    EXPECT_EQ(Run("ds_exists", {R(1), R(2)}), "1");
    EXPECT_EQ(Run("ds_exists", {R(1.9), R(2.7)}), "1") << "both truncated";
    EXPECT_EQ(Run("ds_exists", {R(0), R(7)}), "0");
    EXPECT_EQ(Run("ds_exists", {R(-1), R(1)}), "0");
    EXPECT_EQ(Run("ds_exists", {R(1), R(1)}), "0") << "a list id is not a map";
    // ds_exists answers 0 for bad ids and unknown kinds without reporting, so the total has not
    // moved.
    EXPECT_EQ(InvalidIds(), 3);

    EXPECT_EQ(Run("ds_list_size", {R(2.9)}), "0") << "2.9 names list 2, which does not exist";
    EXPECT_EQ(InvalidIds(), 4);
    // Both ids truncate to 1, so the text added through 1.9 is counted through 1.2.
    Call("ds_list_add", {R(1.9), S("x")});
    EXPECT_EQ(Run("ds_list_size", {R(1.2)}), "1");
}

TEST_F(DsBuiltins, MapAndGridCreationRefuseImpossibleSizes) {
    const int32_t small = int32_t(Call("ds_map_create", {R(16)}).v.val.real);
    EXPECT_EQ(DsMap_FromIndex(small)->BucketCount(), 16);
    const int32_t plain = int32_t(Call("ds_map_create").v.val.real);
    EXPECT_EQ(DsMap_FromIndex(plain)->BucketCount(), 4096);
    const int32_t twoArgs = int32_t(Call("ds_map_create", {R(16), R(3)}).v.val.real);
    EXPECT_EQ(DsMap_FromIndex(twoArgs)->BucketCount(), 4096) << "only exactly one argument is a size";
    EXPECT_EQ(Run("ds_map_create", {R(0)}), "-1");
    EXPECT_EQ(Run("ds_map_create", {R(-8)}), "-1");
    EXPECT_EQ(Run("ds_map_create", {R(1e9)}), "-1");
    EXPECT_EQ(Errors("ds_map_create: bucket count"), 3);

    EXPECT_EQ(Run("ds_grid_create", {R(-1), R(5)}), "-1");
    // 65536 by 65536 is 2^32 cells, a product that is 0 in 32 bits, so the check has to be made in
    // a wider type.
    EXPECT_EQ(Run("ds_grid_create", {R(65536), R(65536)}), "-1");
    EXPECT_EQ(Errors("ds_grid_create: a grid of"), 2);
    // An empty grid is allowed. Its id 0 also shows that the refused grids took no slot.
    EXPECT_EQ(Run("ds_grid_create", {R(0), R(5)}), "0");
    // PendingRoom is where a fatal error shows: it stays -1 here and becomes -400 in the resize
    // test.
    EXPECT_EQ(g_Script.run.PendingRoom, -1) << "none of these is fatal";
}

TEST_F(DsBuiltins, StackAndQueueOrderAndEmptyAnswers) {
    Call("ds_stack_create");
    Call("ds_queue_create");
    // The values go in from left to right, so 3 is on top of the stack and 1 is at the head of the
    // queue.
    Call("ds_stack_push", {R(0), R(1), R(2), R(3)});
    Call("ds_queue_enqueue", {R(0), R(1), R(2), R(3)});
    EXPECT_EQ(Run("ds_stack_pop", {R(0)}), "3");
    EXPECT_EQ(Run("ds_queue_dequeue", {R(0)}), "1");
    EXPECT_EQ(Run("ds_queue_tail", {R(0)}), "3");
    EXPECT_EQ(Run("ds_stack_size", {R(0)}), "2");

    // Id 0 is valid; the missing value alone causes the message. The queue below stays quiet in
    // the same case, even for id 9, which does not exist.
    Call("ds_stack_push", {R(0)});
    EXPECT_EQ(InvalidIds(), 1) << "push without a value reports the invalid-id message";
    Call("ds_queue_enqueue", {R(0)});
    Call("ds_queue_enqueue", {R(9)});
    EXPECT_EQ(InvalidIds(), 1) << "enqueue without a value does nothing, whatever the id";

    Call("ds_stack_clear", {R(0)});
    Call("ds_queue_clear", {R(0)});
    // Taking from an empty stack or queue gives undefined and is not an error.
    EXPECT_EQ(Run("ds_stack_pop", {R(0)}), "undefined");
    EXPECT_EQ(Run("ds_stack_top", {R(0)}), "undefined");
    EXPECT_EQ(Run("ds_queue_head", {R(0)}), "undefined");
    EXPECT_EQ(Run("ds_queue_dequeue", {R(0)}), "undefined");
    EXPECT_EQ(Run("ds_stack_empty", {R(0)}), "1");

    // Queue copy: the source id is rounded, the destination truncated.
    for (int i = 0; i < 3; i++) Call("ds_queue_create");
    Call("ds_queue_enqueue", {R(2), S("two")});
    // As destination 1.6 is queue 1, as source it is queue 2. If both were read the same way, the
    // queue would be copied onto itself and the text would not arrive.
    Call("ds_queue_copy", {R(1.6), R(1.6)});
    EXPECT_EQ(Run("ds_queue_head", {R(1)}), "\"two\"");
}

TEST_F(DsBuiltins, ListPositionsSetAndMarks) {
    Call("ds_list_create");
    // As with a stack push, a missing value is reported with the invalid-id message.
    Call("ds_list_add", {R(0)});
    EXPECT_EQ(InvalidIds(), 1);
    EXPECT_EQ(Run("ds_list_find_value", {R(0), R(0)}), "undefined");
    Call("ds_list_add", {R(0), R(3), S("b")});
    // The list holds two entries, so setting position 5 pads positions 2 to 4 and makes the size
    // 6. The post form answers what was there before the call, which is 0 for a position that did
    // not exist.
    EXPECT_EQ(Run("ds_list_set_post", {R(0), R(5), S("v")}), "0");
    EXPECT_EQ(Run("ds_list_size", {R(0)}), "6");
    EXPECT_EQ(Run("ds_list_set_pre", {R(0.4), R(0), S("w")}), "\"w\"") << "the id 0.4 rounds to 0";
    // A negative position is ignored without a message, and the size stays 6.
    Call("ds_list_set", {R(0), R(-1), S("x")});
    EXPECT_EQ(Run("ds_list_size", {R(0)}), "6");
    Call("ds_list_set", {R(0), R(2147483647.0), S("x")});
    EXPECT_EQ(Errors("ds_list_set: index"), 1) << "an unreachable index is refused, not grown to";

    // Marks: the entry owns the container; the answer is the plain entry.
    CDS_List* list = DsList_FromIndex(0);
    Val three = R(3);
    // Entry 0 holds the text "w" by now. It is set to the real 3 because a mark turns the entry's
    // number into the id of the container it owns.
    list->Set(0, &three, nullptr);
    for (int i = 0; i < 4; i++) Call("ds_map_create");
    // The loop above made maps 0 to 3, so the entry names the last of them.
    EXPECT_EQ(Run("ds_list_mark_as_map", {R(0), R(0)}), "3");
    EXPECT_EQ(Show(list->GetItem(0)), "marked128:3");
    EXPECT_EQ(Run("ds_list_find_value", {R(0), R(0)}), "3") << "lookups hide the mark";
    EXPECT_EQ(Run("ds_list_mark_as_list", {R(0), R(99)}), "undefined");
    // Destroying the list destroys map 3, which a marked entry named, and leaves map 2, which no
    // entry named.
    Call("ds_list_destroy", {R(0)});
    EXPECT_FALSE(Ds_Exists(3, DS_TYPE_MAP)) << "the list owned map 3";
    EXPECT_TRUE(Ds_Exists(2, DS_TYPE_MAP));
}

TEST_F(DsBuiltins, ReadsTakeLegacyFormsAndIgnoreNonTexts) {
    Call("ds_list_create");
    Call("ds_list_add", {R(0), S("keep")});
    Val object;
    object.v.kind = VALUE_OBJECT;
    // A value that is not a text is ignored without output, and the old content stays.
    Call("ds_list_read", {R(0), object});
    EXPECT_EQ(Run("ds_list_find_value", {R(0), R(0)}), "\"keep\"");
    EXPECT_TRUE(output.text.empty());
    Call("ds_list_read", {R(0), S("6500000000000000")});
    EXPECT_EQ(Run("ds_list_size", {R(0)}), "1") << "another kind's text is refused quietly";

    // A legacy record (kind, real 7, empty text): read as a string only in legacy mode.
    const char* legacy = "F501000001000000" "00000000" "0000000000001C40" "00000000"
                         "00000000" "0000000000001C40" "00000000";
    Call("ds_priority_create");
    Call("ds_priority_read", {R(0), S(legacy), R(0.6)});
    EXPECT_EQ(Run("ds_priority_find_min", {R(0)}), "\"\"") << "0.6 is true for the priority read";
    // Without legacy mode a real takes 12 bytes, so the second record starts 4 bytes early, at the
    // empty text of the first. Its kind and its eight bytes are then zeros, which gives 0 and not
    // 7.
    Call("ds_priority_read", {R(0), S(legacy), R(0.4)});
    EXPECT_EQ(Run("ds_priority_find_min", {R(0)}), "0");

    const char* grid = "59020000" "01000000" "01000000" "00000000" "0000000000001C40" "00000000";
    Call("ds_grid_create", {R(1), R(1)});
    // The two reads turn the same 0.6 into opposite modes: the priority read compares it as a
    // truth value, the grid read truncates it to 0. Only a full 1 selects legacy mode here.
    Call("ds_grid_read", {R(0), S(grid), R(0.6)});
    EXPECT_EQ(Run("ds_grid_get", {R(0), R(0), R(0)}), "7") << "0.6 truncates to 0 for the grid read";
    Call("ds_grid_read", {R(0), S(grid), R(1)});
    EXPECT_EQ(Run("ds_grid_get", {R(0), R(0), R(0)}), "\"\"");
}

TEST_F(DsBuiltins, MapResultsAndNestedContainers) {
    Call("ds_map_create");
    EXPECT_EQ(Run("ds_map_add", {R(0), S("k"), R(1)}), "1");
    // Adding an existing key answers 0 and keeps the first value, as the lookup below shows.
    EXPECT_EQ(Run("ds_map_add", {R(0), S("k"), R(2)}), "0");
    EXPECT_EQ(Run("ds_map_find_value", {R(0), S("k")}), "1");
    // Replace stores the value even when the key is missing; the 0 just says that nothing was
    // there. The next call finds the key and answers 1.
    EXPECT_EQ(Run("ds_map_replace", {R(0), S("new"), R(5)}), "0");
    EXPECT_EQ(Run("ds_map_replace", {R(0), S("new"), R(6)}), "1");
    // For a new key the post form has no earlier value and answers the new one, 7. The second call
    // stores 8 and answers the old 7.
    EXPECT_EQ(Run("ds_map_set_post", {R(0), S("fresh"), R(7)}), "7");
    EXPECT_EQ(Run("ds_map_set_post", {R(0), S("fresh"), R(8)}), "7");
    EXPECT_EQ(Run("ds_map_set_pre", {R(4), S("k"), S("v")}), "\"v\"") << "answers the value even for a bad id";
    EXPECT_EQ(InvalidIds(), 1);

    // Makes lists 0 to 3.
    for (int i = 0; i < 4; i++) Call("ds_list_create");
    EXPECT_EQ(Run("ds_map_add_list", {R(0), S("list"), R(3.7)}), "1") << "3.7 names list 3";
    EXPECT_EQ(Run("ds_map_find_value", {R(0), S("list")}), "3.7000000000000002") << "the mark is not visible";
    EXPECT_EQ(Run("ds_map_add_list", {R(0), S("plain"), R(2)}), "1");
    EXPECT_EQ(Run("ds_map_find_value", {R(0), S("plain")}), "2");
    // A text is not taken as an id even when it spells one, and list 9 does not exist. Both calls
    // are refused before the map changes, so the key "bad" stays absent.
    EXPECT_EQ(Run("ds_map_add_list", {R(0), S("bad"), S("3")}), "0");
    EXPECT_EQ(Run("ds_map_add_list", {R(0), S("bad"), R(9)}), "0");
    EXPECT_EQ(Errors("Invalid list index for value"), 2);
    EXPECT_EQ(Run("ds_map_exists", {R(0), S("bad")}), "0");
    EXPECT_EQ(Run("ds_map_replace_map", {R(0), S("list"), R(1)}), "0") << "map 1 does not exist";
    EXPECT_EQ(Errors("Invalid map index for value"), 1);
    Call("ds_map_create");
    // The entry changes from owning list 3 to owning map 1. List 3 is not destroyed by this and
    // belongs to no entry from here on, so a script has to destroy it itself.
    EXPECT_EQ(Run("ds_map_replace_map", {R(0), S("list"), R(1)}), "1");
    // Clearing destroys the containers that marked entries name: map 1 under "list" and list 2
    // under "plain".
    Call("ds_map_clear", {R(0)});
    EXPECT_FALSE(Ds_Exists(1, DS_TYPE_MAP)) << "the replaced value owned map 1";
    EXPECT_TRUE(Ds_Exists(3, DS_TYPE_LIST)) << "replacing the entry left list 3 alive";
    EXPECT_FALSE(Ds_Exists(2, DS_TYPE_LIST)) << "the map owned list 2";

    EXPECT_EQ(Run("ds_map_find_first", {R(0)}), "undefined");
    Call("ds_map_add", {R(0), S("only"), R(1)});
    EXPECT_EQ(Run("ds_map_find_first", {R(0)}), "\"only\"");
    // The key is both first and last in the map, so there is nothing after it.
    EXPECT_EQ(Run("ds_map_find_next", {R(0), S("only")}), "undefined");
    EXPECT_EQ(Run("ds_map_find_last", {R(0)}), "\"only\"");

    // find_value rounds its id, size truncates it.
    Call("ds_map_create");
    // The first of these two maps takes slot 1, freed by the clear above, and this one becomes map
    // 2.
    Call("ds_map_create");
    Call("ds_map_add", {R(2), S("m"), S("two")});
    // 1.5 rounds to map 2 for the lookup but truncates to map 1, which is still empty, for the
    // size.
    EXPECT_EQ(Run("ds_map_find_value", {R(1.5), S("m")}), "\"two\"");
    EXPECT_EQ(Run("ds_map_size", {R(1.5)}), "0");
    const Val written = Call("ds_map_write", {R(2)});
    const std::string text = RValue_GetCString(&written.v);
    // 0.6 rounds to 1, so the text written from map 2 is read into map 1.
    Call("ds_map_read", {R(0.6), S(text.c_str())});
    EXPECT_EQ(Run("ds_map_find_value", {R(1), S("m")}), "\"two\"");
}

// ds_map_find_value's id rounds half to even and its result is the stored value of every kind, marks
// cleared; ids that round to no map report the error and leave the result the real 0.
TEST_F(DsBuiltins, MapFindValueIdsAndResultKinds) {
    // The three maps hold different texts under the same key, so the answer shows which map an id
    // was taken to mean.
    for (int i = 0; i < 3; i++) Call("ds_map_create");
    Call("ds_map_add", {R(0), S("k"), S("zero")});
    Call("ds_map_add", {R(1), S("k"), S("one")});
    Call("ds_map_add", {R(2), S("k"), S("two")});
    const double nan = std::nan("");
    // Ties go to the even id: 0.5 to 0, and both 1.5 and 2.5 to 2. NaN and 3000000000 either way
    // have no int32 value and count as invalid.
    const struct {
        double id;
        const char* shown;
    } ids[] = {{0, "\"zero\""}, {-0.0, "\"zero\""}, {0.4, "\"zero\""}, {0.5, "\"zero\""}, {-0.5, "\"zero\""},
               {0.6, "\"one\""}, {1.5, "\"two\""},  {2.5, "\"two\""},  {2, "\"two\""},    {-1, "0"},
               {3, "0"},           {nan, "0"},        {3e9, "0"},        {-3e9, "0"}};
    int errors = 0;
    for (const auto& c : ids) {
        EXPECT_EQ(Run("ds_map_find_value", {R(c.id), S("k")}), c.shown) << c.id;
        // No map here stores a plain 0, so the answer 0 marks a failed lookup, and each of those
        // must add one error.
        errors += std::string(c.shown) == "0";
        EXPECT_EQ(InvalidIds(), errors) << c.id;
    }

    Call("ds_map_add_map", {R(2), S("map"), R(1)});
    const struct {
        const char* key;
        Val value;
        const char* shown;
    } kinds[] = {{"real", R(2.25), "2.25"},        {"int64", I64(int64_t(1) << 40), "i64:1099511627776"},
                 {"int32", I32(-7), "i32:-7"},       {"bool", B(true), "true"},
                 {"text", S("t"), "\"t\""},          {"undefined", Val(), "undefined"}};
    for (const auto& c : kinds) Call("ds_map_add", {R(2), S(c.key), c.value});
    for (const auto& c : kinds) EXPECT_EQ(Run("ds_map_find_value", {R(2), S(c.key)}), c.shown) << c.key;
    EXPECT_EQ(Run("ds_map_find_value", {R(2), S("map")}), "1") << "the nested map's id without its mark";
    // A missing key gives undefined and adds no error, so the total below is still that of the bad
    // ids.
    EXPECT_EQ(Run("ds_map_find_value", {R(2), S("absent")}), "undefined");
    EXPECT_EQ(InvalidIds(), errors);
}

// A key is found only by a key of its own kind: the int32 2 by the int32 2, never by the real 2 or the
// int64 2, and the real 3 never by the int32 3. The find-next walk matches reals, int64s and texts, never
// int32s. Delete and set take the first entry of the key's hash whatever its kind, and a non-negative
// int32 hashes as the int64 of its value.
TEST_F(DsBuiltins, MapKeysMatchOnlyTheirOwnKind) {
    Call("ds_map_create");
    Call("ds_map_add", {R(0), I32(2), S("i2")});
    Call("ds_map_add", {R(0), R(3), S("r3")});
    Call("ds_map_add", {R(0), I64(5), S("l5")});
    // Nine keys: the values 2, 3 and 5, each as an int32, a real and an int64. One kind of each
    // value is stored.
    const struct {
        Val key;
        const char* found;
        bool walks;  // find next or previous gives one of the other two keys
    } keys[] = {{I32(2), "\"i2\"", false}, {R(2), "undefined", false},   {I64(2), "undefined", false},
                {R(3), "\"r3\"", true},    {I32(3), "undefined", false},  {I64(3), "undefined", false},
                {I64(5), "\"l5\"", true},  {R(5), "undefined", false},   {I32(5), "undefined", false}};
    for (const auto& c : keys) {
        // The shown key includes its kind, so a failure message tells the real 2 from the int64 2.
        const std::string shown = Show(c.key);
        EXPECT_EQ(Run("ds_map_find_value", {R(0), c.key}), c.found) << shown;
        EXPECT_EQ(Run("ds_map_exists", {R(0), c.key}), std::string(c.found) == "undefined" ? "0" : "1") << shown;
        // Both directions are tried because a key may be the first or the last entry, where one of
        // them gives undefined although the key was matched.
        const bool walked = Run("ds_map_find_next", {R(0), c.key}) != "undefined" ||
                            Run("ds_map_find_previous", {R(0), c.key}) != "undefined";
        EXPECT_EQ(walked, c.walks) << shown;
    }

    // The map now has four entries. The int32 2 and the real 2 stand side by side, and the second
    // add below is refused as a duplicate of the int32.
    EXPECT_EQ(Run("ds_map_add", {R(0), R(2), S("r2")}), "1") << "the real 2 is a key of its own";
    EXPECT_EQ(Run("ds_map_add", {R(0), I32(2), S("again")}), "0");
    // Delete goes by the hash alone: the int64 2 hashes like the int32 2 and removes it, though a
    // lookup with the int64 would not have found it.
    Call("ds_map_delete", {R(0), I64(2)});
    EXPECT_EQ(Run("ds_map_find_value", {R(0), I32(2)}), "undefined") << "deleted by the int64 2's hash";
    EXPECT_EQ(Run("ds_map_find_value", {R(0), R(2)}), "\"r2\"");
    Call("ds_map_delete", {R(0), R(5)});
    EXPECT_EQ(Run("ds_map_size", {R(0)}), "3") << "no entry has the real 5's hash";
    // Set replaces the key along with the value: the entry was the int64 5 and is now the int32 5.
    // The size stays 3, and the int64 no longer finds it.
    Call("ds_map_set", {R(0), I32(5), S("i5")});
    EXPECT_EQ(Run("ds_map_size", {R(0)}), "3") << "set took the int64 5's entry, key and value";
    EXPECT_EQ(Run("ds_map_find_value", {R(0), I32(5)}), "\"i5\"");
    EXPECT_EQ(Run("ds_map_find_value", {R(0), I64(5)}), "undefined");
}

TEST_F(DsBuiltins, PriorityAnswers) {
    Call("ds_priority_create");
    Call("ds_priority_add", {R(0), S("A"), R(5)});
    Call("ds_priority_add", {R(0), S("B"), R(1)});
    EXPECT_EQ(Run("ds_priority_find_min", {R(0)}), "\"B\"");
    // Removing the maximum answers the value, "A" with priority 5, and not its priority.
    EXPECT_EQ(Run("ds_priority_delete_max", {R(0)}), "\"A\"");
    EXPECT_EQ(Run("ds_priority_size", {R(0)}), "1");
    Call("ds_priority_clear", {R(0)});
    // On an empty queue the delete forms and the find forms differ: delete_min answers 0, find_min
    // undefined.
    EXPECT_EQ(Run("ds_priority_delete_min", {R(0)}), "0");
    EXPECT_EQ(Run("ds_priority_find_min", {R(0)}), "undefined");
    EXPECT_EQ(Run("ds_priority_find_priority", {R(0), S("A")}), "undefined");
    // The id 0.4 names queue 0. The text is the kind word followed by a count of zero.
    EXPECT_EQ(Run("ds_priority_write", {R(0.4)}), "\"F501000000000000\"");
}

TEST_F(DsBuiltins, GridCellAccessAndItsMessages) {
    Call("ds_grid_create", {R(10), R(10)});
    // Columns run from 0 to 9, so 10 is one past the end. The set and the get print the same line,
    // and it says "writing" for both.
    Call("ds_grid_set", {R(0), R(10), R(0), S("v")});
    EXPECT_EQ(Run("ds_grid_get", {R(0), R(10), R(0)}), "undefined");
    const std::string line = "Grid 0, index out of bounds writing [10,0] - size is [10,10]\n";
    EXPECT_EQ(output.text, line + line);
    EXPECT_FALSE(g_Script.errors.errorOccurred) << "no runtime error, only the console line";
    EXPECT_EQ(Run("ds_grid_set_post", {R(0), R(1), R(1), S("v")}), "0");
    EXPECT_EQ(Run("ds_grid_set_pre", {R(0), R(1), R(1), S("w")}), "\"w\"");
    // Outside the grid the pre form answers 0 and not the value passed in, unlike ds_map_set_pre
    // with a bad id.
    EXPECT_EQ(Run("ds_grid_set_pre", {R(0), R(1), R(10), S("w")}), "0");
    // Adding to a cell that holds a text joins the texts: "w" and "x" become "wx".
    Call("ds_grid_add", {R(0), R(1), R(1), S("x")});
    EXPECT_EQ(Run("ds_grid_get", {R(0), R(1), R(1)}), "\"wx\"");
    Call("ds_grid_add", {R(0), R(10), R(1), R(1)});
    EXPECT_NE(output.text.find("Grid 0, index out of bounds writing [10,1]"), std::string::npos);

    // Release mode: the fast routines, quiet and still inside the storage.
    DsGrid_SelectAccessors(false);
    int32_t id;
    ASSERT_TRUE(Code_Function_Find("ds_grid_set", &id));
    // Kept for comparison, since SelectAccessors exchanges the routine inside the table entry
    // while id and argument count stay the same.
    const BuiltinRoutine fast = Code_Function_Get(id)->routine;
    output.text.clear();
    Call("ds_grid_set", {R(0), R(2), R(3), R(5)});
    EXPECT_EQ(Run("ds_grid_get", {R(0), R(2), R(3)}), "5");
    // A column below 0 and a grid that does not exist are both dropped without a message. The
    // matching reads answer 0, where the checked get answers undefined.
    Call("ds_grid_set", {R(0), R(-1), R(3), R(5)});
    Call("ds_grid_set", {R(7), R(0), R(0), R(5)});
    EXPECT_EQ(Run("ds_grid_get", {R(7), R(0), R(0)}), "0");
    EXPECT_EQ(Run("ds_grid_get", {R(0), R(100), R(0)}), "0");
    EXPECT_TRUE(output.text.empty());
    DsGrid_SelectAccessors(true);
    EXPECT_NE(Code_Function_Get(id)->routine, fast);
    EXPECT_EQ(Code_Function_Get(id)->argCount, 4);
}

TEST_F(DsBuiltins, GridResizeSortAndInvalidIds) {
    Call("ds_grid_create", {R(3), R(3)});
    // The region bounds are inclusive: column 0, rows 0 to 2, is filled with 1. The two sets below
    // make the column 1, 3, 2.
    Call("ds_grid_set_region", {R(0), R(0), R(0), R(0), R(2), R(1)});
    Call("ds_grid_set", {R(0), R(0), R(1), R(3)});
    Call("ds_grid_set", {R(0), R(0), R(2), R(2)});
    // The last argument 0 asks for descending order, so column 0 becomes 3, 2, 1.
    Call("ds_grid_sort", {R(0), R(0), R(0)});
    EXPECT_EQ(Run("ds_grid_get", {R(0), R(0), R(0)}), "3");
    EXPECT_EQ(Run("ds_grid_get", {R(0), R(0), R(2)}), "1");
    EXPECT_EQ(Run("ds_grid_get_sum", {R(0), R(0), R(0), R(0), R(2)}), "6");
    // Searches all nine cells for the value 2, which the sort left in row 1.
    EXPECT_EQ(Run("ds_grid_value_y", {R(0), R(0), R(0), R(2), R(2), R(2)}), "1");
    EXPECT_EQ(Run("ds_grid_get_disk_max", {R(0), R(0), R(0), R(1.5)}), "3");

    // Cells that fit both sizes keep their values, so row 1 still holds 2 in a grid of 2 by 4.
    Call("ds_grid_resize", {R(0), R(2), R(4)});
    EXPECT_EQ(Run("ds_grid_width", {R(0)}), "2");
    EXPECT_EQ(Run("ds_grid_get", {R(0), R(0), R(1)}), "2");
    EXPECT_EQ(g_Script.run.PendingRoom, -1);
    // Creating a grid with a side of 0 is allowed, but resizing to one is a fatal error. The grid
    // keeps its old size, as its height shows.
    Call("ds_grid_resize", {R(0), R(0), R(5)});
    EXPECT_EQ(Errors("Can not resize a grid with a dimension of <=0"), 1);
    EXPECT_EQ(g_Script.run.PendingRoom, -400) << "the resize error is fatal";
    EXPECT_EQ(DsGrid_FromIndex(0)->Height(), 4);
    // PendingRoom has to leave -400 before the next check, which expects an oversized resize to
    // report an error without being fatal.
    ClearErrors();
    Call("ds_grid_resize", {R(0), R(65536), R(65536)});
    EXPECT_EQ(Errors("ds_grid_resize: a grid of"), 1);
    EXPECT_EQ(g_Script.run.PendingRoom, -1);

    Call("ds_grid_destroy", {R(0)});
    EXPECT_EQ(Run("ds_grid_width", {R(0)}), "0");
    // Two ids that name no grid still give a single message, so this call, the width above and the
    // region copy below add up to 3.
    Call("ds_grid_copy", {R(0), R(0)});
    Call("ds_grid_set_grid_region", {R(1), R(0), R(0), R(0), R(0), R(0), R(0), R(0)});
    EXPECT_EQ(InvalidIds(), 3);
}

TEST_F(DsBuiltins, PrecisionIsTheMagnitudeOfTheArgument) {
    // The sign is dropped, so -0.5 sets a precision of 0.5.
    Call("ds_set_precision", {R(-0.5)});
    EXPECT_EQ(g_Data.DsPrecision, 0.5);
    Call("ds_list_create");
    Call("ds_list_add", {R(0), R(1), R(2)});
    // 2.3 is 0.3 away from the 2 at position 1, within the precision, and 1.3 away from the 1 at
    // position 0.
    EXPECT_EQ(Run("ds_list_find_index", {R(0), R(2.3)}), "1");
}

}  // namespace
