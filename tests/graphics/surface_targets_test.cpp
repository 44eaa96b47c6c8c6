// Surfaces on a real device: ids, drawing into a surface and then onto the screen, the surface stack
// and its limit, resizing and freeing.
#include "draw_fixture.h"
#include "graphics/graphics_state.h"
#include "graphics/shader.h"
#include "support/shader_texts.h"

namespace {

using Surfaces = DrawTest;

// A shader giving every pixel red as its first colour and green as its second.
void ApplyTwoColourShader() {
    static const char* const kFragment = R"(
struct PS_OUT { float4 first : COLOR0; float4 second : COLOR1; };
PS_OUT main(float4 col : COLOR0) {
    PS_OUT o;
    o.first = float4(1.0, 0.0, 0.0, 1.0);
    o.second = float4(0.0, 1.0, 0.0, 1.0);
    return o;
}
)";
    CShader* shader = Shader_Add("two_colours", 2, cltest::kColourVertexShader, kFragment);
    ASSERT_TRUE(Shader_Compile(shader)) << shader->errorText;
    Shader_SetRequested(shader);
    Shader_Apply();
    ASSERT_TRUE(Shader_IsApplied());
}

}  // namespace

TEST_F(Surfaces, IdsCountUpAndAreNotReused) {
    EXPECT_EQ(Surface_Create(8, 8, -1), 0);
    EXPECT_EQ(Surface_Create(8, 8, -1), 1);
    EXPECT_TRUE(Surface_Free(0, false));
    EXPECT_EQ(Surface_Create(8, 8, -1), 2);
    EXPECT_FALSE(Surface_Exists(0));
    EXPECT_EQ(Surface_GetWidth(0), -1);
    EXPECT_EQ(Surface_GetTexture(0), -1);
    EXPECT_EQ(Surface_Create(8, 8, 7), -1) << "re-creating an id that does not exist";
    EXPECT_EQ(Surface_Create(0, 8, -1), -1) << "a texture that cannot be made";
    EXPECT_FALSE(Surface_Exists(3));
}

// A side beyond the largest texture makes no surface, however large a texture the device would take.
TEST_F(Surfaces, SidesBeyondTheLargestTextureMakeNoSurface) {
    EXPECT_EQ(Surface_Create(8193, 4, -1), -1);
    EXPECT_EQ(Surface_Create(4, 8193, -1), -1);
    const int32_t widest = Surface_Create(8192, 1, -1);
    ASSERT_GE(widest, 0);
    EXPECT_EQ(Surface_GetWidth(widest), 8192);
}

TEST_F(Surfaces, DrawnIntoAndOntoTheScreenUpright) {
    int32_t s = Surface_Create(32, 16, -1);
    ASSERT_TRUE(Surface_SetTarget(0, s));
    EXPECT_EQ(Surface_StackDepth(), 1);
    // A red top half and a blue bottom half, drawn with the surface's own coordinates.
    Draw_Clear(0xFF000000);
    Draw_SetColor(0x0000FF);
    Draw_Rectangle(0, 0, 31, 7, false);
    Draw_SetColor(0xFF0000);
    Draw_Rectangle(0, 8, 31, 15, false);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_StackDepth(), 0);

    Picture inside(32, 16, 0);
    inside.Fill(0, 0, 32, 8, 0xFFFF0000);
    inside.Fill(0, 8, 32, 16, 0xFF0000FF);
    EXPECT_EQ(Diff(inside, ReadSurface(s)), "");

    // Plain, stretched and in part on the back buffer: the red half stays on top.
    Draw_SetColor(0xFFFFFF);
    ASSERT_TRUE(Texture_DrawQuad(Surface_GetTexture(s), 10, 20));
    Surface_DrawStretched(s, 60, 20, 64, 32, 0xFFFFFF, 1);
    ASSERT_TRUE(Texture_DrawPartExt(Surface_GetTexture(s), 0, 4, 8, 8, 10, 80, 1, 1, 0, 0xFFFFFF, 1));
    Picture expected(kW, kH, 0);
    expected.Fill(10, 20, 42, 28, 0xFFFF0000);
    expected.Fill(10, 28, 42, 36, 0xFF0000FF);
    expected.Fill(60, 20, 124, 36, 0xFFFF0000);
    expected.Fill(60, 36, 124, 52, 0xFF0000FF);
    expected.Fill(10, 80, 18, 84, 0xFFFF0000);
    expected.Fill(10, 84, 18, 88, 0xFF0000FF);
    EXPECT_EQ(Diff(expected, ReadBack()), "");
}

TEST_F(Surfaces, TargetsRestoreTheViewAndViewport) {
    int32_t s = Surface_Create(16, 16, -1);
    Graphics_SetViewport(4, 4, 100, 90);
    Graphics_SetViewProjection(10, 20, 100, 90, 0);
    ASSERT_TRUE(Surface_SetTarget(0, s));
    EXPECT_EQ(g_Graphics.device.viewportWidth, 16);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(g_Graphics.device.viewportX, 4);
    EXPECT_EQ(g_Graphics.device.viewportHeight, 90);
    EXPECT_EQ(g_Graphics.currentView.x, 10.0f);
    EXPECT_EQ(g_Graphics.currentView.y, 20.0f);
    EXPECT_EQ(Surface_SlotSurface(0), -1);
    EXPECT_FALSE(Surface_ResetTarget()) << "empty stack";
    EXPECT_EQ(Surface_SlotSurface(0), -1);
    EXPECT_FALSE(Surface_SetTarget(4, s));
    EXPECT_FALSE(Surface_SetTarget(0, 99));
}

