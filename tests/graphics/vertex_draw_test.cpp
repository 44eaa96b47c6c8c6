// Vertex buffers drawn on a real device: every element type reaches the fixed-function inputs,
// frozen and unfrozen buffers draw the same pixels, and submission draws whole vertices and whole
// primitives only.
#include <cstring>
#include <functional>

#include "graphics/tpage.h"
#include "port/gl_device.h"
#include "support/test_shader.h"
#include "vertex_fixture.h"

namespace {

class VertexDraw : public VertexTest {
protected:
    using Writer = std::function<void(int32_t vb, float x, float y)>;

    // A buffer holding the rectangle as two triangles, each corner written by `write`.
    int32_t Quad(int32_t fmt, const Writer& write, float x1, float y1, float x2, float y2) {
        int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer"));
        Call("vertex_begin", {VNum(vb), VNum(fmt)});
        const float corners[6][2] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y1}, {x2, y2}, {x1, y2}};
        for (const auto& c : corners) write(vb, c[0], c[1]);
        Call("vertex_end", {VNum(vb)});
        EXPECT_EQ(LastError(), "");
        return vb;
    }
    static void Clear() {
        Graphics_FlushBatch();
        GLDevice_Clear(g_Graphics.device.device, gl_clear::kTarget, 0, 1.0f, 0);
    }
    static Picture Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t argb) {
        Picture p(kW, kH, 0);
        p.Fill(x1, y1, x2, y2, argb);
        return p;
    }
};

