// Global variables, the object layer's scope chain and deletion, the flag bytes of globals, and the
// globals' saved record.
#include <gtest/gtest.h>

#include "script/array.h"
#include "script/js_object.h"
#include "script_fixtures.h"
#include "support/test_support.h"
#include "variables_fixtures.h"

using namespace scripttest;

namespace {

class Globals : public ScriptStateTest {};

// The result starts as VALUE_UNSET, so a read that finds no value can be told from one that yields
// undefined or real 0.
RValue ReadGlobal(int32_t id, int32_t index = ARRAY_NO_INDEX) {
    RValue out = Kind(VALUE_UNSET);
    Variable_Global_Get(id, index, &out);
    return out;
}

// The result starts as undefined, not unset, so the VALUE_UNSET seen for a name held nowhere must
// have been written by the lookup itself.
RValue ReadChain(int32_t id, bool* found, int32_t index = ARRAY_NO_INDEX) {
    RValue out = Undefined();
    *found = Variable_GetFromScopeChain(id, index, &out);
    return out;
}

// Accessor calls through the object layer's hooks, recorded.
KXObjectBase* s_getterThis;
// ResetScriptState does not clear these recorders, so a second test that uses them has to reset
// them first.
KXObjectBase* s_setterThis;
double s_setterValue;
// Native routines as the accessor's getter and setter functions: they note the object they run for.
void RecordingGetter(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
    // The object layer passes a plain object through the CInstance parameter; the cast back serves
    // only to compare the address.
    s_getterThis = reinterpret_cast<KXObjectBase*>(self);
    RValue_InitReal(&result, 99.0);
}
void RecordingSetter(RValue&, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    s_setterThis = reinterpret_cast<KXObjectBase*>(self);
    // A call with any other argument count records -1, so the later check for 4.0 also proves that
    // exactly one argument was passed.
    s_setterValue = argc == 1 ? args[0].val.real : -1.0;
}

}  // namespace

// Ids of globals start at 100000, so 100000 is slot 0 and 100001 is slot 1 of the global object.
// The flags are written when an unset slot gets its first value, and later stores leave them
// alone.
TEST_F(Globals, FirstAssignmentGivesFlagsSevenAndLaterOnesKeepThem) {
    LoadNames({"score", "name"}, {});
    MakeGlobalObject();
    RValue v = Real(5.0);
    Variable_Global_Set(100000, ARRAY_NO_INDEX, &v);
    EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(0)->flags, 7u);
    EXPECT_EQ(ReadGlobal(100000).val.real, 5.0);
    // Any value other than 7 will do here: the next store has to change the value to 6.0 and still
    // leave this 1 in place.
    g_Script.globals.GlobalObject->GetSlot(0)->flags = 1;  // made read-only-ish by the object layer
    v = Real(6.0);
    Variable_Global_Set(100000, ARRAY_NO_INDEX, &v);
    EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(0)->flags, 1u);
    EXPECT_EQ(ReadGlobal(100000).val.real, 6.0);

    RValue element = Real(3.0);
    // Storing to element 1 of an unset global turns the slot into an array. Element 0 was never
    // written and reads as real 0, and the slot gets flags 7 just as for a plain value.
    Variable_Global_Set(100001, Array_PackIndex(0, 1), &element);
    EXPECT_EQ(ReadGlobal(100001, Array_PackIndex(0, 1)).val.real, 3.0);
    EXPECT_EQ(ReadGlobal(100001, Array_PackIndex(0, 0)).val.real, 0.0);
    EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(1)->flags, 7u);
    EXPECT_EQ(RValue_Kind(g_Script.globals.GlobalObject->GetSlot(1)), VALUE_ARRAY);
}

