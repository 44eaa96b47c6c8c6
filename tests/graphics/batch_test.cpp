// Primitive batching on the real device in each of the three vertex-buffer methods: which
// allocations share a draw call, and that what they draw lands on the screen.
#include "graphics/graphics_state.h"
#include "graphics_fixture.h"
#include "graphics/vertex_format.h"

namespace {

// SetUp turns each value into the two flags passed to Open: Single sets the first, None the
// second, and Multiple leaves both false. Every TEST_P below runs once for each value, so its
// expected counts must hold for all three methods.
enum class Method { Single, Multiple, None };

class BatchTest : public GraphicsTest, public ::testing::WithParamInterface<Method> {
protected:
    // The clear is flushed before the two baselines are read, so draw calls made while preparing
    // the frame do not enter a test's count.
    void SetUp() override {
        Open(0, GetParam() == Method::Single, GetParam() == Method::None);
        ASSERT_TRUE(Graphics_StartFrame());
        Graphics_Clear(0, 1.0f, 0, 1);
        Graphics_FlushBatch();
        calls0 = g_Graphics.batch.drawCalls;
        device0 = GLDevice_Stats(g_Graphics.device.device).drawCalls;
    }
    // Counts batches already flushed since SetUp. Vertices still waiting in the open batch do not
    // show until a key change or an explicit flush sends them.
    int32_t Calls() const { return g_Graphics.batch.drawCalls - calls0; }
    uint64_t DeviceCalls() const { return GLDevice_Stats(g_Graphics.device.device).drawCalls - device0; }
    int32_t calls0 = 0;
    uint64_t device0 = 0;
};

// Steps run in order against one open batch, and expectedCalls is the running total after that
// step's allocation. The batch a step opens is therefore counted only when a later step forces it
// out: "other texture" expects 1 because it flushes the two allocations made with the first
// texture.
TEST_P(BatchTest, SameKeySharesOneDrawCallAndEachKeyChangeFlushes) {
    GLTexture* a = GLDevice_CreateTexture(g_Graphics.device.device, 4, 4, false);
    GLTexture* b = GLDevice_CreateTexture(g_Graphics.device.device, 4, 4, false);
    struct Step {
        const char* what;
        int32_t kind;
        GLTexture* texture;
        int32_t layout;
        int blendMode;  // -1: leave
        int expectedCalls;
    } steps[] = {
        {"first", 4, a, kLayoutTextured, -1, 0},
        {"same key appends", 4, a, kLayoutTextured, -1, 0},
        {"other texture", 4, b, kLayoutTextured, -1, 1},
        {"other kind", 2, b, kLayoutTextured, -1, 2},
        {"other layout", 2, b, kLayoutNormal, -1, 3},
        {"blend changed", 2, b, kLayoutNormal, 1, 4},
        {"blend set back before any draw", 2, b, kLayoutNormal, -1, 4},
        {"strip never appends", 5, b, kLayoutNormal, -1, 5},
        {"after a strip", 5, b, kLayoutNormal, -1, 6},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.blendMode >= 0) Graphics_SetBlendMode(s.blendMode);
        // Kind 2 takes two vertices and the other kinds six, so each step submits whole primitives
        // and no spare vertex can cause an extra flush.
        void* v = Graphics_AllocVerts(s.kind, s.texture, s.layout, s.kind == 2 ? 2 : 6);
        // The layout constant serves as the vertex size in bytes here. Zeroed vertices are enough,
        // since only the number of calls is checked.
        memset(v, 0, static_cast<size_t>(s.layout) * (s.kind == 2 ? 2 : 6));
        EXPECT_EQ(Calls(), s.expectedCalls);
    }
    Graphics_FlushBatch();
    // The table ends at 6 with the last strip still open; the flush above sends it as the seventh.
    // The device's own counter must agree with the batch's.
    EXPECT_EQ(Calls(), 7);
    EXPECT_EQ(DeviceCalls(), 7u);
    GLTexture_Release(a);
    GLTexture_Release(b);
}

// The two rectangles share a call only if the blend mode is compared when vertices are next
// allocated. Flushing inside Graphics_SetBlendMode would split them and give 2.
TEST_P(BatchTest, StateChangedAndSetBackBetweenDrawsCostsNothing) {
    Rect(0, 0, 4, 4, 0xFFFF0000u);
    Graphics_SetBlendMode(1);
    Graphics_SetBlendMode(0);
    Rect(4, 0, 8, 4, 0xFFFF0000u);
    Graphics_FlushBatch();
    EXPECT_EQ(Calls(), 1);
}

