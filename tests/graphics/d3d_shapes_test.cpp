// 3-D primitives and shapes on a real device: the staging array's pieces, the vertex colours and
// texture mapping, and each shape's pixels seen through an orthographic camera.
#include <array>
#include <set>

#include "d3d_shapes_fixture.h"

namespace {

// The triangles (or segments) a whole primitive stands for, as the recorder lists them.
std::vector<D3DVertex> Expand(int32_t kind, const std::vector<D3DVertex>& v) {
    std::vector<D3DVertex> out;
    const auto n = static_cast<int32_t>(v.size());
    switch (kind) {
        case d3d_kind::kLineStrip:
            for (int32_t i = 0; i + 1 < n; ++i) out.insert(out.end(), {v[i], v[i + 1]});
            break;
        case d3d_kind::kTriangleStrip:
            for (int32_t k = 0; k + 2 < n; ++k) {
                if (k % 2 == 0) out.insert(out.end(), {v[k], v[k + 1], v[k + 2]});
                else out.insert(out.end(), {v[k + 2], v[k + 1], v[k]});
            }
            break;
        case d3d_kind::kTriangleFan:
            for (int32_t k = 0; k + 2 < n; ++k) out.insert(out.end(), {v[0], v[k + 1], v[k + 2]});
            break;
        default: out = v; break;
    }
    return out;
}

std::vector<D3DVertex> Listed(const RecorderList& list) {
    return std::vector<D3DVertex>(list.vertices, list.vertices + list.count);
}

bool SameVertices(const std::vector<D3DVertex>& a, const std::vector<D3DVertex>& b) {
    return a.size() == b.size() && (a.empty() || memcmp(a.data(), b.data(), a.size() * sizeof(D3DVertex)) == 0);
}

}  // namespace

using D3DPrimitiveTest = D3DTest;

// Primitives longer than the staging array go out in pieces; recorded, the pieces must give the
// same triangles and segments, in the same winding, as the unbroken primitive.
TEST_F(D3DPrimitiveTest, LongPrimitivesKeepEveryPieceContinuous) {
    struct Case {
        int32_t kind;
        int32_t count;
    } cases[] = {
        {d3d_kind::kTriangleList, 999},  {d3d_kind::kTriangleList, 2997}, {d3d_kind::kTriangleStrip, 1001},
        {d3d_kind::kTriangleStrip, 2500}, {d3d_kind::kTriangleFan, 1200},  {d3d_kind::kLineStrip, 1500},
        {d3d_kind::kLineList, 2000},     {d3d_kind::kPointList, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " count " << c.count);
        GraphicsRecorder recorder;
        g_Graphics.d3dShapes.primitive.recorder = &recorder;
        D3D_PrimitiveBegin(c.kind, -1);
        std::vector<D3DVertex> sent;
        for (int32_t i = 0; i < c.count; ++i) {
            float x = static_cast<float>(i), y = static_cast<float>(i % 7), z = static_cast<float>(i / 7);
            D3D_VertexColour(x, y, z, i & 0xFFFFFF, 1.0);
            sent.push_back({x, y, z, 0, 0, 0, D3D_OwnColour(i & 0xFFFFFF, 1.0), 0, 0});
        }
        D3D_PrimitiveEnd();
        g_Graphics.d3dShapes.primitive.recorder = nullptr;
        std::vector<D3DVertex> expected = Expand(c.kind, sent);
        const RecorderList& list = c.kind == d3d_kind::kPointList ? recorder.points
                                   : c.kind <= d3d_kind::kLineStrip ? recorder.lines
                                                                    : recorder.triangles;
        EXPECT_EQ(list.count, static_cast<int32_t>(expected.size()));
        EXPECT_TRUE(SameVertices(Listed(list), expected));
        GraphicsRecorder_Destroy(&recorder);
    }
}

