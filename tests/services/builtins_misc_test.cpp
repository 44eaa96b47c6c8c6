// The miscellaneous built-ins, each called by its registered name through the function table, with
// real instances, objects, globals and a real shared object in a temporary game folder.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "graphics/window_mapping.h"
#include "platform/platform_state.h"
#include "port/clipboard.h"
#include "../shell/game_data_fixture.h"
#include "script/runtime_error.h"
#include "../script/script_fixtures.h"
#include "services/external_call.h"
#include "services/services_state.h"
#include "platform/game_paths.h"
#include "platform/overlay_switches.h"
#include "support/test_support.h"
#include "../script/variables_fixtures.h"
#include "../world/event_game_fixture.h"
#include "support/builtin_family.h"

namespace {

using scripttest::Real;

// Keeps every message whole, however long.
class WholeConsole : public tagIConsole {
public:
    bool Slot1(int, int) override { return true; }
    // Grows `text` by appending, so several messages run together until a test clears it. The 2
    // and 3 are the positions of the format and its first value, counting the implicit `this` as
    // 1.
    void Output(const char* format, ...) override CL_PRINTF(2, 3) {
        va_list args;
        va_start(args, format);
        char* message = nullptr;
        // vasprintf allocates a buffer as long as the result, which is how a message of 10000
        // characters arrives uncut. A negative return means there is no message, and `text` stays
        // as it was.
        if (vasprintf(&message, format, args) >= 0) text += message;
        va_end(args);
        free(message);
    }
    std::string text;
};

class MiscBuiltinsTest : public scripttest::ScriptStateTest {
public:
    // Calls the built-in registered under the name, as the interpreter does: the result starts as real 0.
    RValue Call(const char* name, std::vector<RValue> args, CInstance* self = nullptr, CInstance* other = nullptr) {
        RValue result = cltest::CallBuiltinByName(name, args, self, other);
        // `held` takes over the result: the caller gets a plain copy that shares any string or
        // array, and must not free it. TearDown does that once.
        held.push_back(result);
        return result;
    }

protected:
    void SetUp() override {
        ScriptStateTest::SetUp();
        // The table is emptied first so that this family's entries start at id 0.
        Code_Function_Clear();
        // Must come before the registration, which reads this switch to decide whether the
        // external built-ins enter the table.
        g_Services.external.Runner_ExternalCallsDisabled = false;
        cltest::RegisterBuiltinFamily(BuiltinFamily::kMisc);
        savedOutput = OutputConsole;
        // `output` is a member of the fixture, so the global pointer must be put back in TearDown
        // before the fixture is destroyed.
        OutputConsole = &output;
        g_Script.errors.errorOccurred = false;
        g_Script.errors.errorsFinal = false;
    }
    void TearDown() override {
        // Goes before the base TearDown, so strings and arrays are released while the script state
        // they were made under still stands.
        for (RValue& v : held) RValue_Free(&v);
        OutputConsole = savedOutput;
        Code_Function_Clear();
        g_Services.external.Runner_ExternalCallsDisabled = false;
        // Drops the definitions a test made, so ids and loaded libraries do not carry over into
        // the next test.
        External_DeleteAll();
        GamePaths_Reset();
        ScriptStateTest::TearDown();
    }

    // Values handed to Call are released with the test.
    RValue S(const char* text) {
        // The value comes back as a copy, so later growth of `held`, which may move its elements,
        // does not disturb arguments already built. Like a result, it must not be freed by the
        // caller.
        held.push_back(scripttest::String(text));
        return held.back();
    }

    // For built-ins that must answer with a real. A wrong kind fails the test but does not stop
    // it, so the number returned then means nothing; the failure shows the built-in's name.
    double CallReal(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
        RValue result = Call(name, std::move(args), self);
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL) << name;
        return result.val.real;
    }

    // The message of the last reported runtime error.
    static std::string LastError() { return cltest::LastErrorText(); }

    WholeConsole output;
    tagIConsole* savedOutput = nullptr;
    // Owns one reference to each string or array that went through S or Call. A value pushed twice
    // would be freed twice.
    std::vector<RValue> held;
};

// ---- Registration ------------------------------------------------------------------------------

struct Registered {
    const char* name;
    // -1 marks a built-in that takes a varying number of arguments, such as external_call.
    int32_t argCount;
};

// The order within this table and the two below matters, because the registration test compares
// them with the function table position by position.
const Registered kEvents[] = {
    {"event_inherited", 0}, {"event_perform", 2}, {"event_user", 1}, {"event_perform_object", 3}};
// A numbered call takes the id plus its values, so external_call8 has 9. Numbered definitions up
// to 4 take library, name and result type plus one type per argument, so external_define2 has 5.
// From 5 on no argument types are listed, which leaves 3.
const Registered kExternal[] = {
    {"external_define", -1}, {"external_call", -1}, {"external_free", 1},    {"external_define0", 3},
    {"external_call0", 1},   {"external_define1", 4}, {"external_call1", 2}, {"external_define2", 5},
    {"external_call2", 3},   {"external_define3", 6}, {"external_call3", 4}, {"external_define4", 7},
    {"external_call4", 5},   {"external_define5", 3}, {"external_call5", 6}, {"external_define6", 3},
    {"external_call6", 7},   {"external_define7", 3}, {"external_call7", 8}, {"external_define8", 3},
    {"external_call8", 9}};
