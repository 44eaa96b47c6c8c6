// Text drawn on a real device through the built-ins: the ink of each text lies where string_width and
// string_height say, alignment moves it by the measured amounts, '#' breaks lines, and the font
// routines of the resource family answer for missing fonts as scripts expect.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "assets/assets_state.h"
#include "assets/builtins_sprite.h"
#include "assets/builtins_text.h"
#include "assets/font.h"
#include "assets/text.h"
#include "graphics/overlay.h"
#include "graphics/draw_colour.h"
#include "graphics/graphics_state.h"
#include "graphics/save_folders.h"
#include "graphics/tpage.h"
#include "script/array.h"
#include "script/function_table.h"
#include "script/instance.h"
#include "script/script_fixtures.h"
#include "sprite_draw_fixture.h"
#include "world/builtins_resource.h"
#include "support/builtin_family.h"

namespace {

using scripttest::Real;
using scripttest::String;

// The size of one frame in the strip the sprite font is made from; the expected widths and heights
// there are computed from it.
constexpr int32_t kTextFrameW = 8, kTextFrameH = 6;

// The smallest rectangle holding every lit pixel; empty (right < left) when nothing is lit.
struct Ink {
    // The bounds start inverted, so the first lit pixel sets all four and an untouched Ink counts
    // as empty. Right and bottom are inclusive: ink in column 5 alone has left 5 and right 5.
    int32_t left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    bool Empty() const { return right < left; }
};

Ink InkOf(const Picture& p) {
    Ink ink;
    for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
            // Only colour counts, not alpha. Black text on the cleared target would therefore
            // leave no ink.
            if ((p.at(x, y) & 0xFFFFFF) == 0) continue;
            ink.left = std::min(ink.left, x);
            ink.top = std::min(ink.top, y);
            ink.right = std::max(ink.right, x);
            ink.bottom = std::max(ink.bottom, y);
        }
    }
    return ink;
}

// Runs the text and font built-ins by name, as a script would, against a real render target. The
// tests measure with the string_ functions, draw with the draw_text ones, and compare the measured
// numbers with the pixels read back.
class TextBuiltins : public SpriteDrawTest, public SaveFolders {
protected:
    void SetUp() override {
        SpriteDrawTest::SetUp();
        // A fatal failure in the base setup returns here but does not stop this function, so it
        // has to be asked for. TearDown still copes, as self is then null and deleting null does
        // nothing.
        if (HasFatalFailure()) return;
        // The table is emptied before the two families are registered, so calls by name find just
        // these built-ins.
        Code_Function_Clear();
        cltest::RegisterBuiltinFamily(BuiltinFamily::kGraphic);
        cltest::RegisterBuiltinFamily(BuiltinFamily::kResource);
        self = new CInstance(0, 0, 100001, -1, false);
        // Text state such as the current font and the alignment lasts between calls; starting from
        // a shut-down state keeps one test from shifting the text of the next.
        Text_Shutdown();
        // White keeps the colours of sprite and page glyphs unchanged and makes plain text count
        // as ink in InkOf.
        Draw_SetColor(0xFFFFFF);
        ClearTarget();
    }
    void TearDown() override {
        delete self;
        Text_Shutdown();
        Font_Clear();
        g_Script.builtins.CurrentBuiltin = nullptr;
        Code_Function_Clear();
        SpriteDrawTest::TearDown();
    }

    // Hands the raw result to the caller, who frees it when it is a string, array or other held
    // value. CallReal and CallString below do that work for the plain cases.
    RValue Call(const char* name, std::vector<RValue> args = {}) { return CallBuiltin(self, name, std::move(args)); }
    double CallReal(const char* name, std::vector<RValue> args = {}) { return TakeReal(Call(name, std::move(args))); }
    std::string CallString(const char* name, std::vector<RValue> args = {}) {
        RValue r = Call(name, std::move(args));
        // The text belongs to the value, so it is copied before the value is freed. A result that
        // is no string becomes "?", which keeps it apart from a real empty string such as the one
        // font_get_fontname gives.
        const char* text = RValue_Kind(&r) == VALUE_STRING ? RValue_GetCString(&r) : nullptr;
        std::string value = text ? text : "?";
        RValue_Free(&r);
        return value;
    }