// A triangle list of 1000 vertices goes out as 999 (at the 1000th vertex) and 1; the one left over
// is recorded too, so what the next list adds joins it.
TEST_F(D3DPrimitiveTest, TriangleListGoesOutAtTheThousandthVertex) {
    GraphicsRecorder recorder;
    g_Graphics.d3dShapes.primitive.recorder = &recorder;
    D3D_PrimitiveBegin(d3d_kind::kTriangleList, -1);
    for (int32_t i = 0; i < 999; ++i) D3D_Vertex(static_cast<float>(i), 0, 0);
    EXPECT_EQ(recorder.triangles.count, 0);
    D3D_Vertex(999, 0, 0);
    EXPECT_EQ(recorder.triangles.count, 999);
    EXPECT_EQ(g_Graphics.d3dShapes.primitive.count, 1);
    D3D_PrimitiveEnd();
    ASSERT_EQ(recorder.triangles.count, 1000);
    EXPECT_EQ(recorder.triangles.vertices[999].x, 999.0f);
    // Recorded strips and fans become triangles: 4 strip vertices give 2, 5 fan vertices give 3.
    D3D_PrimitiveBegin(d3d_kind::kTriangleStrip, -1);
    for (int32_t i = 0; i < 4; ++i) D3D_Vertex(0, 0, 0);
    D3D_PrimitiveEnd();
    EXPECT_EQ(recorder.triangles.count, 1000 + 6);
    D3D_PrimitiveBegin(d3d_kind::kTriangleFan, -1);
    for (int32_t i = 0; i < 5; ++i) D3D_Vertex(0, 0, 0);
    D3D_PrimitiveEnd();
    EXPECT_EQ(recorder.triangles.count, 1000 + 6 + 9);
    // Too few vertices record nothing.
    D3D_PrimitiveBegin(d3d_kind::kTriangleStrip, -1);
    D3D_Vertex(0, 0, 0);
    D3D_Vertex(0, 0, 0);
    D3D_PrimitiveEnd();
    EXPECT_EQ(recorder.triangles.count, 1000 + 6 + 9);
    g_Graphics.d3dShapes.primitive.recorder = nullptr;
    GraphicsRecorder_Destroy(&recorder);
}

// Kinds outside 1..6 hold one vertex at a time and draw nothing, however many come.
TEST_F(D3DPrimitiveTest, UnknownKindsDrawNothing) {
    for (int32_t kind : {0, 7, -1, 1000}) {
        SCOPED_TRACE(kind);
        CameraTop();
        D3D_PrimitiveBegin(kind, -1);
        for (int32_t i = 0; i < 3000; ++i) D3D_Vertex(static_cast<float>(i % 128), static_cast<float>(i % 100), 0);
        EXPECT_LE(g_Graphics.d3dShapes.primitive.count, 1);
        D3D_PrimitiveEnd();
        EXPECT_EQ(CountColour(ReadBack(), kBackground), kW * kH);
    }
}

// Vertices take the draw colour with bit 0 cleared, or their own colour with bit 0 set.
TEST_F(D3DPrimitiveTest, VertexColoursMarkWhereTheyCameFrom) {
    GraphicsRecorder recorder;
    g_Graphics.d3dShapes.primitive.recorder = &recorder;
    Draw_SetColor(0x0000FF);  // red
    Draw_SetAlpha(1.0);
    Run(F_D3dPrimitiveBegin, {R(1)});
    Run(F_D3dVertex, {R(1), R(2), R(3)});
    Run(F_D3dVertexColour, {R(1), R(2), R(3), R(0), R(1)});              // c_black
    Run(F_D3dVertexColour, {R(0), R(0), R(0), R(0xFF0000), R(0.5)});     // blue, half alpha
    Run(F_D3dVertexNormalTextureColour,
        {R(0), R(0), R(0), R(0), R(0), R(1), R(0.25), R(0.75), R(0x00FF00), R(2)});
    Run(F_D3dVertexColour, {R(0), R(0), R(0), R(0), R(NAN)});
    Run(F_D3dPrimitiveEnd, {});
    g_Graphics.d3dShapes.primitive.recorder = nullptr;
    ASSERT_EQ(recorder.points.count, 5);
    const D3DVertex* v = recorder.points.vertices;
    EXPECT_EQ(v[0].colour, 0xFFFF0000u);
    EXPECT_EQ(v[0].x, 1.0f);
    EXPECT_EQ(v[0].z, 3.0f);
    EXPECT_EQ(v[1].colour, 0xFF010000u);
    EXPECT_EQ(v[2].colour, 0x7F0100FFu);
    EXPECT_EQ(v[3].colour, 0xFF01FF00u);
    EXPECT_EQ(v[3].nz, 1.0f);
    EXPECT_EQ(v[3].u, 0.25f);
    EXPECT_EQ(v[3].v, 0.75f);
    EXPECT_EQ(v[4].colour, 0x00010000u);
    GraphicsRecorder_Destroy(&recorder);
}