// These are registered whether or not external calls are allowed.
const Registered kAlways[] = {
    {"window_handle", 0},  {"window_device", 0},  {"show_debug_message", 1}, {"show_debug_overlay", 1},
    {"set_program_priority", 1}, {"set_application_title", 1}, {"alarm_set", 2}, {"alarm_get", 1},
    {"variable_global_exists", 1}, {"variable_global_get", 1}, {"variable_global_array_get", 2},
    {"variable_global_array2_get", 3}, {"variable_global_set", 2}, {"variable_global_array_set", 3},
    {"variable_global_array2_set", 4}, {"variable_local_exists", 1}, {"variable_local_get", 1},
    {"variable_local_array_get", 2}, {"variable_local_array2_get", 3}, {"variable_local_set", 2},
    {"variable_local_array_set", 3}, {"variable_local_array2_set", 4}, {"clipboard_has_text", 0},
    {"clipboard_set_text", 1}, {"clipboard_get_text", 0}};

// Joins the tables in registration order: 4 event entries, 21 external ones if allowed, then 25
// that are always there. That gives 50 or 29.
std::vector<Registered> Expected(bool external) {
    std::vector<Registered> all(std::begin(kEvents), std::end(kEvents));
    if (external) all.insert(all.end(), std::begin(kExternal), std::end(kExternal));
    all.insert(all.end(), std::begin(kAlways), std::end(kAlways));
    return all;
}

TEST_F(MiscBuiltinsTest, RegistersItsNamesInOrderWithTheirCounts) {
    for (bool external : {true, false}) {
        SCOPED_TRACE(external ? "external calls allowed" : "external calls disabled");
        Code_Function_Clear();
        g_Services.external.Runner_ExternalCallsDisabled = !external;
        cltest::RegisterBuiltinFamily(BuiltinFamily::kMisc);
        std::vector<Registered> expected = Expected(external);
        // The 49 date built-ins close the family.
        ASSERT_EQ(Code_Function_Count(), external ? 99 : 78);
        // The first date built-in follows directly after the listed names, so its id equals their
        // number: 50 with external calls and 29 without. With 49 date entries the last one sits 48
        // further on, and the totals come to 99 and 78.
        const int32_t dates = static_cast<int32_t>(expected.size());
        EXPECT_STREQ(Code_Function_Get(dates)->name, "date_current_datetime");
        EXPECT_STREQ(Code_Function_Get(dates + 48)->name, "date_get_timezone");
        for (size_t i = 0; i < expected.size(); ++i) {
            const BuiltinFunction* entry = Code_Function_Get(static_cast<int32_t>(i));
            EXPECT_STREQ(entry->name, expected[i].name);
            EXPECT_EQ(entry->argCount, expected[i].argCount) << expected[i].name;
            EXPECT_NE(entry->routine, nullptr) << expected[i].name;
        }
        // Left out entirely, so game code calling them cannot be linked.
        int32_t id = 0;
        // Find reports whether the name is known, so its answer must equal the switch itself.
        EXPECT_EQ(Code_Function_Find("external_call", &id), external);
        EXPECT_EQ(Code_Function_Find("external_define8", &id), external);
    }
    // Pins the sizes of the tables above, so a name dropped from both a table and the registration
    // by mistake still fails.
    EXPECT_EQ(Expected(true).size(), 50u);
    EXPECT_EQ(Expected(false).size(), 29u);
}

// A routine must never read past the count it was given: every one runs with no arguments at all
// (a null argument array, so any read would fault), and with one argument.
TEST_F(MiscBuiltinsTest, EveryRoutineRunsWithFewerArgumentsThanRegistered) {
    // Gives the variable built-ins a global object, a known instance name and a calling instance
    // to work on. Without these they could return early and the sweep would exercise little of
    // them.
    LoadNames({"g"}, {"v"});
    MakeGlobalObject();
    AddObject(0, "thing");
    CInstance* self = AddInstance(100001, 0);
    Clipboard_SetText("");
    // Indexing a variable that is not an array is an error of its own: "v" starts as arrays.
    Call("variable_global_array_set", {S("v"), Real(0), Real(1)});
    Call("variable_local_array_set", {S("v"), Real(0), Real(1)}, self);
    for (const Registered& entry : Expected(true)) {
        SCOPED_TRACE(entry.name);
        if (std::string(entry.name) == "set_program_priority") continue;  // changes the test's own priority
        // An empty vector stands for a call without arguments. The calling instance is still
        // passed, so a routine cannot get out of reading its arguments merely because there is no
        // instance.
        Call(entry.name, {}, self);
        std::string name = entry.name;
        // Routines that look something up by name get the text "v", while the others get 0.
        // `rfind(prefix, 0) == 0` is true only when the name starts with the prefix.
        bool textFirst = name.rfind("variable_", 0) == 0 || name.rfind("external_define", 0) == 0 ||
                         name == "external_free";
        Call(entry.name, {textFirst ? S("v") : Real(0)}, self);
    }
    // Only the fatal flag is checked. A routine may still report an ordinary error for what it was
    // not given.
    EXPECT_FALSE(g_Script.errors.errorsFinal) << "a missing argument must not be a fatal error: " << LastError();
}

// ---- Events ------------------------------------------------------------------------------------

// Events are compiled codes of a built game: each records a tag (test_record), and the child's and
// parent's steps then call event_inherited.
enum Handler : int32_t { kParentUser3 = 1, kGrandStep, kChildStep, kParentStep };

