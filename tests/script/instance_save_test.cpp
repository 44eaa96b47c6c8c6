// The instance record of a saved game: its byte layout (read back with Python's struct), round trips
// with numbered slots and with a variable list mapped by name, the variable-count warning, and damaged
// records refused without touching the instance.
#include <gtest/gtest.h>

#include "platform/platform_state.h"
#include "script/array.h"
#include "script_fixtures.h"
#include "support/test_support.h"
#include "variables_fixtures.h"
#include "world/instance_geometry.h"
#include "world/instance_save.h"

using namespace scripttest;

namespace {

// Saves instances to bytes in memory and loads them into fresh instances, comparing fields, slots,
// variable lists and object membership. A record starts with 252 bytes of fixed fields, followed
// by the numbered slots or the variable list. Slots are restored by position and list variables by
// name, so several tests load new names between saving and loading. The last argument of
// Instance_Deserialise lets the loaded instance join its object's lists.
class InstanceRecords : public ScriptStateTest {};

// Returns the raw record. The instance is not const because saving may recompute a dirty bounding
// box.
std::string Saved(CInstance& instance) {
    MemorySink sink;
    Instance_Serialise(&instance, &sink);
    return sink.bytes;
}

// Distinct values in every saved field.
void FillFields(CInstance& i) {
    // The id and object index are left to the constructor. boxDirty is not touched either, so
    // tests that expect the box set below must clear that flag themselves.
    i.i_deactivated = false;
    i.i_spriteindex = 12;
    i.i_imageindex = 1.5f;
    i.i_imagespeed = 0.25f;
    i.i_imagescalex = 2.0f;
    i.i_imagescaley = -3.0f;
    i.i_imageangle = 45.0f;
    i.i_imagealpha = 0.5f;
    i.i_imageblend = 0x80FF40;
    i.i_maskindex = 13;
    i.i_depth = -20.0f;
    i.i_precise = true;
    // Counts up from 100 in the order of the list below, so i_x is 100 and i_vspeed is 112, and
    // two swapped fields would show. The plain stores also let speed, direction, i_hspeed and
    // i_vspeed hold values that do not agree with each other.
    float motion = 100.0f;
    for (float* f : {&i.i_x, &i.i_y, &i.i_xstart, &i.i_ystart, &i.i_xprevious, &i.i_yprevious, &i.i_direction, &i.i_speed,
                     &i.i_friction, &i.i_gravitydir, &i.i_gravity, &i.i_hspeed, &i.i_vspeed})
        *f = motion++;
    // The order here is left, top, right, bottom, while the record stores left, right, top,
    // bottom. These four values therefore appear as 1 3 2 4 in the expected text.
    i.i_bbox = {1, 2, 3, 4};
    i.i_visible = true;
    i.i_solid = false;
    i.i_persistent = true;
    // Gives -1, 9, 19 and so on up to 109, so the first alarm is unset and each has its own value.
    for (int32_t a = 0; a < 12; a++) i.i_timer[a] = a * 10 - 1;
    i.i_marked = true;
    i.i_pathindex = 6;
    i.i_pathposition = 0.125f;
    i.i_pathpositionprevious = 0.0625f;
    i.i_pathspeed = 4.0f;
    i.i_pathscale = 1.5f;
    i.i_pathorientation = 90.0f;
    i.i_pathend = 2;
    i.i_pathxstart = 8.0f;
    i.i_pathystart = 9.0f;
    i.i_timelineindex = 3;
    i.timelinePositionPrevious = 10.0f;
    i.i_timelineposition = 11.0f;
    i.i_timelinespeed = 0.75f;
    i.i_timelinerunning = true;
    i.i_timelineloop = false;
    i.outsideRoom = true;
}

}  // namespace

TEST_F(InstanceRecords, FieldsArePackedLittleEndianInRecordOrder) {
    AddObject(7, "obj_saved");
    CInstance instance(0, 0, 100123, 7, false);
    FillFields(instance);
    // Without this, saving would replace the box 1, 2, 3, 4 with a recomputed one and the expected
    // text would not match.
    instance.boxDirty = false;
    std::string bytes = Saved(instance);
    // No numbered slots: the fields, then the instance's (empty) variable list.
    ASSERT_EQ(bytes.size(), 252u + 4);
    // The four bytes after the fields are the variable list's count, which is zero.
    EXPECT_EQ(bytes.substr(252), std::string(4, '\0'));
    // Python's unpack demands exactly the length its format describes, so the list's count is cut
    // off first.
    bytes.resize(252);

    cltest::TempDir dir;
    cltest::WriteFile(dir / "record.bin", bytes);
    // Decoding outside the program catches a mistake that the writer and reader share, which a
    // round trip would miss. The "<" means little-endian with no padding, and the format names 63
    // values of four bytes, which makes 252. Flags take four bytes as well.
    std::string fields = cltest::RunPython(
        "import struct,sys\n"
        "data = open(sys.argv[1], 'rb').read()\n"
        "v = struct.unpack('<4i6fIifi13f4i3i12i2i5fi2fi3f3i', data)\n"
        "print(' '.join(repr(x) for x in v))",
        {dir / "record.bin"});
    // Python's repr prints floats with a decimal point and integers without, so the text also
    // checks each field's type. The blend 0x80FF40 appears as 8453952.
    std::string expected =
        "100123 0 7 12 1.5 0.25 2.0 -3.0 45.0 0.5 8453952 13 -20.0 1 "
        "100.0 101.0 102.0 103.0 104.0 105.0 106.0 107.0 108.0 109.0 110.0 111.0 112.0 "
        "1 3 2 4 1 0 1 -1 9 19 29 39 49 59 69 79 89 99 109 "
        "1 6 0.125 0.0625 4.0 1.5 90.0 2 8.0 9.0 3 10.0 11.0 0.75 1 0 1\n";
    EXPECT_EQ(fields, expected);
}