// A textured quad: by texture id the whole texture, by page entry only the entry's rectangle (u
// and v 0..1 reach its edges); a handle that is neither draws untextured and reads no entry.
TEST_F(D3DPrimitiveTest, TexturedQuadMapsThroughThePageEntry) {
    Picture quarters(16, 16);
    quarters.Fill(0, 0, 8, 8, 0xFFFF0000u);
    quarters.Fill(8, 0, 16, 8, 0xFF00FF00u);
    quarters.Fill(0, 8, 8, 16, 0xFF0000FFu);
    quarters.Fill(8, 8, 16, 16, 0xFFFFFF00u);
    const int32_t id = MakeTexture(quarters);
    ASSERT_GE(id, 0);
    static uint8_t record[kTPageEntrySize] = {};
    TPageEntry entry;
    entry.sourceX = 8;
    entry.sourceY = 0;
    entry.targetWidth = 8;
    entry.targetHeight = 8;
    entry.texture = static_cast<int16_t>(id);
    g_Graphics.pages.entries.push_back(entry);
    g_Graphics.pages.records.push_back(record);
    const int64_t handle = TextureHandle_FromPageEntry(&g_Graphics.pages.entries[0]);

    auto drawQuad = [](int64_t texture) {
        CameraTop();
        // A square from (32, 32) to (96, 96); v grows downwards on screen (row = 128 - y).
        D3D_PrimitiveBegin(d3d_kind::kTriangleList, texture);
        D3D_VertexTexture(32, 96, 0, 0, 0);
        D3D_VertexTexture(96, 96, 0, 1, 0);
        D3D_VertexTexture(96, 32, 0, 1, 1);
        D3D_VertexTexture(96, 32, 0, 1, 1);
        D3D_VertexTexture(32, 32, 0, 0, 1);
        D3D_VertexTexture(32, 96, 0, 0, 0);
        D3D_PrimitiveEnd();
        return ReadBack();
    };
    Picture byId = drawQuad(id);
    EXPECT_EQ(CompareShape(byId, Rect(32, 32, 64, 64), 0xFFFF0000u, false), "");
    EXPECT_EQ(CompareShape(byId, Rect(64, 32, 96, 64), 0xFF00FF00u, false), "");
    EXPECT_EQ(CompareShape(byId, Rect(32, 64, 64, 96), 0xFF0000FEu, false), "");
    EXPECT_EQ(CompareShape(byId, Rect(64, 64, 96, 96), 0xFFFFFF00u, false), "");

    EXPECT_EQ(CompareShape(drawQuad(handle), Rect(32, 32, 96, 96), 0xFF00FF00u), "");
    // Numbers that name no texture and no entry: the draw colour, untextured.
    for (int64_t bad : {int64_t{12345}, int64_t{kPageHandleTag} + 7, int64_t{-2}, int64_t{1} << 40}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(CompareShape(drawQuad(bad), Rect(32, 32, 96, 96), 0xFFFFFFFEu), "");
    }
}

using D3DShapeTest = D3DTest;