class MiscEventsTest : public eventgame::EventGameTest {
protected:
    void SetUp() override {
        EventGameTest::SetUp();
        // The call passes no arguments, and popz then drops the value it leaves, so the stack is
        // level again when the code ends.
        const std::string inherit = R"("call.i event_inherited, 0", "popz.v")";
        // The recording comes before the inherited call in the child's and parent's code, so the
        // order of the tags shows the order in which the chain was entered.
        LoadCodes(R"([{"name": "parent_user3", "asm": )" + eventgame::Recording(kParentUser3) + R"(},
                      {"name": "grand_step", "asm": )" + eventgame::Recording(kGrandStep) + R"(},
                      {"name": "child_step", "asm": )" + eventgame::Recording(kChildStep, inherit) + R"(},
                      {"name": "parent_step", "asm": )" + eventgame::Recording(kParentStep, inherit) + "}]");
        MakeRoom({});
        // The second value is the parent's index, and -1 means none. Object 2 therefore inherits
        // from 1 and 1 from 0, while object 3 stands apart.
        Object(0, -1, "grandparent");
        Object(1, 0, "parent");
        Object(2, 1, "child");
        Object(3, -1, "loner");
        // `self` is a child and `other` a loner, so an event found for one through its parents is
        // not found for the other.
        self = AddInstance(100001, 2);
        other = AddInstance(100002, 3);
    }
    // Calls the built-in registered under the name, as the interpreter does.
    static void Call(const char* name, std::vector<RValue> args, CInstance* self, CInstance* other) {
        int32_t id = -1;
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // with its next line.
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        BuiltinFunction* entry = Code_Function_Get(id);
        RValue result;
        memset(&result, 0, sizeof result);
        // Set before the routine runs, so anything that asks for the current built-in during the
        // call finds this one.
        g_Script.builtins.CurrentBuiltin = entry;
        entry->routine(result, self, other, static_cast<int32_t>(args.size()), args.empty() ? nullptr : args.data());
        RValue_Free(&result);
    }
    // Removes one event definition from an object. The object and the slot must exist, since
    // neither is checked.
    static void Clear(int32_t objectIndex, int32_t kind, int32_t number) {
        CObject* object = ObjectTypeTable_Find(objectIndex);
        delete object->events[kind][static_cast<size_t>(number)];
        // The slot must not keep the deleted pointer: a null entry is what makes the search go on
        // to the parent.
        object->events[kind][static_cast<size_t>(number)] = nullptr;
    }
    CInstance* self = nullptr;
    CInstance* other = nullptr;
};

// User event n is event type 7, number 10 + n, so event_user(3) and event_perform(7, 13) reach the
// same code. `self` is of object 2, which has no such event, and the definition of its parent,
// object 1, runs instead.
TEST_F(MiscEventsTest, UserAndPerformedEventsRunTheNearestDefinition) {
    Event(1, 7, 13, "parent_user3");
    Call("event_user", {Real(3)}, self, other);
    Call("event_perform", {Real(7), Real(13)}, self, other);
    // The instances are swapped here, so a loner runs the code of object 1 although it does not
    // descend from it. The third record must show the swap.
    Call("event_perform_object", {Real(1), Real(7), Real(13)}, other, self);  // as object 1 defines it
    Call("event_user", {Real(4)}, self, other);                                // nobody has it
    Call("event_perform_object", {Real(3), Real(7), Real(13)}, self, other);   // the loner has no such event
    const std::vector<eventgame::Recorded>& performed = eventgame::Records();
    // Five calls but three records: the two that find no definition do nothing.
    ASSERT_EQ(performed.size(), 3u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(performed[i].tag, kParentUser3);
        EXPECT_EQ(performed[i].self, self);
        EXPECT_EQ(performed[i].other, other);
        EXPECT_EQ(performed[i].type, 7);
        EXPECT_EQ(performed[i].number, 13);
        EXPECT_EQ(performed[i].object, 1);
    }
    EXPECT_EQ(performed[2].self, other);
    EXPECT_EQ(performed[2].other, self);
}

TEST_F(MiscEventsTest, InheritedRunsTheParentsVersionUpTheChain) {
    Event(2, 3, 0, "child_step");
    Event(1, 3, 0, "parent_step");
    Event(0, 3, 0, "grand_step");
    Call("event_perform", {Real(3), Real(0)}, self, other);
    EXPECT_EQ(eventgame::Tags(), (std::vector<int32_t>{kChildStep, kParentStep, kGrandStep}));
    // Going up the chain changes the object whose code runs, here 0 at the end, but the instances
    // stay those of the first call.
    EXPECT_EQ(eventgame::Records().back().self, self);
    EXPECT_EQ(eventgame::Records().back().other, other);
    EXPECT_EQ(eventgame::Records().back().object, 0);

    // A parent without its own version: the grandparent's runs.
    eventgame::Records().clear();
    // The records were emptied first, so the tags below belong to the second run alone. The
    // parent's slot is now null and must be passed over rather than end the chain.
    Clear(1, 3, 0);
    Call("event_perform", {Real(3), Real(0)}, self, other);
    EXPECT_EQ(eventgame::Tags(), (std::vector<int32_t>{kChildStep, kGrandStep}));
}

TEST_F(MiscEventsTest, InheritedWithoutAParentOrOutsideAnEventDoesNothing) {
    Event(3, 3, 0, "child_step");  // the loner's step calls event_inherited
    // The loner is passed as `self` here. Its step records once, and its event_inherited finds no
    // parent to go to.
    Call("event_perform", {Real(3), Real(0)}, other, self);
    ASSERT_EQ(eventgame::Records().size(), 1u);
    // event_inherited starts from the object whose event is running. Neither 999 nor -1 names an
    // object, so both calls must leave the record count at 1.
    g_Script.run.eventObject = 999;  // no such object runs
    Call("event_inherited", {}, self, other);
    g_Script.run.eventObject = -1;
    Call("event_inherited", {}, self, other);
    EXPECT_EQ(eventgame::Records().size(), 1u);
}

// ---- Alarms ------------------------------------------------------------------------------------