    // Draws the text at (x, y) on a cleared target and returns its ink.
    Ink DrawInk(const char* text, double x, double y, int32_t separation = -1, int32_t width = -1) {
        ClearTarget();
        // Plain draw_text is used only when neither a separation nor a width is given. A width of
        // 0 is a real request and goes to draw_text_ext.
        if (width < 0 && separation < 0) Call("draw_text", {Real(x), Real(y), String(text)});
        else Call("draw_text_ext", {Real(x), Real(y), String(text), Real(separation), Real(width)});
        return InkOf(ReadBack());
    }

    // A TrueType font from the Debian font package, copied into the game folder.
    int32_t AddDejaVu(int32_t size) {
        const std::filesystem::path source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        // The font may not be installed; -1 lets the callers skip their test instead of failing
        // it.
        if (!std::filesystem::exists(source)) return -1;
        std::filesystem::copy_file(source, game + "DejaVuSans.ttf",
                                   std::filesystem::copy_options::overwrite_existing);
        // After the size come bold and italic, both off, and the first and last character, 32 to
        // 128.
        return static_cast<int32_t>(CallReal(
            "font_add", {String("DejaVuSans.ttf"), Real(size), Real(0), Real(0), Real(32), Real(128)}));
    }

    // Each text's ink lies inside the measured box at the alignment's offset.
    void CheckInkInsideMeasure(const char* fontName) {
        // The texts cover a single line, letters reaching below the baseline, several lines by
        // '#', and inner spaces.
        const char* texts[] = {"Hello", "Tg#jq", "A#B#C", "x y z"};
        for (const char* text : texts) {
            for (int32_t halign = 0; halign <= 2; ++halign) {
                for (int32_t valign = 0; valign <= 2; ++valign) {
                    Call("draw_set_halign", {Real(halign)});
                    Call("draw_set_valign", {Real(valign)});
                    const auto w = static_cast<int32_t>(CallReal("string_width", {String(text)}));
                    const auto h = static_cast<int32_t>(CallReal("string_height", {String(text)}));
                    const int32_t x = 64, y = 64;
                    const Ink ink = DrawInk(text, x, y);
                    // The halves are integer divisions: a centred text 41 wide at x 64 starts at
                    // 64 - 20 = 44, a right-aligned one at 64 - 41 = 23.
                    const int32_t left = x - (halign == 1 ? w / 2 : halign == 2 ? w : 0);
                    const int32_t top = y - (valign == 1 ? h / 2 : valign == 2 ? h : 0);
                    SCOPED_TRACE(std::string(fontName) + " \"" + text + "\" halign " + std::to_string(halign) +
                                 " valign " + std::to_string(valign));
                    ASSERT_FALSE(ink.Empty());
                    // Anti-aliased edges may spill a pixel left of a glyph's rounded offset.
                    EXPECT_GE(ink.left, left - 1);
                    // The ink's edge is the last lit column while left + w is the first column
                    // past the box, hence strictly less.
                    EXPECT_LT(ink.right, left + w);
                    EXPECT_GE(ink.top, top);
                    EXPECT_LT(ink.bottom, top + h);
                    // The box is tight: the ink reaches into its last quarter both ways.
                    EXPECT_GE(ink.right, left + w - w / 4 - 2);
                    // For a text 32 high the last lit row must be at least 32 - 8 - 4 = 20 rows
                    // below the top.
                    EXPECT_GE(ink.bottom, top + h - h / 4 - 4);
                }
            }
        }
        // Alignment is kept between calls, so it goes back to left and top before the test draws
        // anything more.
        Call("draw_set_halign", {Real(0)});
        Call("draw_set_valign", {Real(0)});
    }

    CInstance* self = nullptr;
};

// No font is selected here, so the text falls to the built-in one.
TEST_F(TextBuiltins, BuiltInFontInkLiesInsideTheMeasuredBox) { CheckInkInsideMeasure("built-in"); }

TEST_F(TextBuiltins, TrueTypeFontInkLiesInsideTheMeasuredBox) {
    const int32_t font = AddDejaVu(14);
    if (font < 0) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    Call("draw_set_font", {Real(font)});
    // Rules out a font that was added but measures next to nothing, before the box checks rely on
    // its widths.
    EXPECT_GT(CallReal("string_width", {String("Hello")}), 20);
    CheckInkInsideMeasure("DejaVuSans 14");
}

