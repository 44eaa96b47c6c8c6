// The draw colour state, 2-D shapes and the primitive builder: pixels where the rasterised result is
// exact, vertices where the shape is defined by them.
#include <cmath>

#include "draw_fixture.h"
#include "graphics/graphics_state.h"

namespace {

using Shapes = DrawTest;

struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};

}  // namespace

TEST_F(Shapes, ColourStateStartsOpaqueBlackAndKeepsAlphaAcrossColours) {
    EXPECT_EQ(g_Graphics.drawColour.colour, 0xFF000000u);
    EXPECT_EQ(Draw_GetAlpha(), 1.0f);
    Draw_SetAlpha(0.5);
    Draw_SetColor(0x0080FF);  // red FF, green 80
    EXPECT_EQ(g_Graphics.drawColour.alphaByte, 127);
    EXPECT_EQ(g_Graphics.drawColour.colour, 0x7FFF8000u);
    EXPECT_EQ(Draw_GetColor() & 0xFFFFFF, 0x0080FFu);
    Draw_SetAlpha(7);
    EXPECT_EQ(g_Graphics.drawColour.alphaByte, 255);
    EXPECT_EQ(Colour_AlphaToByte(-1), 0);
}

TEST_F(Shapes, CirclePrecisionRoundsToMultiplesOfFour) {
    struct Case {
        int32_t asked, segments;
    } cases[] = {{30, 28}, {2, 4}, {100, 64}, {24, 24}};
    for (const Case& c : cases) {
        Draw_SetCirclePrecision(c.asked);
        EXPECT_EQ(g_Graphics.drawColour.circlePrecision, c.segments) << c.asked;
        Draw_Circle(50, 50, 10, false);
        EXPECT_EQ(g_Graphics.batch.fillCount, 3 * c.segments) << c.asked;
        Graphics_FlushBatch();
        Draw_Circle(50, 50, 10, true);
        EXPECT_EQ(g_Graphics.batch.fillCount, c.segments + 1) << c.asked;
        Graphics_FlushBatch();
    }
}

TEST_F(Shapes, FilledRectanglesCoverBothCornersInclusive) {
    Draw_SetColor(0x00FF00);
    Draw_Rectangle(10, 10, 5, 5, false);  // corners given the wrong way round
    Draw_SetColor(0x0000FF);
    Draw_Rectangle(20, 30, 40, 33, false);
    Picture expected(kW, kH, 0);
    expected.Fill(5, 5, 11, 11, 0xFF00FF00);
    expected.Fill(20, 30, 41, 34, 0xFFFF0000);
    EXPECT_EQ(Diff(expected, ReadBack()), "");
}

TEST_F(Shapes, OutlinesPointsAndLinesLandOnTheirPixels) {
    Draw_SetColor(0xFFFFFF);
    Draw_Rectangle(10, 10, 20, 15, true);
    Draw_Point(50, 50);
    Draw_Line(60, 60, 70, 60);
    Draw_Line(80, 60, 80, 70);
    Picture expected(kW, kH, 0);
    // The outline's corner pixels are (x1, y1) and (x2, y2) themselves.
    expected.Fill(10, 10, 21, 11, 0xFFFFFFFF);
    expected.Fill(10, 15, 21, 16, 0xFFFFFFFF);
    expected.Fill(10, 10, 11, 16, 0xFFFFFFFF);
    expected.Fill(20, 10, 21, 16, 0xFFFFFFFF);
    expected.at(50, 50) = 0xFFFFFFFF;
    // Lines take the offset at both ends and leave out their first pixel: 61..70.
    expected.Fill(61, 60, 71, 61, 0xFFFFFFFF);
    expected.Fill(80, 61, 81, 71, 0xFFFFFFFF);
    EXPECT_EQ(Diff(expected, ReadBack()), "");
}

TEST_F(Shapes, CornerColourRectanglesNudgeWholeFarEdges) {
    Draw_RectangleColor(0, 0, 20, 10, 1, 2, 3, 4, false);
    std::vector<TexVertex> v = OpenVertices<TexVertex>();
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[1].x, 21.01f);
    EXPECT_EQ(v[2].y, 11.01f);
    EXPECT_EQ(v[0].colour, 0xFF010000u) << "colour values have red in the low byte";
    EXPECT_EQ(v[3].colour, 0xFF040000u);
    Graphics_FlushBatch();
    Draw_RectangleColor(0, 0, 20.5f, 10, 0, 0, 0, 0, false);
    EXPECT_EQ(OpenVertices<TexVertex>()[1].x, 21.5f);
}