TEST_F(MiscBuiltinsTest, AlarmsOfTheCallingInstance) {
    AddObject(0, "thing");
    CInstance* self = AddInstance(100001, 0);
    Call("alarm_set", {Real(2), Real(5)}, self);
    // The fraction is cut off, not rounded: 30.9 is stored as 30, where rounding would give 31.
    Call("alarm_set", {Real(11), Real(30.9)}, self);
    EXPECT_EQ(CallReal("alarm_get", {Real(2)}, self), 5);
    EXPECT_EQ(CallReal("alarm_get", {Real(11)}, self), 30);
    // An instance has 12 alarms, numbered 0 to 11. The copy of all of them shows afterwards that
    // no refused write landed in a neighbouring slot.
    std::vector<int32_t> before(self->i_timer, self->i_timer + 12);
    // One past the end, one before the start, and a number too large for 32 bits, which must not
    // be turned into a valid slot. Writes are ignored and reads give -1.
    for (double outside : {12.0, -1.0, 1e10}) {
        Call("alarm_set", {Real(outside), Real(5)}, self);
        EXPECT_EQ(CallReal("alarm_get", {Real(outside)}, self), -1) << outside;
    }
    EXPECT_EQ(std::vector<int32_t>(self->i_timer, self->i_timer + 12), before);
    EXPECT_EQ(CallReal("alarm_get", {Real(2)}, nullptr), -1) << "no calling instance";
}

// ---- Debug output ------------------------------------------------------------------------------

TEST_F(MiscBuiltinsTest, DebugMessagesWriteTheValuesTextAndALineEnd) {
    RValue array = Real(0);
    RValue element = Real(2);
    // Setting element 1 turns the real into an array. It goes into `held` only after this, once it
    // refers to the array that has to be released.
    Array_SetElement(&array, &element, 1);
    held.push_back(array);
    std::string longText(10000, 'x');
    struct Case {
        RValue value;
        std::string shown;
    };
    // Text holding % must come out as it is, which it would not if it were used as the format. A
    // whole number shows no decimals and 1.5 shows two.
    const Case cases[] = {
        {Real(3), "3"},
        {S("a%sb%n"), "a%sb%n"},
        {Real(1.5), "1.50"},
        {scripttest::EmptyString(), ""},
        {scripttest::Undefined(), "undefined"},
        {S(longText.c_str()), longText},
    };
    for (const Case& c : cases) {
        output.text.clear();
        Call("show_debug_message", {c.value});
        EXPECT_EQ(output.text, c.shown + "\n");
    }
    output.text.clear();
    Call("show_debug_message", {array});
    EXPECT_EQ(output.text, scripttest::Text(array) + "\n");
    // The comparison above would also pass if both texts lacked the element, so its 2 is looked
    // for separately.
    EXPECT_NE(output.text.find("2"), std::string::npos);
}

TEST_F(MiscBuiltinsTest, NumberTextIgnoresTheUserLocale) {
    // Copied into a string because a later setlocale call may overwrite the text the returned
    // pointer refers to.
    std::string saved = setlocale(LC_ALL, nullptr) ? setlocale(LC_ALL, nullptr) : "C";
    // A failed setlocale changes nothing, so the skip has no locale to restore.
    if (!setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no comma-decimal locale here";
    Call("show_debug_message", {Real(1.5)});
    // The locale belongs to the whole process, so it is put back at once for the tests that
    // follow.
    setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(output.text, "1.50\n");
}

TEST_F(MiscBuiltinsTest, DebugOverlaySwitchesOnlyItsBit) {
    // Bits 0x10 and 0x01 are set beforehand to show that they survive. Switching on adds 0x02 and
    // gives 0x13; switching off takes only that bit away and gives 0x11 again.
    g_Platform.overlaySwitches = 0x11;
    Call("show_debug_overlay", {Real(1)});
    EXPECT_EQ(g_Platform.overlaySwitches, 0x13u);
    Call("show_debug_overlay", {Real(0.5)});  // not above one half
    EXPECT_EQ(g_Platform.overlaySwitches, 0x11u);
    Call("show_debug_overlay", {scripttest::Bool(true)});
    EXPECT_EQ(g_Platform.overlaySwitches, 0x13u);
    // A missing argument counts as off.
    Call("show_debug_overlay", {});
    EXPECT_EQ(g_Platform.overlaySwitches, 0x11u);
    g_Platform.overlaySwitches = 0;
}

// ---- Clipboard and title -----------------------------------------------------------------------

TEST_F(MiscBuiltinsTest, ClipboardTextRoundTrips) {
    // The two escaped bytes are one accented letter in UTF-8. The escape ends at the l, which is
    // not a hexadecimal digit.
    Call("clipboard_set_text", {S("h\xc3\xa9llo")});
    EXPECT_EQ(CallReal("clipboard_has_text", {}), 1);
    RValue text = Call("clipboard_get_text", {});
    ASSERT_EQ(RValue_Kind(&text), VALUE_STRING);
    EXPECT_STREQ(RValue_GetCString(&text), "h\xc3\xa9llo");

    Call("clipboard_set_text", {Real(5)});  // not a string: nothing changes
    RValue again = Call("clipboard_get_text", {});
    EXPECT_STREQ(RValue_GetCString(&again), "h\xc3\xa9llo");

    Call("clipboard_set_text", {S("")});  // empties it
    EXPECT_EQ(CallReal("clipboard_has_text", {}), 0);
    RValue none = Call("clipboard_get_text", {});
    ASSERT_EQ(RValue_Kind(&none), VALUE_STRING);
    // An empty clipboard still answers with a string value that has its own record, so only the
    // text pointer inside is null.
    ASSERT_NE(none.val.string, nullptr);
    EXPECT_EQ(none.val.string->text, nullptr) << "a record without text";
}

TEST_F(MiscBuiltinsTest, ApplicationTitleTakesOnlyStrings) {
    Call("set_application_title", {S("My Game")});
    EXPECT_EQ(Window_GetCaption(), "My Game");
    // A number is not converted to text; the call is ignored and the earlier title stays.
    Call("set_application_title", {Real(3)});
    EXPECT_EQ(Window_GetCaption(), "My Game");
    RValue handle = Call("window_handle", {});
    EXPECT_EQ(RValue_Kind(&handle), VALUE_PTR);
}

// ---- Variables by name -------------------------------------------------------------------------

class MiscVariablesTest : public MiscBuiltinsTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        MiscBuiltinsTest::SetUp();
        // With the parameter true the names are loaded, which gives the newer layout; otherwise no
        // name is declared beforehand. The tests also use names outside these lists, such as b,
        // zero and grid, so names first met at run time are covered in both layouts.
        if (GetParam()) LoadNames({"score", "score2", "a"}, {"hp", "speed"});
        MakeGlobalObject();
        AddObject(0, "thing");
        self = AddInstance(100001, 0);
    }
    // The value compiled code reads for the global of that name.
    static RValue CodeReadsGlobal(const char* name) {
        // The newer layout numbers globals from 0, and ids start at kVariableIdBase, so the base
        // is added. In the older layout the lookup already gives the id.
        int32_t id = g_Script.variables.newLayout ? Code_Variable_FindGlobalName(name) + kVariableIdBase
                                         : Code_Variable_Find(name);
        // A value no test stores, so a read that leaves the output untouched cannot pass for a
        // real result.
        RValue out = Real(-99);
        Variable_Global_Get(id, ARRAY_NO_INDEX, &out);
        return out;
    }
    CInstance* self = nullptr;
};

