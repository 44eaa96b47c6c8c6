// Drawing actions on a real device: relative coordinates from the drawing instance, the draw colour of
// action_color, gradients, and the health bar with and without its back.
#include "script/code.h"
#include "world/builtins_action.h"
#include "world/world_state.h"
#include "views_fixture.h"
#include "support/builtin_family.h"

namespace {

using viewstest::Argb;

class ActionDrawTest : public viewstest::RoomDrawTest {
protected:
    void SetUp() override {
        RoomDrawTest::SetUp();
        int32_t id;
        if (!Code_Function_Find("action_draw_rectangle", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kAction);
    }
    // Runs an action as the instance's draw event would.
    static void Act(const char* name, std::vector<double> values, CInstance* self, bool relative) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        std::vector<RValue> args(values.size());
        for (size_t i = 0; i < values.size(); ++i) RValue_InitReal(&args[i], values[i]);
        RValue result{};
        RValue_InitReal(&result, 0.0);
        Code_SetArgumentRelative(relative ? 1 : 0);
        Code_Function_Get(id)->routine(result, self, self, static_cast<int32_t>(args.size()), args.data());
        Code_SetArgumentRelative(0);
    }
    static uint32_t At(const Picture& p, int32_t x, int32_t y) { return p.pixels[static_cast<size_t>(y * kW + x)]; }
};

TEST_F(ActionDrawTest, ShapesAndHealthBars) {
    CRoom* room = MakeDrawnRoom(kW, kH, 0x000000);
    CInstance* self = Place(room, 0, 20, 10);
    Draw_Clear(0x000000);
    Act("action_color", {0x0000FF}, self, false);
    Act("action_draw_rectangle", {0, 0, 3, 3, 0}, self, true);  // at (20, 10)
    Act("action_draw_rectangle", {0, 0, 3, 3, 0}, self, false);
    Act("action_draw_gradient_vert", {40, 0, 47, 7, 0x00FF00, 0xFF0000}, self, false);
    // Health 50: the left half of the bar in white (bar colour 5) over a silver back (3), or over nothing.
    g_World.variables.health = 50;
    Act("action_draw_health", {0, 30, 31, 37, 3, 5}, self, false);
    Act("action_draw_health", {32, 30, 63, 37, 0, 5}, self, false);
    Picture p = ReadBack();
    EXPECT_EQ(At(p, 21, 11), Argb(0x0000FF)) << "relative: at self";
    EXPECT_EQ(At(p, 1, 1), Argb(0x0000FF));
    EXPECT_EQ(At(p, 10, 5) & 0xFFFFFFu, 0u) << "untouched";
    // Green (BGR 0x00FF00) on top, blue (BGR 0xFF0000) at the bottom; the back buffer reads ARGB.
    const uint32_t top = At(p, 43, 0), bottom = At(p, 43, 7);
    EXPECT_GT(top >> 8 & 0xFF, 0xC0u) << std::hex << top;
    EXPECT_LT(top & 0xFF, 0x40u) << std::hex << top;
    EXPECT_GT(bottom & 0xFF, 0xC0u) << std::hex << bottom;
    EXPECT_LT(bottom >> 8 & 0xFF, 0x40u) << std::hex << bottom;
    EXPECT_EQ(At(p, 5, 34), Argb(0xFFFFFF)) << "the bar's filled half";
    EXPECT_EQ(At(p, 25, 34), Argb(12632256)) << "the back shows beyond the amount";
    EXPECT_EQ(At(p, 37, 34), Argb(0xFFFFFF));
    EXPECT_EQ(At(p, 57, 34) & 0xFFFFFFu, 0u) << "no back: the clear colour shows";
}

}  // namespace