TEST_F(InstanceRecords, RoundTripRestoresFieldsAndSlots) {
    LoadNames({}, {"hp", "name", "grid"});
    AddObject(7, "obj_saved");
    CInstance source(0, 0, 100123, 7, false);
    FillFields(source);
    source.i_marked = false;
    source.boxDirty = false;  // keep the filled box: a dirty one is recomputed before saving
    RValue_InitReal(source.GetSlot(0), 25.0);
    RValue_MakeString(source.GetSlot(1), "hero");
    RValue cell = Int32(9);
    // Writes to row 1, column 2 of a slot that holds no array yet. That creates row 0 with no
    // elements and row 1 with three, the first two filled with 0.
    Array_SetElement(source.GetSlot(2), &cell, Array_PackIndex(1, 2));
    std::string bytes = Saved(source);
    // Fields, slot count, then each slot: real (kind, f64), string (kind, "hero" NUL), and an array of
    // two rows (kind, row count, lengths 0 and 3, two real 0 elements and the int32).
    EXPECT_EQ(bytes.size(), 252u + 4 + (4 + 8) + (4 + 5) + (4 + 4 + 4 + 4 + 12 + 12 + 8));

    // Starts with id 0, no object and no list membership, so whatever the checks below find was
    // brought in by the record.
    CInstance loaded(0, 0, 0, -1, false);
    MemorySource reader(bytes);
    ASSERT_TRUE(Instance_Deserialise(&loaded, &reader, true));
    // The reader must stop exactly at the end of the record; stopping early or late would misplace
    // whatever is read next from the same source.
    EXPECT_EQ(reader.Position(), bytes.size());
    EXPECT_EQ(loaded.i_id, 100123);
    EXPECT_EQ(loaded.object, Object_Find(7));
    EXPECT_EQ(Object_Find(7)->allInstances.count, 1);  // joined its object
    EXPECT_EQ(loaded.i_spriteindex, 12);               // the record's, not the object's
    EXPECT_EQ(loaded.i_imageblend, 0x80FF40u);
    EXPECT_EQ(loaded.i_vspeed, 112.0f);
    EXPECT_EQ(loaded.i_bbox.top, 2);
    EXPECT_EQ(loaded.i_bbox.right, 3);
    EXPECT_EQ(Instance_GetAlarm(&loaded, 11), 109);
    EXPECT_EQ(loaded.i_pathorientation, 90.0f);
    EXPECT_TRUE(loaded.outsideRoom);
    EXPECT_EQ(loaded.GetSlot(0)->val.real, 25.0);
    EXPECT_STREQ(RValue_GetCString(loaded.GetSlot(1)), "hero");
    RValue out = Undefined();
    ASSERT_TRUE(Array_GetElement(&out, loaded.GetSlot(2), Array_PackIndex(1, 2)));
    EXPECT_EQ(out.kind, VALUE_INT32);
    EXPECT_EQ(out.val.int32, 9);
    // An array keeps a pointer to the slot that owns it. After loading it must point into the
    // loaded instance, not at the source's slot.
    EXPECT_EQ(loaded.GetSlot(2)->val.array->owner, loaded.GetSlot(2));
    // The load put this local instance in the object's lists although it was built unlisted, so it
    // is taken out again before it goes out of scope.
    loaded.object->RemoveInstance(&loaded);
}

TEST_F(InstanceRecords, DeactivatedInstanceDoesNotJoinItsObject) {
    AddObject(7, "obj_saved");
    CInstance source(0, 0, 100001, 7, false);
    // The source is unlisted too, so the count of 0 at the end speaks only for the loaded
    // instance. The load passes true, as in the round trip; the saved flag alone keeps the
    // instance out.
    source.i_deactivated = true;
    std::string bytes = Saved(source);
    CInstance loaded(0, 0, 0, -1, false);
    MemorySource reader(bytes);
    ASSERT_TRUE(Instance_Deserialise(&loaded, &reader, true));
    EXPECT_TRUE(loaded.i_deactivated);
    EXPECT_EQ(Object_Find(7)->allInstances.count, 0);
}