TEST_P(MiscVariablesTest, GlobalsByNameAreTheVariablesCodeUses) {
    // In the newer layout the name is declared at this point, yet it does not exist until
    // something is assigned.
    EXPECT_EQ(CallReal("variable_global_exists", {S("score2")}), 0);
    Call("variable_global_set", {S("score2"), Real(5)});
    RValue read = Call("variable_global_get", {S("score2")});
    EXPECT_EQ(RValue_Kind(&read), VALUE_REAL);
    EXPECT_EQ(read.val.real, 5);
    RValue seen = CodeReadsGlobal("score2");
    EXPECT_EQ(RValue_Kind(&seen), VALUE_REAL) << "a plain write stores the value, not an array";
    EXPECT_EQ(seen.val.real, 5);
    EXPECT_EQ(CallReal("variable_global_exists", {S("score2")}), 1);
    // The name is also the beginning of score2, which does exist by now, so names must be matched
    // whole.
    EXPECT_EQ(CallReal("variable_global_exists", {S("score")}), 0) << "declared but never assigned";

    Call("variable_global_set", {S("zero"), Real(0)});
    EXPECT_EQ(CallReal("variable_global_exists", {S("zero")}), 1) << "a variable holding 0 exists";
    EXPECT_EQ(CallReal("variable_global_exists", {S("never_named")}), 0);
}

TEST_P(MiscVariablesTest, GlobalArrayElements) {
    Call("variable_global_array_set", {S("a"), Real(3), Real(7)});
    // This name is in neither list, so the write itself has to create the variable and the array.
    Call("variable_global_array2_set", {S("b"), Real(1), Real(2), S("nine")});
    EXPECT_EQ(CallReal("variable_global_array_get", {S("a"), Real(3)}), 7);
    EXPECT_EQ(CallReal("variable_global_array_get", {S("a"), Real(0)}), 0) << "a filled gap";
    RValue b = Call("variable_global_array2_get", {S("b"), Real(1), Real(2)});
    EXPECT_STREQ(RValue_GetCString(&b), "nine");
    EXPECT_EQ(CallReal("variable_global_array2_get", {S("b"), Real(5), Real(5)}), 0) << "outside the array";
    RValue whole = Call("variable_global_get", {S("a")});
    EXPECT_EQ(RValue_Kind(&whole), VALUE_ARRAY);
}

TEST_P(MiscVariablesTest, ArrayIndicesOf32000AreRefusedAndNegativeOnesNameNothing) {
    Call("variable_global_array_set", {S("a"), Real(1), Real(4)});
    RValue before = Call("variable_global_get", {S("a")});
    struct Case {
        const char* name;
        std::vector<double> indices;
        bool reported;
    };
    // With 32000 columns to a row, row 0 column 32000 would be row 1 column 0, so the limit
    // applies to both indices. The pair -134218 and 8704 comes to -134218 * 32000 + 8704 =
    // -4294967296, which is exactly 0 when cut to 32 bits and would overwrite the first element.
    const Case cases[] = {
        {"variable_global_array_get", {32000}, true},
        {"variable_global_array2_get", {0, 32000}, true},
        {"variable_global_array2_get", {32000, 0}, true},
        {"variable_global_array_set", {32000}, true},
        {"variable_global_array2_set", {1, 40000}, true},
        {"variable_global_array_get", {-1}, false},
        {"variable_global_array_set", {-1}, false},
        {"variable_global_array_set", {-2147483648.0}, false},  // must not address the whole variable
        {"variable_global_array2_set", {-134218, 8704}, false},  // must not wrap onto an element
        {"variable_global_array2_set", {0, -1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.indices.back()));
        // The last error is cleared before each case, so a message left by an earlier one cannot
        // satisfy the check.
        if (g_Script.errors.Code_ErrorLast) RValueString_Release(g_Script.errors.Code_ErrorLast);
        g_Script.errors.Code_ErrorLast = nullptr;
        std::vector<RValue> args = {S("a")};
        for (double index : c.indices) args.push_back(Real(index));
        // The writing forms take the value last. 99 appears nowhere in the array, so a stray write
        // would show in the text comparison at the end.
        if (std::string(c.name).find("_set") != std::string::npos) args.push_back(Real(99));
        RValue result = Call(c.name, args);
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
        EXPECT_EQ(result.val.real, 0);
        EXPECT_EQ(LastError().find("Array index >= 32000") != std::string::npos, c.reported) << LastError();
    }
    EXPECT_FALSE(g_Script.errors.errorsFinal) << "the refusal is not fatal";
    RValue after = Call("variable_global_get", {S("a")});
    ASSERT_EQ(RValue_Kind(&after), VALUE_ARRAY);
    // The same record means the array was not replaced by a copy, and the equal text below means
    // no element in it changed.
    EXPECT_EQ(after.val.array, before.val.array) << "nothing was written";
    EXPECT_EQ(scripttest::Text(after), scripttest::Text(before));
}

