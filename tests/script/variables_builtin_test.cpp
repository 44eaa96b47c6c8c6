// The built-in variable table and variable access by id and by target: one object, an instance id,
// the instances of an object (its descendants and the pending queues included) and the whole room.
#include <gtest/gtest.h>

#include "platform/platform_state.h"
#include "script/array.h"
#include "script_fixtures.h"
#include "support/test_support.h"
#include "variables_fixtures.h"
#include "world/instance_object.h"

using namespace scripttest;

namespace {

// Exercises the built-in variable table and the reads and writes that find a variable by id, on
// one object or on whatever a target number selects. Small ids index the table in order of
// registration, while ids from 100000 up name instance variables, here hp as 100000 in slot 0 and
// mp as 100001 in slot 1. The accessors note which self they received in a static that the tests
// inspect. Every test starts with an empty room as the current one, and the global pointer to it
// must be cleared before the fixture goes away.
class BuiltinVariables : public ScriptStateTest {
protected:
    void SetUp() override {
        ScriptStateTest::SetUp();
        LoadNames({}, {"hp", "mp"});
        g_World.room.current = &m_room;
    }
    // The room owns its instances: they go with it, before the rest of the state.
    void TearDown() override {
        m_room.Clear();
        g_World.room.current = nullptr;
        ScriptStateTest::TearDown();
    }
    CRoom m_room;
};

// Written by XGetter and XSetter but not by Getter, and not reset between tests, so it only tells
// something right after an access to x.
CInstance* s_lastSelf;
// Succeeds even for a null self and then reports -1, which lets a test see that null arrived
// without the read failing.
bool XGetter(CInstance* self, int32_t, RValue* out) {
    s_lastSelf = self;
    RValue_InitReal(out, self ? self->i_x : -1.0);
    return true;
}
// Refuses a null self. It reads val.real without converting, so callers have to pass a real.
bool XSetter(CInstance* self, int32_t, RValue* value) {
    s_lastSelf = self;
    if (!self) return false;
    self->i_x = static_cast<float>(value->val.real);
    return true;
}
bool Getter(CInstance*, int32_t, RValue* out) {
    RValue_InitReal(out, 1.0);
    return true;
}

// Reads hp, id 100000, through the target lookup. A failed lookup is reported with the target's
// number.
double ReadHp(int32_t target) {
    RValue out = Undefined();
    EXPECT_TRUE(Variable_GetOnTarget(target, 100000, ARRAY_NO_INDEX, &out)) << target;
    return out.val.real;
}

// Writes straight to the instance, past the target rules, so marked and deactivated instances can
// be given values too. The ASSERT leaves only this helper, not the calling test.
void WriteHp(CInstance* instance, double hp) {
    RValue v = Real(hp);
    ASSERT_TRUE(Variable_SetValue_Direct(instance, 100000, ARRAY_NO_INDEX, &v));
}

}  // namespace

TEST_F(BuiltinVariables, TableHoldsFiveHundredNamesAndRefusesMore) {
    Variable_BuiltIn_Add("x", XGetter, XSetter);
    Variable_BuiltIn_Add("fps", Getter, nullptr);
    // The index is the position of registration, so the second name added is 1. The search is
    // case-sensitive.
    EXPECT_EQ(Variable_BuiltIn_Find("fps"), 1);
    EXPECT_EQ(Variable_BuiltIn_Find("FPS"), -1);
    // canSet follows from whether a setter was given.
    EXPECT_EQ(g_Script.variables.builtins[0].canSet, 1);
    EXPECT_EQ(g_Script.variables.builtins[1].canSet, 0);
    EXPECT_STREQ(Variable_BuiltIn_Name(1), "fps");
    // An index outside the table yields a placeholder name that can be printed, not null.
    EXPECT_STREQ(Variable_BuiltIn_Name(2), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_BuiltIn_Name(-1), "<unknown built-in variable>");

    // Adds 498 names to the two above, which fills all 500 places and puts each vN at index N.
    for (int32_t i = 2; i < 500; i++) Variable_BuiltIn_Add(("v" + std::to_string(i)).c_str(), Getter, nullptr);
    // Headless, the message goes to the runtime's log instead of a box.
    cltest::TempDir dir;
    std::string log = dir / "debug.log";
    g_Platform.switches.debugOutputGiven = true;
    // Points into the local string log, so the switch has to be cleared before that string goes
    // out of scope.
    g_Platform.switches.debugOutputFile = log.data();
    Variable_BuiltIn_Add("one_too_many", Getter, nullptr);
    g_Platform.switches.debugOutputGiven = false;
    g_Platform.switches.debugOutputFile = nullptr;
    EXPECT_EQ(cltest::ReadFile(log), "INTERNAL ERROR: Adding too many variables\n");
    // The refused name leaves the table as it was, with the last accepted entry still found.
    EXPECT_EQ(g_Script.variables.builtinCount, 500);
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find("v499"), 499);

    Variable_BuiltIn_Free();
    EXPECT_EQ(g_Script.variables.builtinCount, 0);
    EXPECT_EQ(g_Script.variables.builtins[0].name, nullptr);
}

