// The in-place forms of the list and map built-ins (and of abs, floor, int64, array_get, real and the
// text built-ins a loop reads by position) against their routines: for each
// call the form either answers exactly as the routine does (result, containers, errors) with the arguments
// released, or leaves everything as it was for the routine.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "data/ds_checked.h"
#include "data/ds_fixtures.h"
#include "script/builtin.h"
#include "script/function_table.h"
#include "support/builtin_family.h"

using namespace dstest;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class DsInPlace : public DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        int32_t id;
        if (!Code_Function_Find("ds_exists", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kDataStructures);
        if (!Code_Function_Find("floor", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kMath);
    }
    void TearDown() override {
        g_Script.builtins.CurrentBuiltin = nullptr;
        DsTest::TearDown();
    }

    // List 0: 1.5, the int32 7, a text, list 1 marked as a nested list; list 1 empty. Map 0: 1 -> 10, "k" -> the
    // int32 5, "s" -> a text.
    static void Fill() {
        const double list = CallBuiltin("ds_list_create").v.val.real;
        CallBuiltin("ds_list_create");
        CallBuiltin("ds_list_add", {R(list), R(1.5), I32(7), S("text"), Marked(1, kDsMarkList)});
        const double map = CallBuiltin("ds_map_create").v.val.real;
        CallBuiltin("ds_map_add", {R(map), R(1), R(10)});
        CallBuiltin("ds_map_add", {R(map), S("k"), I32(5)});
        CallBuiltin("ds_map_add", {R(map), S("s"), S("str")});
    }
    // What a call leaves: its result, the containers' texts and the errors shown.
    std::string State(const Val& result) {
        std::string s = Show(result) + " | list " + Show(CallBuiltin("ds_list_write", {R(0)})) + " | map " +
                        Show(CallBuiltin("ds_map_write", {R(0)})) + " | invalid ids " +
                        std::to_string(Errors(kDsInvalidIdMessage)) + " | " + output.text;
        return s;
    }
};

struct Case {
    const char* name;
    std::vector<Val> args;
    bool taken;  // the form carries the call out itself
};