// Each shape, in the draw colour (white, bit 0 cleared) on black, against its outline: seen from above (xy) or from the front (xz,
// x mirrored). Shapes lie symmetric about x = 64 so the mirror does not matter.
TEST_F(D3DShapeTest, EachShapeCoversItsOutline) {
    using Distance = std::function<float(float, float)>;
    struct Case {
        const char* name;
        bool fromAbove;
        std::function<void()> draw;
        Distance outline;
    } cases[] = {
        {"block from above", true, [] { D3D_DrawBlock(32, 40, -10, 96, 100, 10, -1, 1, 1); }, Rect(32, 28, 96, 88)},
        {"block from the front", false, [] { D3D_DrawBlock(32, -10, 20, 96, 10, 50, -1, 1, 1); }, Rect(32, 78, 96, 108)},
        {"closed cylinder from above", true,
         [] { D3D_DrawCylinder(24, 24, 0, 104, 104, 40, -1, 1, 1, true, 64); }, Ellipse(64, 64, 40, 40)},
        {"cylinder from the front", false,
         [] { D3D_DrawCylinder(24, -40, 20, 104, 40, 100, -1, 1, 1, false, 64); }, Rect(24, 28, 104, 108)},
        {"closed cone from above", true,
         [] { D3D_DrawCone(34, 44, 0, 94, 84, 40, -1, 1, 1, true, 64); }, Ellipse(64, 64, 30, 20)},
        {"cone from the front", false,
         [] { D3D_DrawCone(24, -40, 20, 104, 40, 100, -1, 1, 1, false, 64); }, Triangle(24, 108, 104, 108, 64, 28)},
        {"ellipsoid from above", true,
         [] { D3D_DrawEllipsoid(24, 44, -20, 104, 84, 20, -1, 1, 1, 48); }, Ellipse(64, 64, 40, 20)},
        {"ellipsoid from the front", false,
         [] { D3D_DrawEllipsoid(44, -20, 14, 84, 20, 114, -1, 1, 1, 48); }, Ellipse(64, 64, 20, 50)},
        {"wall from the front", false, [] { D3D_DrawWall(32, 0, 30, 96, 0, 90, -1, 1, 1); }, Rect(32, 38, 96, 98)},
        {"floor from above", true, [] { D3D_DrawFloor(32, 40, 0, 96, 80, 0, -1, 1, 1); }, Rect(32, 48, 96, 88)},
        {"sloped floor from above", true, [] { D3D_DrawFloor(32, 40, -20, 96, 80, 20, -1, 1, 1); },
         Rect(32, 48, 96, 88)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fromAbove) CameraTop();
        else CameraFront();
        c.draw();
        EXPECT_EQ(CompareShape(ReadBack(), c.outline, 0xFFFFFFFEu), "");
    }
}

// Round shapes take the sine and cosine of each step's angle in double precision, stored as floats:
// every recorded vertex lies on one of the rim points (and unit-sphere normals) so made. Step counts
// where the float functions round the other way for some angle show the difference.
TEST_F(D3DShapeTest, RoundShapesTakeTheirRimFromDoublePrecisionAngles) {
    constexpr float kPi = 3.1415927f;
    auto cosine = [](float a) { return static_cast<float>(std::cos(static_cast<double>(a))); };
    auto sine = [](float a) { return static_cast<float>(std::sin(static_cast<double>(a))); };
    const float x1 = 3, y1 = 5, x2 = 250, y2 = 170, z1 = -40, z2 = 90;
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f, rx = (x2 - x1) / 2.0f, ry = (y2 - y1) / 2.0f;
    const float cz = (z1 + z2) / 2.0f, rz = (z2 - z1) / 2.0f;
    for (int32_t steps : {13, 19, 23, 57}) {
        SCOPED_TRACE(steps);
        std::vector<float> c(static_cast<size_t>(steps) + 1), s(c.size());
        for (int32_t i = 0; i <= steps; ++i) {
            const float a = static_cast<float>(i) * 2.0f * kPi / static_cast<float>(steps);
            c[static_cast<size_t>(i)] = cosine(a);
            s[static_cast<size_t>(i)] = sine(a);
        }
        std::set<std::array<float, 5>> cylinder, ellipsoid;  // x, y, z, normal x, normal y
        for (size_t i = 0; i < c.size(); ++i) {
            for (float z : {z1, z2}) cylinder.insert({c[i] * rx + cx, s[i] * ry + cy, z, c[i], s[i]});
        }
        const int32_t rings = (steps + 1) / 2;
        for (int32_t r = 0; r <= rings; ++r) {
            const float t = static_cast<float>(r) * kPi / static_cast<float>(rings);
            const float st = sine(t), ct = cosine(t);
            for (size_t i = 0; i < c.size(); ++i) {
                ellipsoid.insert({c[i] * st * rx + cx, s[i] * st * ry + cy, ct * rz + cz, c[i] * st, s[i] * st});
            }
        }
        GraphicsRecorder recorder;
        g_Graphics.d3dShapes.primitive.recorder = &recorder;
        D3D_DrawCylinder(x1, y1, z1, x2, y2, z2, -1, 1, 1, false, steps);
        const std::vector<D3DVertex> side = Listed(recorder.triangles);
        GraphicsRecorder_Destroy(&recorder);
        recorder = GraphicsRecorder{};
        D3D_DrawEllipsoid(x1, y1, z1, x2, y2, z2, -1, 1, 1, steps);
        const std::vector<D3DVertex> round = Listed(recorder.triangles);
        GraphicsRecorder_Destroy(&recorder);
        g_Graphics.d3dShapes.primitive.recorder = nullptr;
        int32_t off = 0;
        for (const D3DVertex& v : side) off += !cylinder.count({v.x, v.y, v.z, v.nx, v.ny});
        EXPECT_EQ(off, 0) << "cylinder vertices off the rim";
        off = 0;
        for (const D3DVertex& v : round) off += !ellipsoid.count({v.x, v.y, v.z, v.nx, v.ny});
        EXPECT_EQ(off, 0) << "ellipsoid vertices off their rings";
        EXPECT_FALSE(side.empty());
        EXPECT_FALSE(round.empty());
    }
}