TEST_P(MiscVariablesTest, ElementWritesCopyASharedArrayFirst) {
    Call("variable_global_array_set", {S("a"), Real(0), Real(1)});
    RValue shared = Call("variable_global_get", {S("a")});  // a second holder of the same record
    Call("variable_global_array_set", {S("a"), Real(0), Real(2)});
    RValue element;
    // Array_GetElement writes into an existing value, so `element` is given a defined state first.
    RValue_SetUndefined(&element);
    Array_GetElement(&element, &shared, 0);
    EXPECT_EQ(element.val.real, 2) << "the variable owns its array and writes in place";

    Call("variable_local_set", {S("hp"), shared}, self);  // the instance now shares it too
    // `shared` still refers to the global's array, whose element 0 is 2. Writing 3 through the
    // instance must give hp an array of its own, so the old one still reads 2 and hp reads 3.
    Call("variable_local_array_set", {S("hp"), Real(0), Real(3)}, self);
    Array_GetElement(&element, &shared, 0);
    EXPECT_EQ(element.val.real, 2) << "a holder that does not own the array copies before writing";
    EXPECT_EQ(CallReal("variable_local_array_get", {S("hp"), Real(0)}, self), 3);
}

TEST_P(MiscVariablesTest, InstanceVariablesByName) {
    EXPECT_EQ(CallReal("variable_local_exists", {S("hp")}, self), 0);
    Call("variable_local_set", {S("hp"), Real(3)}, self);
    EXPECT_EQ(CallReal("variable_local_get", {S("hp")}, self), 3);
    EXPECT_EQ(CallReal("variable_local_exists", {S("hp")}, self), 1);
    Call("variable_local_array2_set", {S("grid"), Real(2), Real(3), Real(6)}, self);
    EXPECT_EQ(CallReal("variable_local_array2_get", {S("grid"), Real(2), Real(3)}, self), 6);
    // Another instance of the same object has its own.
    CInstance* second = AddInstance(100002, 0);
    EXPECT_EQ(CallReal("variable_local_exists", {S("hp")}, second), 0);
    // Without a calling instance nothing is read or written.
    Call("variable_local_set", {S("hp"), Real(8)}, nullptr);
    EXPECT_EQ(CallReal("variable_local_get", {S("hp")}, nullptr), 0);
    EXPECT_EQ(CallReal("variable_local_exists", {S("hp")}, nullptr), 0);
    EXPECT_EQ(CallReal("variable_local_get", {S("hp")}, self), 3);
}

// One value behind both accessors below, whatever the instance or index, so a test can see
// directly whether a write got through.
double s_builtinValue = 0;
bool GetTestVariable(CInstance*, int32_t, RValue* out) {
    // The kind is set along with the number, because a reader goes by the kind to know which
    // member of the value holds.
    out->kind = VALUE_REAL;
    out->val.real = s_builtinValue;
    return true;
}
bool SetTestVariable(CInstance*, int32_t, RValue* value) {
    s_builtinValue = value->val.real;
    return true;
}

TEST_P(MiscVariablesTest, BuiltInVariablesGoThroughTheirAccessors) {
    Variable_BuiltIn_Add("gauge", GetTestVariable, SetTestVariable);
    // Without a setter the variable is read-only. It shares its getter, and so its value, with
    // gauge.
    Variable_BuiltIn_Add("fixed", GetTestVariable, nullptr);
    s_builtinValue = 4;
    EXPECT_EQ(CallReal("variable_local_get", {S("gauge")}, self), 4);
    EXPECT_EQ(CallReal("variable_local_exists", {S("fixed")}, self), 1);
    Call("variable_local_set", {S("gauge"), Real(9)}, self);
    EXPECT_EQ(s_builtinValue, 9);
    Call("variable_local_set", {S("fixed"), Real(1)}, self);  // read-only: unchanged
    EXPECT_EQ(s_builtinValue, 9);
}

// Runs every TEST_P of the class twice, once for each layout.
INSTANTIATE_TEST_SUITE_P(Layouts, MiscVariablesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("NewerLayout") : std::string("OlderLayout");
                         });

// ---- External functions ------------------------------------------------------------------------

class MiscExternalTest : public MiscBuiltinsTest {
protected:
    void SetUp() override {
        MiscBuiltinsTest::SetUp();
        // The library is copied in because only those inside the game folder are loaded.
        cltest::WriteFile(game / "ext_lib.so", cltest::ReadFile(CL_TEST_EXT_LIB));
        // Makes the folder holding data.win the game folder. The file itself is not created; only
        // its path is needed.
        GamePaths_SetGameFile((game / "data.win").c_str());
    }
    // A member, so it outlives TearDown, where the libraries loaded from it are let go.
    cltest::TempDir game;
};