TEST_F(Surfaces, TheNinthTargetIsRefusedWithTheStackMessage) {
    int32_t s = Surface_Create(8, 8, -1);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(Surface_SetTarget(0, s)) << i;
    ClearError();
    EXPECT_FALSE(Surface_SetTarget(0, s));
    EXPECT_EQ(Surface_StackDepth(), 8);
    EXPECT_NE(LastError().find(kSurfaceStackFullMessage), std::string::npos) << LastError();
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(Surface_ResetTarget()) << i;
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(GLDevice_GetRenderTarget(g_Graphics.device.device, 0), nullptr);
}

TEST_F(Surfaces, FreeingATargetSurfaceResetsTheTargetFirst) {
    int32_t s = Surface_Create(8, 8, -1);
    ASSERT_TRUE(Surface_SetTarget(0, s));
    EXPECT_TRUE(Surface_Free(s, false));
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(GLDevice_GetRenderTarget(g_Graphics.device.device, 0), nullptr);
}

TEST_F(Surfaces, ResizeKeepsTheIdAndTheApplicationSurfaceNeedsForce) {
    int32_t s = Surface_Create(8, 8, -1);
    int32_t oldTexture = Surface_GetTexture(s);
    ASSERT_TRUE(Surface_Resize(s, 20, 10));
    EXPECT_EQ(Surface_GetWidth(s), 20);
    EXPECT_EQ(Surface_GetHeight(s), 10);
    EXPECT_EQ(Surface_GetTexture(s), oldTexture) << "the freed texture id is taken again";
    g_Graphics.applicationSurface.id = s;
    EXPECT_FALSE(Surface_Free(s, false));
    EXPECT_TRUE(Surface_Exists(s));
    EXPECT_TRUE(Surface_Free(s, true));
}

TEST_F(Surfaces, NoSurfaceSurvivesADeviceReset) {
    int32_t s = Surface_Create(8, 8, -1);
    g_Graphics.applicationSurface.id = Surface_Create(8, 8, -1);
    Graphics_EndFrame(false);
    ASSERT_TRUE(Graphics_ResetDevice());
    EXPECT_FALSE(Surface_Exists(s));
    EXPECT_EQ(g_Graphics.applicationSurface.id, kNoApplicationSurface);
    EXPECT_EQ(Surface_Create(8, 8, -1), 2) << "ids go on counting";
    ASSERT_TRUE(Graphics_StartFrame());
}

// Targets 1 to 3 can be set while the window is target 0: the second colour of a shader goes to them
// beside the window, and beside a surface set as target 0 later; resetting that surface gives the window
// back with the second target still set. A multisampled window cannot be drawn beside a surface: there the
// second target is kept and drawn into once a surface is target 0.
TEST_F(Surfaces, ASecondTargetSetBesideTheWindowTakesTheSecondColour) {
    for (const bool multisampled : {false, true}) {
        SCOPED_TRACE(multisampled ? "multisampled window" : "window");
        if (multisampled) {
            Graphics_SetMultisample(4);
            Graphics_EndFrame(false);
            ASSERT_TRUE(Graphics_ResetDevice());
            ASSERT_TRUE(Graphics_StartFrame());
            if (GLDevice_GetParams(g_Graphics.device.device).multisample < 2) GTEST_SKIP() << "no multisampling";
        }
        Draw_Clear(0xFF000000);
        const int32_t second = Surface_Create(kW, kH, -1);
        const int32_t first = Surface_Create(kW, kH, -1);
        ApplyTwoColourShader();
        if (HasFatalFailure()) return;
        Picture window(kW, kH, 0xFF000000), secondPixels(kW, kH, 0), firstPixels(kW, kH, 0);

        ASSERT_TRUE(Surface_SetTarget(1, second));
        EXPECT_EQ(Surface_SlotSurface(1), second);
        Draw_Rectangle(10, 10, 29, 29, false);
        window.Fill(10, 10, 30, 30, 0xFFFF0000);
        if (!multisampled) secondPixels.Fill(10, 10, 30, 30, 0xFF00FF00);

        ASSERT_TRUE(Surface_SetTarget(0, first));
        Draw_Rectangle(40, 40, 59, 59, false);
        firstPixels.Fill(40, 40, 60, 60, 0xFFFF0000);
        secondPixels.Fill(40, 40, 60, 60, 0xFF00FF00);
        ASSERT_TRUE(Surface_ResetTarget());
        EXPECT_EQ(Surface_SlotSurface(1), second);

        Draw_Rectangle(70, 70, 89, 89, false);
        window.Fill(70, 70, 90, 90, 0xFFFF0000);
        if (!multisampled) secondPixels.Fill(70, 70, 90, 90, 0xFF00FF00);
        Shader_SetRequested(nullptr);
        Shader_Apply();

        EXPECT_EQ(Diff(window, ReadBack()), "");
        EXPECT_EQ(Diff(secondPixels, ReadSurface(second)), "");
        EXPECT_EQ(Diff(firstPixels, ReadSurface(first)), "");
        Surface_Free(first, false);
        Surface_Free(second, false);
    }
}