TEST_F(InstanceRecords, VariableListIsMatchedByNameToTheNewIds) {
    // The object layer is on and instances have no numbered slots: their variables live in the list.
    LoadNames({}, {"hp", "mana", "score"});
    // LoadNames has just set a count for three names. Zero, set before the instance is built,
    // leaves it without numbered slots.
    g_Script.variables.instanceVariableCount = 0;
    g_Script.objects.objectLayerOn = true;
    CInstance source(0, 0, 100001, -1, false);
    // Ids start at 100000 in the order of the names: hp is 100000, mana 100001 and score 100002.
    for (auto [id, value] : {std::pair{100000, 1.0}, {100001, 2.0}, {100002, 3.0}}) {
        RValue v = Real(value);
        ASSERT_TRUE(Variable_SetValue_Direct(&source, id, ARRAY_NO_INDEX, &v));
    }
    std::string bytes = Saved(source);

    // The same ids now mean other variables: 100000 is score and 100001 is hp. Matching by id
    // would give score the value 1; matching by name gives it 3.
    LoadNames({}, {"score", "hp"});  // "mana" is gone, the others moved
    g_Script.variables.instanceVariableCount = 0;
    CInstance loaded(0, 0, 0, -1, false);
    MemorySource reader(bytes);
    ASSERT_TRUE(Instance_Deserialise(&loaded, &reader, false));
    RValue out = Undefined();
    ASSERT_TRUE(Variable_GetValue_Direct(&loaded, 100000, ARRAY_NO_INDEX, &out));
    EXPECT_EQ(out.val.real, 3.0);  // score
    ASSERT_TRUE(Variable_GetValue_Direct(&loaded, 100001, ARRAY_NO_INDEX, &out));
    EXPECT_EQ(out.val.real, 1.0);  // hp
    // The saved value of "mana" is dropped, not kept under a stale id.
    EXPECT_EQ(loaded.properties->count, 2);
}

TEST_F(InstanceRecords, DifferentVariableCountWarnsAndLoadsAnyway) {
    LoadNames({}, {"a", "b"});
    CInstance source(0, 0, 100001, -1, false);
    RValue_InitReal(source.GetSlot(1), 6.0);
    std::string bytes = Saved(source);

    // The record holds two slots, while instances built from here on have three.
    LoadNames({}, {"a", "b", "c"});
    CInstance loaded(0, 0, 0, -1, false);
    MemorySource reader(bytes);
    g_Platform.switches.headless = false;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(Instance_Deserialise(&loaded, &reader, false));
    std::string log = testing::internal::GetCapturedStdout();
    // Searches for the line instead of comparing the whole output, so other log lines do not
    // matter.
    EXPECT_NE(log.find("WARNING! game_load variable mismatch - unpredictable results!\n"), std::string::npos);
    // Slots are filled by position: the record's second value lands in the second slot.
    EXPECT_EQ(loaded.GetSlot(1)->val.real, 6.0);
    EXPECT_EQ(loaded.GetSlot(0)->kind, VALUE_UNSET);  // saved unset
    EXPECT_EQ(loaded.GetSlot(2)->kind, VALUE_UNSET);  // not in the record
}

TEST_F(InstanceRecords, DamagedRecordLeavesTheInstanceAsItWas) {
    LoadNames({}, {"hp", "name"});
    // With the layer on, the target has a variable list, so the test can also check that a refused
    // record leaves that list alone.
    g_Script.objects.objectLayerOn = true;
    AddObject(7, "obj_saved");
    CInstance source(0, 0, 100001, 7, false);
    FillFields(source);
    RValue_MakeString(source.GetSlot(1), "text of the slot");
    std::string bytes = Saved(source);

    // Id, position, slot value and list variable all differ from the record's, so a partial load
    // would show in at least one of them.
    CInstance target(3.0f, 4.0f, 100099, -1, false);
    RValue_InitReal(target.GetSlot(0), -1.0);
    target.AddReal("kept", 1.0, 7);
    // Tries each cut from 0 bytes to one short of the full record, so the data ends inside fields,
    // counts and the slot's text. The same target serves all rounds, so damage done by one cut
    // would still be seen after the next.
    for (size_t length = 0; length < bytes.size(); length++) {
        MemorySource reader(bytes.substr(0, length));
        ASSERT_FALSE(Instance_Deserialise(&target, &reader, true)) << length;
        EXPECT_EQ(target.i_id, 100099);
        EXPECT_EQ(target.i_x, 3.0f);
        EXPECT_EQ(target.object, nullptr);
        EXPECT_EQ(target.GetSlot(0)->val.real, -1.0);
        EXPECT_NE(target.properties->FindByName("kept"), nullptr);
    }
    // Each cut was loaded with true, and longer ones already contain object 7, yet none of them
    // may join it.
    EXPECT_EQ(Object_Find(7)->allInstances.count, 0);
}