TEST_F(BuiltinVariables, DirectAccessSplitsBuiltinsFromSlots) {
    Variable_BuiltIn_Add("x", XGetter, XSetter);
    Variable_BuiltIn_Add("fps", Getter, nullptr);
    CInstance* instance = AddInstance(100001, 0);
    RValue v = Real(12.0);
    // Id 0 is x, so the value passes through XSetter into i_x.
    EXPECT_TRUE(Variable_SetValue_Direct(instance, 0, ARRAY_NO_INDEX, &v));
    EXPECT_EQ(instance->i_x, 12.0f);
    EXPECT_FALSE(Variable_SetValue_Direct(instance, 1, ARRAY_NO_INDEX, &v));  // read-only
    EXPECT_FALSE(Variable_SetValue_Direct(instance, 2, ARRAY_NO_INDEX, &v));  // beyond the table
    RValue out = Undefined();
    EXPECT_TRUE(Variable_GetValue_Direct(instance, 0, ARRAY_NO_INDEX, &out));
    EXPECT_EQ(out.val.real, 12.0);
    EXPECT_EQ(s_lastSelf, instance);
    EXPECT_FALSE(Variable_GetValue_Direct(instance, 7, ARRAY_NO_INDEX, &out));

    // Slots: the instance's numbered slot of id - 100000.
    v = Real(3.0);
    EXPECT_TRUE(Variable_SetValue_Direct(instance, 100001, ARRAY_NO_INDEX, &v));
    // 100001 - 100000 gives slot 1.
    EXPECT_EQ(instance->GetSlot(1)->val.real, 3.0);

    // A self that is not an instance reaches the accessors as null.
    KXObjectBase* plain = KXObjectBase_Alloc(2, VALUE_UNSET);
    // Drops the 12.0 of the earlier read, so out starts clean.
    RValue_SetUndefined(&out);
    EXPECT_TRUE(Variable_GetValue_Direct(plain, 0, ARRAY_NO_INDEX, &out));
    EXPECT_EQ(s_lastSelf, nullptr);

    // An object without slots keeps its variables in its list.
    KXObjectBase* noSlots = KXObjectBase_Alloc(0, VALUE_UNSET);
    v = Real(8.0);
    EXPECT_TRUE(Variable_SetValue_Direct(noSlots, 100004, ARRAY_NO_INDEX, &v));
    // With no slots to use, the first write creates the property list, and the value is stored
    // there under its full id.
    ASSERT_NE(noSlots->properties, nullptr);
    EXPECT_TRUE(noSlots->properties->Exists(100004));
    EXPECT_EQ(noSlots->slotMap, nullptr);
    RValue_SetUndefined(&out);
    EXPECT_TRUE(Variable_GetValue_Direct(noSlots, 100004, ARRAY_NO_INDEX, &out));
    EXPECT_EQ(out.val.real, 8.0);
    // These two objects were never put in the room, so the test frees them itself.
    KXObjectBase_Free(plain);
    KXObjectBase_Free(noSlots);
}