TEST_F(Shapes, ZeroLengthWideLinesAndArrowsDrawNothing) {
    Draw_LineWidth(5, 5, 5, 5, 4);
    Draw_LineWidthColor(5, 5, 5, 5, 4, 0, 0);
    Draw_Arrow(5, 5, 5, 5, 4);
    EXPECT_EQ(g_Graphics.batch.fillCount, 0);
    // A wide horizontal line two pixels thick.
    Draw_SetColor(0xFFFFFF);
    Draw_LineWidth(10, 20, 30, 20, 2);
    Picture expected(kW, kH, 0);
    expected.Fill(11, 20, 31, 22, 0xFFFFFFFF);
    EXPECT_EQ(Diff(expected, ReadBack()), "");
}

TEST_F(Shapes, ArrowHeadsNeverOutgrowTheArrow) {
    Draw_Arrow(0, 0, 10, 0, 50);
    std::vector<TexVertex> head = OpenVertices<TexVertex>();
    ASSERT_EQ(head.size(), 3u);
    EXPECT_FLOAT_EQ(head[0].x, 0.0f) << "the base is the arrow's start";
    EXPECT_EQ(head[1].x, 10.0f);
}

TEST_F(Shapes, RoundRectCornersShrinkToTheBox) {
    Draw_RoundRect(0, 0, 3, 20, 10, 10, false);
    std::vector<TexVertex> v = OpenVertices<TexVertex>();
    ASSERT_EQ(v.size(), static_cast<size_t>(g_Graphics.drawColour.circlePrecision + 6));
    float minX = v[1].x, maxX = v[1].x;
    for (size_t i = 1; i < v.size(); ++i) {
        minX = std::min(minX, v[i].x);
        maxX = std::max(maxX, v[i].x);
    }
    EXPECT_NEAR(maxX - minX, 3.01f, 1e-4) << "the corner width is lowered to the box width";
}

TEST_F(Shapes, CircleOutlinesUseOnlyTheEdgeColour) {
    Draw_CircleColor(40, 40, 8, 0x0000FF, 0x00FF00, true);
    for (const ColourVertex& v : OpenVertices<ColourVertex>()) EXPECT_EQ(v.colour, 0xFF00FF00u);
    Graphics_FlushBatch();
    Draw_CircleColor(40, 40, 8, 0x0000FF, 0x00FF00, false);
    std::vector<ColourVertex> filled = OpenVertices<ColourVertex>();
    EXPECT_EQ(filled[0].colour, 0xFFFF0000u);
    EXPECT_EQ(filled[0].x, 41.0f) << "centre with the primitive offset";
}

TEST_F(Shapes, HealthBarsBlendThroughTheMiddleColour) {
    // Each rectangle is a fan of its own: the open batch holds the last one drawn.
    struct Case {
        float amount;
        uint32_t last;  // device colour of the last rectangle
        float right;    // its right edge
    } cases[] = {{0, 0xFF808080u, 101.01f}, {150, 0xFF0000FFu, 101.01f}, {50, 0xFF00FF00u, 51.01f}};
    for (const Case& c : cases) {
        Draw_Healthbar(0, 0, 100, 10, c.amount, 0x808080, 0x0000FF, 0x00FF00, 0xFF0000, 0, true, false);
        std::vector<TexVertex> v = OpenVertices<TexVertex>();
        ASSERT_EQ(v.size(), 5u) << c.amount;
        EXPECT_EQ(v[0].colour, c.last) << c.amount;
        EXPECT_EQ(v[1].x, c.right) << c.amount;
        Graphics_FlushBatch();
    }
}

