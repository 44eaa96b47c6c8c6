// draw_highscore on a real device: each place's name starts at the left edge and its score ends at the right
// edge, places a whole (y2 - y1) / 10 pixels apart, in the current font, colour and alignment.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../assets/sprite_draw_fixture.h"
#include "assets/builtins_sprite.h"
#include "assets/font.h"
#include "assets/text.h"
#include "graphics/draw_colour.h"
#include "script/instance.h"
#include "script/script_fixtures.h"
#include "shell/highscore.h"
#include "shell/shell_state.h"
#include "support/builtin_family.h"

namespace {

using scripttest::Real;
using scripttest::String;

class HighScoreDraw : public SpriteDrawTest {
protected:
    void SetUp() override {
        SpriteDrawTest::SetUp();
        if (HasFatalFailure()) return;
        Shell_ResetState();
        HighScore_Reset();
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kGraphic);
        self = new CInstance(0, 0, 100001, -1, false);
        Text_Shutdown();
        ClearTarget();
    }
    void TearDown() override {
        delete self;
        Text_Shutdown();
        Font_Clear();
        g_Script.builtins.CurrentBuiltin = nullptr;
        Code_Function_Clear();
        Shell_ResetState();
        SpriteDrawTest::TearDown();
    }
    void Call(const char* name, std::vector<RValue> args) { RValue r = CallBuiltin(self, name, std::move(args)); RValue_Free(&r); }
    double Width(const std::string& text) { return TakeReal(CallBuiltin(self, "string_width", {String(text.c_str())})); }

    // The table drawn by draw_highscore against the same names and scores drawn one by one with draw_text where
    // the layout puts them.
    void ExpectLayout(double x1, double y1, double x2, double y2) {
        ClearTarget();
        RValue args[4];
        for (int i = 0; i < 4; ++i) RValue_InitReal(&args[i], i == 0 ? x1 : i == 1 ? y1 : i == 2 ? x2 : y2);
        RValue result;
        RValue_InitReal(&result, 0);
        F_DrawHighscore(result, self, self, 4, args);
        const Picture table = ReadBack();

        ClearTarget();
        const int step = (static_cast<int>(y2) - static_cast<int>(y1)) / kHighScorePlaces;
        for (int place = 1; place <= kHighScorePlaces; ++place) {
            const double y = y1 + (place - 1) * step;
            const std::string score = std::to_string(HighScore_Value(place));
            Call("draw_text", {Real(x1), Real(y), String(HighScore_Name(place))});
            Call("draw_text", {Real(x2 - Width(score)), Real(y), String(score.c_str())});
        }
        const Picture expected = ReadBack();
        int differ = 0, lit = 0;
        for (size_t i = 0; i < table.pixels.size(); ++i) {
            differ += table.pixels[i] != expected.pixels[i];
            lit += (table.pixels[i] & 0xFFFFFF) != 0;
        }
        EXPECT_GT(lit, 100) << "nothing drawn";
        EXPECT_EQ(differ, 0) << "box (" << x1 << ", " << y1 << ") - (" << x2 << ", " << y2 << ")";
    }

    CInstance* self = nullptr;
};

TEST_F(HighScoreDraw, NamesStartAtTheLeftScoresEndAtTheRightPlacesAWholeStepApart) {
    HighScore_Add("Ann", 1200);
    HighScore_Add("Bo", 35);
    HighScore_Add("Cy", 7);
    Draw_SetColor(0xFFFFFF);
    struct Box {
        double x1, y1, x2, y2;
    };
    // The second and third boxes' heights do not divide by ten: the step is cut to a whole number.
    for (Box box : {Box{2, 0, 126, 120}, Box{4, 3, 120, 128}, Box{0, 1, 100, 119}}) ExpectLayout(box.x1, box.y1, box.x2, box.y2);
}

TEST_F(HighScoreDraw, TheTableTakesTheCurrentColourAndAlignment) {
    HighScore_Add("Ann", 1200);
    Draw_SetColor(0x00FF00);
    Call("draw_set_halign", {Real(1)});
    ExpectLayout(64, 0, 120, 120);
    const Picture p = ReadBack();
    int green = 0, other = 0;
    for (uint32_t px : p.pixels) {
        if ((px & 0xFFFFFF) == 0) continue;
        ((px & 0xFFFFFF) == 0x00FF00 ? green : other) += 1;
    }
    EXPECT_GT(green, 0);
    EXPECT_EQ(other, 0) << "text in a colour other than the current one";
    // Centred at x1, names reach left of it.
    int leftOfX1 = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < 60; ++x) leftOfX1 += (p.at(x, y) & 0xFFFFFF) != 0;
    EXPECT_GT(leftOfX1, 0) << "the alignment was not applied";
}

}  // namespace