TEST_F(VertexDraw, EachElementTypeDrawsWhereAndHowItWasWritten) {
    // A 2 x 1 texture: dark left, light right.
    Picture tex(2, 1);
    tex.at(0, 0) = 0xFF112233;
    tex.at(1, 0) = 0xFF445566;
    const int32_t texture = MakeTexture(tex);
    const float u = 0.75f * Texture_GetWidthUV(texture);
    struct Case {
        const char* what;
        std::vector<int> customs;
        std::vector<std::string> adders;
        Writer write;
        double texture;
        uint32_t expected;
    } cases[] = {
        {"float2 position, colour", {}, {"position", "colour"},
         [](int32_t vb, float x, float y) {
             Call("vertex_position", {VNum(vb), VNum(x), VNum(y)});
             Call("vertex_colour", {VNum(vb), VNum(0x0000FF), VNum(1)});
         },
         -1, 0xFFFF0000},
        {"float3 position, colour", {}, {"position_3d", "colour"},
         [](int32_t vb, float x, float y) {
             Call("vertex_colour", {VNum(vb), VNum(0x00FF00), VNum(1)});
             Call("vertex_position_3d", {VNum(vb), VNum(x), VNum(y), VNum(0)});
         },
         -1, 0xFF00FF00},
        {"float4 position, argb", {401, 502}, {},
         [](int32_t vb, float x, float y) {
             Call("vertex_float4", {VNum(vb), VNum(x), VNum(y), VNum(0), VNum(1)});
             Call("vertex_argb", {VNum(vb), VNum(0xFF0000FF)});
         },
         -1, 0xFF0000FF},
        {"ubyte4 colour", {201, 602}, {},
         [](int32_t vb, float x, float y) {
             Call("vertex_ubyte4", {VNum(vb), VNum(1), VNum(1), VNum(0), VNum(1)});
             Call("vertex_float2", {VNum(vb), VNum(x), VNum(y)});
         },
         -1, 0xFFFFFF00},
        {"float1 texture coordinate", {201, 104}, {},
         [u](int32_t vb, float x, float y) {
             Call("vertex_float2", {VNum(vb), VNum(x), VNum(y)});
             Call("vertex_float1", {VNum(vb), VNum(u)});
         },
         static_cast<double>(texture), 0xFF445566},
        {"position, normal, colour, texcoord", {}, {"position_3d", "normal", "colour", "textcoord"},
         [u](int32_t vb, float x, float y) {
             Call("vertex_position_3d", {VNum(vb), VNum(x), VNum(y), VNum(0)});
             Call("vertex_normal", {VNum(vb), VNum(0), VNum(0), VNum(-1)});
             Call("vertex_colour", {VNum(vb), VNum(0xFFFFFF), VNum(1)});
             Call("vertex_texcoord", {VNum(vb), VNum(0), VNum(0)});
         },
         static_cast<double>(texture), 0xFF112233},
        // Numbers that are neither a texture nor a page entry draw untextured.
        {"no such texture", {}, {"position", "colour"},
         [](int32_t vb, float x, float y) {
             Call("vertex_position", {VNum(vb), VNum(x), VNum(y)});
             Call("vertex_colour", {VNum(vb), VNum(0xFFFFFF), VNum(1)});
         },
         12345, 0xFFFFFFFF},
        {"no such page entry", {}, {"position", "colour"},
         [](int32_t vb, float x, float y) {
             Call("vertex_position", {VNum(vb), VNum(x), VNum(y)});
             Call("vertex_colour", {VNum(vb), VNum(0xFFFFFF), VNum(1)});
         },
         static_cast<double>(kPageHandleTag + 3), 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        const int32_t fmt = MakeFormat(c.customs, c.adders);
        const int32_t vb = Quad(fmt, c.write, 16, 16, 48, 40);
        const Picture expected = Rect(16, 16, 48, 40, c.expected);
        Clear();
        Call("vertex_submit", {VNum(vb), VNum(4), VNum(c.texture)});
        EXPECT_EQ(LastError(), "") << c.what;
        EXPECT_EQ(Diff(expected, ReadBack()), "") << c.what;
        Clear();
        Call("vertex_freeze", {VNum(vb)});
        ASSERT_TRUE(VertexBuffer_Get(vb)->frozen) << c.what;
        EXPECT_EQ(VertexBuffer_Get(vb)->data, nullptr);
        Call("vertex_submit", {VNum(vb), VNum(4), VNum(c.texture)});
        EXPECT_EQ(LastError(), "") << c.what;
        EXPECT_EQ(Diff(expected, ReadBack()), "") << c.what << " (frozen)";
        Call("vertex_delete_buffer", {VNum(vb)});
        Call("vertex_format_delete", {VNum(fmt)});
    }
}

TEST_F(VertexDraw, KindsAndCountsDrawWholePrimitives) {
    const int32_t fmt = MakeFormat({}, {"position", "colour"});
    auto vertex = [](int32_t vb, float x, float y) {
        Call("vertex_position", {VNum(vb), VNum(x), VNum(y)});
        Call("vertex_colour", {VNum(vb), VNum(0xFFFFFF), VNum(1)});
    };
    // A strip of four vertices is the rectangle.
    int32_t strip = static_cast<int32_t>(Real("vertex_create_buffer"));
    Call("vertex_begin", {VNum(strip), VNum(fmt)});
    for (auto [x, y] : {std::pair{8.f, 8.f}, {40.f, 8.f}, {8.f, 24.f}, {40.f, 24.f}}) vertex(strip, x, y);
    Call("vertex_end", {VNum(strip)});
    // Five vertices as a triangle list: one triangle (the lower-left half of a square) and a spare.
    int32_t five = static_cast<int32_t>(Real("vertex_create_buffer"));
    Call("vertex_begin", {VNum(five), VNum(fmt)});
    for (auto [x, y] : {std::pair{64.f, 64.f}, {64.f, 96.f}, {96.f, 96.f}, {120.f, 0.f}, {0.f, 120.f}}) vertex(five, x, y);
    Call("vertex_end", {VNum(five)});
    Picture expected = Rect(8, 8, 40, 24, 0xFFFFFFFF);
    Picture triangle(kW, kH, 0);
    for (int32_t y = 64; y < 96; ++y)
        for (int32_t x = 64; x < 96; ++x) {
            // Pixel centres on the lower-left side of the diagonal.
            if (x + 0.5f < y + 0.5f) triangle.at(x, y) = 0xFFFFFFFF;
        }
    for (bool frozen : {false, true}) {
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                if (triangle.at(x, y)) expected.at(x, y) = triangle.at(x, y);
        if (frozen) {
            Call("vertex_freeze", {VNum(strip)});
            Call("vertex_freeze", {VNum(five)});
        }
        Clear();
        Call("vertex_submit", {VNum(strip), VNum(5), VNum(-1)});
        Call("vertex_submit", {VNum(five), VNum(4), VNum(-1)});
        // The spare vertex never starts a triangle with a later submit of the same kind.
        Call("vertex_submit", {VNum(strip), VNum(5), VNum(-1)});
        Picture actual = ReadBack();
        // The diagonal's own pixels depend on the rasteriser's tie rule: compare away from it.
        for (int32_t i = 64; i < 96; ++i) actual.at(i, i) = expected.at(i, i);
        EXPECT_EQ(Diff(expected, actual), "") << (frozen ? "frozen" : "unfrozen");
    }
}

TEST_F(VertexDraw, APartialPrimitiveIsNeverExtended) {
    const int32_t fmt = MakeFormat({}, {"position", "colour"});
    auto white = [](int32_t vb, float x, float y) {
        Call("vertex_position", {VNum(vb), VNum(x), VNum(y)});
        Call("vertex_colour", {VNum(vb), VNum(0xFFFFFF), VNum(1)});
    };
    // Four vertices: a full-screen-sized stray fourth that must never be drawn.
    int32_t odd = static_cast<int32_t>(Real("vertex_create_buffer"));
    Call("vertex_begin", {VNum(odd), VNum(fmt)});
    for (auto [x, y] : {std::pair{0.f, 0.f}, {0.f, 0.f}, {0.f, 0.f}, {128.f, 128.f}}) white(odd, x, y);
    Call("vertex_end", {VNum(odd)});
    const int32_t quad = Quad(fmt, white, 16, 16, 48, 40);
    Clear();
    Call("vertex_submit", {VNum(odd), VNum(4), VNum(-1)});
    Call("vertex_submit", {VNum(quad), VNum(4), VNum(-1)});
    EXPECT_EQ(Diff(Rect(16, 16, 48, 40, 0xFFFFFFFF), ReadBack()), "");
}

TEST_F(VertexDraw, SubmitCopiesWholeVerticesOnly) {
    const int32_t fmt = MakeFormat({}, {"position_3d", "colour", "textcoord"});
    // 50 bytes: two vertices of 24 and two bytes of a third.
    const int32_t buffer = static_cast<int32_t>(Real("buffer_create", {VNum(50), VNum(0), VNum(1)}));
    IBuffer* b = Buffer_Get(buffer);
    ASSERT_NE(b, nullptr);
    for (int32_t i = 0; i < 50; ++i) b->data[i] = static_cast<uint8_t>(i + 1);
    b->usedSize = 50;
    const int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer_from_buffer", {VNum(buffer), VNum(fmt)}));
    ASSERT_GE(vb, 0);
    EXPECT_EQ(VertexBuffer_Get(vb)->length, 50u);
    EXPECT_EQ(Real("vertex_get_number", {VNum(vb)}), 2);
    Graphics_FlushBatch();
    Call("vertex_submit", {VNum(vb), VNum(1), VNum(-1)});
    // The open batch holds exactly the two whole vertices.
    ASSERT_EQ(g_Graphics.batch.fillCount, 2);
    EXPECT_EQ(std::vector<uint8_t>(g_Graphics.batch.systemArray, g_Graphics.batch.systemArray + 48),
              std::vector<uint8_t>(b->data, b->data + 48));
    Graphics_FlushBatch();
}

// A fan longer than one batch piece: the triangle across the cut still starts from the centre. All
// vertices but the three around the cut sit on the centre and draw nothing.
TEST_F(VertexDraw, AFanSplitBetweenBatchPiecesKeepsItsCentre) {
    const int32_t fmt = MakeFormat({}, {"position"});
    const int64_t piece = (64ll << 20) / 8;
    const int64_t count = piece + 2;
    const int32_t buffer = static_cast<int32_t>(Real("buffer_create", {VNum(static_cast<double>(count * 8)), VNum(0), VNum(1)}));
    IBuffer* b = Buffer_Get(buffer);
    ASSERT_NE(b, nullptr);
    memset(b->data, 0, static_cast<size_t>(count * 8));
    const float around[3][2] = {{128, 0}, {0, 128}, {128, 0}};
    for (int32_t i = 0; i < 3; ++i) memcpy(b->data + (piece - 1 + i) * 8, around[i], 8);
    b->usedSize = static_cast<int32_t>(count * 8);
    const int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer_from_buffer", {VNum(buffer), VNum(fmt)}));
    ASSERT_GE(vb, 0);
    Call("buffer_delete", {VNum(buffer)});
    ASSERT_EQ(Real("vertex_get_number", {VNum(vb)}), static_cast<double>(count));
    // The upper left half of the target, white where no colour is given.
    Picture expected(kW, kH, 0);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            if (x + y < kW - 1) expected.at(x, y) = 0xFFFFFFFF;
    VertexBuilder_SelectRoutines(false);
    for (bool frozen : {false, true}) {
        if (frozen) {
            Call("vertex_freeze", {VNum(vb)});
            ASSERT_TRUE(VertexBuffer_Get(vb)->frozen);
        }
        Clear();
        Call("vertex_submit", {VNum(vb), VNum(6), VNum(-1)});
        Picture actual = ReadBack();
        // The diagonal's own pixels depend on the rasteriser's tie rule: compare away from it.
        for (int32_t x = 0; x < kW; ++x) actual.at(x, kW - 1 - x) = expected.at(x, kW - 1 - x);
        EXPECT_EQ(Diff(expected, actual), "") << (frozen ? "frozen" : "unfrozen");
    }
}

TEST_F(VertexDraw, UnderAScriptShaderNoTextureMeansTheWhiteOne) {
    const int32_t fmt = MakeFormat({}, {"position", "colour"});
    auto white = [](int32_t vb, float x, float y) {
        Call("vertex_position", {VNum(vb), VNum(x), VNum(y)});
        Call("vertex_colour", {VNum(vb), VNum(0xFFFFFF), VNum(1)});
    };
    const int32_t vb = Quad(fmt, white, 0, 0, 8, 8);
    ASSERT_NE(Graphics_GetWhiteTexture(), nullptr);
    for (bool shader : {false, true}) {
        if (shader) cltest::ApplyPassThroughShader();
        Graphics_FlushBatch();
        Call("vertex_submit", {VNum(vb), VNum(4), VNum(-1)});
        EXPECT_EQ(g_Graphics.batch.texture, shader ? Graphics_GetWhiteTexture() : nullptr) << shader;
        Graphics_FlushBatch();
    }
    Call("vertex_freeze", {VNum(vb)});
    Call("vertex_submit", {VNum(vb), VNum(4), VNum(-1)});
    EXPECT_EQ(GLDevice_GetTexture(g_Graphics.device.device, 0), Graphics_GetWhiteTexture());
    cltest::RemoveShader();
}

// A shader reads a declaration's input by usage and index: the first element a format gives for it is
// what it reads, whatever elements of the same usage follow.
TEST_F(VertexDraw, AShaderInputReadsTheFirstElementOfItsUsageAndIndex) {
    static const char* const kVertex = R"(
struct VS_OUT { float4 pos : POSITION; float4 col : COLOR0; };
uniform float4x4 cl_Matrices[5];
VS_OUT main(float2 pos : POSITION, float w : BLENDWEIGHT0, float t : TANGENT0) {
    VS_OUT o;
    o.pos = mul(cl_Matrices[4], float4(pos, 0.0, 1.0));
    o.col = float4(w, t, 0.0, 1.0);
    return o;
}
)";
    static const char* const kFragment = "float4 main(float4 col : COLOR0) : COLOR0 { return col; }";
    CShader* shader = Shader_Add("first_of_usage", 2, kVertex, kFragment);
    ASSERT_TRUE(Shader_Compile(shader)) << shader->errorText;
    Shader_SetRequested(shader);
    Shader_Apply();
    ASSERT_TRUE(Shader_IsApplied());
    struct Case {
        std::vector<int> customs;  // after a float2 position; each written 1 then 0
        uint32_t expected;
    } cases[] = {
        {{105, 106}, 0xFFFF0000},  // two blend weights of different codes
        {{106, 105}, 0xFFFF0000},
        {{105, 105}, 0xFFFF0000},  // the same code twice: indices 0 and 1
        {{107, 108}, 0xFF00FF00},  // two tangents of different codes
    };
    for (const Case& c : cases) {
        std::vector<int> customs = {201};
        customs.insert(customs.end(), c.customs.begin(), c.customs.end());
        const int32_t fmt = MakeFormat(customs);
        const int32_t vb = Quad(fmt, [](int32_t vb, float x, float y) {
            Call("vertex_float2", {VNum(vb), VNum(x), VNum(y)});
            Call("vertex_float1", {VNum(vb), VNum(1)});
            Call("vertex_float1", {VNum(vb), VNum(0)});
        }, 8, 8, 24, 20);
        Clear();
        Call("vertex_submit", {VNum(vb), VNum(4), VNum(-1)});
        EXPECT_EQ(Diff(Rect(8, 8, 24, 20, c.expected), ReadBack()), "") << c.customs[0] << ", " << c.customs[1];
        Call("vertex_delete_buffer", {VNum(vb)});
        Call("vertex_format_delete", {VNum(fmt)});
    }
    cltest::RemoveShader();
}

