// A 256 x 256 tilemap of 16 x 16 tiles drawn once per frame through a 512 x 512 view that scrolls over
// it (only the cells that meet the view are visited), against the same tiles drawn one by one as
// background parts, each culled against the view first, as legacy tiles are.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <span>
#include <vector>

#include "assets/background.h"
#include "graphics/device_state.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/texture_table.h"
#include "port/gl_device.h"
#include "port/window.h"
#include "world/tilemap.h"

namespace {

constexpr int kSize = 512;
constexpr int kTile = 16;
constexpr int kColumns = 8;
// The map is 256 * 16 = 4,096 pixels on each side against a view of 512, so most cells lie outside
// the view in any frame.
constexpr int kCells = 256;

// Holds the window and the one map that both benchmarks draw, so they read the same cells and the
// same tile set. A failure to create the window, start the graphics or size the map aborts the
// program.
struct Engine {
    PortWindow* window = nullptr;
    LayerElement map;
    Engine() {
        map.kind = LAYER_ELEMENT_TILEMAP;
        PortWindowDesc desc;
        desc.clientWidth = desc.clientHeight = kSize;
        window = PortWindow_Create(desc);
        if (!window || !Graphics_Init(window, kSize, kSize, 0)) abort();
        // An 8 x 4 tile set without borders.
        std::vector<uint32_t> pixels(static_cast<size_t>(kColumns * kTile * 4 * kTile));
        // The top byte is forced to FF whatever the product gives, so each pixel is opaque; the
        // multiplication gives neighbouring pixels different colours.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
        const int32_t set = Background_Add();
        CBackground* background = Background_Data(set);
        background->texture = Texture_CreateFromPixels(kColumns * kTile, 4 * kTile,
                                                       reinterpret_cast<uint8_t*>(pixels.data()),
                                                       static_cast<int32_t>(pixels.size() * 4));
        background->width = kColumns * kTile;
        background->height = 4 * kTile;
        background->tileWidth = background->tileHeight = kTile;
        background->tileColumns = kColumns;
        map.tileSet = set;
        if (!Tilemap_SetSize(&map, kCells, kCells)) abort();
        uint32_t seed = 12345;
        for (uint32_t& cell : std::span(map.cells, kCells * kCells)) {
            seed = seed * 1664525u + 1013904223u;
            // Indices run from 1 to 31: index 0 counts as an empty cell below, so each cell has a
            // tile to draw. The first seed comes to 87628868, whose top byte is 5, so the first
            // cell holds tile 6. The fixed start value gives the same map in each run.
            cell = (1 + (seed >> 24) % 31) << kTileIndexShift;
        }
    }
};

// Built on first use, ahead of the timed loop, and never deleted, so the benchmarks share it until
// the process ends.
Engine& TheEngine() {
    static Engine* engine = new Engine;
    return *engine;
}

// The view's position in frame i: a diagonal walk over the map.
ViewRect ViewAt(int64_t i) {
    // Both remainders are below 3,584, so the view's far edges stay within the 4,096 pixels of the
    // map. x starts over after 512 frames and y after 3,584.
    const auto x = static_cast<int32_t>(i * 7 % (kCells * kTile - kSize));
    const auto y = static_cast<int32_t>(i * 5 % (kCells * kTile - kSize));
    return {x, y, x + kSize, y + kSize};
}

void Frame(ViewRect view) {
    Graphics_SetViewport(0, 0, kSize, kSize);
    Graphics_SetViewProjection(static_cast<float>(view.left), static_cast<float>(view.top), kSize, kSize, 0);
    ViewBounds& b = g_Graphics.viewBounds;
    b.viewLeft = view.left, b.viewTop = view.top, b.viewRight = view.right, b.viewBottom = view.bottom;
    b.outOfDate = true;
}

void Counters(benchmark::State& state) {
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_TilemapThroughView(benchmark::State& state) {
    Engine& engine = TheEngine();
    GLDevice_MakeCurrent(g_Graphics.device.device);
    int64_t i = 0;
    for (auto _ : state) {
        Graphics_StartFrame();
        const ViewRect view = ViewAt(i++);
        Frame(view);
        Tilemap_Draw(engine.map, 0, 0, 0, view);
        Graphics_EndFrame(false);
        // Waits until the drawing is complete; without it the loop could time little more than the
        // queueing of commands.
        glFinish();
    }
    Counters(state);
}

void BM_SameTilesAsSeparateParts(benchmark::State& state) {
    Engine& engine = TheEngine();
    GLDevice_MakeCurrent(g_Graphics.device.device);
    CBackground* set = Background_Data(engine.map.tileSet);
    int64_t i = 0;
    for (auto _ : state) {
        Graphics_StartFrame();
        const ViewRect view = ViewAt(i++);
        Frame(view);
        // All 65,536 cells are tested in each frame, so this case pays for the whole map even
        // though few tiles pass.
        for (int32_t row = 0; row < kCells; ++row)
            for (int32_t col = 0; col < kCells; ++col) {
                const uint32_t word = engine.map.cells[static_cast<size_t>(row * kCells + col)];
                const uint32_t t = TileWord_Index(word);
                const int32_t x = col * kTile, y = row * kTile;
                // Tiles that only touch an edge are kept: with the view at 0, 0 the columns at x =
                // 0 to 512 pass, 33 of them, and as many rows.
                if (t == 0 || x + kTile < view.left || x > view.right || y + kTile < view.top || y > view.bottom)
                    continue;
                // The index becomes a place in the 8-column set: tile 13 starts at 13 % 8 * 16 =
                // 80 across and 13 / 8 * 16 = 16 down.
                set->DrawPartExt(static_cast<float>(t % kColumns * kTile), static_cast<float>(t / kColumns * kTile),
                                 kTile, kTile, static_cast<float>(x), static_cast<float>(y), 1, 1, 0xFFFFFF, 1);
            }
        Graphics_EndFrame(false);
        glFinish();
    }
    Counters(state);
}

}  // namespace

// Wall time also counts work done outside this thread, and the frame rate is taken from it too.
BENCHMARK(BM_TilemapThroughView)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SameTilesAsSeparateParts)->Unit(benchmark::kMicrosecond)->UseRealTime();