TEST_F(Globals, UnassignedGlobalFallsBackToNamedProperty) {
    LoadNames({"player_script", "nothing"}, {});
    g_Script.objects.objectLayerOn = true;
    MakeGlobalObject();
    KXObjectBase* function = KXObjectBase_Alloc(0, VALUE_UNSET);
    VariableNode* node = VariableNode_NewByName("player_script");
    RValue_InitObject(&node->value, function);
    // Slot 0 is left unset on purpose. The read of 100000 finds no value there, takes the name of
    // that global, "player_script", and looks it up among the named properties.
    g_Script.globals.GlobalObject->properties->Insert(node);

    RValue out = ReadGlobal(100000);
    EXPECT_EQ(out.kind, VALUE_OBJECT);
    EXPECT_EQ(out.val.object, function);

    out = ReadGlobal(100001);
    EXPECT_EQ(out.kind, VALUE_UNSET);  // neither: stays unset
    KXObjectBase_Free(function);
}

// Builds the chain inner, outer, global object. Ids on the chain count the instance names, so
// 100000 is "a" and 100004 is "e". The global object is searched by name instead, because its
// slots follow the order of the globals. The steps build on each other's values, so their order
// matters.
TEST_F(Globals, ScopeChainFindsTheInnermostHolder) {
    // The global object's slots are its globals: "a" and "d" are globals in the slots of their instance
    // numbers, "b" is none.
    LoadNames({"a", "q", "r", "d"}, {"a", "b", "c", "d", "e"});
    g_Script.objects.objectLayerOn = true;
    MakeGlobalObject();
    KXObjectBase* outer = KXObjectBase_Alloc(5, VALUE_UNSET);
    KXObjectBase* inner = KXObjectBase_Alloc(5, VALUE_UNSET);
    outer->outerScope = g_Script.globals.GlobalObject;
    inner->outerScope = outer;
    g_Script.globals.ScopeChain = inner;

    RValue v = Real(1.0);
    Array_SetElement(g_Script.globals.GlobalObject->GetSlot(0), &v, ARRAY_NO_INDEX);
    v = Real(2.0);
    Array_SetElement(outer->GetSlot(0), &v, ARRAY_NO_INDEX);
    // Storing straight into a slot bypasses the code that gives first assignments their flags, so
    // they are set by hand; the deletion further down needs them.
    outer->GetSlot(0)->flags = 7;
    g_Script.globals.GlobalObject->AddReal("b", 5.0, 7);  // no global of that name: a named property
    bool found;
    // Inner has no slots yet, so the search moves on to outer, whose 2.0 hides the 1.0 of the
    // global object.
    EXPECT_EQ(ReadChain(100000, &found).val.real, 2.0);
    EXPECT_TRUE(found);
    // "b" is instance name 1, yet slot 1 of the global object belongs to "q". Only a search by
    // name reaches the property holding 5.0.
    EXPECT_EQ(ReadChain(100001, &found).val.real, 5.0);

    // Assignment: the innermost holder, else the head.
    v = Real(3.0);
    // Outer is the innermost object holding "a", so it takes the 3.0; the global keeps 1.0, which
    // shows again after the deletion.
    Variable_SetOnScopeChain(100000, ARRAY_NO_INDEX, &v);
    EXPECT_EQ(outer->GetSlot(0)->val.real, 3.0);
    EXPECT_EQ(inner->slotMap, nullptr);  // reads and writes did not make slots on the way
    // No object on the chain holds "c", so the value goes to the head, inner, with the flags of a
    // first assignment.
    Variable_SetOnScopeChain(100002, ARRAY_NO_INDEX, &v);
    EXPECT_EQ(inner->GetSlot(2)->val.real, 3.0);
    EXPECT_EQ(inner->GetSlot(2)->flags, 7u);

    // An element of an outer array read past an inner unset slot.
    RValue element = Real(20.0);
    Array_SetElement(g_Script.globals.GlobalObject->GetSlot(3), &element, Array_PackIndex(0, 1));
    // GetSlot makes the slot if it is absent, so inner now has an entry for "d" without a value.
    // The search must pass over it rather than stop there.
    inner->GetSlot(3);  // unset
    EXPECT_EQ(ReadChain(100003, &found, Array_PackIndex(0, 1)).val.real, 20.0);

    // Deletion: configurable values go, others stay; a name held nowhere deletes fine.
    EXPECT_TRUE(Variable_Delete(100000, ARRAY_NO_INDEX));
    // The slot goes back to unset, not undefined; an undefined value would still count as held and
    // would hide the global.
    EXPECT_EQ(outer->GetSlot(0)->kind, VALUE_UNSET);
    EXPECT_EQ(ReadChain(100000, &found).val.real, 1.0);  // the global shows through again
    // 5 differs from 7 only in the bit worth 2, and that difference is what makes the deletion
    // fail.
    g_Script.globals.GlobalObject->GetSlot(0)->flags = 5;
    EXPECT_FALSE(Variable_Delete(100000, ARRAY_NO_INDEX));
    EXPECT_EQ(ReadChain(100000, &found).val.real, 1.0);
    EXPECT_TRUE(Variable_Delete(100001, ARRAY_NO_INDEX));  // the named property b
    EXPECT_EQ(g_Script.globals.GlobalObject->properties->FindByName("b"), nullptr);
    EXPECT_TRUE(Variable_Delete(100004, ARRAY_NO_INDEX));
    RValue missing = ReadChain(100004, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(missing.kind, VALUE_UNSET);
    KXObjectBase_Free(inner);
    KXObjectBase_Free(outer);
}

TEST_F(Globals, ScopeChainAccessorsCallTheirGetterAndSetter) {
    LoadNames({}, {"a", "prop"});
    g_Script.objects.objectLayerOn = true;
    MakeGlobalObject();
    KXObjectBase* locals = KXObjectBase_Alloc(1, VALUE_UNSET);  // "prop" lies beyond its slots
    locals->outerScope = g_Script.globals.GlobalObject;
    g_Script.globals.ScopeChain = locals;
    // An accessor is an object of its own kind with two slots: the getter in slot 0 and the setter
    // in slot 1.
    KXObjectBase* pair = KXObjectBase_Alloc(2, VALUE_UNSET);
    pair->objectKind = OBJECT_KIND_ACCESSOR;
    locals->Add("prop", pair, 1);
    KXObjectBase* getter = JS_CreateFunctionObject(RecordingGetter, 0, false);
    KXObjectBase* setter = JS_CreateFunctionObject(RecordingSetter, 1, false);
    JS_MakeObjectValue(pair->GetSlot(0), getter);
    JS_MakeObjectValue(pair->GetSlot(1), setter);

    bool found;
    EXPECT_EQ(ReadChain(100001, &found).val.real, 99.0);
    // The getter runs for the object that holds the property, not for the accessor pair and not
    // for the global object.
    EXPECT_EQ(s_getterThis, locals);
    RValue v = Real(4.0);
    Variable_SetOnScopeChain(100001, ARRAY_NO_INDEX, &v);
    EXPECT_EQ(s_setterThis, locals);
    EXPECT_EQ(s_setterValue, 4.0);
    EXPECT_EQ(locals->properties->FindByName("prop")->value.val.object, pair);  // still the pair
    KXObjectBase_Free(locals);
    KXObjectBase_Free(pair);
    KXObjectBase_Free(getter);
    KXObjectBase_Free(setter);
}

// The flag index is the id less 100000. Storing past the end grows the table to the next multiple
// of 1000 above the index: index 10000 gives 11000, and index 12500 gives 13000.
TEST_F(Globals, FlagBytesGrowByAThousand) {
    EXPECT_EQ(Variable_Global_IsFlagged(100000), 0);
    Variable_Global_InitFlags();
    EXPECT_EQ(Variable_Global_FlagCount(), 10000);
    Variable_Global_SetFlag(100000 + 10000);
    EXPECT_EQ(Variable_Global_FlagCount(), 11000);
    Variable_Global_SetFlag(100000 + 12500);
    EXPECT_EQ(Variable_Global_FlagCount(), 13000);
    // An id below 100000 has no index, so the call changes nothing and the id later reads as 0.
    Variable_Global_SetFlag(5);
    EXPECT_EQ(Variable_Global_IsFlagged(100000 + 12500), 1);
    EXPECT_EQ(Variable_Global_IsFlagged(100000 + 12499), 0);
    EXPECT_EQ(Variable_Global_IsFlagged(5), 0);
    // Index 13000 is the first one past the end, and it reads as unflagged.
    EXPECT_EQ(Variable_Global_IsFlagged(100000 + 13000), 0);
}

// The record holds the count of globals, then a kind and a payload for each one, then the flag
// count and the flags. Here that is 4 + 12 + 6 + 4 + 4000 = 4026 bytes.
TEST_F(Globals, SavedRecordMatchesItsByteLayout) {
    LoadNames({"a", "b"}, {});
    MakeGlobalObject();
    RValue_InitReal(g_Script.globals.GlobalObject->GetSlot(0), 1.5);
    RValue_MakeString(g_Script.globals.GlobalObject->GetSlot(1), "s");
    Variable_Global_InitFlags();
    Variable_Global_FreeFlags();
    // Starting from no table, index 1 makes one of 1000 flags instead of the initial 10000, which
    // keeps the expected record short. Each flag takes four bytes in the record.
    Variable_Global_SetFlag(100001);  // 1000 flags, the second set
    MemorySink sink;
    Variable_Global_Save(&sink);
    std::string expected = cltest::RunPython(
        "import struct\n"
        "flags = [0] * 1000\nflags[1] = 1\n"
        "b = struct.pack('<iid', 2, 0, 1.5) + struct.pack('<i', 1) + b's\\0' + struct.pack('<i', 1000)\n"
        "b += b''.join(struct.pack('<i', f) for f in flags)\n"
        "print(b.hex())");
    // The added newline matches the one that Python's print puts after the hex text.
    EXPECT_EQ(cltest::ToHex(sink.bytes.data(), sink.bytes.size()) + "\n", expected);
}

TEST_F(Globals, SaveAndLoadRestoreEveryKind) {
    LoadNames({"real", "text", "grid", "i32", "i64", "flag", "nothing"}, {});
    MakeGlobalObject();
    RValue_InitReal(g_Script.globals.GlobalObject->GetSlot(0), -2.25);
    RValue_MakeString(g_Script.globals.GlobalObject->GetSlot(1), "saved text");
    RValue* grid = g_Script.globals.GlobalObject->GetSlot(2);
    RValue_SetUndefined(grid);
    RValue a = Real(1.0), b = String("cell");
    Array_SetElement(grid, &a, Array_PackIndex(0, 0));
    // Writing row 2 without touching row 1 gives three rows with an empty one between them, a
    // shape the record has to keep.
    Array_SetElement(grid, &b, Array_PackIndex(2, 1));
    // The array holds its own reference to the string, so the local one is released here.
    RValue_Free(&b);
    RValue_InitInt32(g_Script.globals.GlobalObject->GetSlot(3), -77);
    // The value needs more than 32 bits, so a record that cut it short would show up.
    RValue_InitInt64(g_Script.globals.GlobalObject->GetSlot(4), INT64_C(-1) << 40);
    RValue_InitBool(g_Script.globals.GlobalObject->GetSlot(5), true);
    RValue_SetUndefined(g_Script.globals.GlobalObject->GetSlot(6));
    Variable_Global_InitFlags();
    Variable_Global_SetFlag(100003);
    MemorySink sink;
    Variable_Global_Save(&sink);

    // Wipes the values, and below the flags, so that whatever is checked after the load can only
    // have come from the record.
    for (int32_t i = 0; i < 7; i++) {
        RValue_Free(g_Script.globals.GlobalObject->GetSlot(i));
        RValue_InitReal(g_Script.globals.GlobalObject->GetSlot(i), 0.0);
    }
    Variable_Global_FreeFlags();
    MemorySource source(sink.bytes);
    ASSERT_TRUE(Variable_Global_Load(&source));
    // The load must consume exactly what the save wrote, or data following this record would be
    // read from the wrong place.
    EXPECT_EQ(source.Position(), sink.bytes.size());

    EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(0)->val.real, -2.25);
    EXPECT_STREQ(RValue_GetCString(g_Script.globals.GlobalObject->GetSlot(1)), "saved text");
    RValue cell = Undefined();
    ASSERT_TRUE(Array_GetElement(&cell, g_Script.globals.GlobalObject->GetSlot(2), Array_PackIndex(2, 1)));
    EXPECT_STREQ(RValue_GetCString(&cell), "cell");
    RValue_Free(&cell);
    EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(2)->val.array->rowCount, 3);
    EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(2)->val.array->rows[1].length, 0);
    // The loaded array belongs to its slot: a write goes in place.
    RValueArray* record = g_Script.globals.GlobalObject->GetSlot(2)->val.array;
    RValue c = Real(5.0);
    Array_SetElement(g_Script.globals.GlobalObject->GetSlot(2), &c, Array_PackIndex(0, 0));
    // An unchanged address shows that the write did not copy the array first, as it would if the
    // slot were not its owner.
    EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(2)->val.array, record);
    EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(3)->kind, VALUE_INT32);
    EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(3)->val.int32, -77);
    EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(4)->val.int64, INT64_C(-1) << 40);
    EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(5)->kind, VALUE_BOOL);
    // A bool keeps its value in the real member, as 1.0 for true.
    EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(5)->val.real, 1.0);
    EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(6)->kind, VALUE_UNDEFINED);
    EXPECT_EQ(Variable_Global_FlagCount(), 10000);
    EXPECT_EQ(Variable_Global_IsFlagged(100003), 1);
    EXPECT_EQ(Variable_Global_IsFlagged(100002), 0);
}

