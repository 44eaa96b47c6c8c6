// Characters drawn per millisecond: a page of text (40 lines of 80 characters) drawn with Text_Draw in
// the built-in font and in a TrueType font whose glyphs are already in its cache, against the same
// glyph quads drawn one by one through the page-entry drawer that sprites use.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "assets/font.h"
#include "assets/text.h"
#include "graphics/device_state.h"
#include "graphics/draw_textures.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "graphics/tpage.h"
#include "gl_baseline.h"
#include "port/gl_device.h"
#include "port/window.h"

namespace {

constexpr int kSize = 1024;
constexpr int kLines = 40;
constexpr int kColumns = 80;

// Builds the same text on every run from a fixed seed. A '#' goes between lines but not after the
// last, so the result has 40 * 80 + 39 = 3,239 characters.
std::string Page() {
    std::string page;
    uint32_t seed = 7;
    for (int line = 0; line < kLines; ++line) {
        if (line) page += '#';
        for (int c = 0; c < kColumns; ++c) {
            seed = seed * 1664525u + 1013904223u;
            // The top byte picks the character: a multiple of 6 gives a space, anything else a
            // letter. Byte 27 is no multiple of 6, and 27 % 26 = 1 gives 'b'.
            page += static_cast<char>((seed >> 24) % 6 == 0 ? ' ' : 'a' + (seed >> 24) % 26);
        }
    }
    return page;
}

struct Engine {
    PortWindow* window = nullptr;
    std::string page = Page();
    CFontCL trueType;
    Engine() {
        PortWindowDesc desc;
        desc.clientWidth = desc.clientHeight = kSize;
        window = PortWindow_Create(desc);
        if (!window || !Graphics_Init(window, kSize, kSize, 0)) abort();
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        // The extra parentheses keep this from being parsed as a function declaration. If the file
        // cannot be opened, data ends up empty, the font is never set up, and
        // BM_TextDrawCachedTrueType skips itself.
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!data.empty()) {
            trueType.InitFromMemory("DejaVuSans.ttf", data.data(), static_cast<int32_t>(data.size()), 12, false,
                                    false, 32, 128);
        }
        ViewBounds& b = g_Graphics.viewBounds;
        b.viewLeft = b.viewTop = 0;
        b.viewRight = b.viewBottom = kSize;
        b.outOfDate = true;
        // Selects the built-in font, which BM_TextDrawBuiltInFont and the glyph quad benchmark
        // then use without choosing one themselves.
        Text_SetFont(-1);
    }
};

Engine& TheEngine() {
    static Engine* engine = new Engine;
    return *engine;
}

void Counters(benchmark::State& state, int64_t charsPerPage) {
    const auto chars = static_cast<double>(state.iterations() * charsPerPage);
    // A rate is per second, so dividing by 1000 makes it per millisecond: 3,200 characters in 2 ms
    // give 1,600.
    state.counters["chars_per_ms"] = benchmark::Counter(chars / 1000.0, benchmark::Counter::kIsRate);
}

void BM_TextDrawBuiltInFont(benchmark::State& state) {
    Engine& engine = TheEngine();
    GLDevice_MakeCurrent(g_Graphics.device.device);
    for (auto _ : state) {
        Graphics_StartFrame();
        Text_Draw(0, 0, engine.page.c_str(), -1, -1);
        Graphics_EndFrame(false);
        glFinish();
    }
    // Counts the 3,200 characters of the lines, spaces included, without the '#' separators.
    Counters(state, kLines * kColumns);
}

void BM_TextDrawCachedTrueType(benchmark::State& state) {
    Engine& engine = TheEngine();
    GLDevice_MakeCurrent(g_Graphics.device.device);
    if (engine.trueType.glyphs.empty()) {
        state.SkipWithError("DejaVuSans.ttf is not installed");
        return;
    }
    TextLines lines;
    TextMetrics metrics = Text_FontMetrics(&engine.trueType);
    // The text is split once, outside the timed loop, so the loop covers only drawing the finished
    // lines. BM_TextDrawBuiltInFont hands over the whole string every frame instead.
    Text_Split(engine.page.c_str(), -1, metrics, &lines);
    auto drawPage = [&] {
        float y = 0;
        for (const TextLine& line : lines.lines) {
            Text_DrawString(&engine.trueType, 0, y, lines.Text(line), line.length, 0xFFFFFF, 1);
            y += static_cast<float>(metrics.lineHeight);
        }
    };
    // A full untimed frame, so that the timed ones find their glyphs already cached.
    Graphics_StartFrame();
    drawPage();  // the glyphs go into the cache once
    Graphics_EndFrame(false);
    for (auto _ : state) {
        Graphics_StartFrame();
        drawPage();
        Graphics_EndFrame(false);
        glFinish();
    }
    Counters(state, kLines * kColumns);
}

// The same glyph rectangles of the built-in font, each drawn as its own part of the font's page entry.
void BM_GlyphQuadsThroughSpritePath(benchmark::State& state) {
    Engine& engine = TheEngine();
    GLDevice_MakeCurrent(g_Graphics.device.device);
    CFontCL* font = Text_SelectFont();
    int32_t id = -1;
    TPageEntry* entry = font->GetTexture(&id);
    if (!entry) {
        state.SkipWithError("the built-in font has no page");
        return;
    }
    struct Quad {
        float x, y;
        const FontGlyph* glyph;
    };
    // The layout is worked out ahead of the loop, so only the drawing of the quads is timed.
    std::vector<Quad> quads;
    float x = 0, y = 0;
    for (char c : engine.page) {
        if (c == '#') {
            x = 0;
            y += static_cast<float>(font->GetHeight());
            continue;
        }
        const FontGlyph* g = font->FindGlyph(static_cast<uint8_t>(c));
        // A character without a glyph is dropped and does not move the pen.
        if (!g) continue;
        // The offset shifts only this quad, while the shift below moves the pen on to the next
        // character.
        quads.push_back({x + g->offset, y, g});
        x += g->shift;
    }
    for (auto _ : state) {
        Graphics_StartFrame();
        for (const Quad& q : quads) {
            TPageEntry_DrawPartExt(entry, q.glyph->x, q.glyph->y, q.glyph->width, q.glyph->height, q.x, q.y, 1, 1, 0,
                                   0xFFFFFF, 1);
        }
        Graphics_EndFrame(false);
        glFinish();
    }
    // Takes the 39 separators off the 3,239 characters, leaving the same 3,200 the other two
    // benchmarks report.
    Counters(state, static_cast<int64_t>(engine.page.size()) - (kLines - 1));
}

}  // namespace

// All three are measured in wall time, so the wait in glFinish counts and the rates can be
// compared.
BENCHMARK(BM_TextDrawBuiltInFont)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TextDrawCachedTrueType)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_GlyphQuadsThroughSpritePath)->Unit(benchmark::kMicrosecond)->UseRealTime();
