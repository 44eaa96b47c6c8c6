// TrueType fonts through the glyph cache on a real device: glyph metrics and rendered cells against
// FreeType's own answers for the same face, eviction order, the batch flush on eviction, the texture
// size rule and its cap.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <string>
#include <vector>

#include "assets/font.h"
#include "support/game_folders.h"
#include "support/test_support.h"
#include "port/font_face.h"
#include "sprite_draw_fixture.h"

namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint8_t> ReadFile(const char* path) {
    std::vector<uint8_t> bytes;
    if (FILE* f = fopen(path, "rb")) {
        uint8_t buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
        fclose(f);
    }
    return bytes;
}

int32_t Ceil26(FT_Pos v) { return static_cast<int32_t>((v + 63) >> 6); }

// FreeType straight, independent of the runtime's wrapper: the face at a pixel size.
class Reference {
public:
    Reference(const std::vector<uint8_t>& file, int32_t size) {
        EXPECT_EQ(FT_Init_FreeType(&library_), 0);
        EXPECT_EQ(FT_New_Memory_Face(library_, file.data(), static_cast<FT_Long>(file.size()), 0, &face_), 0);
        EXPECT_EQ(FT_Set_Char_Size(face_, 0, size * 64, 0, 0), 0);
        EXPECT_EQ(FT_Select_Charmap(face_, FT_ENCODING_UNICODE), 0);
    }
    ~Reference() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    FT_Face face() const { return face_; }

    // The glyph record the font should hold for a code.
    FontGlyph Glyph(uint32_t code) const {
        EXPECT_EQ(FT_Load_Glyph(face_, FT_Get_Char_Index(face_, code), FT_LOAD_DEFAULT), 0);
        const FT_Glyph_Metrics& m = face_->glyph->metrics;
        FontGlyph g;
        g.code = static_cast<uint16_t>(code);
        g.width = static_cast<int16_t>(Ceil26(m.width));
        g.height = static_cast<int16_t>(Ceil26(m.height + face_->size->metrics.ascender - m.horiBearingY));
        g.shift = static_cast<int16_t>(Ceil26(m.horiAdvance));
        g.offset = static_cast<int16_t>(Ceil26(m.horiBearingX));
        return g;
    }