// An open cylinder seen along its axis shows only its edge-on side; closed, its caps fill the disc.
// Step counts are held to 3..128: with 2 steps the cap is a triangle.
TEST_F(D3DShapeTest, CylinderCapsAndStepLimits) {
    CameraTop();
    D3D_DrawCylinder(24, 24, 0, 104, 104, 40, -1, 1, 1, false, 64);
    EXPECT_LT(CountColour(ReadBack(), 0xFFFFFFFEu), 600);
    CameraTop();
    D3D_DrawCylinder(24, 24, 0, 104, 104, 40, -1, 1, 1, true, 2);
    // Three steps: the rim points at 0, 120 and 240 degrees.
    EXPECT_EQ(CompareShape(ReadBack(), Triangle(104, 64, 44, 64 - 34.641f, 44, 64 + 34.641f), 0xFFFFFFFEu), "");

    GraphicsRecorder recorder;
    g_Graphics.d3dShapes.primitive.recorder = &recorder;
    struct Steps {
        int32_t asked, used;
    } steps[] = {{2, 3}, {3, 3}, {24, 24}, {128, 128}, {500, 128}, {-7, 3}};
    for (const Steps& s : steps) {
        SCOPED_TRACE(s.asked);
        GraphicsRecorder_Destroy(&recorder);
        recorder = GraphicsRecorder{};
        D3D_DrawCylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, true, s.asked);
        // Two caps of `used` triangles and a side of 2 x used.
        EXPECT_EQ(recorder.triangles.count, 3 * (4 * s.used));
    }
    // The ellipsoid with 24 steps: 12 rings of 50 vertices, 48 triangles each.
    GraphicsRecorder_Destroy(&recorder);
    recorder = GraphicsRecorder{};
    D3D_DrawEllipsoid(0, 0, 0, 10, 10, 10, -1, 1, 1, 24);
    EXPECT_EQ(recorder.triangles.count, 12 * 48 * 3);
    g_Graphics.d3dShapes.primitive.recorder = nullptr;
    GraphicsRecorder_Destroy(&recorder);
}

// With culling on only the faces turned towards the camera draw: a wall shows from its front side
// only, and a block still shows whole. Culling off shows every face.
TEST_F(D3DShapeTest, CullingKeepsTheFacesTowardsTheCamera) {
    struct Case {
        float x1, x2;
        bool culling;
        bool visible;
    } cases[] = {
        {32, 96, false, true},
        {96, 32, false, true},
        {32, 96, true, true},   // normal (0, -1, 0): towards the camera
        {96, 32, true, false},  // normal (0, 1, 0): away from it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x1 << " -> " << c.x2 << " culling " << c.culling);
        CameraFront();
        Graphics_SetCulling(c.culling ? 1 : 0);
        D3D_DrawWall(c.x1, 0, 30, c.x2, 0, 90, -1, 1, 1);
        Picture p = ReadBack();
        if (c.visible) EXPECT_EQ(CompareShape(p, Rect(32, 38, 96, 98), 0xFFFFFFFEu), "");
        else EXPECT_EQ(CountColour(p, kBackground), kW * kH);
        CameraTop();
        D3D_DrawBlock(32, 40, -10, 96, 100, 10, -1, 1, 1);
        EXPECT_EQ(CompareShape(ReadBack(), Rect(32, 28, 96, 88), 0xFFFFFFFEu), "");
    }
    Graphics_SetCulling(0);
}