TEST_P(BatchTest, PartialPrimitiveFromAnEarlierSubmitIsNeverExtended) {
    // A submit of seven triangle-list vertices leaves one spare vertex in the open batch.
    auto* v = static_cast<QuadVertex*>(Graphics_AllocVerts(4, nullptr, kLayoutColour, 7));
    // All seven vertices sit at one point and cover no pixel, so only the rectangle can show. Had
    // it been appended, the spare vertex would pair with its first two corners and shift each
    // later triangle by one.
    for (int i = 0; i < 7; ++i) v[i] = {0, 0, 0, 0};
    Rect(2, 2, 10, 10, 0xFF00FF00u);
    EXPECT_EQ(Calls(), 1);
    EXPECT_EQ(Mask(ReadBack(), 0xFF00FF00u), RectMask(2, 2, 10, 10));
}

// The six vertices given back are never written. The second rectangle must take their place in the
// same batch: one call shows that the batch stayed open, and the mask shows that nothing else was
// drawn.
TEST_P(BatchTest, UnallocGivesBackTheLastVertices) {
    Rect(0, 0, 4, 4, 0xFFFFFFFFu);
    Graphics_AllocVerts(4, nullptr, kLayoutColour, 6);
    Graphics_UnallocVerts(6);
    Rect(8, 0, 12, 4, 0xFFFFFFFFu);
    std::string expected = RectMask(0, 0, 4, 4), second = RectMask(8, 0, 12, 4);
    for (size_t i = 0; i < expected.size(); ++i) {
        if (second[i] == '#') expected[i] = '#';
    }
    EXPECT_EQ(Mask(ReadBack(), 0xFFFFFFFFu), expected);
    EXPECT_EQ(Calls(), 1);
}

TEST_P(BatchTest, LargeWorkSplitIntoMaximumAllocationsDrawsEveryPixel) {
    // 48 rows of 64 one-pixel quads, six vertices each, drawn in allocations of at most 65,536
    // vertices (the last one partial), three times over so the shared ring wraps.
    const int quads = kW * kH;
    // Rounding down keeps each quad inside one allocation: 65536 / 6 gives 10922 quads, or 65532
    // vertices. A pass of 3072 * 8 = 24576 quads is thus split into 10922, 10922 and 2732.
    const int maxQuads = Graphics_GetMaxBatchVerts() / 6;
    ASSERT_EQ(Graphics_GetMaxBatchVerts(), 65536);
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass has its own colour (0xFF000040, 0xFF004000, 0xFF400000), so pixels or vertices
        // left from an earlier pass fail the mask.
        uint32_t colour = 0xFF000000u | (0x40u << (8 * pass));
        for (int first = 0; first < quads * 8; first += maxQuads) {
            int n = std::min(maxQuads, quads * 8 - first);
            auto* v = static_cast<QuadVertex*>(Graphics_AllocVerts(4, nullptr, kLayoutColour, n * 6));
            for (int q = 0; q < n; ++q) {
                // Numbering runs on across allocations and wraps over the screen eight times. The
                // second allocation starts at quad 10922, which is cell 1706, at x 42, y 26.
                int cell = (first + q) % quads;
                float x = static_cast<float>(cell % kW), y = static_cast<float>(cell / kW);
                QuadVertex quad[6] = {{x, y, 0, colour},     {x + 1, y, 0, colour},     {x, y + 1, 0, colour},
                                      {x + 1, y, 0, colour}, {x + 1, y + 1, 0, colour}, {x, y + 1, 0, colour}};
                memcpy(v + q * 6, quad, sizeof(quad));
            }
        }
        EXPECT_EQ(Mask(ReadBack(), colour), RectMask(0, 0, kW, kH)) << "pass " << pass;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, BatchTest, ::testing::Values(Method::Single, Method::Multiple, Method::None),
                         [](const auto& info) {
                             return info.param == Method::Single ? std::string("Single")
                                    : info.param == Method::Multiple ? std::string("Multiple") : std::string("None");
                         });

// A textured vertex takes 24 bytes. Four times 294912 is 1179648, too small for the request, so
// the capacity must reach eight times, 2359296.
TEST(BatchStore, SharedBufferGrowsToThePowerOfTwoMultipleThatHoldsTheAllocation) {
    PortWindowDesc desc;
    PortWindow* window = PortWindow_Create(desc);
    ASSERT_TRUE(Graphics_Init(window, 64, 48, 0));
    ASSERT_TRUE(Graphics_StartFrame());
    Graphics_AllocVerts(4, nullptr, kLayoutTextured, 65535);  // 1,572,840 bytes
    EXPECT_EQ(g_Graphics.batch.sharedCapacity, 294912 * 8);
    EXPECT_EQ(g_Graphics.batch.shared->capacity, 294912 * 8);
    Graphics_UnallocVerts(65535);
    Graphics_EndFrame(false);
    Graphics_Shutdown();
    PortWindow_Destroy(window);
    Graphics_ResetState();
}

