// BGND entries built by the project's data-file builder, read by the real loader: page entries bound
// after every chunk, empty slots, the tile-set words of newer files, name lookup, and damaged chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../shell/game_data_fixture.h"
#include "assets/background.h"
#include "graphics/tpage.h"
#include "script/slots.h"

namespace {

// Adds nothing to LoadTest; the empty class only gives these tests a suite of their own. Each test
// turns recipe text into a data file, has the loader read it, and then questions the one global
// background list through the Background_ functions, so what a query sees is the outcome of the
// latest load.
class BackgroundLoad : public gamedata::LoadTest {};

// Eight hex digits per pixel, so Red(2, 2) holds 32 of them. The object carries no size, which is
// why the entries that use it state the same width and height beside it.
std::string Red(int width, int height) {
    std::string hex;
    for (int i = 0; i < width * height; ++i) hex += "ff0000ff";
    return R"({"rgba": ")" + hex + "\"}";
}

// The two lists are spliced in differently: backgrounds goes between brackets written here and
// must come without its own, while damage must bring its brackets along. A layerMarker of 2 stands
// for a newer file and 0 for an older one.
std::string Recipe(const std::string& backgrounds, int layerMarker = 0, const std::string& damage = "[]") {
    return R"({"bytecode_version": 16, "header": {"layer_marker": )" + std::to_string(layerMarker) +
           R"(}, "backgrounds": [)" + backgrounds + R"(], "damage": )" + damage + "}";
}

// The position in this list is the index the tests expect, so a new entry belongs at the end.
// Entries 2 and 3 give a number instead of pixels and thereby share the image made for bg_sky.
const std::string kLayouts =
    // 0: an image on a page, remove-background set, preload off.
    R"({"name": "bg_sky", "width": 6, "height": 4, "image": )" + Red(6, 4) + R"(, "transparent": true,
        "preload": false},)"
    // 1: empty.
    "null,"
    // 2: a tile set of version 2 on the same page entry.
    R"({"name": "bg_tiles", "image": 0, "smooth": true, "tileset": [2, 16, 8, 1, 2, 4]},)"
    // 3: tile-set version 1: the words are not taken.
    R"({"name": "bg_old", "image": 0, "tileset": [1, 16, 8, 1, 2, 4]},)"
    // 4, 5: no page entry; a name that differs only in case; 6: a duplicate name.
    R"({"name": "Bg_Sky"}, {"name": "bg_twice"}, {"name": "bg_twice"})";

TEST_F(BackgroundLoad, EveryLayoutLoadsFromABuiltFile) {
    // The newer file goes first on purpose: the older pass then also shows that no tile-set words
    // survive from the load before it.
    for (const int marker : {2, 0}) {
        SCOPED_TRACE(marker ? "newer file" : "older file");
        ASSERT_TRUE(BuildAndLoad(Recipe(kLayouts, marker))) << LoadErrorText();
        // The empty slot counts too; without it the indices checked below would shift down by one.
        ASSERT_EQ(Background_Count(), 7);

        EXPECT_FALSE(Background_Exists(1));
        EXPECT_EQ(Background_Data(1), nullptr);
        EXPECT_STREQ(Background_GetName(1), "<undefined>");
        EXPECT_STREQ(Background_GetName(7), "<undefined>");
        EXPECT_STREQ(Background_GetName(-1), "<undefined>");
        EXPECT_EQ(Background_Data(-1), nullptr);
        EXPECT_EQ(Background_Find("bg_tiles"), 2) << "indices after an empty slot stay";
        EXPECT_EQ(Background_Find("bg_sky"), 0);
        EXPECT_EQ(Background_Find("Bg_Sky"), 4) << "case-sensitive";
        EXPECT_EQ(Background_Find("bg_twice"), 5) << "the lower index wins";
        // This text is only what an absent background answers with. If the search compared it as a
        // name, it would wrongly find slot 1.
        EXPECT_EQ(Background_Find("<undefined>"), -1);
        // Scripts reach the lookup through this slot, which has to give the same index as
        // Background_Find.
        EXPECT_EQ(g_ScriptSlots.findResource(RESOURCE_BACKGROUND, "bg_tiles"), 2);

        const CBackground* sky = Background_Data(0);
        // Fatal, because the check that entry 2 shares this page entry would also pass if both
        // were null.
        ASSERT_NE(sky->pageEntry, nullptr);
        EXPECT_EQ(sky->width, 6);
        EXPECT_EQ(sky->height, 4);
        EXPECT_TRUE(sky->transparent);
        EXPECT_FALSE(sky->smooth);
        EXPECT_FALSE(sky->preload);
        // An image on a page has neither a texture nor a bitmap of its own, so GetTexture has to
        // answer with a handle made from the page entry.
        EXPECT_EQ(sky->texture, -1);
        EXPECT_EQ(sky->bitmap, nullptr);
        EXPECT_EQ(sky->GetTexture(), TextureHandle_FromPageEntry(sky->pageEntry));

        const CBackground* tiles = Background_Data(2);
        EXPECT_EQ(tiles->pageEntry, sky->pageEntry);
        EXPECT_TRUE(tiles->smooth);
        const std::vector<int32_t> words = {tiles->tileWidth, tiles->tileHeight, tiles->borderX, tiles->borderY,
                                            tiles->tileColumns};
        // The recipe's [2, 16, 8, 1, 2, 4] starts with the version; the five words after it are
        // the ones expected here.
        EXPECT_EQ(words, marker ? std::vector<int32_t>({16, 8, 1, 2, 4}) : std::vector<int32_t>(5, 0))
            << "only newer files carry tile sets";
        const CBackground* old = Background_Data(3);
        // Had the version 1 words been taken, the sum would be 16 + 8 + 1 + 2 + 4 = 31.
        EXPECT_EQ(old->tileWidth + old->tileHeight + old->borderX + old->borderY + old->tileColumns, 0);

        const CBackground* bare = Background_Data(4);
        EXPECT_EQ(bare->pageEntry, nullptr);
        EXPECT_EQ(bare->width, 0);
        EXPECT_EQ(bare->GetTexture(), -1);
    }
}

