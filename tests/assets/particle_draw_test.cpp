// Drawing particle systems on a real device: the shape quads in the batch (centre, corners, rotation,
// colour word), the drawing order, the early end at a particle not yet updated, and the pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "assets/assets_state.h"
#include "assets/particle.h"
#include "graphics/draw_fixture.h"
#include "platform/random.h"

namespace {

struct ShapeVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

class ParticleDrawTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        if (HasFatalFailure()) return;
        Particles_Reset();
        Random_Seed(7);
        // A white 2 x 2 texture stands in for every shape.
        const uint8_t white[16] = {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
        STextureLoadInfo info;
        texture = GRTexture_CreateFromPixels(white, 2, 2, &info, tex_format::kA8R8G8B8);
        ASSERT_NE(texture, nullptr);
        for (GRTexture*& t : g_Assets.particles.shapeTextures) t = texture;
        Graphics_FlushBatch();
    }
    void TearDown() override {
        Graphics_FlushBatch();
        for (GRTexture*& t : g_Assets.particles.shapeTextures) t = nullptr;
        if (texture) GRTexture_Free(texture);
        Particles_Reset();
        DrawTest::TearDown();
    }
    // A type that draws shape 0 unchanged for 10 steps.
    static int32_t ShapeType() {
        int32_t t = ParticleType_Create();
        ParticleType_SetLife(t, 10, 10);
        return t;
    }
    // The quads drawn since the last flush: the centre of each (mean of its corners).
    static std::vector<std::pair<float, float>> Centres() {
        std::vector<ShapeVertex> v = OpenVertices<ShapeVertex>();
        std::vector<std::pair<float, float>> out;
        for (size_t i = 0; i + 6 <= v.size(); i += 6) {
            out.emplace_back((v[i].x + v[i + 2].x) / 2, (v[i].y + v[i + 2].y) / 2);
        }
        return out;
    }

    GRTexture* texture = nullptr;
};

TEST_F(ParticleDrawTest, ShapeQuadsAreCentredOnTheTruncatedPosition) {
    int32_t sys = ParticleSystem_Create();
    int32_t t = ShapeType();
    ParticleType_SetScale(t, 0.25f, 0.5f);
    ParticleType_SetColour1(t, 0x3040C0);
    ParticleType_SetAlpha1(t, 0.5f);
    const float xs[] = {10.7f, -0.5f};
    for (float x : xs) ParticleSystem_CreateParticles(sys, x, 20.9f, t, 1);
    ParticleSystem_SetPosition(sys, 0, 1);
    ParticleSystem_Update(sys);
    Graphics_FlushBatch();
    ParticleSystem_Draw(sys);
    std::vector<ShapeVertex> v = OpenVertices<ShapeVertex>();
    ASSERT_EQ(v.size(), 12u);
    const float centres[] = {10, 0};
    const float corner[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {1, 1}, {-1, 1}, {-1, -1}};
    const float uv[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
    for (size_t q = 0; q < 2; ++q) {
        for (size_t i = 0; i < 6; ++i) {
            const ShapeVertex& p = v[q * 6 + i];
            EXPECT_FLOAT_EQ(p.x, centres[q] + corner[i][0] * 8) << q << "," << i;
            EXPECT_FLOAT_EQ(p.y, 21 + corner[i][1] * 16) << q << "," << i;
            EXPECT_EQ(p.u, uv[i][0]);
            EXPECT_EQ(p.v, uv[i][1]);
            // Alpha 127, then red, green, blue from the BGR colour.
            EXPECT_EQ(p.colour, 0x7FC04030u);
        }
    }
}

TEST_F(ParticleDrawTest, RelativeOrientationRotatesByTheDirection) {
    int32_t sys = ParticleSystem_Create();
    int32_t t = ShapeType();
    ParticleType_SetScale(t, 0.5f, 0.25f);  // 32 x 16 before turning
    ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
    ParticleType_SetDirection(t, 90, 90, 0, 0);
    ParticleSystem_CreateParticles(sys, 40, 40, t, 1);
    ParticleSystem_Update(sys);
    Graphics_FlushBatch();
    ParticleSystem_Draw(sys);
    std::vector<ShapeVertex> v = OpenVertices<ShapeVertex>();
    ASSERT_EQ(v.size(), 6u);
    // Turned a quarter: 16 wide and 32 tall around (40, 40).
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const ShapeVertex& p : v) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    EXPECT_NEAR(maxX - minX, 16, 1e-3);
    EXPECT_NEAR(maxY - minY, 32, 1e-3);
    EXPECT_NEAR((maxX + minX) / 2, 40, 1e-3);
}