TEST_F(VertexDraw, SubmitRefusals) {
    const int32_t fmt = MakeFormat({}, {"position"});
    const int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer"));
    RValue text;
    RValue_SetString(&text, "t");
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"vertex_submit", {VNum(vb), VNum(4), VNum(-1)}, "vertex_submit: Must finish with vertex_end() before submitting."});
    cases.push_back({"vertex_submit", {VNum(vb), VNum(4)}, "vertex_submit: Illegal argument count"});
    cases.push_back({"vertex_submit", {VNum(vb), VNum(4), text}, "vertex_submit: Illegal argument type"});
    cases.push_back({"vertex_submit", {VNum(31), VNum(4), VNum(-1)}, "vertex_submit: Illegal vertex buffer specified."});
    for (Case& c : cases) {
        std::string error = ErrorOf(c.name, std::move(c.args));
        EXPECT_NE(error.find(c.message), std::string::npos) << c.message << "\n got: " << error;
    }
    Call("vertex_begin", {VNum(vb), VNum(fmt)});
    Call("vertex_position", {VNum(vb), VNum(1), VNum(1)});
    Call("vertex_end", {VNum(vb)});
    for (double kind : {0.0, 6.0, -1.0, 7.0}) {
        std::string error = ErrorOf("vertex_submit", {VNum(vb), VNum(kind), VNum(-1)});
        EXPECT_NE(error.find("vertex_submit: Primitive type error."), std::string::npos) << kind;
    }
}