TEST_F(BuiltinVariables, ReadsByTargetTakeTheFirstEligibleInstance) {
    AddObject(3, "obj_enemy");
    // Object 4 has object 3 as its parent, which makes its instance eligible when 3 is the target.
    AddObject(4, "obj_boss", 3);
    AddObject(5, "obj_wall");
    CInstance* marked = AddInstance(100001, 3);
    CInstance* deactivated = AddInstance(100002, 3);
    CInstance* boss = AddInstance(100003, 4);
    // Both excluded instances were added before boss, so a read that failed to skip them would
    // return 1.0 or 2.0.
    marked->i_marked = true;
    deactivated->i_deactivated = true;
    WriteHp(marked, 1.0);
    WriteHp(deactivated, 2.0);
    WriteHp(boss, 3.0);

    EXPECT_EQ(ReadHp(3), 3.0);           // a descendant's instance counts for its ancestor
    EXPECT_EQ(ReadHp(TARGET_ALL), 3.0);  // the room's first eligible instance
    EXPECT_EQ(ReadHp(100002), 2.0);      // by id a deactivated instance is still read
    RValue out = Undefined();
    EXPECT_FALSE(Variable_GetOnTarget(100001, 100000, ARRAY_NO_INDEX, &out));  // marked
    // A lookup by instance id that finds nothing eligible leaves this at 1.
    EXPECT_EQ(g_Script.variables.Variable_LookupFailed, 1);
    EXPECT_FALSE(Variable_GetOnTarget(TARGET_NOONE, 100000, ARRAY_NO_INDEX, &out));
    EXPECT_FALSE(Variable_GetOnTarget(5, 100000, ARRAY_NO_INDEX, &out));
    EXPECT_EQ(g_Script.variables.Variable_LookupFailed, 1);

    // Instances whose change to object 5, or whose activation, is not applied yet are found too.
    CInstance* changing = AddInstance(100004, 3);
    WriteHp(changing, 4.0);
    Instance_ChangeObject(changing, 5);
    EXPECT_EQ(ReadHp(5), 4.0);
    // Empties the change queue so that the next read of object 5 can only succeed through the
    // activation queue; otherwise it could still find the 4.0 above.
    PtrList_Clear(&g_World.room.objectChangeList);
    CInstance* waking = AddInstance(100005, 3);
    WriteHp(waking, 5.0);
    // Sets the index by hand without making the instance known to object 5, so the pending list is
    // the only way to it.
    waking->i_objindex = 5;
    PtrList_AddUnique(&g_World.room.activationList, waking);
    EXPECT_EQ(ReadHp(5), 5.0);
    // This variant takes the slot number, 0, where the others take the id 100000.
    EXPECT_EQ(Variable_GetSlotOnTarget(5, 0, ARRAY_NO_INDEX, &out), true);
    EXPECT_EQ(out.val.real, 5.0);
}

TEST_F(BuiltinVariables, ReadOfAllInAnEmptyRoomFails) {
    RValue out = Undefined();
    EXPECT_FALSE(Variable_GetOnTarget(TARGET_ALL, 100000, ARRAY_NO_INDEX, &out));
    EXPECT_EQ(g_Script.variables.Variable_LookupFailed, 1);
    // Reset to show that the name lookup below sets it by itself.
    g_Script.variables.Variable_LookupFailed = 0;
    EXPECT_STREQ(Variable_TargetName(TARGET_ALL), "<unknown_object>");
    EXPECT_EQ(g_Script.variables.Variable_LookupFailed, 1);
    // Having no current room at all is a failed read as well, not a crash.
    g_World.room.current = nullptr;
    EXPECT_FALSE(Variable_GetOnTarget(TARGET_ALL, 100000, ARRAY_NO_INDEX, &out));
}

