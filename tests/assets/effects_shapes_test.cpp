// The particle shape textures: made from the program's own embedded pictures on a real device, one
// per shape, each drawing its own picture; made once, freed cleanly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "assets/assets_state.h"
#include "assets/particle_shapes.h"
#include "graphics/draw_textures.h"
#include "graphics/embedded_images.h"
#include "graphics/image_png.h"
#include "graphics/texture_device.h"
#include "graphics/draw_fixture.h"

namespace {

class ParticleShapeTextures : public DrawTest {
protected:
    // The shape textures are global, so they are freed here, before the base class tears down its
    // part. Left in place, they would break the next test's expectation that it starts with none.
    void TearDown() override {
        ParticleShapes_FreeTextures();
        DrawTest::TearDown();
    }

    // The embedded picture of shape s as B, G, R, A bytes, 64 x 64.
    static std::vector<uint8_t> Decoded(int32_t shape) {
        // Registration is global and may already have been done, so the table is registered only
        // while it is empty.
        if (EmbeddedImages_Count() == 0) EmbeddedImages_Register(EmbeddedImages_Table());
        const uint8_t* data = nullptr;
        int32_t size = 0, w = 0, h = 0;
        EXPECT_TRUE(EmbeddedImages_Get(kEmbeddedFirstParticleShape + shape, &data, &size));
        PNG_FreeDecoded();
        const uint8_t* pixels = PNG_DecodeFromMemory(data, size, &w, &h, false);
        EXPECT_EQ(w, kEmbeddedParticleShapeSize);
        EXPECT_EQ(h, kEmbeddedParticleShapeSize);
        std::vector<uint8_t> out;
        // The pixels belong to the decoder and are gone after PNG_FreeDecoded, hence the copy
        // before that call. A failed decode returns an empty vector, which the caller catches by
        // its size check.
        if (pixels && w > 0 && h > 0) out.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
        PNG_FreeDecoded();
        return out;
    }
};

TEST_F(ParticleShapeTextures, EveryShapeDrawsItsOwnPicture) {
    ParticleShapes_CreateTextures();
    std::set<std::vector<uint8_t>> distinct;
    for (int32_t shape = 0; shape < 14; ++shape) {
        SCOPED_TRACE(shape);
        GRTexture* texture = ParticleShapes_Texture(shape);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(GRTexture_Width(texture), 64);
        EXPECT_EQ(GRTexture_Height(texture), 64);
        const std::vector<uint8_t> picture = Decoded(shape);
        ASSERT_EQ(picture.size(), 64u * 64u * 4u);
        distinct.insert(picture);

        // Quads still waiting in the batch have to go out before the clear, or they could land on
        // top of it.
        Graphics_FlushBatch();
        Graphics_Clear(0xFF000000u, 1, 0, 1);
        // The quad spans 64 by 64 pixels with texture coordinates 0 to 1, so pixel (x, y) shows
        // texel (x, y) and the two can be compared directly.
        Texture_EmitQuad(texture, 0, 0, 64, 0, 64, 64, 0, 64, 0, 0, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                         0xFFFFFFFFu);
        const Picture drawn = ReadBack();
        int32_t lit = 0, wrong = 0;
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const uint8_t* p = &picture[(static_cast<size_t>(y) * 64 + x) * 4];
                // White light over black: each channel shows the picture's grey times its alpha.
                const int32_t expected = (p[2] * p[3] + 127) / 255;
                const int32_t red = static_cast<int32_t>((drawn.at(x, y) >> 16) & 0xFF);
                // Adding 127 before the division above rounds to nearest: grey 200 at alpha 128
                // gives 25727 / 255, so 100. The margin of 3 leaves room for the device's own
                // rounding.
                if (std::abs(red - expected) > 3) ++wrong;
                if (red > 32) ++lit;
            }
        EXPECT_EQ(wrong, 0);
        // An all-black picture would match an empty screen with no wrong pixels, so some lit ones
        // are required as well.
        EXPECT_GT(lit, 0) << "the shape shows nothing";
    }
    // Only if the pictures differ does the comparison above prove that a texture belongs to its
    // own shape.
    EXPECT_EQ(distinct.size(), 14u) << "two shapes share a picture";
}

TEST_F(ParticleShapeTextures, MadeOnFirstUseOnceFreedOnceAndOnlyForShapeNumbers) {
    // Holds only because TearDown frees the textures after each test.
    for (GRTexture* texture : g_Assets.particles.shapeTextures) ASSERT_EQ(texture, nullptr);
    GRTexture* disk = ParticleShapes_Texture(1);
    ASSERT_NE(disk, nullptr) << "the first use makes the texture";
    EXPECT_EQ(g_Assets.particles.shapeTextures[2], nullptr) << "only the shape asked for is made";
    EXPECT_EQ(ParticleShapes_Texture(1), disk) << "a second use made the texture again";
    // Fills in the missing shapes and has to leave the one already made alone, or the pointer held
    // in disk would go stale.
    ParticleShapes_CreateTextures();
    EXPECT_EQ(ParticleShapes_Texture(1), disk) << "a second start made the textures again";
    // 14 is the first number past the last shape; the extremes show that the range is checked
    // before any indexing.
    for (int32_t shape : {-1, 14, INT32_MIN, INT32_MAX}) EXPECT_EQ(ParticleShapes_Texture(shape), nullptr) << shape;
    ParticleShapes_FreeTextures();
    for (GRTexture* texture : g_Assets.particles.shapeTextures) EXPECT_EQ(texture, nullptr);
    ParticleShapes_FreeTextures();  // again: nothing left to free
}

}  // namespace
