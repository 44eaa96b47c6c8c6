// The TPAG and TXTR readers on data files made by the project's builder: pages become textures,
// entries get their texture ids, page pixels arrive intact, and damaged chunks are refused whole.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "draw_fixture.h"
#include "shell/game_data_fixture.h"
#include "graphics/chunk_txtr.h"
#include "data/game_file.h"
#include "support/capture_console.h"
#include "support/test_support.h"

namespace {

using CapturingConsole = cltest::CaptureConsole;

// Picture pixels are 0xAARRGGBB, while the recipe wants red, green, blue, alpha, hence the shifts
// 16, 8, 0, 24: 0xFF0A141E becomes "0a141eff".
std::string RgbaHex(const Picture& p) {
    std::string out;
    // Two hex digits and the terminating zero that snprintf writes.
    char byte[3];
    for (uint32_t argb : p.pixels) {
        for (int shift : {16, 8, 0, 24}) {
            snprintf(byte, sizeof byte, "%02x", (argb >> shift) & 0xFF);
            out += byte;
        }
    }
    return out;
}

// Builds a data file from a JSON recipe with the external builder, loads its texture chunks on a
// real device and keeps what is printed to the console for the test to search.
class TextureChunks : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        // Read after the base set-up, so TearDown gives back whatever console was in place once
        // that had run.
        m_console = DebugConsole;
        DebugConsole = &console;
    }
    void TearDown() override {
        // The global pointer must leave the capturing console before the fixture, which owns it,
        // is destroyed.
        DebugConsole = m_console;
        GameFile_Free();
        DrawTest::TearDown();
    }

    // Builds a file from the recipe's texture keys and loads it through the second pass.
    bool Load(const std::string& recipeBody, const std::string& damage = "[]") {
        // The body comes without its outer braces, so callers can join keys with commas. The
        // damage is a JSON array, and the default empty one asks for no change to the file.
        std::string recipe = "{" + recipeBody + ", \"damage\": " + damage + "}";
        WriteFile(dir / "game.json", recipe);
        int status = -1;
        // The builder also writes layout.json, which tells LayoutInt and the damage test where
        // each record landed. Its error output is folded into the captured text so that a failed
        // build explains itself.
        std::string out = cltest::RunCommand(cltest::ToolCommand("datafile") + cltest::ShellQuote(dir / "game.json") + " " +
                                                 cltest::ShellQuote(dir / "game.win") + " --layout " +
                                                 cltest::ShellQuote(dir / "layout.json") + " 2>&1",
                                             &status);
        EXPECT_EQ(status, 0) << out;
        return LoadFile(dir / "game.win");
    }
    // Loads a built file through the second pass.
    bool LoadFile(const std::string& path) {
        uint32_t size = 0;
        uint8_t* image = GameFile_ReadImage(path.c_str(), &size);
        EXPECT_NE(image, nullptr);
        // The image is made the current file before any chunk is read and stays so afterwards:
        // tests look into it through GameFile_Base and TPage_FromFileOffset.
        GameFile_SetImage(image, size);
        GameFileChunkWalk walk{image, size};
        GameFileChunk chunk;
        // The loader call stands to the left of "&& ok", so a refused chunk does not keep later
        // ones from being loaded; one refusal is enough to make the result false.
        bool ok = true;
        while (GameFile_NextChunk(walk, chunk)) {
            if (chunk.tag == ChunkTag("TPAG")) ok = TPAG_Load(chunk.body, chunk.length, image) && ok;
            if (chunk.tag == ChunkTag("TXTR")) ok = TXTR_Load(chunk.body, chunk.length, image) && ok;
        }
        return ok;
    }
    // Evaluates a Python expression over the builder's layout, where "layout" is the parsed JSON.
    // The expression must print an integer; a failed run gives -1, which callers check before
    // using it as an offset.
    int64_t LayoutInt(const std::string& expression) {
        int status = -1;
        std::string text = cltest::RunPython(
            "import json, sys\nlayout = json.load(open(sys.argv[1]))\nprint(" + expression + ")", {dir / "layout.json"},
            &status);
        return status == 0 ? std::stoll(text) : -1;
    }
    static void WriteFile(const std::string& path, const std::string& text) { cltest::WriteFile(path, text); }

    cltest::TempDir dir;
    CapturingConsole console;