// With the driver workaround every pool buffer serves one batch a frame, and buffers made after the
// first frame are the smaller size; what each batch drew still lands on the screen.
TEST(BatchStore, WorkaroundPoolBuffersTakeOneBatchEachFrame) {
    PortWindowDesc desc;
    desc.clientWidth = 64;
    desc.clientHeight = 48;
    PortWindow* window = PortWindow_Create(desc);
    g_Graphics.vbSingle = false;
    g_Graphics.vbNone = false;
    ASSERT_TRUE(Graphics_Init(window, 64, 48, 0));
    // Set by hand after Graphics_Init, so the test takes this path whatever driver is present.
    g_Graphics.device.intelWorkaround = true;
    // Lists capacities from the head of the pool. The checks below index from the old size, so
    // they rely on new buffers being linked at the tail.
    auto poolSizes = [] {
        std::vector<int32_t> sizes;
        for (GRVertexBuffer* r = g_Graphics.batch.poolHead; r; r = r->next) sizes.push_back(r->capacity);
        return sizes;
    };
    // The flush at the end makes each rectangle a batch of its own; otherwise two with the same
    // key would share one buffer.
    auto rect = [](float x1, float x2, uint32_t colour) {
        auto* v = static_cast<QuadVertex*>(Graphics_AllocVerts(4, nullptr, kLayoutColour, 6));
        v[0] = {x1, 0, 0, colour};
        v[1] = {x2, 0, 0, colour};
        v[2] = {x1, 8, 0, colour};
        v[3] = {x2, 0, 0, colour};
        v[4] = {x2, 8, 0, colour};
        v[5] = {x1, 8, 0, colour};
        Graphics_FlushBatch();
    };
    auto drawTwoBatches = [&](uint32_t colour) {
        Graphics_Clear(0, 1.0f, 0, 1);
        rect(0, 8, colour);
        rect(8, 16, colour);
        std::vector<uint32_t> pixels(64 * 48);
        EXPECT_TRUE(GLDevice_ReadPixels(g_Graphics.device.device, nullptr, 0, 0, 64, 48, pixels.data()));
        EXPECT_EQ(pixels[4 * 64 + 4], colour);
        EXPECT_EQ(pixels[4 * 64 + 12], colour);
    };
    ASSERT_TRUE(Graphics_StartFrame());
    // The pool may already hold buffers here, so the test checks only how far it grows.
    const size_t before = poolSizes().size();
    drawTwoBatches(0xFFFF0000u);
    std::vector<int32_t> sizes = poolSizes();
    ASSERT_EQ(sizes.size(), before + 2) << "the second batch of the frame takes a buffer of its own";
    EXPECT_EQ(sizes[before], 16384);
    EXPECT_EQ(sizes[before + 1], 16384);
    Graphics_EndFrame(false);
    ASSERT_TRUE(Graphics_StartFrame());
    // A second colour keeps the first frame's picture from passing for this one.
    drawTwoBatches(0xFF00FF00u);
    sizes = poolSizes();
    ASSERT_EQ(sizes.size(), before + 4) << "last frame's buffers wait four frames";
    EXPECT_EQ(sizes[before + 2], 4096);
    EXPECT_EQ(sizes[before + 3], 4096);
    Graphics_EndFrame(false);
    Graphics_Shutdown();
    PortWindow_Destroy(window);
    Graphics_ResetState();
}

}  // namespace

namespace {

using BatchFormatTest = GraphicsTest;

TEST_F(BatchFormatTest, VertexFormatIdsDrawThroughTheirDeclaration) {
    // A format with the colour before the position, so only the declaration can place them.
    auto* made = new CVertexFormat;
    // The order of these calls sets the byte layout: four bytes of colour, then twelve of
    // position, 16 in all. The struct written below must keep the same order.
    made->AddElement(vertex_type::kColour, vertex_usage::kColour, 1);
    made->AddElement(vertex_type::kFloat3, vertex_usage::kPosition, 2);
    CVertexFormat* registered = VertexFormat_Register(made);
    ASSERT_NE(registered, nullptr);
    VertexFormat_CreateDeclaration(registered);
    ASSERT_NE(registered->declaration, nullptr);
    const int32_t format = registered->id;
    EXPECT_EQ(Graphics_VertexSize(format), 16);
    ASSERT_TRUE(Graphics_StartFrame());
    Graphics_Clear(0, 1.0f, 0, 1);
    struct V {
        uint32_t colour;
        float x, y, z;
    };
    // The format's id goes where the built-in layouts pass their constant. Kind 5 is a strip, so
    // four corners, upper pair then lower pair, make the two triangles of the rectangle.
    auto* v = static_cast<V*>(Graphics_AllocVerts(5, nullptr, format, 4));
    v[0] = {0xFF00FFFFu, 3, 2, 0};
    v[1] = {0xFF00FFFFu, 9, 2, 0};
    v[2] = {0xFF00FFFFu, 3, 7, 0};
    v[3] = {0xFF00FFFFu, 9, 7, 0};
    EXPECT_EQ(Mask(ReadBack(), 0xFF00FFFFu), RectMask(3, 2, 9, 7));
    Graphics_EndFrame(false);
    // Deleted only after the frame has ended, when no batch still needs its declaration.
    VertexFormat_Delete(registered);
}

}  // namespace