TEST_F(Globals, DamagedRecordIsRefusedAndTheGlobalsKept) {
    LoadNames({"a", "b"}, {});
    MakeGlobalObject();
    RValue_MakeString(g_Script.globals.GlobalObject->GetSlot(0), "before");
    RValue_InitReal(g_Script.globals.GlobalObject->GetSlot(1), 8.0);
    Variable_Global_InitFlags();
    MemorySink sink;
    Variable_Global_Save(&sink);
    // Set after the save, so the record holds 0 for this flag. A load that took over flags before
    // it failed would clear it.
    Variable_Global_SetFlag(100007);

    // The record is 40031 bytes long, and its count and values end within the first 27, so cutting
    // byte by byte up to 64 covers them. The flags are sampled in steps of 997, which is no
    // multiple of 4, so the cuts also fall inside a flag.
    for (size_t length = 4; length < sink.bytes.size(); length += (length < 64 ? 1 : 997)) {
        MemorySource source(sink.bytes.substr(0, length));
        EXPECT_FALSE(Variable_Global_Load(&source)) << length;
        EXPECT_STREQ(RValue_GetCString(g_Script.globals.GlobalObject->GetSlot(0)), "before");
        EXPECT_EQ(g_Script.globals.GlobalObject->GetSlot(1)->val.real, 8.0);
        EXPECT_EQ(Variable_Global_IsFlagged(100007), 1) << length;
    }
    MemorySource empty("");
    EXPECT_FALSE(Variable_Global_Load(&empty));
}

TEST_F(Globals, RecordOfAnotherGlobalCountIsFatal) {
    LoadNames({"a", "b"}, {});
    MakeGlobalObject();
    MemorySink sink;
    Variable_Global_Save(&sink);
    // Raises the global count to 3 while the record says 2. Unlike a truncated record, which makes
    // the load return false, this mismatch ends the process.
    LoadNames({"a", "b", "c"}, {});
    MemorySource source(sink.bytes);
    // The load runs in a child process, so the exit leaves this one alive for TearDown. The
    // message is matched against standard error.
    EXPECT_EXIT(Variable_Global_Load(&source), testing::ExitedWithCode(1), "Save game format has changed");
}