private:
    tagIConsole* m_console = nullptr;
};

// With the three pages of Pages(), entries 0 and 4 share page 0 and entry 1 names page 2. Entry 2
// names index 3, one past the last page, and entry 3 names -1, so these two have no page.
const std::string kEntries =
    R"("tpag": [{"source": [2, 3, 8, 6], "target": [1, 2, 8, 6], "full": [12, 10], "texture": 0},
               {"source": [0, 0, 1, 1], "target": [0, 0, 1, 1], "full": [1, 1], "texture": 2},
               {"source": [0, 0, 1, 1], "target": [0, 0, 1, 1], "full": [1, 1], "texture": 3},
               {"source": [0, 0, 1, 1], "target": [0, 0, 1, 1], "full": [1, 1], "texture": -1},
               {"source": [4, 4, 2, 2], "target": [0, 0, 2, 2], "full": [2, 2], "texture": 0}])";

// A 16 x 16 PNG, a one-pixel raw block and a one-pixel green PNG, so both storage forms are read
// and the valid page indexes are 0 to 2.
std::string Pages() {
    Picture page = Gradient(16, 16);
    return R"("textures": [{"png": {"width": 16, "height": 16, "rgba": ")" + RgbaHex(page) +
           R"("}}, {"raw": {"width": 1, "height": 1, "kind": 0, "hex": "0a141eff"}},
               {"png": {"width": 1, "height": 1, "rgba": "00ff00ff"}}])";
}

}  // namespace

TEST_F(TextureChunks, PagesBecomeTexturesAndEntriesTheirIds) {
    ASSERT_TRUE(Load(kEntries + ", " + Pages()));
    ASSERT_EQ(TXTR_PageCount(), 3);
    // The white texture holds id 0: the pages follow it in chunk order.
    EXPECT_EQ(TXTR_PageTexture(0), 1);
    EXPECT_EQ(TXTR_PageTexture(1), 2);
    EXPECT_EQ(TXTR_PageTexture(2), 3);
    ASSERT_EQ(TPage_Count(), 5);
    EXPECT_EQ(TPage_Get(0)->texture, 1);
    EXPECT_EQ(TPage_Get(4)->texture, 1) << "two entries on one page share its id";
    // Entry 1 named page 2, which became texture 3. Entry 2 below also reads 3, but that is its
    // own page index left unchanged.
    EXPECT_EQ(TPage_Get(1)->texture, 3);
    EXPECT_EQ(TPage_Get(2)->texture, 3) << "index 3 names no page and stays";
    EXPECT_EQ(TPage_Get(3)->texture, -1);
    size_t whats = 0;
    for (size_t at = console.text.find("what!!!!\n"); at != std::string::npos; at = console.text.find("what!!!!\n", at + 1))
        ++whats;
    // Two is the number of entries whose index names no page: 3 and -1.
    EXPECT_EQ(whats, 2u) << console.text;
    // The id is written back into the file image as well, where the asset readers find the entry.
    int64_t record = LayoutInt("layout['tpag'][1]");
    // LayoutInt gives -1 on failure, which must not reach the indexing below.
    ASSERT_GT(record, 0);
    // A single byte is compared, which is enough for an id as small as 3.
    EXPECT_EQ(GameFile_Base()[record + 20], 3);
    // The pointers are compared, so the offset must lead to the table's own entry and not to a
    // copy.
    EXPECT_EQ(TPage_FromFileOffset(static_cast<uint32_t>(record)), TPage_Get(1));
    const TPageEntry* e = TPage_Get(0);
    EXPECT_EQ(e->sourceX, 2);
    EXPECT_EQ(e->targetY, 2);
    EXPECT_EQ(e->fullWidth, 12);
    EXPECT_EQ(e->fullHeight, 10);
    // A PNG page's texels are its own size: texture coordinates are fractions of the image.
    EXPECT_EQ(Texture_GetEntry(1)->width, 16);
    EXPECT_EQ(Texture_GetEntry(1)->texelWidth, 1.0f / 16);
}