TEST_F(ParticleDrawTest, DrawOrderAndTheEarlyEnd) {
    int32_t sys = ParticleSystem_Create();
    int32_t t = ShapeType();
    ParticleType_SetSize(t, 0.1f, 0.1f, 0, 0);
    for (int i = 0; i < 3; ++i) ParticleSystem_CreateParticles(sys, 10.0f * i, 5, t, 1);
    ParticleSystem_Update(sys);

    const struct {
        bool oldToNew;
        std::vector<float> xs;
    } cases[] = {{true, {0, 10, 20}}, {false, {20, 10, 0}}};
    for (const auto& c : cases) {
        Graphics_FlushBatch();
        ParticleSystem_SetDrawOrder(sys, c.oldToNew);
        ParticleSystem_Draw(sys);
        std::vector<std::pair<float, float>> centres = Centres();
        ASSERT_EQ(centres.size(), c.xs.size());
        for (size_t i = 0; i < c.xs.size(); ++i) EXPECT_FLOAT_EQ(centres[i].first, c.xs[i]);
    }

    // A particle of life 0 (not yet updated) ends the drawing there.
    ParticleType_SetLife(t, 0, 0);
    ParticleSystem_CreateParticles(sys, 60, 5, t, 1);
    ParticleType_SetLife(t, 10, 10);
    ParticleSystem_CreateParticles(sys, 70, 5, t, 1);
    ParticleSystem_SetDrawOrder(sys, true);
    Graphics_FlushBatch();
    ParticleSystem_Draw(sys);
    EXPECT_EQ(Centres().size(), 3u);
    // A shape outside the built-in ones ends it too.
    int32_t bad = ShapeType();
    ParticleType_SetShape(bad, 14);
    ParticleSystem_ClearParticles(sys);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 1);
    ParticleSystem_CreateParticles(sys, 0, 0, bad, 1);
    ParticleSystem_CreateParticles(sys, 0, 0, t, 1);
    ParticleSystem_Update(sys);
    Graphics_FlushBatch();
    ParticleSystem_Draw(sys);
    EXPECT_EQ(Centres().size(), 1u);
}

TEST_F(ParticleDrawTest, ShapesReachThePixelsAndAdditiveBlendingEndsNormal) {
    int32_t sys = ParticleSystem_Create();
    int32_t normal = ShapeType(), additive = ShapeType();
    ParticleType_SetScale(normal, 0.25f, 0.25f);  // 16 x 16
    ParticleType_SetScale(additive, 0.25f, 0.25f);
    ParticleType_SetColour1(normal, 0x000080);    // half red
    ParticleType_SetColour1(additive, 0x000080);
    ParticleType_SetBlend(additive, true);
    ParticleSystem_CreateParticles(sys, 32, 32, normal, 1);
    ParticleSystem_CreateParticles(sys, 32, 32, additive, 1);
    ParticleSystem_CreateParticles(sys, 80, 32, normal, 1);
    ParticleSystem_Update(sys);
    Graphics_Clear(0, 1, 0, 1);
    ParticleSystem_Draw(sys);
    Picture p = ReadBack();
    // Normal then added: full red at the first spot; normal only at the second.
    EXPECT_NEAR(static_cast<int>((p.at(32, 32) >> 16) & 0xFF), 0xFF, 2);
    EXPECT_NEAR(static_cast<int>((p.at(80, 32) >> 16) & 0xFF), 0x80, 2);
    EXPECT_EQ(p.at(5, 100) & 0xFFFFFF, 0u);

    // After a system of only additive particles, a normal draw replaces instead of adding.
    ParticleSystem_ClearParticles(sys);
    ParticleSystem_CreateParticles(sys, 32, 80, additive, 1);
    ParticleSystem_Update(sys);
    ParticleSystem_Draw(sys);
    int32_t other = ParticleSystem_Create();
    ParticleSystem_CreateParticles(other, 32, 80, normal, 1);
    ParticleSystem_Update(other);
    ParticleSystem_Draw(other);
    p = ReadBack();
    EXPECT_NEAR(static_cast<int>((p.at(32, 80) >> 16) & 0xFF), 0x80, 2);
}

}  // namespace