// The bar shrinks towards its direction's side (a direction other than 1 to 3 grows from the left), and its colour
// blends from the minimum to the middle colour up to 50, from the middle to the maximum above.
TEST_F(Shapes, HealthBarsGrowFromTheirSide) {
    struct Case {
        int32_t direction;
        float amount;
        float left, top, right, bottom;  // the bar's corners
        uint32_t colour;
    } cases[] = {
        {1, 30, 70, 0, 101.01f, 11.01f, 0xFFB34D00u},  // from the right; 0.6 of the way from red to the middle
        {1, 150, 0, 0, 101.01f, 11.01f, 0xFF00FF00u},  // full, in the maximum colour
        {2, 80, 0, 0, 101.01f, 9.01f, 0xFF33CC00u},    // from the top; 0.6 of the way from the middle to green
        {3, 20, 0, 8, 101.01f, 11.01f, 0xFFCC3300u},   // from the bottom
        {9, 80, 0, 0, 81.01f, 11.01f, 0xFF33CC00u},    // any other direction: from the left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " amount " << c.amount);
        Draw_Healthbar(0, 0, 100, 10, c.amount, 0x808080, 0x0000FF, 0x008080, 0x00FF00, c.direction, false, false);
        std::vector<TexVertex> v = OpenVertices<TexVertex>();
        ASSERT_EQ(v.size(), 5u);
        EXPECT_FLOAT_EQ(v[0].x, c.left);
        EXPECT_FLOAT_EQ(v[0].y, c.top);
        EXPECT_FLOAT_EQ(v[2].x, c.right);
        EXPECT_FLOAT_EQ(v[2].y, c.bottom);
        for (const TexVertex& corner : v) EXPECT_EQ(corner.colour, c.colour);
        Graphics_FlushBatch();
    }
}

TEST_F(Shapes, ClearFillsTheTargetWithColourAndAlpha) {
    Draw_ClearAlpha(0x0000FF, 0.5);
    Picture got = ReadBack();
    EXPECT_EQ(got.at(0, 0), 0x7FFF0000u);
    EXPECT_EQ(got.at(kW - 1, kH - 1), 0x7FFF0000u);
}

TEST_F(Shapes, PrimitivesSubmitWhatWasCollected) {
    Draw_SetColor(0xFFFFFF);
    Draw_PrimitiveBegin(4, -1);
    Draw_Vertex(10, 10);
    Draw_Vertex(30, 10);
    Draw_Vertex(10, 30);
    Draw_Vertex(99, 99);  // a spare vertex goes in too
    Draw_PrimitiveEnd();
    EXPECT_EQ(g_Graphics.batch.fillCount, 4);
    Graphics_FlushBatch();

    Draw_PrimitiveBegin(2, -1);
    Draw_Vertex(0, 50);
    Draw_PrimitiveEnd();
    EXPECT_EQ(g_Graphics.batch.fillCount, 0) << "one vertex is no line";
    Draw_Vertex(20, 50);
    Draw_PrimitiveEnd();
    EXPECT_EQ(g_Graphics.batch.fillCount, 2);
    Graphics_FlushBatch();

    Draw_PrimitiveBegin(3, -1);
    for (int i = 0; i < 1500; ++i) Draw_Vertex(static_cast<float>(i), 0);
    EXPECT_EQ(g_Graphics.primitiveBuilder.vertexCount, kPrimitiveMaxVertices);
    EXPECT_EQ(g_Graphics.primitiveBuilder.vertices[1000].x, 1000.0f);
}

TEST_F(Shapes, TexturedPrimitivesMapOntoThePageEntry) {
    Picture page = Gradient(16, 16);
    int32_t id = MakeTexture(page);
    std::vector<uint8_t> file(64, 0);
    const uint8_t body[8] = {1, 0, 0, 0, 8, 0, 0, 0};
    char error[128];
    ASSERT_TRUE(TPage_Load(file.data(), file.size(), body, sizeof body, error, sizeof error));
    TPageEntry* e = TPage_Get(0);
    *e = {4, 2, 8, 8, 0, 0, 8, 8, 8, 8, static_cast<int16_t>(id)};
    Draw_SetColor(0xFFFFFF);
    Draw_PrimitiveBegin(6, TextureHandle_FromPageEntry(e));
    Draw_VertexTexture(10, 10, 0, 0);
    Draw_VertexTexture(26, 10, 1, 0);
    Draw_VertexTexture(26, 26, 1, 1);
    Draw_VertexTexture(10, 26, 0, 1);
    Draw_PrimitiveEnd();
    Picture expected(kW, kH, 0);
    for (int y = 10; y < 26; ++y)
        for (int x = 10; x < 26; ++x) expected.at(x, y) = page.at(4 + (x - 10) / 2, 2 + (y - 10) / 2);
    EXPECT_EQ(Diff(expected, ReadBack()), "");
}

TEST_F(Shapes, IllegalTexturesAreFatal) {
    for (int64_t texture : {int64_t{5000}, int64_t{kPageHandleTag} + 77}) {
        ClearError();
        Draw_PrimitiveBegin(4, texture);
        EXPECT_NE(LastError().find("Illegal texture supplied."), std::string::npos) << texture;
        EXPECT_EQ(g_Graphics.primitiveBuilder.vertexCount, 0);
    }
}
