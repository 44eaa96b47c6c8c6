// draw_path on a real device: the line strip along the path in the draw colour, moved to (x, y) or drawn
// where it lies, and a missing path reported.
#include "../graphics/draw_fixture.h"
#include "assets/builtins_sprite.h"
#include "script/builtin.h"
#include "script/function_table.h"
#include "world/path.h"
#include "support/builtin_family.h"

namespace {

class PathDraw : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        int32_t id;
        if (!Code_Function_Find("draw_path", &id)) cltest::RegisterBuiltinFamily(BuiltinFamily::kGraphic);
    }
    void TearDown() override {
        Path_FreeAll();
        DrawTest::TearDown();
    }
    static void DrawPath(double path, double x, double y, double absolute) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find("draw_path", &id));
        const double values[4] = {path, x, y, absolute};
        RValue args[4];
        for (int i = 0; i < 4; ++i) RValue_InitReal(&args[i], values[i]);
        RValue result;
        RValue_InitReal(&result, 0);
        Code_Function_Get(id)->routine(result, nullptr, nullptr, 4, args);
    }
    // The pixels of a row or column that are not the clear colour.
    static int32_t Lit(const Picture& p, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        int32_t count = 0;
        for (int32_t y = y1; y <= y2; ++y)
            for (int32_t x = x1; x <= x2; ++x) count += p.at(x, y) == 0xFFFF0000u;
        return count;
    }
};

TEST_F(PathDraw, TheLineFollowsThePathInTheDrawColour) {
    const int32_t path = Path_Add();
    Path_Get(path)->SetPoints({{10.5f, 20.5f, 100}, {90.5f, 20.5f, 100}, {90.5f, 100.5f, 100}}, kPathStraight, false);
    Draw_Clear(0xFF000000);
    Draw_SetColor(0x0000FF);  // red
    DrawPath(path, 0, 0, 1);
    Picture absolute = ReadBack();
    EXPECT_GE(Lit(absolute, 12, 20, 88, 20), 70) << "the first leg along row 20";
    EXPECT_GE(Lit(absolute, 90, 22, 90, 98), 70) << "the second leg down column 90";
    EXPECT_EQ(Lit(absolute, 0, 0, kW - 1, 15), 0);
    EXPECT_EQ(Lit(absolute, 0, 22, 85, kH - 1), 0) << "nothing off the path";

    // Relative: the start moves to (x, y).
    Draw_Clear(0xFF000000);
    DrawPath(path, 20.5, 5.5, 0);
    Picture moved = ReadBack();
    EXPECT_GE(Lit(moved, 22, 5, 98, 5), 70);
    EXPECT_GE(Lit(moved, 100, 7, 100, 83), 70);
    EXPECT_EQ(Lit(moved, 0, 20, 95, 20), 0);

    ClearError();
    DrawPath(path + 1, 0, 0, 1);
    EXPECT_NE(LastError().find("Trying to drawn non-existing path."), std::string::npos) << LastError();
    // A path shorter than two pixels draws nothing and reports nothing.
    const int32_t dot = Path_Add();
    Path_Get(dot)->SetPoints({{5, 5, 100}, {6, 5, 100}}, kPathStraight, false);
    ClearError();
    Draw_Clear(0xFF000000);
    DrawPath(dot, 0, 0, 1);
    EXPECT_EQ(Lit(ReadBack(), 0, 0, kW - 1, kH - 1), 0);
    EXPECT_EQ(LastError(), "");
}

}  // namespace