TEST_F(TextureChunks, PagePixelsArriveIntact) {
    ASSERT_TRUE(Load(kEntries + ", " + Pages()));
    // Every page drawn whole at a known place equals its source pixels.
    Texture_DrawQuad(1, 10, 20);
    // The first page covers columns 10 to 25, so the single pixels at 40 and 50 stay clear of it.
    Texture_DrawQuad(2, 40, 20);
    Texture_DrawQuad(3, 50, 20);
    Picture expected(kW, kH, 0);
    Picture page = Gradient(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) expected.at(10 + x, 20 + y) = page.at(x, y);
    expected.at(40, 20) = 0xFF0A141E;  // RAW bytes R, G, B, A = 10, 20, 30, 255
    // The recipe's "00ff00ff" is red, green, blue, alpha: opaque green.
    expected.at(50, 20) = 0xFF00FF00;
    EXPECT_EQ(Diff(expected, ReadBack()), "");
}

TEST_F(TextureChunks, PagesBeforeEntriesAreBoundWhenTheEntriesArrive) {
    // LoadFile follows the order of the file, so no entry exists yet when the pages are made. The
    // ids must still match the first test: page 0 is texture 1 and page 2 is texture 3.
    ASSERT_TRUE(Load(kEntries + ", " + Pages() + R"(, "chunk_order": ["GEN8", "TXTR", "TPAG"])"));
    EXPECT_EQ(TPage_Get(0)->texture, 1);
    EXPECT_EQ(TPage_Get(1)->texture, 3);
}

TEST_F(TextureChunks, DamagedChunksAreRefusedWithAClearMessage) {
    // Entry offsets and record offsets aimed past the end of the file, and counts larger than the chunk.
    Load(kEntries + ", " + Pages());
    // The undamaged build above serves to find the offsets. They hold for the damaged files too,
    // since those come from the same recipe with one word set.
    const std::vector<int64_t> places = gamedata::LayoutInts(
        dir / "layout.json", {"[c['body'] for c in layout['chunks'] if c['tag'] == 'TPAG'][0]",
                              "[c['body'] for c in layout['chunks'] if c['tag'] == 'TXTR'][0]", "layout['txtr'][0]['record']"});
    const int64_t tpag = places[0], txtr = places[1], record = places[2];
    // One word to overwrite in the file, and the text the load error must then contain. Both chunk
    // bodies start with their count, and the first offset follows at byte 4.
    struct Damage {
        const char* what;
        int64_t offset;
        uint32_t value;
        const char* message;
    } damages[] = {
        {"TPAG entry offset", tpag + 4, 0x7FFFFFF0u, "TPAG entry 0 lies outside the file"},
        {"TPAG count", tpag, 1000u, "the TPAG chunk lists 1000 entries"},
        {"TXTR record offset", txtr + 4, 0x7FFFFFF0u, "TXTR page 0 names a record outside the file"},
        {"TXTR image offset", record + 4, 0x7FFFFFF0u, "TXTR page 0 names an image outside the file"},
        {"TXTR count", txtr, 0xFFFFFFFFu, "the TXTR chunk lists 4294967295 pages"},
    };
    std::vector<std::pair<std::string, std::string>> recipes;
    for (const Damage& d : damages) {
        std::string damage = R"([{"op": "set_word", "offset": )" + std::to_string(d.offset) +
                             R"(, "value": )" + std::to_string(d.value) + "}]";
        // The name takes the list's size before the push, so the files are case0.win, case1.win
        // and so on, in table order.
        recipes.push_back({"case" + std::to_string(recipes.size()) + ".win",
                           "{" + kEntries + ", " + Pages() + ", \"damage\": " + damage + "}"});
    }
    const std::vector<std::string> paths = gamedata::BuildAll(dir, recipes);  // one builder run for the table
    for (size_t i = 0; i < std::size(damages); ++i) {
        const Damage& d = damages[i];
        // Counted afresh for each case, because loads earlier in the loop may have changed the
        // number of textures.
        int32_t before = Texture_Count();
        EXPECT_FALSE(LoadFile(paths[i])) << d.what;
        EXPECT_TRUE(GameFile_HasLoadError()) << d.what;
        EXPECT_NE(std::string(GameFile_LoadErrorText()).find(d.message), std::string::npos)
            << d.what << ": " << GameFile_LoadErrorText();
        // True when the name starts with "TXTR". The TPAG cases are left out because LoadFile goes
        // on to the intact TXTR chunk, which may make its textures.
        if (std::string(d.what).rfind("TXTR", 0) == 0) {
            EXPECT_EQ(Texture_Count(), before) << d.what << ": no textures";
        }
    }
}