TEST_F(MiscExternalTest, DefinedFunctionsAreCalledByEveryForm) {
    RValue lib = S("ext_lib.so");
    // The fifth value is the argument count, and that many types follow it: 0 for a real, 1 for a
    // string. Here 2 is followed by two reals.
    double add = CallReal("external_define", {lib, S("ext_add"), Real(0), Real(0), Real(2), Real(0), Real(0)});
    ASSERT_GE(add, 0);
    EXPECT_EQ(CallReal("external_call", {Real(add), Real(2), Real(3)}), 5);
    EXPECT_EQ(CallReal("external_call2", {Real(add), Real(2), Real(3)}), 5);
    EXPECT_EQ(CallReal("external_call3", {Real(add), Real(2), Real(3), Real(4)}), 0) << "count differs";

    double join = CallReal("external_define2", {lib, S("ext_join"), Real(1), Real(1), Real(1)});
    ASSERT_GE(join, 0);
    RValue joined = Call("external_call2", {Real(join), S("x"), S("y")});
    EXPECT_STREQ(RValue_GetCString(&joined), "x+y");
    joined = Call("external_call", {Real(join), S("p"), S("q")});
    EXPECT_STREQ(RValue_GetCString(&joined), "p+q");

    double echo = CallReal("external_define1", {lib, S("ext_echo"), Real(0), Real(0)});
    EXPECT_EQ(CallReal("external_call1", {Real(echo), Real(-2.25)}), -2.25);
    double five = CallReal("external_define5", {lib, S("ext_weighted5"), Real(0)});
    // The result is 1*1 + 2*10 + 3*100 + 4*1000 + 5*10000 = 54321, so values passed in a wrong
    // order would change it.
    EXPECT_EQ(CallReal("external_call5", {Real(five), Real(1), Real(10), Real(100), Real(1000), Real(10000)}), 54321);
    double mixed = CallReal("external_define4", {lib, S("ext_mixed"), Real(0), Real(1), Real(0), Real(1), Real(0)});
    // Read from its last digit, 3221 gives 1, the length of "ab", 2 and the length of "xyz", so a
    // mixed-up real or string argument would show.
    EXPECT_EQ(CallReal("external_call4", {Real(mixed), Real(1), S("ab"), Real(2), S("xyz")}), 3221);
    double nothing = CallReal("external_define0", {lib, S("ext_nothing"), Real(1)});
    RValue none = Call("external_call0", {Real(nothing)});
    // The declared result type decides the kind, even when the function has no text to give.
    EXPECT_EQ(RValue_Kind(&none), VALUE_STRING);

    // Values a call form expects but was not given reach the function as real 0.
    EXPECT_EQ(CallReal("external_call2", {Real(add), Real(2)}), 2);
}

TEST_F(MiscExternalTest, CallIdsRoundToTheNearestEvenWhole) {
    RValue lib = S("ext_lib.so");
    double id = CallReal("external_define0", {lib, S("ext_count"), Real(0)});
    // Ids must be even for this test. If the first one is odd, a second definition is made to get
    // the next id, and the ASSERT confirms it.
    if (static_cast<int64_t>(id) % 2 != 0) id = CallReal("external_define0", {lib, S("ext_count"), Real(0)});
    ASSERT_EQ(static_cast<int64_t>(id) % 2, 0);
    // For an even id such as 4, both 4.5 and 3.5 round to 4, because a half goes to the even
    // neighbour. Rounding halves up would miss on the first, and cutting the fraction off on the
    // second. The function counts its calls, so 1, 2, 3 shows that each one arrived.
    EXPECT_EQ(CallReal("external_call", {Real(id + 0.5)}), 1);
    EXPECT_EQ(CallReal("external_call", {Real(id - 0.5)}), 2);
    EXPECT_EQ(CallReal("external_call", {Real(id + 0.4)}), 3);
}

TEST_F(MiscExternalTest, DefinitionArgumentListsAreChecked) {
    RValue lib = S("ext_lib.so");
    struct Case {
        const char* what;
        std::vector<RValue> args;
        const char* message;
    };
    // Five leading values plus 17 types make a list of the right length, so only the limit of 16
    // can refuse it.
    std::vector<RValue> seventeen = {lib, S("ext_add"), Real(0), Real(0), Real(17)};
    for (int i = 0; i < 17; ++i) seventeen.push_back(Real(0));
    // A list must hold 5 + count values: a count of 5 needs 10, so nine are refused. The huge
    // count would overflow a 32-bit sum, and must still be seen as not matching.
    const Case cases[] = {
        {"a string among five", {lib, S("f"), Real(0), Real(0), Real(5), Real(0), Real(0), Real(0), Real(0), Real(1)},
         "DLL functions with more than 4 arguments cannot have string arguments"},
        {"nine arguments", {lib, S("f"), Real(0), Real(0), Real(5), Real(0), Real(0), Real(0), Real(0)},
         "Wrong number of arguments to external_define()"},
        {"four arguments", {lib, S("f"), Real(0), Real(0)}, "Wrong number of arguments to external_define()"},
        {"a huge count", {lib, S("f"), Real(0), Real(0), Real(2147483647.0)},
         "Wrong number of arguments to external_define()"},
        {"seventeen", seventeen, "DLL functions can have at most 16 arguments"},
    };
    int32_t defined = External_Count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (g_Script.errors.Code_ErrorLast) RValueString_Release(g_Script.errors.Code_ErrorLast);
        g_Script.errors.Code_ErrorLast = nullptr;
        RValue result = Call("external_define", c.args);
        EXPECT_EQ(RValue_Kind(&result), VALUE_REAL);
        EXPECT_EQ(result.val.real, 0);
        EXPECT_NE(LastError().find(c.message), std::string::npos) << LastError();
    }
    // The refused definitions must not take up ids either.
    EXPECT_EQ(External_Count(), defined);
    EXPECT_FALSE(g_Script.errors.errorsFinal) << "argument-list errors are not fatal";
}

