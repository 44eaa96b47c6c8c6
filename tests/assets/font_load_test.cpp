// FONT chunks built by the project's data-file builder, read by the real loader: entries with their
// page entries and glyphs, empty slots, the code table, sprite fonts over it, and damaged chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../shell/game_data_fixture.h"
#include "assets/font.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "graphics/tpage.h"

namespace {

class FontLoad : public gamedata::LoadTest {};

std::string FontRecipe(const std::string& fonts, const std::string& damage = "[]", const std::string& extra = "") {
    return R"({"bytecode_version": 16, "textures": [{"hex": "00"}],
               "tpag": [{"source": [4, 8, 64, 32], "target": [0, 0, 64, 32], "full": [64, 32], "texture": 0}],
               "fonts": [)" +
           fonts + R"(], "damage": )" + damage + extra + "}";
}

std::string CodeTable() {
    // Entry i holds 1000 + i.
    std::string codes;
    for (int i = 0; i < 256; ++i) codes += (i ? ", " : "") + std::to_string(1000 + i);
    return "[" + codes + "]";
}

const std::string kFonts =
    "null,"
    R"({"name": "fnt_main", "face": "Sans", "size": 14, "bold": true, "italic": false, "first": 33,
        "last": 200, "charset": 2, "antialias": 3, "tpag": 0, "scale": [0.5, 2.0],
        "glyphs": [[66, 10, 0, 6, 9, 7, 1], [65, 0, 0, 8, 12, 9, 0], [9647, 20, 0, 5, 5, 6, 0],
                   [65, 30, 0, 1, 1, 1, 0], [50000, 40, 0, 4, 4, 4, 0]], "code_table": )" +
    CodeTable() + "},"
    R"({"name": "fnt_bare", "face": "Mono", "size": 8, "antialias": -1, "charset": 0,
        "glyphs": [[32, 0, 0, 0, 0, 3, 0]]})";

TEST_F(FontLoad, EveryLayoutLoadsFromABuiltFile) {
    ASSERT_TRUE(BuildAndLoad(FontRecipe(kFonts))) << LoadErrorText();
    ASSERT_EQ(Font_Count(), 3);
    EXPECT_FALSE(Font_Exists(0));
    EXPECT_EQ(Font_Data(0), nullptr);
    EXPECT_STREQ(Font_GetName(0), "<undefined>");
    EXPECT_STREQ(Font_GetName(7), "<undefined>");
    EXPECT_EQ(Font_Find("fnt_main"), 1);
    EXPECT_EQ(Font_Find("fnt_bare"), 2);
    EXPECT_EQ(Font_Find("FNT_MAIN"), -1) << "names compare case-sensitively";

    CFontCL* main = Font_Data(1);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->GetName(), "Sans");
    EXPECT_EQ(main->GetSize(), 14);
    EXPECT_TRUE(main->GetBold());
    EXPECT_FALSE(main->GetItalic());
    EXPECT_EQ(main->GetFirst(), 33);
    EXPECT_EQ(main->GetLast(), 200);
    EXPECT_EQ(main->charset, 2);
    EXPECT_EQ(main->antialias, 3);
    EXPECT_FLOAT_EQ(main->scaleX, 0.5f);
    EXPECT_FLOAT_EQ(main->scaleY, 2.0f);
    EXPECT_EQ(main->pageEntry, TPage_Get(0));
    EXPECT_EQ(main->textureWidth, 64);
    EXPECT_EQ(main->textureHeight, 32);
    EXPECT_EQ(main->GetHeight(), 12) << "the tallest glyph";
    int32_t texture = 0;
    EXPECT_EQ(main->GetTexture(&texture), TPage_Get(0));
    EXPECT_EQ(texture, -1);

    // Sorted by unsigned code, one glyph per code (the first of two 'A's stays).
    std::vector<uint32_t> codes;
    for (const FontGlyph& g : main->glyphs) codes.push_back(g.code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{65, 66, 9647, 50000}));
    ASSERT_NE(main->FindGlyph(65), nullptr);
    EXPECT_EQ(main->FindGlyph(65)->width, 8);
    EXPECT_EQ(main->FindGlyph(50000)->x, 40) << "codes above 32767 sort as unsigned";
    EXPECT_EQ(main->FindGlyph('Z'), main->FindGlyph(9647)) << "a missing code draws as the fallback glyph";
    EXPECT_EQ(main->FindGlyph(0x10000 + 65), main->FindGlyph(9647)) << "no aliasing of codes above 16 bits";
    const uint16_t text[] = {65, 66, 'Z', 0};
    EXPECT_EQ(main->StringWidth(text), 9 + 7 + 6);
    EXPECT_EQ(main->StringWidth(nullptr), 0);

    CFontCL* bare = Font_Data(2);
    EXPECT_EQ(bare->pageEntry, nullptr);
    EXPECT_EQ(bare->antialias, 0) << "a zero antialias byte leaves the default";
    EXPECT_EQ(bare->FindGlyph('A'), nullptr) << "no glyph and no fallback";
    EXPECT_EQ(bare->GlyphAdvance('A'), 0);
    EXPECT_EQ(bare->GlyphAdvance(' '), 3);

    uint16_t code = 0;
    ASSERT_TRUE(Font_CodeTableEntry(255, &code));
    EXPECT_EQ(code, 1255);
    EXPECT_FALSE(Font_CodeTableEntry(256, &code));
    EXPECT_FALSE(Font_CodeTableEntry(-1, &code));

    // Run-time fonts go after the data file's, named by their index; deleted slots stay empty.
    EXPECT_EQ(Font_AddSpriteExt(-1, "", false, 0), 3);
    EXPECT_STREQ(Font_GetName(3), "__newfont3");
    EXPECT_TRUE(Font_Delete(1));
    EXPECT_FALSE(Font_Delete(1));
    EXPECT_EQ(Font_Find("fnt_main"), -1);
    EXPECT_EQ(Font_Count(), 4);
    EXPECT_FALSE(Font_Replace(4, "missing.ttf", 12, false, false, 32, 127));
    EXPECT_TRUE(Font_Replace(1, "missing.ttf", 12, false, false, 300, -5));
    EXPECT_EQ(Font_Data(1)->GetFirst(), 300);
    EXPECT_EQ(Font_Data(1)->GetLast(), -5);
    EXPECT_TRUE(Font_Data(1)->glyphs.empty()) << "a missing file gives a font without glyphs";
}

