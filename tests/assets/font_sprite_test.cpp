// Sprite fonts: one frame per character, proportional spacing from the frames' pixels, the appended
// blank, dropped characters, and the code table of the FONT chunk behind font_add_sprite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/assets_state.h"
#include "assets/font.h"
#include "sprite_draw_fixture.h"

namespace {

class SpriteFont : public SpriteDrawTest {
protected:
    // No FONT chunk's code table, whatever an earlier test loaded.
    void SetUp() override {
        SpriteDrawTest::SetUp();
        g_Assets.fonts.codeTable.clear();
    }
    void TearDown() override {
        Font_Shutdown();
        g_Assets.fonts.codeTable.clear();
        SpriteDrawTest::TearDown();
    }

    // A strip of `frames` frames of 8 x 6: frame f is solid from column f to column f + 2.
    static int32_t Strip(int32_t frames) {
        Picture p(8 * frames, 6, 0);
        for (int32_t f = 0; f < frames; ++f) p.Fill(8 * f + f, 0, 8 * f + f + 3, 6, 0xFFFFFFFF);
        return AddSprite(p, frames, 0, 0);
    }

    static std::vector<uint32_t> Codes(const CFontCL* font) {
        std::vector<uint32_t> codes;
        for (const FontGlyph& g : font->glyphs) codes.push_back(g.code);
        return codes;
    }
};

TEST_F(SpriteFont, CharactersFramesAndTheBlank) {
    const int32_t five = Strip(5);
    const int32_t three = Strip(3);
    struct Case {
        const char* what;
        int32_t sprite;
        const char* characters;
        std::vector<uint32_t> codes;  // sorted
        int32_t blankShift;           // -1: no blank glyph
    };
    const Case cases[] = {
        {"three of five frames: a blank appended", five, "ABX", {32, 'A', 'B', 'X'}, 10},
        {"more characters than frames keep the blank among them", three, "AB XY", {32, 'A', 'B'}, 10},
        {"a dropped blank still counts", three, "ABX ", {'A', 'B', 'X'}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t index = Font_AddSpriteExt(c.sprite, c.characters, false, 2);
        CFontCL* font = Font_Data(index);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(Codes(font), c.codes);
        EXPECT_EQ(font->GetHeight(), 6);
        EXPECT_EQ(font->GetFirst(), static_cast<int32_t>(c.codes.front()));
        EXPECT_EQ(font->GetLast(), static_cast<int32_t>(c.codes.front() + c.codes.size()))
            << "the smallest code plus the glyph count";
        EXPECT_EQ(font->FindGlyph('B')->width, 1) << "the width field holds the frame";
        EXPECT_EQ(font->GlyphAdvance('A'), 8 + 2);
        const FontGlyph* blank = font->FindGlyph(' ');
        if (c.blankShift < 0) {
            EXPECT_EQ(blank, nullptr);
        } else {
            ASSERT_NE(blank, nullptr);
            EXPECT_EQ(blank->shift, c.blankShift);
        }
    }
}

TEST_F(SpriteFont, ProportionalSpacingAndUtf8) {
    const int32_t five = Strip(5);
    // "é" (2 bytes), "€" (3 bytes) and a character beyond 16 bits, which keeps its frame but no glyph.
    const int32_t index = Font_AddSpriteExt(five, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80Q", true, 1);
    CFontCL* font = Font_Data(index);
    EXPECT_EQ(Codes(font), (std::vector<uint32_t>{32, 'Q', 0xE9, 0x20AC}));
    const FontGlyph* e = font->FindGlyph(0xE9);
    EXPECT_EQ(e->offset, 0);
    EXPECT_EQ(e->shift, 1 + 3) << "separation + the frame's solid width";
    const FontGlyph* q = font->FindGlyph('Q');
    EXPECT_EQ(q->width, 3) << "frame 3: the 4-byte character kept frame 2";
    EXPECT_EQ(q->offset, -3);
    EXPECT_EQ(q->shift, 4);
    EXPECT_EQ(font->FindGlyph(0x1F600 & 0xFFFF), nullptr) << "no aliasing into the 16-bit codes";
}

TEST_F(SpriteFont, CodeTableAndReplacement) {
    const int32_t three = Strip(3);
    // Without a FONT chunk the codes are first, first + 1, ...
    const int32_t plain = Font_AddSprite(three, 65, false, 0);
    EXPECT_EQ(Codes(Font_Data(plain)), (std::vector<uint32_t>{32, 'A', 'B', 'C'}));
    // With a table, entry first + i (a 0 entry is a character like any other); entries past the table's
    // end fall back to the code itself.
    g_Assets.fonts.codeTable.assign(256, 0);
    g_Assets.fonts.codeTable[10] = 'x';
    g_Assets.fonts.codeTable[11] = 'y';
    g_Assets.fonts.codeTable[255] = 'z';
    EXPECT_EQ(Codes(Font_Data(Font_AddSprite(three, 10, false, 0))), (std::vector<uint32_t>{0, 32, 'x', 'y'}));
    EXPECT_EQ(Codes(Font_Data(Font_AddSprite(three, 255, false, 0))), (std::vector<uint32_t>{32, 'z', 256, 257}));
    EXPECT_EQ(Codes(Font_Data(Font_AddSprite(three, 2147483647, false, 0))),
              (std::vector<uint32_t>{32, 0xFFFD}));
    // Replacing takes the codes themselves and keeps the slot's name.
    ASSERT_TRUE(Font_ReplaceSprite(plain, three, 10, false, 0));
    EXPECT_EQ(Codes(Font_Data(plain)), (std::vector<uint32_t>{10, 11, 12, 32}));
    EXPECT_STREQ(Font_GetName(plain), "__newfont0");
    ASSERT_TRUE(Font_ReplaceSpriteExt(plain, three, "a b", false, 0));
    EXPECT_EQ(Codes(Font_Data(plain)), (std::vector<uint32_t>{32, 'a', 'b'}));
    EXPECT_FALSE(Font_ReplaceSpriteExt(99, three, "a", false, 0));
    EXPECT_FALSE(Font_ReplaceSprite(-1, three, 0, false, 0));
}

}  // namespace