TEST_F(TextBuiltins, HashBreaksLinesAndEscapedHashDoesNot) {
    // The height of one line is the unit for the counts below, so the test does not depend on the
    // built-in font's size.
    const double lineHeight = CallReal("string_height", {String("A")});
    ASSERT_GT(lineHeight, 0);
    EXPECT_EQ(CallReal("string_height", {String("A#B")}), 2 * lineHeight);
    // The script sees a backslash and a '#', since C++ itself uses up one of the two backslashes.
    EXPECT_EQ(CallReal("string_height", {String("A\\#B")}), lineHeight);
    const double hashWidth = CallReal("string_width", {String("\\#")});
    EXPECT_GT(hashWidth, 0) << "an escaped '#' is a character";
    EXPECT_EQ(CallReal("string_width", {String("#")}), 0) << "a lone '#' is a line break";
    // The sum is exact: the backslash adds no width of its own, and neighbouring characters do not
    // change each other's.
    EXPECT_EQ(CallReal("string_width", {String("A\\#B")}),
              CallReal("string_width", {String("A")}) + hashWidth + CallReal("string_width", {String("B")}));
    // The separation is the step from one line to the next, and the last line still counts with
    // its own height. Two lines at 30 thus give 30 plus one line height, not 60.
    EXPECT_EQ(CallReal("string_height_ext", {String("A#B"), Real(30), Real(-1)}), lineHeight + 30);
    const Ink two = DrawInk("A#B", 10, 10);
    const Ink one = DrawInk("A\\#B", 10, 10);
    // Both texts start at y 10, so the second line begins at 10 + lineHeight and only the broken
    // text has ink beyond it.
    EXPECT_GT(two.bottom, 10 + lineHeight) << "B sits on the second line";
    EXPECT_LT(one.bottom, 10 + lineHeight);
    EXPECT_GT(one.right, two.right) << "A#B on one line is wider than its widest line";
}

// Line feeds break lines only when nothing wraps: a negative width or exactly 10,000,000. Any other
// width wraps, however wide, and then only '#' breaks.
TEST_F(TextBuiltins, LineFeedsBreakLinesOnlyWithoutWrapping) {
    const double line = CallReal("string_height", {String("A")});
    ASSERT_GT(line, 0);
    // The value 10,000,000 is tried together with its neighbour 10,000,001 to show that it is
    // matched exactly and is not a threshold. 2e9 is huge but still fits a 32-bit integer.
    const struct {
        double width;
        double lines;
    } cases[] = {{-1, 2}, {-7, 2}, {10000000, 2}, {10000001, 1}, {2e9, 1}, {100, 1}};
    for (const auto& c : cases) {
        // "A" and "B" fit side by side in each of the wrapping widths, so wrapping adds no line by
        // itself and a second line could come only from the line feed.
        EXPECT_EQ(CallReal("string_height_ext", {String("A\nB"), Real(-1), Real(c.width)}), c.lines * line)
            << "width " << c.width;
    }
}

TEST_F(TextBuiltins, WrappedTextStaysInsideItsWidth) {
    const char* text = "the quick brown fox jumps";
    const auto wide = CallReal("string_width", {String(text)});
    // Half the width forces wrapping. Two lines would do only if a gap between words fell near the
    // middle of the text, but "brown" stands there, so at least three lines are expected.
    const int32_t width = static_cast<int32_t>(wide / 2);
    const double w = CallReal("string_width_ext", {String(text), Real(-1), Real(width)});
    const double h = CallReal("string_height_ext", {String(text), Real(-1), Real(width)});
    EXPECT_LE(w, width);
    EXPECT_GE(h, 3 * CallReal("string_height", {String("x")}));
    // Drawn from (0, 0) with left and top alignment, so the ink's edges can be compared with the
    // measured size directly.
    const Ink ink = DrawInk(text, 0, 0, -1, width);
    EXPECT_LT(ink.right, w);
    EXPECT_LT(ink.bottom, h);
    // Zero is not negative, so it asks for wrapping, and no character fits into it.
    EXPECT_EQ(CallReal("string_width_ext", {String("abc"), Real(-1), Real(0)}), 0) << "width 0 lays out nothing";
    const Ink none = DrawInk("abc", 0, 0, -1, 0);
    EXPECT_TRUE(none.Empty());
}