// The calls through the routine, then again from the same start through the in-place form where the arguments
// lie (on an 8-byte boundary and off it), the routine taking what the form leaves.
TEST_F(DsInPlace, FormsAnswerAsTheRoutinesOrLeaveTheCallToThem) {
    const std::vector<Case> cases = {
        {"ds_list_find_value", {R(0), R(0)}, true},
        {"ds_list_find_value", {R(0), I32(1)}, true},          // an int32 stored and an int32 index
        {"ds_list_find_value", {R(0.7), R(3.9)}, true},        // the marked entry, the mark cleared; ids truncated
        {"ds_list_find_value", {R(kNaN), R(0)}, true},         // read as 0, as the routine reads it
        {"ds_list_find_value", {I32(0), R(9)}, true},          // past the end: undefined
        {"ds_list_find_value", {R(0), R(-1)}, true},
        {"ds_list_find_value", {R(0), R(2)}, false},           // a text: the routine's copy
        {"ds_list_find_value", {R(5), R(0)}, false},           // no such list: the routine's error
        {"ds_list_find_value", {R(kInf), R(0)}, true},
        {"ds_list_find_value", {R(0), S("1")}, false},         // an index of another kind
        {"ds_list_find_value", {I64(0), R(0)}, false},
        {"ds_list_find_value", {R(0)}, false},                 // another argument count
        {"ds_list_find_value", {R(0), R(-2147483648.0)}, true},  // a whole index no list reaches: undefined
        {"ds_list_find_value", {R(-2147483648.0), R(0)}, false},
        {"ds_list_find_value", {R(0), R(-kInf)}, true},        // read as 0
        {"ds_list_set", {R(0), R(0), R(3.5)}, true},
        {"ds_list_set", {R(0), R(0), I32(4)}, true},           // the slot's value changes kind
        {"ds_list_set", {R(0), R(2), B(true)}, true},          // over a text, which is let go
        {"ds_list_set", {R(0), I32(3), I64(1)}, true},        // over the marked entry
        {"ds_list_set", {R(0), R(1), S("x")}, false},
        {"ds_list_set", {R(0), R(2), R(5)}, true},             // a real over the text, which is let go
        {"ds_list_set", {R(0), R(kNaN), R(6)}, true},          // the index read as 0
        {"ds_list_set", {R(kInf), R(1), R(6)}, true},          // the id read as 0
        {"ds_list_set", {R(0), R(4294967296.0), R(1)}, false}, // an index past int32: the routine's
        {"ds_list_set", {R(0), R(4), R(1)}, false},            // the list grows: the routine's
        {"ds_list_set", {R(0), R(-1), R(1)}, false},
        {"ds_list_set", {R(7), R(0), R(1)}, false},
        {"ds_list_size", {R(0)}, true},
        {"ds_list_size", {R(1)}, true},
        {"ds_list_size", {R(2)}, false},
        {"ds_list_size", {S("0")}, false},
        {"ds_map_find_value", {R(0), R(1)}, true},
        {"ds_map_find_value", {R(0.4), S("k")}, true},         // the id rounded
        {"ds_map_find_value", {R(0), S("none")}, true},        // undefined
        {"ds_map_find_value", {R(0), I32(1)}, true},
        {"ds_map_find_value", {R(0), S("s")}, false},          // a text stored
        {"ds_map_find_value", {R(1.5), R(1)}, false},          // rounded to 2: no such map
        {"ds_map_find_value", {R(-2147483648.0), R(1)}, false},
        {"ds_map_find_value", {R(0.6), R(1)}, false},          // rounded to 1: no such map
        {"ds_map_find_value", {I32(0), R(1)}, false},
        {"ds_map_find_value", {R(0), Array({R(1)})}, false},
        {"ds_map_replace", {R(0), R(1), R(2)}, true},
        {"ds_map_replace", {R(0), S("k"), S("v")}, true},      // a text stored over an int32
        {"ds_map_replace", {R(0), S("new"), I32(3)}, true},    // added: 0
        {"ds_map_replace", {R(0), R(1), Array({R(1)})}, false},
        {"ds_map_replace", {R(3), R(1), R(1)}, false},
        {"ds_map_set", {R(0), R(1), R(2)}, true},              // over the entry of the key
        {"ds_map_set", {R(0), S("k"), S("v")}, true},          // a text stored over an int32
        {"ds_map_set", {R(0), S("new"), I32(3)}, true},        // appended
        {"ds_map_set", {R(0), I32(1), R(5)}, true},            // an int32 key stands apart from the real 1
        {"ds_map_set", {R(0), B(true), R(4)}, true},           // a bool with the real 1's bits takes its entry, key and all
        {"ds_map_set", {R(0), I64(1), S("w")}, true},
        {"ds_map_set", {R(0.6), R(1), R(2)}, true},            // the id truncated, as the routine reads it
        {"ds_map_set", {R(kNaN), S("s"), R(2)}, true},         // read as 0; the stored text let go
        {"ds_map_set", {R(3), R(1), R(1)}, false},             // no such map: the routine's error
        {"ds_map_set", {R(0), R(1), Array({R(1)})}, false},
        {"ds_map_set", {R(0), Array({R(1)}), R(1)}, false},
        {"ds_map_set", {I64(0), R(1), R(1)}, false},
        {"ds_map_set", {R(0), R(1)}, false},
        {"abs", {R(-2.5)}, true},
        {"abs", {I32(-3)}, true},
        {"abs", {R(-kInf)}, true},
        {"abs", {I64(-4)}, false},
        {"abs", {S("x")}, false},
        {"floor", {R(-2.5)}, true},
        {"floor", {R(kNaN)}, true},
        {"floor", {I32(7)}, true},
        {"floor", {B(true)}, false},
        {"int64", {R(-2.7)}, true},                            // truncated
        {"int64", {I32(-3)}, true},
        {"int64", {I64(5)}, true},
        {"int64", {R(1), R(2)}, false},                        // another argument count
        {"array_get", {Array({R(1.5), S("x"), I32(4)}), R(1.9)}, true},  // a text shared; the index truncated
        {"array_get", {Array({R(1.5), S("x"), I32(4)}), I32(2)}, true},
        {"array_get", {Array({R(1.5)}), R(1)}, false},         // past the end: the routine's
        {"array_get", {Array({R(1.5)}), R(-1)}, false},
        {"array_get", {Array({R(1.5)}), S("0")}, false},
        {"array_get", {Array({Array({R(1)})}), R(0)}, false},  // an array held
        {"array_get", {R(3), R(0)}, false},
        {"real", {S(" 12.5e1x")}, true},                       // a text read as the routine reads it, and let go
        {"real", {S("")}, true},
        {"real", {R(-0.5)}, true},
        {"real", {I32(3)}, false},
        {"string_length", {S("a\xC3\xA9\xE2\x82")}, true},   // a sequence cut short by the terminator
        {"string_char_at", {S("ab\xC3\xA9"), R(3.9)}, true},  // a two-byte character; the index truncated
        {"string_char_at", {S("ab"), I32(-4)}, true},
        {"string_char_at", {S("ab"), R(kNaN)}, true},
        {"string_char_at", {S("ab"), R(9)}, true},             // past the end: the empty text
        {"string_char_at", {S("ab"), S("1")}, false},
        {"string_ord_at", {S("\xE2\x82\xAC"), R(1)}, true},
        {"string_ord_at", {S("ab"), R(3)}, true},              // past the end: -1
        {"string_ord_at", {S("ab"), I64(1)}, false},
        {"string_copy", {S("a\xC3\xA9" "bc"), R(2), R(2)}, true},
        {"string_copy", {S("abc"), R(-1), R(kInf)}, true},
        {"string_copy", {S("abc"), R(2), B(true)}, false},
        {"string_pos", {S("c"), S("abc")}, true},
        {"string_pos", {S("\xC1\x81"), S("xA")}, true},       // an overlong A: compared by character
        {"string_pos", {S(""), S("abc")}, true},
    };
    for (const Case& c : cases) {
        for (int offset : {0, 4}) {
            SCOPED_TRACE(std::string(c.name) + " case " + std::to_string(&c - cases.data()) + " offset " +
                         std::to_string(offset));
            int32_t id = -1;
            ASSERT_TRUE(Code_Function_Find(c.name, &id));
            const BuiltinFunction* entry = Code_Function_Get(id);
            ASSERT_NE(entry->inPlace, nullptr);
            const int32_t n = static_cast<int32_t>(c.args.size());

            Data_ResetState();
            Fill();
            output.text.clear();
            const std::string want = State(CallBuiltin(c.name, c.args));

            Data_ResetState();
            Fill();
            output.text.clear();
            // The stack holds copies of its own, as pushes make them; the call releases them.
            alignas(16) uint8_t stack[16 * 4 + 4];
            uint8_t* sp = stack + offset;
            for (int32_t k = 0; k < n; k++) {
                RValue copy{};
                RValue_Copy(&copy, &c.args[k].v);
                memcpy(sp + 16 * k, &copy, sizeof copy);
            }
            std::vector<uint8_t> before(sp, sp + 16 * n);
            uint8_t* const done = entry->inPlace(sp, n);
            EXPECT_EQ(done != nullptr, c.taken);
            Val result;
            if (done) {
                EXPECT_EQ(done, sp + 16 * (n - 1));
                memcpy(&result.v, done, sizeof result.v);
            } else {
                EXPECT_TRUE(std::equal(before.begin(), before.end(), sp)) << "a refused call changed its arguments";
                std::vector<RValue> args(static_cast<size_t>(n));
                memcpy(static_cast<void*>(args.data()), sp, 16 * static_cast<size_t>(n));
                result = R(0);
                g_Script.builtins.CurrentBuiltin = Code_Function_Get(id);
                entry->routine(result.v, nullptr, nullptr, n, args.data());
                for (RValue& a : args) RValue_Free(&a);
            }
            EXPECT_EQ(State(result), want);
        }
    }
}

