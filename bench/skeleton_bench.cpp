// 100 animated skeletons of 30 bones each (a chain of regions, two meshes, a skinned mesh and a bounding
// box per skeleton), each posed for its next frame and drawn on the real device every frame. Reports
// microseconds per instance; a replaced operator new counts allocations, and "allocs_per_frame" has to
// stay 0 once warm.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "graphics/device_ops.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/texture_table.h"
#include "port/window.h"
#include "skeleton/skeleton_instance.h"
#include "skeleton/skeleton_json.h"
#include "skeleton/skeleton_sprite.h"

namespace {
// Relaxed order is enough here: only the total matters, and no other data is published through it.
std::atomic<int64_t> g_allocations{0};
}
// Replaces the allocator for the whole program, so engine and library code that uses new is
// counted too, while direct malloc calls are not. A request for 0 bytes becomes 1, because
// malloc(0) may return null, which would be taken for a failure and throw.
__attribute__((noinline)) void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }
// The non-throwing forms (temporary buffers use them) must pair with the same heap.
__attribute__((noinline)) void* operator new(size_t size, const std::nothrow_t&) noexcept {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

constexpr int kSize = 512;
constexpr int kBones = 30;
constexpr int kInstances = 100;

const char kAtlas[] = "page.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
                      "part\n  rotate: false\n  xy: 0, 0\n  size: 16, 16\n  orig: 16, 16\n  offset: 0, 0\n  index: -1\n";

// A chain of bones, each with a region; every tenth bone carries a mesh instead, and the root a skinned
// mesh over the first two bones and a bounding box. One animation rotates every bone.
std::string Rig() {
    std::string bones = "{\"name\": \"b0\"}", slots, skin, timelines;
    // Starts at 1 because b0 is the root and has no parent. Each bone names the one before it as
    // parent and sits 6 units along it, so b29 depends on the whole chain of 29 bones above it.
    for (int i = 1; i < kBones; ++i) {
        bones += ", {\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string(i - 1) +
                 "\", \"x\": 6, \"length\": 6}";
    }
    for (int i = 0; i < kBones; ++i) {
        const std::string n = std::to_string(i);
        slots += std::string(i ? ", " : "") + "{\"name\": \"s" + n + "\", \"bone\": \"b" + n + "\", \"attachment\": \"a" +
                 n + "\"}";
        skin += std::string(i ? ", " : "") + "\"s" + n + "\": {\"a" + n + "\": ";
        // True for bones 5, 15 and 25 of the 30; the others get a plain 8 x 8 region.
        if (i % 10 == 5) {
            skin += "{\"type\": \"mesh\", \"path\": \"part\", \"uvs\": [0, 0, 1, 0, 1, 1, 0, 1], "
                    "\"triangles\": [0, 1, 2, 2, 3, 0], \"vertices\": [0, 0, 8, 0, 8, 8, 0, 8]}}";
        } else {
            skin += "{\"path\": \"part\", \"width\": 8, \"height\": 8}}";
        }
        // The peak angle runs from 5 to 11 degrees (bone 9: 5 + 9 % 7 = 7). The keys at times 0
        // and 1 both hold angle 0, so the animation repeats without a jump.
        timelines += std::string(i ? ", " : "") + "\"b" + n + "\": {\"rotate\": [{\"time\": 0, \"angle\": 0, "
                     "\"curve\": [0.25, 0, 0.75, 1]}, {\"time\": 0.5, \"angle\": " + std::to_string(5 + i % 7) +
                     "}, {\"time\": 1, \"angle\": 0}]}";
    }
    // These two slots follow the 30 bone slots, and both hang on the root.
    slots += ", {\"name\": \"skinned\", \"bone\": \"b0\", \"attachment\": \"w\"}, "
             "{\"name\": \"box\", \"bone\": \"b0\", \"attachment\": \"hit\"}";
    // Each skinned vertex is a bone count, then bone, x, y and weight for each bone. The list
    // reads: one bone (b0, weight 1), two bones (b0 and b1, 0.5 each), one bone (b1, weight 1).
    // That makes 5 + 9 + 5 = 19 numbers for three vertices, matching the three uv pairs.
    skin += ", \"skinned\": {\"w\": {\"type\": \"skinnedmesh\", \"path\": \"part\", \"uvs\": [0, 0, 1, 0, 1, 1], "
            "\"triangles\": [0, 1, 2], \"vertices\": [1, 0, 0, 0, 1, 2, 0, 4, 0, 0.5, 1, 4, 0, 0.5, 1, 1, 4, 4, 1]}}, "
            "\"box\": {\"hit\": {\"type\": \"boundingbox\", \"vertices\": [-8, -8, 8, -8, 8, 8, -8, 8]}}";
    return "{\"bones\": [" + bones + "], \"slots\": [" + slots + "], \"skins\": {\"default\": {" + skin +
           "}}, \"animations\": {\"wave\": {\"bones\": {" + timelines + "}}}}";
}

// Everything the benchmark draws with, built in order of need: window and device, atlas and its
// texture, reader, skeleton data, then the instances. All 100 instances point at the one sprite
// member, so it has to outlive them and must not move.
struct Engine {
    PortWindow* window = nullptr;
    CSkeletonSprite sprite;
    std::vector<std::unique_ptr<CSkeletonInstance>> instances;
    Engine() {
        PortWindowDesc desc;
        desc.clientWidth = desc.clientHeight = kSize;
        window = PortWindow_Create(desc);
        if (!window || !Graphics_Init(window, kSize, kSize, 0)) abort();
        // The length leaves out the string's closing zero.
        sprite.atlas = Atlas_Create(kAtlas, static_cast<int32_t>(sizeof kAtlas - 1), "", 0);
        // The page's texture is made here from plain white texels. Its 64 x 64 size has to agree
        // with the size line in the atlas text.
        std::vector<uint32_t> white(64 * 64, 0xFFFFFFFFu);
        sprite.atlas->pages[0]->texture =
            Texture_CreateFromPixels(64, 64, reinterpret_cast<uint8_t*>(white.data()), 64 * 64 * 4);
        sprite.reader = SkeletonJson_Create(sprite.atlas);
        const std::string rig = Rig();
        sprite.data = SkeletonJson_ReadSkeletonData(sprite.reader, rig.data(), rig.size());
        if (!sprite.data) abort();
        for (int i = 0; i < kInstances; ++i) instances.push_back(std::make_unique<CSkeletonInstance>(&sprite));
        ViewBounds& b = g_Graphics.viewBounds;
        b.viewLeft = b.viewTop = 0;
        b.viewRight = b.viewBottom = kSize;
        b.outOfDate = true;
    }
};

// Built on the first call and never deleted, so repeated runs of the benchmark share one device
// and no destructor runs at program exit.
Engine& TheEngine() {
    static Engine* engine = new Engine;
    return *engine;
}

void BM_SkeletonPoseAndDraw(benchmark::State& state) {
    Engine& engine = TheEngine();
    GLDevice_MakeCurrent(g_Graphics.device.device);
    int32_t frame = 0;
    auto oneFrame = [&] {
        Graphics_StartFrame();
        Bone_SetYDown(1);
        ++frame;
        for (int i = 0; i < kInstances; ++i) {
            CSkeletonInstance& s = *engine.instances[static_cast<size_t>(i)];
            // Adding i puts each instance at a different frame of the animation. Positions form a
            // 10 x 10 grid with a step of 45: instance 37 stands at x = 40 + 7 * 45 = 355, y = 40
            // + 3 * 45 = 175, and the last at 445, 445, inside the 512 view.
            s.Pose(frame + i, static_cast<float>(40 + (i % 10) * 45), static_cast<float>(40 + (i / 10) * 45), 1, 1, 0,
                   nullptr);
            CSkeletonSprite::DrawSlots(s.skeleton, 0xFFFFFF, 1);
        }
        Graphics_EndFrame(false);
    };
    for (int i = 0; i < 30; ++i) oneFrame();  // warm: every buffer at its size
    // Read after the warm-up, so loading and the first growth of buffers stay out of the count.
    const int64_t before = g_allocations.load();
    int64_t frames = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        oneFrame();
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A run without frames divides by 1 instead of 0. For example, 200 frames in 0.5 s give
    // 500,000 us / (200 * 100) = 25 us per instance.
    state.counters["us_per_instance"] = seconds * 1e6 / static_cast<double>((frames ? frames : 1) * kInstances);
    state.counters["allocs_per_frame"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(frames ? frames : 1);
}
BENCHMARK(BM_SkeletonPoseAndDraw)->Unit(benchmark::kMicrosecond);

}  // namespace
