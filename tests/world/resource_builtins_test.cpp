// The resource built-ins of objects, timelines, scripts and rooms, and the asset name lookups:
// defaults for missing assets, the parent relation with its refusals, template-only room changes,
// and room_assign leaving no instances behind.
#include <cmath>
#include <set>
#include <string>

#include "assets/background.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "script/constants.h"
#include "script/instance_map.h"
#include "shell/composition_root.h"
#include "world/builtins_resource.h"
#include "world/timeline.h"
#include "world/world_state.h"
#include "world_fixture.h"
#include "support/builtin_family.h"

namespace {

using worldtest::WorldTest;

// The fixture gives each test a fresh world with the resource routines registered by name and no
// recorded error. Tests call those routines through Call, CallReal and CallText, then check either
// the answer or the engine structure behind it. Timelines, backgrounds and sprites outlive a
// single call, so TearDown releases them before the base fixture takes the world down.
class ResourceBuiltins : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        int32_t id;
        // One name stands for the whole family: it is registered only when the lookup fails, so an
        // already filled function table gets no second set of rows. The found index itself is not
        // used.
        if (!Code_Function_Find("object_get_parent", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kResource);
        // Reported("") passes only while this text is empty, so an error left by an earlier test
        // must go first. Storing the result back keeps the field from pointing at the released
        // text.
        g_Script.errors.Code_ErrorLast = RValueString_ReleaseNull(g_Script.errors.Code_ErrorLast);
    }
    void TearDown() override {
        // Several tests expect the first timeline or background they add to get index 0, which
        // holds only if the previous test left these tables empty.
        TimeLine_FreeAll();
        Background_Clear();
        Sprite_Clear();
        WorldTest::TearDown();
    }
    static RValue Text(const char* text) {
        RValue v{};
        RValue_MakeString(&v, text);
        return v;
    }
    static std::string CallText(const char* name, std::vector<RValue> args) {
        RValue r = Call(name, std::move(args));
        // The text is copied before RValue_Free releases the result that holds it. A null text
        // becomes "", so callers cannot tell a missing text from an empty one.
        std::string text = RValue_GetCString(&r) ? RValue_GetCString(&r) : "";
        RValue_Free(&r);
        return text;
    }
    // The last runtime error carries the text (no error at all for "").
    static bool Reported(const std::string& text) {
        const std::string last = LastError();
        // The line breaks around the text make it match a whole line of the report, so a longer
        // message that merely contains it does not count. With "" the check turns round and
        // demands that nothing was reported.
        return text.empty() ? last.empty() : last.find("\n" + text + "\n") != std::string::npos;
    }
    // Returned by value, so a list taken before a parent change is not altered when the event
    // lists are rebuilt.
    static std::vector<int32_t> EventList(int32_t kind, int32_t number) { return ObjectLists_Get(kind, number); }
};