// Runs of calls, where the forms remember where earlier finds led (a read and then a store of the same key, keys
// that share a hash, an entry deleted and added again, a key of another kind with the same bits): after each
// call the state is the one the routines leave.
TEST_F(DsInPlace, RunsOfCallsAnswerAsTheRoutines) {
    using Call = std::pair<const char*, std::vector<Val>>;
    const std::vector<std::vector<Call>> runs = {
        {{"ds_map_find_value", {R(0), R(1)}}, {"ds_map_set", {R(0), R(1), R(11)}}, {"ds_map_find_value", {R(0), R(1)}},
         {"ds_map_set", {R(0), R(1), S("t")}}, {"ds_map_set", {R(0), R(1), R(12)}}, {"ds_map_find_value", {R(0), R(1)}}},
        // the int64 2 stands after the int32 2, whose entry a store of either takes
        {{"ds_map_add", {R(0), I32(2), R(20)}}, {"ds_map_add", {R(0), I64(2), R(21)}},
         {"ds_map_find_value", {R(0), I64(2)}}, {"ds_map_set", {R(0), I64(2), R(22)}},
         {"ds_map_find_value", {R(0), I64(2)}}, {"ds_map_find_value", {R(0), I32(2)}}, {"ds_map_set", {R(0), I32(2), R(23)}}, {"ds_map_find_value", {R(0), S("zz")}}},
        {{"ds_map_find_value", {R(0), R(1)}}, {"ds_map_delete", {R(0), R(1)}}, {"ds_map_find_value", {R(0), R(1)}},
         {"ds_map_set", {R(0), R(1), R(13)}}, {"ds_map_find_value", {R(0), R(1)}}, {"ds_map_clear", {R(0)}},
         {"ds_map_find_value", {R(0), R(1)}}, {"ds_map_set", {R(0), R(1), R(14)}}},
        // the bool true has the real 1's bits: a store of it takes the entry, key and all
        {{"ds_map_find_value", {R(0), R(1)}}, {"ds_map_set", {R(0), B(true), R(15)}}, {"ds_map_find_value", {R(0), R(1)}},
         {"ds_map_set", {R(0), R(1), R(16)}}, {"ds_map_find_value", {R(0), B(true)}}},
        // 0 and -0, and a map destroyed and made again under the same id
        {{"ds_map_add", {R(0), R(0), R(30)}}, {"ds_map_find_value", {R(0), R(-0.0)}}, {"ds_map_set", {R(0), R(-0.0), R(31)}},
         {"ds_map_find_value", {R(0), R(0)}}, {"ds_map_destroy", {R(0)}}, {"ds_map_create", {}},
         {"ds_map_find_value", {R(0), R(0)}}, {"ds_map_set", {R(0), R(0), R(32)}}, {"ds_map_find_value", {R(0), R(0)}}},
        // stores of keys never found, one after another, over keys whose whole parts agree (4 and 4.5, -0.5 and
        // 0.5), a NaN key stored twice and looked for, and the int32 1 after the real 1
        {{"ds_map_set", {R(0), R(4), R(40)}}, {"ds_map_set", {R(0), R(4.5), R(45)}}, {"ds_map_set", {R(0), R(4), R(41)}},
         {"ds_map_find_value", {R(0), R(4.5)}}, {"ds_map_set", {R(0), R(-0.5), R(5)}}, {"ds_map_set", {R(0), R(0.5), R(6)}},
         {"ds_map_find_value", {R(0), R(-0.5)}}, {"ds_map_set", {R(0), R(kNaN), R(7)}}, {"ds_map_set", {R(0), R(kNaN), R(8)}},
         {"ds_map_find_value", {R(0), R(kNaN)}}, {"ds_map_set", {R(0), R(1), R(9)}}, {"ds_map_set", {R(0), I32(1), R(10)}},
         {"ds_map_find_value", {R(0), R(1)}}, {"ds_map_find_value", {R(0), I32(1)}}, {"ds_map_find_value", {R(0), R(4)}}},
        // keys found again and again (each later find and store by the key's hint): a value that names a nested
        // list, an int32 value, a real stored over a text and a text over a real, the map emptied under its hints
        {{"ds_map_add", {R(0), R(3), Marked(1, kDsMarkList)}}, {"ds_map_find_value", {R(0), R(3)}},
         {"ds_map_find_value", {R(0), R(3)}}, {"ds_map_set", {R(0), R(2), I32(6)}}, {"ds_map_find_value", {R(0), R(2)}},
         {"ds_map_find_value", {R(0), R(2)}}, {"ds_map_set", {R(0), R(2), S("u")}}, {"ds_map_set", {R(0), R(2), R(7)}},
         {"ds_map_find_value", {R(0), R(2)}}, {"ds_map_set", {R(0), R(2), S("v")}}, {"ds_map_find_value", {R(0), R(2)}},
         {"ds_map_clear", {R(0)}}, {"ds_map_set", {R(0), R(2), R(8)}}, {"ds_map_find_value", {R(0), R(2)}},
         {"ds_map_find_value", {R(0), R(34)}}, {"ds_map_set", {R(0), R(34), R(9)}}, {"ds_map_find_value", {R(0), R(34)}},
         {"ds_map_find_value", {R(0), R(2)}}},
        // ids that are not whole, and ids no map has, with the key's hint standing: a find rounds the id, a store
        // truncates it, a NaN id stores into map 0
        {{"ds_map_find_value", {R(0), R(1)}}, {"ds_map_find_value", {R(0.6), R(1)}}, {"ds_map_find_value", {R(-0.4), R(1)}},
         {"ds_map_find_value", {R(1.5), R(1)}}, {"ds_map_create", {}}, {"ds_map_set", {R(1), R(1), R(50)}},
         {"ds_map_find_value", {R(1), R(1)}}, {"ds_map_find_value", {R(0.6), R(1)}}, {"ds_map_find_value", {R(0.4), R(1)}},
         {"ds_map_set", {R(0.9), R(1), R(3)}}, {"ds_map_find_value", {R(0), R(1)}}, {"ds_map_set", {R(1.2), R(1), R(51)}},
         {"ds_map_find_value", {R(1), R(1)}},
         {"ds_map_set", {R(kNaN), R(1), R(4)}}, {"ds_map_set", {R(-1), R(1), R(5)}}, {"ds_map_find_value", {R(kInf), R(1)}},
         {"ds_map_find_value", {R(0), R(1)}}},
        // list stores and reads of reals over every kind the list holds
        {{"ds_list_set", {R(0), R(0), R(1)}}, {"ds_list_set", {R(0), R(1), R(2)}}, {"ds_list_set", {R(0), R(2), R(3)}},
         {"ds_list_set", {R(0), R(3), R(4)}}, {"ds_list_find_value", {R(0), R(3)}}, {"ds_list_find_value", {R(0), R(2.9)}},
         {"ds_list_find_value", {R(1), R(0)}}, {"ds_list_set", {R(1), R(0), R(1)}}, {"ds_list_find_value", {R(1), R(0)}}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE("run " + std::to_string(&run - runs.data()));
        Data_ResetState();
        Fill();
        output.text.clear();
        std::vector<std::string> want;
        for (const Call& call : run) want.push_back(State(CallBuiltin(call.first, call.second)));

        Data_ResetState();
        Fill();
        output.text.clear();
        for (size_t k = 0; k < run.size(); k++) {
            const Call& call = run[k];
            SCOPED_TRACE("call " + std::to_string(k) + " " + call.first);
            int32_t id = -1;
            ASSERT_TRUE(Code_Function_Find(call.first, &id));
            const BuiltinFunction* entry = Code_Function_Get(id);
            const int32_t n = static_cast<int32_t>(call.second.size());
            alignas(16) uint8_t stack[16 * 4];
            for (int32_t i = 0; i < n; i++) {
                RValue copy{};
                RValue_Copy(&copy, &call.second[size_t(i)].v);
                memcpy(stack + 16 * i, &copy, sizeof copy);
            }
            Val result;
            if (uint8_t* const done = entry->inPlace ? entry->inPlace(stack, n) : nullptr) {
                memcpy(&result.v, done, sizeof result.v);
            } else {
                std::vector<RValue> args(static_cast<size_t>(n));
                memcpy(static_cast<void*>(args.data()), stack, 16 * static_cast<size_t>(n));
                result = R(0);
                g_Script.builtins.CurrentBuiltin = Code_Function_Get(id);
                entry->routine(result.v, nullptr, nullptr, n, args.data());
                for (RValue& a : args) RValue_Free(&a);
            }
            EXPECT_EQ(State(result), want[k]);
        }
    }
}

// A routine replaced while the game runs (the grid accessors, say) is no longer carried out by the old form.
TEST_F(DsInPlace, AReplacedRoutineDropsItsForm) {
    int32_t id = -1;
    ASSERT_TRUE(Code_Function_Find("ds_list_size", &id));
    BuiltinFunction* entry = Code_Function_Get(id);
    const BuiltinRoutine routine = entry->routine;
    const BuiltinInPlace form = entry->inPlace;
    ASSERT_NE(form, nullptr);
    Code_Function_Replace("ds_list_size", [](RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_Real(result, 42); });
    EXPECT_EQ(entry->inPlace, nullptr);
    entry->routine = routine;
    entry->inPlace = form;
}

}  // namespace