TEST_F(BuiltinVariables, WritesByTargetReachEveryEligibleInstance) {
    AddObject(3, "obj_enemy");
    AddObject(4, "obj_boss", 3);
    CInstance* a = AddInstance(100001, 3);
    CInstance* b = AddInstance(100002, 4);
    CInstance* off = AddInstance(100003, 3);
    off->i_deactivated = true;
    RValue v = Real(9.0);
    // One write reaches every eligible instance, the descendant's included, whereas a read stops
    // at the first.
    EXPECT_TRUE(Variable_SetOnTarget(3, 100000, ARRAY_NO_INDEX, &v));
    EXPECT_EQ(a->GetSlot(0)->val.real, 9.0);
    EXPECT_EQ(b->GetSlot(0)->val.real, 9.0);
    // Still unset, so the write passed over the deactivated instance.
    EXPECT_EQ(off->GetSlot(0)->kind, VALUE_UNSET);

    v = Real(1.0);
    EXPECT_TRUE(Variable_SetOnTarget(TARGET_ALL, 100001, ARRAY_NO_INDEX, &v));
    EXPECT_EQ(a->GetSlot(1)->val.real, 1.0);
    EXPECT_EQ(off->GetSlot(1)->kind, VALUE_UNSET);
    EXPECT_TRUE(Variable_SetOnTarget(100003, 100001, ARRAY_NO_INDEX, &v));  // by id: deactivated too
    EXPECT_EQ(off->GetSlot(1)->val.real, 1.0);
    EXPECT_FALSE(Variable_SetOnTarget(TARGET_NOONE, 100001, ARRAY_NO_INDEX, &v));  // no message
    // Object 4 has one instance, b. An object index that does not exist, such as 7, only returns
    // false.
    EXPECT_TRUE(Variable_SetSlotOnTarget(4, 1, ARRAY_NO_INDEX, &v));
    EXPECT_FALSE(Variable_SetSlotOnTarget(7, 1, ARRAY_NO_INDEX, &v));
}

TEST_F(BuiltinVariables, WritingToAnObjectWithoutEligibleInstancesIsFatal) {
    AddObject(6, "obj_sleeper");
    // The object exists, but its one instance is deactivated, so there is nothing to write to.
    AddInstance(100001, 6)->i_deactivated = true;
    RValue v = Real(1.0);
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run.
    EXPECT_EXIT(Variable_SetOnTarget(6, 100000, ARRAY_NO_INDEX, &v), testing::ExitedWithCode(1),
                "Unable to find any instance for object index '6'");
    // The comma expression clears the current room while the arguments are evaluated, before the
    // call, and yields the address of v. This happens only in the child, so the parent's room
    // pointer is unchanged.
    EXPECT_EXIT(Variable_SetOnTarget(TARGET_ALL, 100000, ARRAY_NO_INDEX, (g_World.room.current = nullptr, &v)),
                testing::ExitedWithCode(1), "Unable to find any instance for object index '-3'");
}

TEST_F(BuiltinVariables, TargetNamesAndLookups) {
    AddObject(3, "obj_enemy");
    CInstance* instance = AddInstance(100009, 3);
    EXPECT_STREQ(Variable_TargetName(3), "obj_enemy");
    // An unused object index and an unknown instance id give different placeholders.
    EXPECT_STREQ(Variable_TargetName(4), "<undefined>");
    EXPECT_STREQ(Variable_TargetName(100009), "obj_enemy");
    // For all, the name comes from the object of the first instance in the room.
    EXPECT_STREQ(Variable_TargetName(TARGET_ALL), "obj_enemy");
    EXPECT_STREQ(Variable_TargetName(100010), "<unknown_object>");
    EXPECT_STREQ(Variable_TargetName(-7), "<unknown_object>");
    instance->i_marked = true;
    EXPECT_STREQ(Variable_TargetName(100009), "<unknown_object>");
    // A marked instance is hidden from the name lookup but still returned by Instance_Find, so
    // callers that care must check the mark themselves.
    EXPECT_EQ(Instance_Find(100009), instance);
    EXPECT_EQ(Instance_Find(-100009), nullptr);
    EXPECT_NE(Object_Find(3), nullptr);
    EXPECT_EQ(Object_Find(9), nullptr);
}