TEST_F(VertexDraw, FreezingEmptyFrozenOrDeviceLessBuffers) {
    const int32_t fmt = MakeFormat({}, {"position", "colour"});
    const int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer"));
    Call("vertex_begin", {VNum(vb), VNum(fmt)});
    Call("vertex_end", {VNum(vb)});
    // Empty: nothing to freeze, the buffer stays usable.
    ClearError();
    Call("vertex_freeze", {VNum(vb)});
    EXPECT_EQ(LastError(), "");
    EXPECT_FALSE(VertexBuffer_Get(vb)->frozen);
    Call("vertex_begin", {VNum(vb), VNum(fmt)});
    for (int i = 0; i < 3; ++i) {
        Call("vertex_position", {VNum(vb), VNum(i), VNum(i)});
        Call("vertex_colour", {VNum(vb), VNum(0), VNum(1)});
    }
    EXPECT_NE(ErrorOf("vertex_freeze", {VNum(vb)}).find("vertex_freeze: must end the vertex builder first"), std::string::npos);
    Call("vertex_end", {VNum(vb)});
    // No device to take the vertices: the freeze fails and leaves the buffer as it was.
    GLDevice* device = g_Graphics.device.device;
    g_Graphics.device.device = nullptr;
    Call("vertex_freeze", {VNum(vb)});
    g_Graphics.device.device = device;
    EXPECT_FALSE(VertexBuffer_Get(vb)->frozen);
    EXPECT_NE(VertexBuffer_Get(vb)->data, nullptr);
    EXPECT_EQ(Real("vertex_get_number", {VNum(vb)}), 3);
    // Frozen: counted and drawn, never rebuilt, refrozen or copied.
    Call("vertex_freeze", {VNum(vb)});
    ASSERT_TRUE(VertexBuffer_Get(vb)->frozen);
    EXPECT_EQ(Real("vertex_get_number", {VNum(vb)}), 3);
    EXPECT_EQ(Real("vertex_get_buffer_size", {VNum(vb)}), kVertexBufferDefaultSize);
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    };
    std::vector<Case> cases;
    cases.push_back({"vertex_begin", {VNum(vb), VNum(fmt)}, "vertex_begin: Illegal vertex buffer specified."});
    cases.push_back({"vertex_freeze", {VNum(vb)}, "vertex_freeze: Illegal vertex buffer specified."});
    cases.push_back({"vertex_end", {VNum(vb)}, "vertex_end: Illegal vertex buffer specified."});
    cases.push_back({"vertex_position", {VNum(vb), VNum(0), VNum(0)}, "VERTEX BUILDER: Illegal vertex buffer specified."});
    cases.push_back({"buffer_create_from_vertex_buffer", {VNum(vb), VNum(0), VNum(1)},
                     "buffer_create_from_vertex_buffer: Can't create buffer from frozen vertex buffer."});
    cases.push_back({"buffer_copy_from_vertex_buffer", {VNum(vb), VNum(0), VNum(1), VNum(0), VNum(0)},
                     "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."});
    for (Case& c : cases) {
        std::string error = ErrorOf(c.name, std::move(c.args));
        EXPECT_NE(error.find(c.message), std::string::npos) << c.message << "\n got: " << error;
    }
    EXPECT_EQ(Real("vertex_delete_buffer", {VNum(vb)}), -1);
    EXPECT_EQ(VertexBuffer_Get(vb), nullptr);
}

}  // namespace