TEST_F(FontLoad, DamagedChunksAreRefused) {
    struct Case {
        const char* what;
        std::string damage;
    };
    const Case cases[] = {
        {"the count runs into the code table",
         R"([{"op": "set_record_word", "record": "font", "at": 0, "value": 1000}])"},
        {"an entry offset outside the file",
         R"([{"op": "set_record_word", "record": "font", "at": 8, "value": 4000000000}])"},
        {"a glyph count past the file", R"([{"op": "set_record_word", "record": "font:1", "at": 40,
                                             "value": 100000000}])"},
        {"a glyph offset outside the file",
         R"([{"op": "set_record_word", "record": "font:1", "at": 44, "value": 4000000000}])"},
        {"a face name outside the file",
         R"([{"op": "set_record_word", "record": "font:1", "at": 4, "value": 4000000000}])"},
        {"a page entry that is none", R"([{"op": "set_record_word", "record": "font:1", "at": 28, "value": 12}])"},
        {"a chunk shorter than its code table", R"([{"op": "truncate_chunk", "tag": "FONT", "keep": 100}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(BuildAndLoad(FontRecipe(kFonts, c.damage)));
        EXPECT_NE(LoadErrorText(), "");
        EXPECT_EQ(Font_Data(1), nullptr);
    }
}

// A name or face name offset of 0 names nothing: the entry loads with an empty name or face name.
TEST_F(FontLoad, AnEntryWithoutANameOrFaceNameLoads) {
    const std::pair<int32_t, int32_t> cases[] = {{1, 4}, {2, 4}, {1, 0}, {2, 0}};
    for (const auto& [font, at] : cases) {
        SCOPED_TRACE(testing::Message() << "font " << font << ", word " << at);
        const std::string damage = R"([{"op": "set_record_word", "record": "font:)" + std::to_string(font) +
                                   R"(", "at": )" + std::to_string(at) + R"(, "value": 0}])";
        ASSERT_TRUE(BuildAndLoad(FontRecipe(kFonts, damage))) << LoadErrorText();
        ASSERT_NE(Font_Data(font), nullptr);
        if (at == 4) {
            EXPECT_STREQ(Font_Data(font)->name, "");
        }
        EXPECT_NE(Font_Data(3 - font), nullptr);
    }
}

}  // namespace