TEST_F(ResourceBuiltins, ObjectGettersGiveTheirDefaultsForMissingObjects) {
    struct Case {
        const char* name;
        double missing;
    };
    // Object 42 is not created in this test. Indices and depth answer -1, flags and the existence
    // check answer 0; since depths may be negative, a depth of -1 does not prove that the object
    // is missing.
    const Case cases[] = {
        {"object_get_sprite", -1}, {"object_get_solid", 0},   {"object_get_visible", 0},
        {"object_get_depth", -1},  {"object_get_persistent", 0}, {"object_get_mask", -1},
        {"object_get_parent", -1}, {"object_get_physics", 0}, {"object_exists", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(CallReal(c.name, {42}), c.missing) << c.name;
    EXPECT_EQ(CallText("object_get_name", {Real(42)}), "<undefined>");
}

TEST_F(ResourceBuiltins, ObjectSettersChangeOnlyTheObject) {
    MakeObjects(1);
    CObject* object = ObjectTypeTable_Find(0);
    CRoom* room = MakeLiveRoom();
    // Created before any setter runs, so it carries the object's original sprite and depth. If a
    // setter reached into live instances, the two checks on it below would fail.
    CInstance* before = room->CreateInstance(0, 0, 0);
    CallReal("object_set_solid", {0, 1});
    CallReal("object_set_visible", {0, 0});
    // 0.7 must read back as 1, so the flag is not made by cutting off the fraction, which would
    // give 0. The depth below is cut toward zero: -30.9 becomes -30, where rounding or flooring
    // would give -31.
    CallReal("object_set_persistent", {0, 0.7});
    CallReal("object_set_depth", {0, -30.9});
    CallReal("object_set_mask", {0, 77});
    CallReal("object_set_sprite", {0, 12});
    CallReal("object_set_collisions", {0, 0});
    EXPECT_EQ(CallReal("object_get_solid", {0}), 1);
    EXPECT_EQ(CallReal("object_get_visible", {0}), 0);
    EXPECT_EQ(CallReal("object_get_persistent", {0}), 1);
    EXPECT_EQ(CallReal("object_get_depth", {0}), -30);
    EXPECT_EQ(CallReal("object_get_mask", {0}), 77);
    EXPECT_EQ(CallReal("object_get_sprite", {0}), 12);
    // The collision setting is checked in the object's flag bits directly, with 0 for switched
    // off.
    EXPECT_EQ(object->flags & OBJECT_COLLISIONS, 0u);
    EXPECT_EQ(before->i_spriteindex, -1) << "an existing instance keeps what it copied";
    EXPECT_EQ(before->i_depth, 0.0f);
    // Nothing to change on a missing object, and nothing made.
    CallReal("object_set_solid", {9, 1});
    EXPECT_FALSE(Object_Exists(9));
}

TEST_F(ResourceBuiltins, ParentRelationRefusesCyclesAndMissingParents) {
    MakeObjects(3);  // chain 0 -> 1 -> 2 below
    CallReal("object_set_parent", {0, 1});
    // Object 0 already hangs under 1 when 1 gets its own parent, so the ancestor query for 0 and 2
    // has to follow the chain and cannot rely on the direct parent alone.
    CallReal("object_set_parent", {1, 2});
    EXPECT_EQ(CallReal("object_is_ancestor", {0, 2}), 1);
    EXPECT_EQ(CallReal("object_is_ancestor", {0, 1}), 1);
    EXPECT_EQ(CallReal("object_is_ancestor", {0, 0}), 0) << "an object is not its own ancestor";
    EXPECT_EQ(CallReal("object_is_ancestor", {2, 0}), 0);

    struct Case {
        double object, parent;
        const char* error;  // "" when none is reported
        double parentAfter;
    };
    // The rows run on the same chain 0 -> 1 -> 2, and a refused call must leave the old parent in
    // place: 1 still answers 2, and 2 still answers -1. Only the cycle and the missing parent are
    // reported; the other two rows are refused silently.
    const Case cases[] = {
        {1, 1, "", 2},                                           // itself: nothing
        {2, 0, "Creating a cycle in the parent relation.", -1},  // 0's chain holds 2
        {1, 50, "Setting a non-existing parent.", 2},
        {7, 0, "", -1},  // no such object
    };
    for (const Case& c : cases) {
        // Cleared for each row, because the message from the row with parent 50 would otherwise
        // still be there when the last row expects none.
        g_Script.errors.Code_ErrorLast = RValueString_ReleaseNull(g_Script.errors.Code_ErrorLast);
        CallReal("object_set_parent", {c.object, c.parent});
        EXPECT_TRUE(Reported(c.error)) << c.object << " " << c.parent << ": " << LastError();
        EXPECT_EQ(CallReal("object_get_parent", {c.object}), c.parentAfter) << c.object << " " << c.parent;
    }
    // A negative parent clears the link, and any such value reads back as -1, unlike 50 above,
    // which left the link alone. Object 0 still has 1 as its parent but no longer reaches 2.
    CallReal("object_set_parent", {1, -5});
    EXPECT_EQ(CallReal("object_get_parent", {1}), -1);
    EXPECT_EQ(CallReal("object_is_ancestor", {0, 2}), 0);
}

TEST_F(ResourceBuiltins, ClearingTheParentDropsTheInheritedEventsAndCounts) {
    MakeObjects(2);
    // Only object 0 gets step code. Object 1 can therefore appear in the step list through
    // inheritance alone, which is what the two list checks compare before and after.
    ObjectEvents_Set(0, EVENT_STEP, 0, [](CInstance* self, CInstance*) { worldtest::LogEvent("step", self); });
    CallReal("object_set_parent", {1, 0});
    CRoom* room = MakeLiveRoom();
    // The instance is of object 1, so a count on object 0 can come only from the parent relation.
    room->CreateInstance(0, 0, 1);
    ASSERT_EQ(EventList(EVENT_STEP, 0), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(ObjectTypeTable_Find(0)->allInstances.count, 1) << "the child's instance counts for its parent";

    // The instance is alive while the link is cut. It has to leave the former parent's count, 1 to
    // 0, and stay in its own object's count, which remains 1.
    CallReal("object_set_parent", {1, -1});
    EXPECT_EQ(EventList(EVENT_STEP, 0), (std::vector<int32_t>{0})) << "the step event came from the parent";
    EXPECT_EQ(ObjectTypeTable_Find(0)->allInstances.count, 0);
    EXPECT_EQ(ObjectTypeTable_Find(1)->allInstances.count, 1);
}

TEST_F(ResourceBuiltins, ObjectsAddDeleteAndClearEvents) {
    MakeObjects(1);
    // MakeObjects took index 0, so the new object gets index 1, and the same number ends its
    // generated name.
    EXPECT_EQ(CallReal("object_add", {}), 1);
    EXPECT_EQ(CallText("object_get_name", {Real(1)}), "__newobject1");
    EXPECT_EQ(CallReal("object_delete", {1}), 1);
    // The second delete finds the slot empty: it answers 0 and reports, where the first answered
    // 1.
    EXPECT_EQ(CallReal("object_delete", {1}), 0);
    EXPECT_TRUE(Reported("Trying to delete non-existing object.")) << LastError();
    ObjectEvents_Set(0, EVENT_STEP, 0, [](CInstance*, CInstance*) {});
    // The lists are built before the clear, so that a removal by object_event_clear would show up
    // as a missing entry.
    ObjectLists_Build();
    CallReal("object_event_clear", {0, EVENT_STEP, 0});
    EXPECT_EQ(EventList(EVENT_STEP, 0), (std::vector<int32_t>{0})) << "clearing keeps the event's code";
    CallReal("object_event_add", {0, 3, 0, 0});  // deprecated: nothing
}

TEST_F(ResourceBuiltins, TimeLinesAnswerForMissingOnesAndKeepMomentsInOrder) {
    // With no timeline at all, size and highest moment answer -1. Once one exists without moments,
    // the highest moment is 0, so -1 marks the missing timeline.
    EXPECT_EQ(CallReal("timeline_size", {0}), -1);
    EXPECT_EQ(CallReal("timeline_max_moment", {0}), -1);
    EXPECT_EQ(CallReal("timeline_delete", {0}), 0);
    EXPECT_TRUE(Reported("Trying to delete non-existing timeline.")) << LastError();
    ASSERT_EQ(CallReal("timeline_add", {}), 0);
    EXPECT_EQ(CallText("timeline_get_name", {Real(0)}), "__newtimeline0");
    EXPECT_EQ(CallReal("timeline_exists", {0}), 1);
    EXPECT_EQ(CallReal("timeline_max_moment", {0}), 0) << "no moments";
    // The moments come as 30, 10, 30 and end up as 10 with script 5 and 30 with script 6. That
    // makes the size 2 and the highest moment 30. GetEvent(1) takes a position in the sorted list,
    // not a step, and so finds script 6.
    CallReal("timeline_moment_add_script", {0, 30, 4});
    CallReal("timeline_moment_add_script", {0, 10, 5});
    CallReal("timeline_moment_add_script", {0, 30, 6});  // replaces the script at 30
    CallReal("timeline_moment_add", {0, 50, 0});        // deprecated: nothing
    EXPECT_EQ(CallReal("timeline_size", {0}), 2);
    EXPECT_EQ(CallReal("timeline_max_moment", {0}), 30);
    EXPECT_EQ(TimeLine_Get(0)->GetEvent(1).script, 6);
    // The argument is the moment's step. Removing 30 leaves 10 as the highest.
    CallReal("timeline_moment_clear", {0, 30});
    EXPECT_EQ(CallReal("timeline_max_moment", {0}), 10);
    // Clearing removes the moments but keeps the timeline, which is why the delete afterwards
    // still answers 1.
    CallReal("timeline_clear", {0});
    EXPECT_EQ(CallReal("timeline_size", {0}), 0);
    EXPECT_EQ(CallReal("timeline_delete", {0}), 1);
    EXPECT_EQ(CallReal("timeline_exists", {0}), 0);
}

TEST_F(ResourceBuiltins, MissingScriptsReadAsUndefinedWithNoText) {
    EXPECT_EQ(CallReal("script_exists", {3}), 0);
    EXPECT_EQ(CallText("script_get_name", {Real(3)}), "<undefined>");
    // The name lookup has a placeholder for a missing script, the text lookup has none. CallText
    // would also give "" for a null text.
    EXPECT_EQ(CallText("script_get_text", {Real(3)}), "");
}

TEST_F(ResourceBuiltins, RoomSettersChangeTheTemplateOnly) {
    MakeRoomList(2, {0, 1});
    CRoom* live = MakeLiveRoom(0);
    // The live copy gets a width that neither the template nor the setter uses, so a write
    // reaching the wrong room would be seen.
    live->width = 640;
    CallReal("room_set_width", {0, 900});
    CallReal("room_set_height", {0, 700});
    Call("room_set_caption", {Real(0), Text("Title")});
    Call("room_set_code", {Real(0), Text("x = 1")});
    CallReal("room_set_persistent", {0, 1});
    // The last argument is the show flag: the colour is stored even though 0 turns its drawing
    // off.
    CallReal("room_set_background_colour", {0, 0x123456, 0});
    CallReal("room_set_view_enabled", {0, 1});
    CRoom* tmpl = Room_Get(0);
    EXPECT_EQ(live->width, 640) << "the running room keeps its width";
    EXPECT_EQ(tmpl->width, 900);
    EXPECT_EQ(tmpl->height, 700);
    EXPECT_EQ(tmpl->caption, "Title");
    EXPECT_EQ(tmpl->creationCodeText, "x = 1");
    EXPECT_EQ(tmpl->creationCode, nullptr) << "the text never becomes code";
    EXPECT_TRUE(tmpl->persistent);
    EXPECT_EQ(tmpl->colour, 0x123456u);
    EXPECT_FALSE(tmpl->showColour);
    EXPECT_TRUE(tmpl->viewsEnabled);

    // The call below has no argument for blend or scale. Both get unusual values first, to show
    // that it resets the scale to 1 but leaves the blend alone.
    tmpl->backgrounds[2].blend = 0x0000FF;
    tmpl->backgrounds[2].xscale = 3.0f;
    // After room and slot come visible, foreground, background index, x, y, the two tiling flags,
    // the two speeds and alpha. The fractions are exact in a float, so plain equality works in the
    // checks.
    CallReal("room_set_background", {0, 2, 1, 1, 5, 10.5, 20.25, 0, 1, 1.5, -2, 0.5});
    const RoomBackground& b = tmpl->backgrounds[2];
    EXPECT_TRUE(b.visible && b.foreground);
    EXPECT_EQ(b.index, 5);
    EXPECT_EQ(b.x, 10.5f);
    EXPECT_EQ(b.y, 20.25f);
    EXPECT_FALSE(b.tileHorizontal);
    EXPECT_TRUE(b.tileVertical);
    EXPECT_EQ(b.hspeed, 1.5f);
    EXPECT_EQ(b.vspeed, -2.0f);
    EXPECT_EQ(b.alpha, 0.5f);
    EXPECT_EQ(b.xscale, 1.0f) << "scales reset";
    EXPECT_EQ(b.blend, 0x0000FF) << "blend kept";

    tmpl->views[7].angle = 30.0f;
    // After room and view come visible, the view rectangle, the port rectangle 1, 2, 600, 400, the
    // borders 10 and 11, the speeds 3 and 4, and the followed object, which is stored as given.
    CallReal("room_set_view", {0, 7, 1, 1.5, 2.5, 300, 200, 1, 2, 600, 400, 10, 11, 3, 4, 100005});
    const RoomView& v = tmpl->views[7];
    EXPECT_TRUE(v.visible);
    EXPECT_EQ(v.viewX, 1.5f);
    EXPECT_EQ(v.viewHeight, 200.0f);
    EXPECT_EQ(v.portWidth, 600);
    EXPECT_EQ(v.borderVertical, 11);
    EXPECT_EQ(v.speedVertical, 4);
    EXPECT_EQ(v.followObject, 100005);
    EXPECT_EQ(v.angle, 30.0f) << "angle kept";

    // Slots outside 0..7 and missing rooms change nothing.
    RoomBackground backgrounds[8];
    // The copy is taken after slot 2 was set. Slots 8 and -1 lie just past either end, and the
    // index 9 they pass must not turn up in a real slot.
    for (int i = 0; i < 8; i++) backgrounds[i] = tmpl->backgrounds[i];
    CallReal("room_set_background", {0, 8, 1, 1, 9, 0, 0, 0, 0, 0, 0, 1});
    CallReal("room_set_background", {0, -1, 1, 1, 9, 0, 0, 0, 0, 0, 0, 1});
    for (int i = 0; i < 8; i++) EXPECT_EQ(tmpl->backgrounds[i].index, backgrounds[i].index) << i;
    CallReal("room_set_width", {5, 1});
    EXPECT_TRUE(Reported("")) << LastError();
}

TEST_F(ResourceBuiltins, InstanceAndTileDefinitionsTakeNewIds) {
    MakeRoomList(1, {0});
    // Both counters get known values, so the next ids are predictable: 100011 for an instance and
    // 10000006 for a tile.
    Room_SetLastInstanceID(100010);
    Room_SetLastTileID(10000005);
    EXPECT_EQ(CallReal("room_instance_add", {4, 1, 1, 0}), -1);
    EXPECT_EQ(Room_GetLastInstanceID(), 100010) << "a missing room takes no id";
    EXPECT_EQ(CallReal("room_instance_add", {0, 12.9, -3.7, 2}), 100011);
    ASSERT_EQ(Room_Get(0)->instanceDefinitions.size(), 1u);
    const InstanceDefinition& d = Room_Get(0)->instanceDefinitions[0];
    EXPECT_EQ(d.x, 12);
    EXPECT_EQ(d.y, -3) << "truncated toward zero";
    EXPECT_EQ(d.objectIndex, 2);
    EXPECT_EQ(d.colour, 0xFFFFFFFFu);
    EXPECT_EQ(d.creationCode, -1);
    CallReal("room_instance_clear", {0});
    EXPECT_EQ(Room_Get(0)->instanceDefinitions.size(), 1u) << "definitions stay";

    // No background exists yet, so the tile is refused. It takes no id either, since the first
    // successful add below must still get 10000006.
    EXPECT_EQ(CallReal("room_tile_add", {0, 0, 0, 0, 16, 16, 0, 0, 10}), -1);
    EXPECT_TRUE(Reported("Background does not exist.")) << LastError();
    Background_Add();
    struct Case {
        double alpha;
        uint32_t colour;
    };
    // 0.50196078425 is read as the float nearest 128 / 255, which scales to byte 128 (the double gives 127).
    const Case cases[] = {{2, 0xFFFFFFFFu}, {-1, 0x00FFFFFFu}, {0.5, 0x7FFFFFFFu}, {NAN, 0x00FFFFFFu},
                          {0.50196078425, 0x80FFFFFFu}};
    int32_t id = 10000005;
    // Alpha is limited to 0..1 and becomes the top byte over white: 2 gives FF, -1 and NaN give
    // 00, and 0.5 gives 127.5, cut to 7F. Each add must also raise the id by exactly one, from
    // 10000006 to 10000010.
    for (const Case& c : cases) {
        EXPECT_EQ(CallReal("room_tile_add_ext", {0, 0, 1, 2, 3, 4, 5, 6, 7, 2, 0.5, c.alpha}), ++id) << c.alpha;
        EXPECT_EQ(Room_Get(0)->tileDefinitions.back().colour, c.colour) << c.alpha;
    }
    // The form without scales must fall back to 1, not keep the 2 used by the tiles added before
    // it.
    EXPECT_EQ(CallReal("room_tile_add", {0, 0, 1, 2, 3, 4, 5, 6, 7}), ++id);
    const TileDefinition& t = Room_Get(0)->tileDefinitions.back();
    EXPECT_EQ(t.left, 1);
    EXPECT_EQ(t.height, 4);
    EXPECT_EQ(t.x, 5);
    EXPECT_EQ(t.depth, 7);
    EXPECT_EQ(t.scaleX, 1.0f);
    EXPECT_EQ(Room_GetLastTileID(), id);
    // Unlike room_instance_clear above, this call does empty the definitions.
    CallReal("room_tile_clear", {0});
    EXPECT_TRUE(Room_Get(0)->tileDefinitions.empty());
}

TEST_F(ResourceBuiltins, AssignedRoomHoldsTemplateDataAndNoInstances) {
    MakeObjects(1);
    MakeRoomList(2, {0, 1});
    Room_Get(1)->width = 333;
    CallReal("room_instance_add", {1, 10, 10, 0});
    CallReal("room_instance_add", {1, 20, 10, 0});
    // Counted after the definitions were added and before any copying, so an instance registered
    // by the duplicate or the assignment would raise the number.
    const int32_t instancesBefore = InstanceIdMap_Count();

    EXPECT_EQ(CallReal("room_duplicate", {1}), 2);
    // The target comes first and the source second: room 0 takes over the width 333 and both
    // definitions of room 1, but keeps its own name and index.
    Call("room_assign", {Real(0), Real(1)});
    EXPECT_TRUE(Reported("")) << LastError();
    CRoom* assigned = Room_Get(0);
    EXPECT_EQ(assigned->width, 333);
    EXPECT_EQ(assigned->instanceDefinitions.size(), 2u);
    EXPECT_EQ(assigned->activeInstances.count, 0) << "a template holds no instances";
    EXPECT_EQ(InstanceIdMap_Count(), instancesBefore) << "nothing in the id map";
    EXPECT_EQ(ObjectTypeTable_Find(0)->allInstances.count, 0);
    EXPECT_STREQ(Room_GetName(0), "__newroom0") << "the target keeps its name";
    EXPECT_EQ(assigned->roomIndex, 0);

    Call("room_assign", {Real(0), Real(9)});
    EXPECT_TRUE(Reported("Error assigning a room.")) << LastError();
    EXPECT_EQ(CallReal("room_duplicate", {9}), -1);
    // The duplicate took index 2. Index 3 here shows that the failed duplicate of room 9 used up
    // no slot.
    EXPECT_EQ(CallReal("room_add", {}), 3);
    EXPECT_EQ(CallReal("room_exists", {3}), 1);
}

// The resource family marks each routine that changes an asset with flag 1 and leaves the read-only
// queries at 0: the names, the existence checks, the getters (the two name lookups are not among them),
// the cache sizes, sound_discard and sound_restore, object_is_ancestor and every script routine.
TEST_F(ResourceBuiltins, EveryRoutineThatChangesAnAssetCarriesFlagOne) {
    // The loop checks the table rows from the first name to the last, which relies on the family
    // being registered in one unbroken run. A routine added between the two is checked without a
    // change here.
    int32_t first = -1, last = -1;
    ASSERT_TRUE(Code_Function_Find("sprite_name", &first));
    ASSERT_TRUE(Code_Function_Find("asset_get_type", &last));
    ASSERT_LT(first, last);
    // The size test comes first because the subtraction would wrap round for a name shorter than
    // the tail, and compare would then throw.
    const auto ends = [](const std::string& name, const std::string& tail) {
        return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    };
    // These names fit none of the patterns below. A new routine that leaves assets alone and has
    // such a name needs an entry here, or the loop expects flag 1.
    const std::set<std::string> queries = {"sprite_collision_mask", "sprite_set_cache_size",
        "sprite_set_cache_size_ext", "font_set_cache_size", "sound_discard", "sound_restore", "object_is_ancestor"};
    for (int32_t i = first; i <= last; ++i) {
        const BuiltinFunction* row = Code_Function_Get(i);
        const std::string name = row->name;
        // asset_get_index and asset_get_type contain "_get_" but are taken out by their prefix, so
        // they are expected to carry 1. rfind with position 0 matches only at the start of the
        // name.
        const bool getter = name.find("_get_") != std::string::npos && name.rfind("asset_", 0) != 0;
        const bool readOnly = ends(name, "_name") || ends(name, "_exists") || getter || queries.count(name) > 0 ||
                              name.rfind("script_", 0) == 0;
        EXPECT_EQ(int{row->flag}, readOnly ? 0 : 1) << name;
    }
}

TEST_F(ResourceBuiltins, AssetLookupsTryTheKindsInTheirOwnOrders) {
    CompositionRoot_Install();  // the constants table asks the resource finders through the slots
    Code_Constant_Init();
    MakeObjects(3);
    // Stored at index 1 while the object obj_2 has index 2, so the answer shows which kind was
    // found: the index lookup reaches the sprite first, the type lookup the object.
    Sprite_Store(1, new CSprite(), "obj_2");  // a sprite with an object's name
    ASSERT_EQ(Background_Add(), 0);
    EXPECT_EQ(CallReal("asset_get_index", {}), -1);
    struct Case {
        const char* name;
        double index, type;
    };
    const Case cases[] = {
        {"obj_2", 1, 0},  // the sprite's index, the object's type
        {"obj_1", 1, 0},
        {"__newbackground0", 0, 4},
        {"c_red", 255, -1},  // a constant only
        {"nothing", -1, -1},
    };
    for (const Case& c : cases) {
        // Called without a name before each lookup: it must answer -1 and not repeat the index
        // found for the previous row.
        EXPECT_EQ(CallReal("asset_get_index", {}), -1);
        RValue index = Call("asset_get_index", {Text(c.name)});
        EXPECT_EQ(index.val.real, c.index) << c.name;
        RValue type = Call("asset_get_type", {Text(c.name)});
        EXPECT_EQ(type.val.real, c.type) << c.name;
    }
    Code_Constant_FreeAll();
}

}  // namespace