namespace {

// The same buffer in each of the batch's vertex stores, and frozen: the same pixels, also for a
// buffer larger than one batch.
class VertexDrawStores : public VertexDraw, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        VertexDraw::SetUp();
        // Nothing was drawn yet: the store can still change.
        Graphics_FlushBatch();
        g_Graphics.vbNone = GetParam() == 2;
        g_Graphics.vbSingle = GetParam() == 0;
    }
};

TEST_P(VertexDrawStores, LargeBuffersDrawTheSameFrozenOrNot) {
    const int32_t fmt = MakeFormat({}, {"position", "colour"});
    const int32_t vb = static_cast<int32_t>(Real("vertex_create_buffer"));
    Call("vertex_begin", {VNum(vb), VNum(fmt)});
    // 40,000 one-pixel triangles in rows, colours from their place, then one big one underneath none.
    Picture expected(kW, kH, 0);
    for (int32_t i = 0; i < 40000; ++i) {
        const float x = static_cast<float>(i % 128), y = static_cast<float>((i / 128) % 128);
        const uint32_t colour = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
        for (auto [dx, dy] : {std::pair{0.f, 0.f}, {2.f, 0.f}, {0.f, 2.f}}) {
            Call("vertex_position", {VNum(vb), VNum(x + dx), VNum(y + dy)});
            Call("vertex_colour", {VNum(vb), VNum(colour), VNum(1)});
        }
        // The pixel at (x, y) is the last triangle's that covers its centre.
        expected.at(static_cast<int32_t>(x), static_cast<int32_t>(y)) =
            0xFF000000u | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16);
    }
    Call("vertex_end", {VNum(vb)});
    Clear();
    Call("vertex_submit", {VNum(vb), VNum(4), VNum(-1)});
    const Picture unfrozen = ReadBack();
    Clear();
    Call("vertex_freeze", {VNum(vb)});
    ASSERT_TRUE(VertexBuffer_Get(vb)->frozen);
    Call("vertex_submit", {VNum(vb), VNum(4), VNum(-1)});
    const Picture frozen = ReadBack();
    // Each pixel centre is covered by its own triangle and by the ones to its left and above; the
    // last one drawn wins, so compare the pictures with each other and one known pixel.
    EXPECT_EQ(Diff(frozen, unfrozen), "");
    EXPECT_EQ(unfrozen.at(127, 127), expected.at(127, 127));
    int32_t lit = 0;
    for (uint32_t p : unfrozen.pixels) lit += p != 0;
    EXPECT_EQ(lit, kW * kH);
}