    // The alpha a cell of cellWidth x cellHeight should hold: the rendered bitmap from the row the
    // ascender gives, cut at the cell's edges.
    std::vector<uint8_t> Cell(uint32_t code, int32_t cellWidth, int32_t cellHeight) const {
        std::vector<uint8_t> alpha(static_cast<size_t>(cellWidth * cellHeight), 0);
        EXPECT_EQ(FT_Load_Glyph(face_, FT_Get_Char_Index(face_, code), FT_LOAD_DEFAULT), 0);
        EXPECT_EQ(FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& b = face_->glyph->bitmap;
        EXPECT_EQ(b.pixel_mode, FT_PIXEL_MODE_GRAY);
        const int32_t top = Ceil26(face_->size->metrics.ascender - face_->glyph->metrics.horiBearingY);
        for (int32_t r = 0; r < static_cast<int32_t>(b.rows); ++r) {
            for (int32_t c = 0; c < static_cast<int32_t>(b.width); ++c) {
                const int32_t y = top + r;
                if (y < 0 || y >= cellHeight || c >= cellWidth) continue;
                alpha[static_cast<size_t>(y * cellWidth + c)] = b.buffer[r * b.pitch + c];
            }
        }
        return alpha;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

class GlyphCacheTest : public SpriteDrawTest {
protected:
    void SetUp() override {
        SpriteDrawTest::SetUp();
        if (HasFatalFailure()) return;
        file_ = ReadFile(kFontPath);
        ASSERT_FALSE(file_.empty()) << kFontPath << " (fonts-dejavu-core) is missing";
    }
    void TearDown() override {
        Font_Shutdown();
        SpriteDrawTest::TearDown();
    }

    std::unique_ptr<CFontCL> MakeFont(int32_t size) {
        auto font = std::make_unique<CFontCL>();
        font->InitFromMemory("DejaVuSans.ttf", file_.data(), static_cast<int32_t>(file_.size()), size, false, false,
                             32, 127);
        return font;
    }

    // The alpha bytes of a cell from the cache's kept pixels.
    static std::vector<uint8_t> KeptCell(const GlyphCache& cache, int32_t x, int32_t y) {
        std::vector<uint8_t> alpha;
        for (int32_t row = 0; row < cache.cellHeight; ++row)
            for (int32_t col = 0; col < cache.cellWidth; ++col)
                alpha.push_back(cache.platformTexture->pixels[((y + row) * cache.textureWidth + x + col) * 4 + 3]);
        return alpha;
    }

    std::vector<uint8_t> file_;
};

TEST_F(GlyphCacheTest, GlyphRecordsAreFreeTypesMetrics) {
    auto font = MakeFont(20);
    Reference ref(file_, 20);
    ASSERT_TRUE(font->IsTrueType());
    EXPECT_EQ(font->GetHeight(), Ceil26(ref.face()->size->metrics.height));
    EXPECT_EQ(font->antialias, 3);
    // Every code of the map up to 16 bits has its glyph, once; nothing above 16 bits takes a BMP code.
    size_t mapped = 0;
    bool hasSpace = false;
    FT_UInt index = 0;
    for (FT_ULong c = FT_Get_First_Char(ref.face(), &index); index != 0; c = FT_Get_Next_Char(ref.face(), c, &index)) {
        if (c <= 0xFFFF) ++mapped;
        hasSpace |= c == 32;
    }
    EXPECT_EQ(font->glyphs.size(), mapped + (hasSpace ? 0 : 1));
    for (size_t i = 1; i < font->glyphs.size(); ++i) EXPECT_LT(font->glyphs[i - 1].code, font->glyphs[i].code);
    for (uint32_t code : {uint32_t{'A'}, uint32_t{'g'}, uint32_t{'W'}, uint32_t{'j'}, uint32_t{0x00E9}, uint32_t{0x20AC}}) {
        SCOPED_TRACE(code);
        const FontGlyph expected = ref.Glyph(code);
        const FontGlyph& g = *std::lower_bound(font->glyphs.begin(), font->glyphs.end(), code,
                                               [](const FontGlyph& a, uint32_t c) { return a.code < c; });
        EXPECT_EQ(g.code, code);
        EXPECT_EQ(g.x, -1) << "not rendered before first use";
        EXPECT_EQ(g.y, -1);
        EXPECT_EQ(g.width, expected.width);
        EXPECT_EQ(g.height, expected.height);
        EXPECT_EQ(g.shift, expected.shift);
        EXPECT_EQ(g.offset, expected.offset);
    }
    const uint16_t text[] = {'W', 'a', 'g', 0};
    EXPECT_EQ(font->StringWidth(text), ref.Glyph('W').shift + ref.Glyph('a').shift + ref.Glyph('g').shift);
}

TEST_F(GlyphCacheTest, RenderedCellsMatchFreeTypeOnTheTextureAndOnScreen) {
    auto font = MakeFont(24);
    Reference ref(file_, 24);
    const GlyphCache& cache = font->cache;
    ASSERT_EQ(cache.textureWidth, 512);
    ASSERT_GT(cache.cellCount, 20);
    for (uint32_t code : {uint32_t{'g'}, uint32_t{'A'}, uint32_t{0x00C5}}) {
        SCOPED_TRACE(code);
        FontGlyph* g = font->FindGlyph(code);
        ASSERT_NE(g, nullptr);
        ASSERT_GE(g->x, 2);
        ASSERT_GE(g->y, 2);
        const std::vector<uint8_t> expected = ref.Cell(code, cache.cellWidth, cache.cellHeight);
        EXPECT_EQ(KeptCell(cache, g->x, g->y), expected);

        // The uploaded cell, drawn white over black, shows the same coverage.
        ClearTarget();
        Graphics_Clear(0, 0, 0, 1);
        ASSERT_TRUE(Texture_DrawPartExt(font->texture, g->x, g->y, cache.cellWidth, cache.cellHeight, 0, 0, 1, 1, 0,
                                        0xFFFFFF, 1));
        Graphics_FlushBatch();
        const Picture shown = ReadBack();
        int32_t worst = 0;
        for (int32_t y = 0; y < cache.cellHeight; ++y) {
            for (int32_t x = 0; x < cache.cellWidth; ++x) {
                const int32_t red = static_cast<int32_t>((shown.at(x, y) >> 16) & 0xFF);
                worst = std::max(worst, std::abs(red - expected[static_cast<size_t>(y * cache.cellWidth + x)]));
            }
        }
        EXPECT_LE(worst, 2);
    }
    // A glyph already in the cache is not rendered again.
    const int16_t x = font->FindGlyph('g')->x;
    EXPECT_EQ(font->FindGlyph('g')->x, x);
    EXPECT_EQ(cache.head->glyph, font->FindGlyph(0x00C5)) << "the head holds the glyph rendered last";
}

TEST_F(GlyphCacheTest, TheLeastRecentlyUsedCellIsTakenAndAPendingBatchDrawnFirst) {
    auto font = MakeFont(20);
    // A small texture with room for a few cells only.
    GlyphCache& cache = font->cache;
    cache.Init(64, font->face.get());
    font->texture = cache.texture;
    for (GlyphCell*& cell : font->glyphCells) cell = nullptr;
    ASSERT_EQ(cache.cellCount, ((cache.textureWidth - 4) / (cache.cellWidth + 2)) *
                                   ((cache.textureHeight - 4) / (cache.cellHeight + 2)));
    const int32_t cells = cache.cellCount;
    ASSERT_GE(cells, 2);
    ASSERT_LE(cells, 8);

    // Fill every cell, then one more: the first glyph is evicted and its position reset.
    std::vector<FontGlyph*> used;
    for (int32_t i = 0; i < cells; ++i) used.push_back(font->FindGlyph('a' + static_cast<uint32_t>(i)));
    const int16_t firstX = used[0]->x, firstY = used[0]->y;
    g_Graphics.batch.frameCounter += 5;
    FontGlyph* extra = font->FindGlyph('Z');
    EXPECT_EQ(used[0]->x, -1);
    EXPECT_EQ(used[0]->y, -1);
    EXPECT_EQ(extra->x, firstX) << "the least recently used cell";
    EXPECT_EQ(extra->y, firstY);
    // Used again, it is rendered again (into the next least recently used cell).
    FontGlyph* again = font->FindGlyph('a');
    EXPECT_NE(again->x, -1);
    EXPECT_EQ(used[1]->x, -1);

    // Evicting a cell drawn in this frame draws the pending batch first; an older one does not.
    Texture_DrawPartExt(font->texture, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    ASSERT_GT(g_Graphics.batch.fillCount, 0);
    g_Graphics.batch.frameCounter += 5;
    font->FindGlyph('a');
    font->FindGlyph('Z');  // both cells now used in this frame
    Texture_DrawPartExt(font->texture, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const int32_t pending = g_Graphics.batch.fillCount;
    ASSERT_GT(pending, 0);
    font->FindGlyph('q');
    EXPECT_EQ(g_Graphics.batch.fillCount, 0) << "the evicted cell was drawn this frame";
    g_Graphics.batch.frameCounter += 5;
    Texture_DrawPartExt(font->texture, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    font->FindGlyph('r');
    EXPECT_GT(g_Graphics.batch.fillCount, 0) << "a cell of an earlier frame needs no flush";
}

TEST_F(GlyphCacheTest, TextureSideRuleAndItsCap) {
    struct Case {
        int32_t heightPx, advancePx, maxSide, side;
    };
    const Case cases[] = {
        {14, 12, 16384, 512},    // typical small text
        {60, 60, 16384, 512},    // 64 x 64 padded: 64 cells still fit
        {200, 200, 16384, 1024},
        {400, 400, 16384, 2048},
        {400, 400, 1024, 1024},  // capped by the device: fewer cells
        {20, 20, 256, 256},      // a device below 512
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heightPx);
        EXPECT_EQ(GlyphCache::ChooseSide(c.heightPx * 64, c.advancePx * 64, c.maxSide), c.side);
    }
    // A size far past the device's limit still builds a cache, with the cells that fit (maybe none),
    // and draws nothing rather than writing outside the texture.
    auto huge = MakeFont(3000);
    EXPECT_LE(huge->cache.textureWidth, Graphics_GetMaxTextureSize());
    if (huge->cache.cellCount == 0) {
        FontGlyph* g = huge->FindGlyph('A');
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->x, -1);
    }
}

TEST_F(GlyphCacheTest, FontAddReadsTheGameFolderAndMissingFilesGiveNoGlyphs) {
    cltest::TempDir root;
    const std::string game = root / "game/";
    std::filesystem::create_directories(game);
    cltest::ScopedEnv home("HOME", (root / "home").c_str());
    cltest::ScopedEnv xdg("XDG_DATA_HOME", (root / "xdg").c_str());
    cltest::PointAtGame(game, "Fonts");
    cltest::WriteFile(game + "sans.ttf", std::string(file_.begin(), file_.end()));

    const int32_t added = Font_Add("sans.ttf", 16, true, false, -4, 400);
    ASSERT_TRUE(Font_Exists(added));
    CFontCL* font = Font_Data(added);
    EXPECT_STREQ(font->GetName(), "sans.ttf");
    EXPECT_STREQ(Font_GetName(added), ("__newfont" + std::to_string(added)).c_str());
    EXPECT_EQ(font->GetFirst(), 0);
    EXPECT_EQ(font->GetLast(), 255);
    EXPECT_TRUE(font->GetBold());
    Reference ref(file_, 16);
    EXPECT_EQ(font->GlyphAdvance('M'), ref.Glyph('M').shift);
    EXPECT_GE(font->FindGlyph('M')->x, 2);

    const int32_t missing = Font_Add("no_such_font.ttf", 12, false, false, 32, 127);
    ASSERT_TRUE(Font_Exists(missing));
    EXPECT_TRUE(Font_Data(missing)->glyphs.empty());
    EXPECT_EQ(Font_Data(missing)->FindGlyph('A'), nullptr);

    auto broken = std::make_unique<CFontCL>();
    const uint8_t junk[64] = {1, 2, 3};
    broken->InitFromMemory("junk.ttf", junk, sizeof junk, 12, false, false, 32, 127);
    EXPECT_TRUE(broken->glyphs.empty()) << "FreeType refuses the bytes";
    EXPECT_FALSE(broken->IsTrueType());
}

}  // namespace