// Shapes turn texture repeat on while they draw and put the flag back, even when they draw
// nothing (a wall or floor whose corners meet).
TEST_F(D3DShapeTest, ShapesPutTheRepeatFlagBack) {
    for (int32_t repeat : {0, 1}) {
        SCOPED_TRACE(repeat);
        Graphics_SetRepeat(repeat);
        CameraFront();
        D3D_DrawWall(50, 50, 0, 50, 50, 100, -1, 1, 1);
        D3D_DrawFloor(50, 0, 50, 50, 100, 50, -1, 1, 1);
        EXPECT_EQ(Graphics_GetRepeat(), repeat != 0);
        EXPECT_EQ(CountColour(ReadBack(), kBackground), kW * kH);
        D3D_DrawBlock(32, 40, -10, 96, 100, 10, -1, 2, 2);
        EXPECT_EQ(Graphics_GetRepeat(), repeat != 0);
    }
}

// A block textured with hrepeat 2 repeats the texture twice across a face.
TEST_F(D3DShapeTest, BlockTextureRepeats) {
    Picture halves(16, 16);
    halves.Fill(0, 0, 8, 16, 0xFFFF0000u);
    halves.Fill(8, 0, 16, 16, 0xFF0000FFu);
    const int32_t id = MakeTexture(halves);
    ASSERT_GE(id, 0);
    CameraTop();
    // Only the z = z1 face: the others are edge-on from above and the top face is behind it.
    Graphics_SetCulling(1);
    D3D_DrawBlock(32, 32, -10, 96, 96, 10, id, 2, 1);
    Graphics_SetCulling(0);
    Picture p = ReadBack();
    // x from 32: u 0..2 over 64 pixels, each half of the texture 16 pixels wide.
    EXPECT_EQ(CompareShape(p, Rect(32, 32, 48, 96), 0xFFFF0000u, false), "");
    EXPECT_EQ(CompareShape(p, Rect(48, 32, 64, 96), 0xFF0000FEu, false), "");
    EXPECT_EQ(CompareShape(p, Rect(64, 32, 80, 96), 0xFFFF0000u, false), "");
    EXPECT_EQ(CompareShape(p, Rect(80, 32, 96, 96), 0xFF0000FEu, false), "");
}

// Shape normals reach the device: under one white directional light and no ambient light, the
// block's face towards the camera is lit when the light shines along the view, and dark when it
// shines back at the camera or across the face.
TEST_F(D3DShapeTest, NormalsLightTheFacesTheyTurnTo) {
    GLDevice* device = g_Graphics.device.device;
    GLLight light;
    light.type = gl_light::kDirectional;
    light.diffuse = {1, 1, 1, 0};
    struct Case {
        Vec3 direction;
        bool lit;
    } cases[] = {{{0, 0, 1}, true}, {{0, 0, -1}, false}, {{1, 0, 0}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction.x << "," << c.direction.y << "," << c.direction.z);
        CameraTop();
        Graphics_FlushBatch();
        light.direction = c.direction;
        GLDevice_SetMaterial(device, GLMaterial{});
        GLDevice_SetRenderState(device, gl_rs::kAmbient, 0);
        GLDevice_SetLight(device, 0, light);
        GLDevice_LightEnable(device, 0, true);
        Graphics_SetLighting(1);
        Graphics_SetCulling(1);
        D3D_DrawBlock(32, 32, -10, 96, 96, 10, -1, 1, 1);
        Picture p = ReadBack();
        Graphics_SetCulling(0);
        Graphics_SetLighting(0);
        GLDevice_LightEnable(device, 0, false);
        const uint32_t centre = p.at(64, 64);
        if (c.lit) {
            EXPECT_EQ(CompareShape(p, Rect(32, 32, 96, 96), centre), "");
            EXPECT_GE(centre & 0xFF, 0xF0u) << std::hex << centre;
        } else {
            EXPECT_EQ(centre & 0xFFFFFF, 0u) << std::hex << centre;
        }
    }
}