INSTANTIATE_TEST_SUITE_P(Stores, VertexDrawStores, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "Single" : info.param == 1 ? "Pool" : "None");
                         });

}  // namespace

namespace {

TEST_P(VertexDrawStores, AFormatIdTakenAgainDrawsWithItsOwnStride) {
    auto quad = [](int32_t vb, float x1, float y1, float x2, float y2, bool normal) {
        for (auto [x, y] : {std::pair{x1, y1}, {x2, y1}, {x1, y2}, {x2, y1}, {x2, y2}, {x1, y2}}) {
            Call("vertex_position", {VNum(vb), VNum(x), VNum(y)});
            if (normal) Call("vertex_normal", {VNum(vb), VNum(0), VNum(0), VNum(1)});
            Call("vertex_colour", {VNum(vb), VNum(0xFFFFFF), VNum(1)});
        }
    };
    // A small format drawn first leaves its id in the batch's stores...
    const int32_t small = MakeFormat({}, {"position", "colour"});
    const int32_t first = static_cast<int32_t>(Real("vertex_create_buffer"));
    Call("vertex_begin", {VNum(first), VNum(small)});
    quad(first, 0, 0, 4, 4, false);
    Call("vertex_end", {VNum(first)});
    Clear();
    Call("vertex_submit", {VNum(first), VNum(4), VNum(-1)});
    Graphics_FlushBatch();
    Call("vertex_format_delete", {VNum(small)});
    // ...and a wider one takes the id: thousands of its vertices must not be laid out by the old one.
    const int32_t wide = MakeFormat({}, {"position", "normal", "colour"});
    ASSERT_EQ(wide, small);
    const int32_t second = static_cast<int32_t>(Real("vertex_create_buffer"));
    Call("vertex_begin", {VNum(second), VNum(wide)});
    for (int i = 0; i < 700; ++i) quad(second, 16, 16, 48, 40, true);
    Call("vertex_end", {VNum(second)});
    Clear();
    Call("vertex_submit", {VNum(second), VNum(4), VNum(-1)});
    EXPECT_EQ(Diff(Rect(16, 16, 48, 40, 0xFFFFFFFF), ReadBack()), "");
}

}  // namespace
