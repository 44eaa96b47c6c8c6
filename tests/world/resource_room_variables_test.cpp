// The current room's background and view variables: slot selection, the conversion each field's type
// asks for, read-only names and the background size from the asset in the slot.
#include "assets/background.h"
#include "world/room.h"
#include "world/world_state.h"
#include "variables_fixture.h"

namespace {

using worldtest::VariablesTest;

// The fixture makes its own member room the current one, so tests can set a variable by name and
// then look at the room's fields directly. A new room comes with each test, so its slots start
// with their defaults.
class RoomVariables : public VariablesTest {
protected:
    void SetUp() override {
        VariablesTest::SetUp();
        g_World.room.current = &m_room;
    }
    void TearDown() override {
        // The pointer leads to a member of this fixture, so it is cleared before the base teardown
        // runs and before the room is destroyed.
        g_World.room.current = nullptr;
        VariablesTest::TearDown();
    }
    CRoom m_room;
};

TEST_F(RoomVariables, FieldsStoreByTheirTypes) {
    struct Case {
        const char* name;
        int32_t index;
        double assigned;
        double read;
    };
    // Expected values follow the field's type. 10.7 comes back as the nearest float, not as the
    // double. Whole-number fields round, with halves going to the even neighbour: 10.5 gives 10
    // and 11.5 gives 12, where cutting off would give 11. Flags turn true at 0.6 and stay false at
    // 0.4.
    const Case cases[] = {
        {"view_xview", 3, 10.7, static_cast<double>(10.7f)},  // a float field
        {"view_xport", 3, 10.5, 10},                            // halves to even
        {"view_xport", 4, 11.5, 12},
        {"view_angle", 1, 0.1, static_cast<double>(0.1f)},
        {"view_object", 2, 100004.4, 100004},
        {"view_surface_id", 0, -3, -3},
        {"view_hspeed", 5, -1, -1},
        {"view_visible", 6, 0.6, 1},
        {"view_visible", 6, 0.4, 0},
        {"background_x", 2, 3.25, 3.25},
        {"background_alpha", 7, 2.5, 2.5},  // no range check
        {"background_index", 1, 44, 44},    // a missing background is stored too
        {"background_blend", 1, -1, -1},    // signed
        {"background_htiled", 3, 0, 0},
        {"background_foreground", 4, 1, 1},
        {"background_xscale", 5, -2, -2},
        {"background_vspeed", 5, 0.5, 0.5},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Set(nullptr, c.name, c.assigned, c.index)) << c.name;
        EXPECT_EQ(Real(nullptr, c.name, c.index), c.read) << c.name << "[" << c.index << "] = " << c.assigned;
    }
    // The fields are read directly as well, because a getter and a setter that shared the same
    // wrong slot would still agree with each other.
    EXPECT_EQ(m_room.views[3].viewX, 10.7f);
    EXPECT_EQ(m_room.views[4].portX, 12);
    EXPECT_EQ(m_room.backgrounds[1].index, 44);
    EXPECT_EQ(m_room.backgrounds[1].blend, -1);
}

TEST_F(RoomVariables, IndicesOutsideTheSlotsSelectSlotZero) {
    // The write with index -1 and the read with index 8 both land in slot 0. The loop at the end
    // shows that no other slot was made visible.
    ASSERT_TRUE(Set(nullptr, "background_visible", 1, -1));
    EXPECT_TRUE(m_room.backgrounds[0].visible);
    EXPECT_EQ(Real(nullptr, "background_visible", 8), 1);
    ASSERT_TRUE(Set(nullptr, "background_x", 9.0, 9));
    EXPECT_EQ(Real(nullptr, "background_x"), 9.0) << "a plain access reads slot 0";
    ASSERT_TRUE(Set(nullptr, "view_wview", 123.0));
    EXPECT_EQ(m_room.views[0].viewWidth, 123.0f);
    for (int i = 1; i < 8; i++) EXPECT_FALSE(m_room.backgrounds[i].visible) << i;
}

TEST_F(RoomVariables, RoomWideValues) {
    ASSERT_TRUE(Set(nullptr, "background_color", 16777215));
    EXPECT_EQ(Real(nullptr, "background_colour"), 16777215);
    // 4294967295 is the largest unsigned 32-bit value; a signed reading would give -1, as
    // background_blend does. Writing under one spelling and reading under the other shows that
    // both reach the same field.
    ASSERT_TRUE(Set(nullptr, "background_colour", 4294967295.0));
    EXPECT_EQ(Real(nullptr, "background_color"), 4294967295.0) << "read as unsigned";
    ASSERT_TRUE(Set(nullptr, "background_showcolour", 0));
    EXPECT_EQ(Real(nullptr, "background_showcolor"), 0);
    ASSERT_TRUE(Set(nullptr, "view_enabled", 1));
    EXPECT_TRUE(m_room.viewsEnabled);
    // view_current is read from the run state, not from the room.
    g_World.run.viewCurrent = 3;
    EXPECT_EQ(Real(nullptr, "view_current"), 3);
    EXPECT_FALSE(Set(nullptr, "view_current", 1)) << "read-only";
    EXPECT_FALSE(Set(nullptr, "background_width", 1)) << "read-only";
    // A text holds no number: the assignment fails and the field stays.
    EXPECT_FALSE(Set(nullptr, "view_xview", scripttest::String("12"), 0));
    EXPECT_EQ(m_room.views[0].viewX, 0.0f);
}

TEST_F(RoomVariables, BackgroundSizeComesFromTheAssetInTheSlot) {
    m_room.backgrounds[2].index = -1;
    EXPECT_EQ(Real(nullptr, "background_width", 2), 0);
    ASSERT_EQ(Background_Add(), 0);
    Background_Data(0)->width = 48;
    Background_Data(0)->height = 24;
    m_room.backgrounds[2].index = 0;
    EXPECT_EQ(Real(nullptr, "background_width", 2), 48);
    EXPECT_EQ(Real(nullptr, "background_height", 2), 24);
    // No background 5 exists, so the height falls from 24 to 0, as for the empty slot -1. The size
    // is thus looked up from the slot's index at each read and not kept in the room.
    m_room.backgrounds[2].index = 5;
    EXPECT_EQ(Real(nullptr, "background_height", 2), 0);
}

TEST_F(RoomVariables, WithoutARoomEveryAccessFails) {
    g_World.room.current = nullptr;
    // The names cover slot fields and room-wide values of both backgrounds and views. A read gives
    // an unset value and a write returns false, with no room to fall back on.
    for (const char* name : {"background_x", "view_xport", "background_color", "view_enabled"}) {
        RValue v = Get(nullptr, name, 0);
        EXPECT_EQ(v.kind, VALUE_UNSET) << name;
        EXPECT_FALSE(Set(nullptr, name, 1, 0)) << name;
    }
}

}  // namespace