TEST_F(BackgroundLoad, ALaterLoadStartsFromAnEmptyList) {
    ASSERT_TRUE(BuildAndLoad(Recipe(kLayouts))) << LoadErrorText();
    ASSERT_TRUE(BuildAndLoad(Recipe(R"({"name": "bg_only"})"))) << LoadErrorText();
    EXPECT_EQ(Background_Count(), 1);
    EXPECT_EQ(Background_Find("bg_sky"), -1);
    // The new background goes behind the single loaded one, and its index 1 also ends its made-up
    // name.
    EXPECT_EQ(Background_Add(), 1);
    EXPECT_STREQ(Background_GetName(1), "__newbackground1");
    EXPECT_EQ(g_ScriptSlots.findResource(RESOURCE_BACKGROUND, "__newbackground1"), 1);
}

TEST_F(BackgroundLoad, DamagedChunksAreRefusedWithAMessage) {
    const std::string one = R"({"name": "b", "width": 2, "height": 2, "image": )" + Red(2, 2) +
                            R"(, "tileset": [2, 4, 4, 0, 0, 1]})";
    // Changes one word at a byte offset in the named record and wraps it as the one-item list
    // Recipe expects. In "bgnd", 0 is the entry count and 4 the first entry's offset; in "bgnd:0",
    // 0 is the name, 16 the page entry, 24 the tile width and 40 the column count.
    auto word = [](const char* record, int at, long long value) { return "[" + gamedata::SetRecordWord(record, at, value) + "]"; };
    struct Case {
        const char* what;
        int marker;
        std::string damage;
        const char* message;
    } cases[] = {
        {"more entries than offsets", 0, word("bgnd", 0, 0x40000000), "the BGND chunk's 1073741824 entry offsets"},
        {"an entry past the end", 0, word("bgnd", 4, 0xFFFFFF00u), "background 0's entry or name lies outside"},
        {"a name past the end", 0, word("bgnd:0", 0, 0xFFFFFF00u), "background 0's entry or name lies outside"},
        {"a page offset naming no entry", 0, word("bgnd:0", 16, 12), "background 0 names no texture-page entry"},
        {"a negative tile width", 2, word("bgnd:0", 24, -4), "has a negative tile-set size"},
        {"a negative column count", 2, word("bgnd:0", 40, -1), "has a negative tile-set size"},
    };
    // Every file starts from the same sound background and differs only in its damage and marker.
    // The tile-set cases need marker 2, since older files do not have those words read.
    std::vector<std::pair<std::string, std::string>> recipes;
    for (size_t i = 0; i < std::size(cases); ++i)
        recipes.emplace_back("damaged" + std::to_string(i) + ".win", Recipe(one, cases[i].marker, cases[i].damage));
    std::vector<std::string> paths = gamedata::BuildAll(m_dir, recipes);
    // Paths and cases are matched by index below, so a missing file has to stop the test.
    ASSERT_EQ(paths.size(), std::size(cases));
    for (size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_FALSE(Load(paths[i]));
        const std::string error = LoadErrorText();
        EXPECT_NE(error.find("The game file is damaged: "), std::string::npos) << error;
        EXPECT_NE(error.find(cases[i].message), std::string::npos) << error;
        EXPECT_EQ(Background_Count(), 0) << "a refused chunk leaves no backgrounds";
    }
    // A body too short for its own count (the chunk walk keeps such a file from reaching the reader).
    const uint8_t shortBody[2] = {1, 0};
    EXPECT_FALSE(Background_Load(shortBody, sizeof shortBody, nullptr));
    EXPECT_EQ(Background_Count(), 0);
}

}  // namespace