TEST_F(MiscExternalTest, LibrariesOutsideTheGameFolderAreRefused) {
    const std::string outside = CL_TEST_EXT_LIB;
    // An absolute path, a path leading out of the folder, and the bare name of a system library
    // that the loader would find on its own search path.
    for (const std::string& name : {outside, std::string("../ext_lib.so"), std::string("libm.so.6")}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CallReal("external_define0", {S(name.c_str()), S("ext_count"), Real(0)}), -1);
    }
    EXPECT_NE(output.text.find("LoadLibraryA failed with error code 126"), std::string::npos);
}

TEST_F(MiscExternalTest, LibrariesOfTheSaveFolderAreRefusedHoweverTheFolderIsNamed) {
    // The save folder lies inside the game folder; the game wrote a library there.
    std::filesystem::create_directories(game / "saves");
    // The library must really be there, or the refusals below could come from a missing file.
    cltest::WriteFile(game / "saves/ext_lib.so", cltest::ReadFile(CL_TEST_EXT_LIB));
    cltest::TempDir elsewhere;
    std::filesystem::create_directory_symlink(game / "saves", elsewhere / "link");
    struct Case {
        const char* what;
        std::string saveFolder;
    };
    const Case cases[] = {
        {"named as it lies", game / "saves/"},
        {"named through a link into the game folder", elsewhere / "link/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GamePaths_SetSavePrePend(c.saveFolder.c_str());
        EXPECT_EQ(CallReal("external_define0", {S("saves/ext_lib.so"), S("ext_count"), Real(0)}), -1);
        // Game paths may use either separator and any case, so this names the same file and must
        // be refused in the same way.
        EXPECT_EQ(CallReal("external_define0", {S("SAVES\\ext_lib.so"), S("ext_count"), Real(0)}), -1);
        EXPECT_GE(CallReal("external_define0", {S("ext_lib.so"), S("ext_count"), Real(0)}), 0)
            << "the game folder's own library still loads";
    }
}

TEST_F(MiscExternalTest, ABarredRunLoadsNoNativeCodeAtAll) {
    // The library is in place and loads in the other tests, so here only the bar can be the cause
    // of the refusal.
    GamePaths_BarNativeCode(true);
    for (const char* name : {"ext_lib.so", "libm.so.6"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(CallReal("external_define0", {S(name), S("ext_count"), Real(0)}), -1);
    }
    EXPECT_EQ(External_Count(), 0);
    EXPECT_NE(output.text.find("a game handed over by another game loads no native code"), std::string::npos)
        << output.text;
}

TEST_F(MiscExternalTest, FreeUnloadsAndCallsThenDoNothing) {
    double id = CallReal("external_define0", {S("ext_lib.so"), S("ext_count"), Real(0)});
    EXPECT_EQ(CallReal("external_call0", {Real(id)}), 1);
    // Freeing goes by library name, not by id. The id from before is still a valid number to pass,
    // but the call then gives 0 and runs nothing.
    Call("external_free", {S("ext_lib.so")});
    EXPECT_EQ(CallReal("external_call0", {Real(id)}), 0);
}

TEST_F(MiscExternalTest, CallsWithMoreThanSixteenValuesAreRefusedBeforeCopying) {
    double id = CallReal("external_define0", {S("ext_lib.so"), S("ext_count"), Real(0)});
    // The id and 39 values, well over the 16 a call can carry.
    std::vector<RValue> args(40, Real(1));
    args[0] = Real(id);
    EXPECT_EQ(CallReal("external_call", args), 0);
    // The function counts its own calls, so 1 means this is the first that reached it.
    EXPECT_EQ(CallReal("external_call0", {Real(id)}), 1) << "the refused call did not run";
}

}  // namespace

namespace {

// With external calls disabled the external built-ins are not registered at all, so a game whose code
// calls one cannot be linked, while games that do not call them load as before.
class MiscLinkTest : public gamedata::LoadTest {
protected:
    void TearDown() override {
        // The switch is global, and the last case of a test may leave it set, so it is cleared for
        // whatever runs next.
        g_Services.external.Runner_ExternalCallsDisabled = false;
        External_DeleteAll();
        gamedata::LoadTest::TearDown();
    }
    // Builds a game with a single piece of code that pushes 3, calls the named built-in with it
    // and drops the result. It only has to be loaded; the test never runs it.
    static std::string Game(const char* call) {
        return std::string(R"({"bytecode_version": 16, "codes": [{"name": "c", "asm": [)") + "\"push.d 3.0\", " +
               "\"conv.d.v\", \"call.i " + call + ", 1\", \"popz.v\", \"exit.i\"]}]}";
    }
};

TEST_F(MiscLinkTest, DisabledExternalCallsLeaveTheirCallersUnlinked) {
    struct Case {
        const char* call;
        bool disabled;
        bool loads;
    };
    const Case cases[] = {
        {"external_call", true, false},
        {"external_define0", true, false},
        {"event_user", true, true},
        {"external_call", false, true},
    };
    std::vector<std::pair<std::string, std::string>> recipes;
    for (const Case& c : cases) recipes.push_back({"case" + std::to_string(recipes.size()) + ".win", Game(c.call)});
    const std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);  // one builder run for the table
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.call) + (c.disabled ? " disabled" : " allowed"));
        // The order matters: the reset clears what the previous case loaded, then the switch is
        // set, and only then does the load link the code against the built-ins.
        gamedata::Reset();
        g_Services.external.Runner_ExternalCallsDisabled = c.disabled;
        // An empty path means the game could not be built and counts as not loading. For a case
        // that should fail, the exact error text below still tells the two apart.
        EXPECT_EQ(!paths[i].empty() && Load(paths[i]), c.loads) << LoadErrorText();
        if (!c.loads) {
            EXPECT_EQ(LoadErrorText(), std::string("Error on load\nUnable to find function ") + c.call + "\n");
        }
    }
}

}  // namespace