// A number with a fraction is written with two decimals and a whole one with none: 3.5 draws as
// "3.50" and 3 as "3". Comparing whole pictures proves the text without reading glyphs.
TEST_F(TextBuiltins, ValuesDrawAsTheirText) {
    ClearTarget();
    Call("draw_text", {Real(10), Real(10), Real(3.5)});
    const Picture real = ReadBack();
    ClearTarget();
    Call("draw_text", {Real(10), Real(10), String("3.50")});
    EXPECT_EQ(Diff(ReadBack(), real), "");
    ClearTarget();
    Call("draw_text", {Real(10), Real(10), Real(3)});
    const Picture whole = ReadBack();
    ClearTarget();
    Call("draw_text", {Real(10), Real(10), String("3")});
    EXPECT_EQ(Diff(ReadBack(), whole), "");
}

TEST_F(TextBuiltins, PlainDrawersTimeThemselvesUnderTheOverlaysTextMarker) {
    struct Case {
        const char* what;
        const char* name;
        std::vector<RValue> args;
        bool marked;
    };
    // The colour drawer paints black, which does not matter here: the test looks at the markers,
    // not at the pixels.
    const Case cases[] = {
        {"draw_text", "draw_text", {Real(1), Real(1), String("a")}, true},
        {"draw_text_transformed", "draw_text_transformed", {Real(1), Real(1), String("a"), Real(1), Real(1), Real(0)}, true},
        {"a colour drawer", "draw_text_colour", {Real(1), Real(1), String("a"), Real(0), Real(0), Real(0), Real(0), Real(1)},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting a frame in each round sets the marker count back to 1, so a drawer that times
        // itself brings it to 2 whatever ran before.
        Overlay_BeginFrame();  // the frame's "Total" marker
        Call(c.name, c.args);
        const OverlayState& overlay = g_Graphics.overlay;
        ASSERT_EQ(overlay.markerCount, c.marked ? 2 : 1);
        if (!c.marked) continue;
        EXPECT_STREQ(overlay.markers[1].name, "Text");
        EXPECT_EQ(overlay.markers[1].colour, 0xFFFF00u);
        // The depth of 1 is the frame's own marker, which stays open; a text marker left open
        // would make it 2.
        EXPECT_EQ(overlay.depth, 1) << "the marker is closed again";
    }
}

TEST_F(TextBuiltins, GradientsRunAcrossTheStringAndSurviveNoWidth) {
    ClearTarget();
    // Red on the left to blue on the right: the left ink is redder than the right ink.
    Call("draw_text_colour", {Real(0), Real(0), String("HHHHHHHH"), Real(0x0000FF), Real(0xFF0000), Real(0xFF0000),
                              Real(0x0000FF), Real(1)});
    const Picture p = ReadBack();
    const Ink ink = InkOf(p);
    // Without ink the bounds are still the starting values, and the column searches below would
    // read far outside the picture.
    ASSERT_FALSE(ink.Empty());
    // Red minus blue of the topmost lit pixel in a column: positive is redder, negative bluer, 0
    // an unlit or balanced column. Pictures read back hold red in the high byte, while the colours
    // given to the built-ins hold it in the low one, so 0x0000FF is red there.
    auto redAt = [&](int32_t x) {
        for (int32_t y = ink.top; y <= ink.bottom; ++y)
            if (p.at(x, y) & 0xFFFFFF) return static_cast<int>((p.at(x, y) >> 16) & 0xFF) - static_cast<int>(p.at(x, y) & 0xFF);
        return 0;
    };
    // Columns that tell nothing are skipped from both ends inwards, so the comparison uses the
    // outermost columns with a clear tint.
    int32_t leftX = ink.left, rightX = ink.right;
    while (leftX < ink.right && redAt(leftX) == 0) ++leftX;
    while (rightX > ink.left && redAt(rightX) == 0) --rightX;
    EXPECT_GT(redAt(leftX), 0);
    EXPECT_LT(redAt(rightX), 0);
    // Strings without width: nothing to spread a gradient over, and nothing drawn.
    for (const char* text : {"", "\xE4\xB8\x80", " "}) {
        ClearTarget();
        Call("draw_text_colour", {Real(0), Real(0), String(text), Real(0x0000FF), Real(0xFF0000), Real(0xFF0000),
                                  Real(0x0000FF), Real(1)});
        // The same texts also go through the longest drawer, with scale 2, a turn of 30 degrees
        // and four different corner colours, so that path too must cope with a text of no width.
        Call("draw_text_ext_transformed_colour", {Real(20), Real(20), String(text), Real(-1), Real(-1), Real(2),
                                                  Real(2), Real(30), Real(0xFF), Real(0xFF00), Real(0xFF0000),
                                                  Real(0xFFFFFF), Real(1)});
        EXPECT_TRUE(InkOf(ReadBack()).Empty()) << text;
    }
}

TEST_F(TextBuiltins, TransformedTextScalesItsInk) {
    const Ink plain = DrawInk("Hi", 10, 10);
    ClearTarget();
    Call("draw_text_transformed", {Real(10), Real(10), String("Hi"), Real(2), Real(2), Real(0)});
    const Ink twice = InkOf(ReadBack());
    ASSERT_FALSE(plain.Empty());
    ASSERT_FALSE(twice.Empty());
    // Distances are taken from the anchor at 10. Ink ending 19 pixels from it covers 20 columns;
    // doubled it covers 40 and ends at 39, not 38. The tolerance of 2 takes in this one pixel and
    // the rounding of edges.
    EXPECT_NEAR(twice.right - 10, 2 * (plain.right - 10), 2);
    EXPECT_NEAR(twice.bottom - 10, 2 * (plain.bottom - 10), 2);
    ClearTarget();
    // A quarter turn counter-clockwise: the text runs up the screen from (60, 100).
    Call("draw_text_transformed", {Real(60), Real(100), String("Hi"), Real(1), Real(1), Real(90)});
    const Ink turned = InkOf(ReadBack());
    ASSERT_FALSE(turned.Empty());
    // After the turn the text's own right points up and its own down points right, so the ink lies
    // above and to the right of the anchor.
    EXPECT_LE(turned.bottom, 100);
    EXPECT_GE(turned.left, 60);
    EXPECT_GT(turned.bottom - turned.top, turned.right - turned.left);
}

TEST_F(TextBuiltins, MissingFontsAnswerWithTheirDefaults) {
    struct Case {
        const char* name;
        double expected;
    };
    // No font has been added, so index 7 is missing. Most queries answer 0, but the first and last
    // character answer -1.
    const Case reals[] = {{"font_exists", 0},   {"font_get_size", 0},   {"font_get_bold", 0},
                          {"font_get_italic", 0}, {"font_get_first", -1}, {"font_get_last", -1}};
    for (const Case& c : reals) EXPECT_EQ(CallReal(c.name, {Real(7)}), c.expected) << c.name;
    EXPECT_EQ(CallString("font_get_name", {Real(7)}), "<undefined>");
    EXPECT_EQ(CallString("font_name", {Real(-1)}), "<undefined>");
    // Unlike the two name queries above, this one answers an empty string.
    EXPECT_EQ(CallString("font_get_fontname", {Real(7)}), "");
    EXPECT_EQ(CallReal("font_delete", {Real(7)}), 0);
    EXPECT_EQ(ErrorMessage(), "Trying to delete non-existing font.");
    EXPECT_EQ(CallReal("font_replace", {Real(7), String("x.ttf"), Real(12), Real(0), Real(0), Real(32), Real(128)}), 0);
    EXPECT_EQ(ErrorMessage(), "Trying to replace non-existing font.");
    // Sprite 99 does not exist either; a failed addition answers -1 where the failed delete and
    // replace answer 0.
    EXPECT_EQ(CallReal("font_add_sprite", {Real(99), Real(32), Real(1), Real(1)}), -1);
    EXPECT_EQ(ErrorMessage(), "Trying to create font from non-existing sprite.");
    Call("font_get_uvs", {Real(7), Real(0)});
    EXPECT_EQ(ErrorMessage(), "trying to get texture from non-existing font");
    // A missing font selects the built-in one.
    Call("draw_set_font", {Real(7)});
    // The missing index itself is not kept: the current font becomes -1, and measuring goes on
    // with the built-in font.
    EXPECT_EQ(g_Assets.text.currentFont, -1);
    EXPECT_GT(CallReal("string_width", {String("abc")}), 0);
}

// The test needs the added and the built-in font to differ in height, because after the delete
// that difference shows which font is in use.
TEST_F(TextBuiltins, AddedFontAnswersItsQueriesAndDeletes) {
    const int32_t font = AddDejaVu(16);
    if (font < 0) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    EXPECT_EQ(CallReal("font_exists", {Real(font)}), 1);
    EXPECT_EQ(CallReal("font_get_size", {Real(font)}), 16);
    EXPECT_EQ(CallString("font_get_fontname", {Real(font)}), "DejaVuSans.ttf");
    EXPECT_EQ(CallReal("font_get_first", {Real(font)}), 32);
    Call("draw_set_font", {Real(font)});
    const double big = CallReal("string_height", {String("A")});
    Call("draw_set_font", {Real(-1)});
    EXPECT_NE(CallReal("string_height", {String("A")}), big);
    // The font is selected again so that the delete hits the font currently drawn with.
    Call("draw_set_font", {Real(font)});
    EXPECT_EQ(CallReal("font_delete", {Real(font)}), 1);
    EXPECT_EQ(CallReal("font_exists", {Real(font)}), 0);
    // The deleted font is no longer drawn with: the built-in one takes over.
    EXPECT_NE(CallReal("string_height", {String("A")}), big);
    EXPECT_FALSE(DrawInk("A", 10, 10).Empty());
}

TEST_F(TextBuiltins, SpriteFontsDrawFramesAndFillEmptySlots) {
    // One 24 x 6 strip cut into three frames with the origin at the top left.
    const int32_t sprite = AddSprite(Gradient(kTextFrameW * 3, kTextFrameH), 3, 0, 0);
    // The string maps characters to frames in order, A to 0, B to 1 and C to 2. The 0 turns
    // proportional widths off and the 2 is the gap after each character.
    const auto font = static_cast<int32_t>(CallReal("font_add_sprite_ext", {Real(sprite), String("ABC"), Real(0), Real(2)}));
    ASSERT_GE(font, 0);
    Call("draw_set_font", {Real(font)});
    // Each character advances by its frame and the gap: 2 * (8 + 2) = 20, with the gap after the
    // last one counted too.
    EXPECT_EQ(CallReal("string_width", {String("AB")}), 2 * (kTextFrameW + 2));
    EXPECT_EQ(CallReal("string_height", {String("A#C")}), 2 * kTextFrameH);
    EXPECT_EQ(CallReal("string_width", {String("A?B")}), 2 * (kTextFrameW + 2)) << "a missing character adds nothing";
    const Ink ink = DrawInk("CA", 20, 30);
    EXPECT_EQ(ink.left, 20);
    EXPECT_EQ(ink.top, 30);
    // C fills columns 20 to 27, the gap takes 28 and 29, and A fills 30 to 37. The gap after A has
    // no ink.
    EXPECT_EQ(ink.right, 20 + kTextFrameW + 2 + kTextFrameW - 1);
    EXPECT_EQ(ink.bottom, 30 + kTextFrameH - 1);
    // The frames drawn are C's (frame 2) and then A's (frame 0).
    const Picture p = ReadBack();
    const Picture strip = Gradient(kTextFrameW * 3, kTextFrameH);
    // Drawing C first shows that the map decides the frame, not the order in the text: frame 2
    // starts at column 16 of the strip. Alpha is masked off because only the colours are compared.
    EXPECT_EQ(p.at(20, 30) & 0xFFFFFF, strip.at(2 * kTextFrameW, 0) & 0xFFFFFF);
    EXPECT_EQ(p.at(20 + kTextFrameW + 2, 30) & 0xFFFFFF, strip.at(0, 0) & 0xFFFFFF);

    // An emptied slot is reported and filled all the same.
    ASSERT_EQ(CallReal("font_delete", {Real(font)}), 1);
    // The call records an error and still answers 1, so a recorded message does not mean here that
    // the replacement failed. The next lines show the real failure: a missing sprite answers 0.
    EXPECT_EQ(CallReal("font_replace_sprite_ext", {Real(font), Real(sprite), String("XY"), Real(0), Real(0)}), 1);
    EXPECT_EQ(ErrorMessage(), "Trying to replace non-existing font.");
    EXPECT_EQ(CallReal("font_exists", {Real(font)}), 1);
    EXPECT_EQ(CallReal("font_replace_sprite", {Real(font), Real(99), Real(32), Real(0), Real(0)}), 0);
    EXPECT_EQ(ErrorMessage(), "Trying to replace font from non-existing sprite.");
}

TEST_F(TextBuiltins, PageFontsDrawTheirGlyphRectanglesFromTheEntry) {
    // Glyphs A and B inside a page entry that starts at (16, 8) of a 64 x 32 page.
    const Picture page = Gradient(64, 32);
    const auto texture = static_cast<int16_t>(MakeTexture(page));
    g_Graphics.pages.entries.push_back({16, 8, 32, 16, 0, 0, 32, 16, 32, 16, texture});
    // Static because the page table keeps the record's address. A record is added along with the
    // entry so that the two lists grow together.
    static uint8_t record[kTPageEntrySize];
    g_Graphics.pages.records.push_back(record);
    // Taken after the entry is added; the font keeps this pointer, so no further entry should be
    // added while it is in use.
    TPageEntry* entry = &g_Graphics.pages.entries.back();
    auto* font = new CFontCL();
    font->pageEntry = entry;
    // Character, position inside the entry, size, advance and left offset: A is 4 x 5 at (2, 1),
    // advances by 6 and is drawn 1 to the right. B is 3 x 4 at (10, 3), advances by 4 and has no
    // offset.
    font->glyphs.push_back({'A', 2, 1, 4, 5, 6, 1});
    font->glyphs.push_back({'B', 10, 3, 3, 4, 4, 0});
    font->lineHeight = 5;
    g_Assets.fonts.fonts.push_back(font);
    // Fonts and names are matched by index, so a font without a name still needs its place in the
    // second list.
    g_Assets.fonts.names.push_back(nullptr);
    const auto index = static_cast<int32_t>(g_Assets.fonts.fonts.size() - 1);
    Call("draw_set_font", {Real(index)});
    EXPECT_EQ(CallReal("string_width", {String("AB")}), 10);

    ClearTarget();
    Call("draw_text", {Real(10), Real(20), String("AB")});
    // A lands at x 10 + 1 = 11 and is read from the page at (16 + 2, 8 + 1) = (18, 9). B starts
    // after A's advance of 6, at x 16, and is read from (26, 11).
    Picture want(kW, kH, 0);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 4; ++x) want.at(11 + x, 20 + y) = page.at(18 + x, 9 + y);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 3; ++x) want.at(16 + x, 20 + y) = page.at(26 + x, 11 + y);
    EXPECT_EQ(Diff(want, ReadBack()), "");

    // The font's own scale stretches the glyph and its offset.
    font->scaleX = 2;
    ClearTarget();
    Call("draw_text", {Real(10), Real(20), String("A")});
    want = Picture(kW, kH, 0);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 8; ++x) want.at(12 + x, 20 + y) = page.at(18 + x / 2, 9 + y);
    EXPECT_EQ(Diff(want, ReadBack()), "");

    RValue uvs = Call("font_get_uvs", {Real(index), Real(0)});
    ASSERT_EQ(RValue_Kind(&uvs), VALUE_ARRAY);
    const RValueArrayRow& row = uvs.val.array->rows[0];
    ASSERT_EQ(row.length, 4);
    // The entry's corners as fractions of the page: 16 / 64 and 8 / 32 for the left and top, 48 /
    // 64 and 24 / 32 for the right and bottom.
    EXPECT_EQ(row.values[0].val.real, 0.25);
    EXPECT_EQ(row.values[1].val.real, 0.25);
    EXPECT_EQ(row.values[2].val.real, 0.75);
    EXPECT_EQ(row.values[3].val.real, 0.75);
    RValue_Free(&uvs);
    RValue handle = Call("font_get_texture", {Real(index)});
    ASSERT_EQ(RValue_Kind(&handle), VALUE_PTR);
    // A script gets the texture as an opaque pointer value; turned back into a handle, it must
    // lead to the very entry the font draws from.
    EXPECT_EQ(TextureHandle_PageEntry(reinterpret_cast<intptr_t>(handle.val.pointer)), entry);
    RValue_Free(&handle);
}

}  // namespace
