// Particle systems drawn by the room among its instances: a system draws between the instances deeper and
// shallower than it, and at one depth after the instance, so its particles cover it.
#include <gtest/gtest.h>

#include <vector>

#include "assets/particle.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "views_fixture.h"

namespace viewstest {
namespace {

constexpr uint32_t kRoomColour = 0x202020;
constexpr uint32_t kParticleArgb = 0xFFFFFFFFu;  // a white sprite drawn with the particle's white

class RoomDrawParticles : public RoomDrawTest {
protected:
    void TearDown() override {
        ParticleSystem_DestroyAll();
        ParticleType_DestroyAll();
        Sprite_Clear();
        RoomDrawTest::TearDown();
    }
    // A system at the depth with one still particle of an 8 x 8 white sprite whose top-left is (x, y).
    static void AddSystem(float depth, float x, float y) {
        static int32_t sprite = -1;
        if (sprite < 0 || !Sprite_Get(sprite)) {
            const std::vector<uint32_t> white(kSquareSize * kSquareSize, 0xFFFFFFFFu);
            sprite = Sprite_AddEmpty();
            ASSERT_TRUE(Sprite_Get(sprite)->LoadFromPixels(reinterpret_cast<const uint8_t*>(white.data()), kSquareSize,
                                                           kSquareSize, 1, false, false, false, 0, 0, true));
        }
        const int32_t type = ParticleType_Create();
        ParticleType_SetSprite(type, sprite, false, false, false);
        ParticleType_SetLife(type, 100, 100);
        const int32_t system = ParticleSystem_Create();
        ParticleSystem_SetDepth(system, depth);
        ParticleSystem_CreateParticles(system, x, y, type, 1);
    }
};

struct Layering {
    const char* what;
    float instanceDepth;
    std::vector<float> systemDepths;  // each system's particle overlaps the instance's square
    uint32_t shown;                   // what the overlap shows
};

TEST_F(RoomDrawParticles, SystemsDrawInDepthOrderAmongTheInstances) {
    const uint32_t instance = Argb(kSquareColours[0]);
    const Layering cases[] = {
        {"a deeper system is covered by the instance", 0, {10}, instance},
        {"a shallower system covers the instance", 0, {-10}, kParticleArgb},
        {"at one depth the system draws after the instance", 5, {5}, kParticleArgb},
        {"one system on each side", 0, {10, -10}, kParticleArgb},
    };
    for (const Layering& c : cases) {
        SCOPED_TRACE(c.what);
        CRoom* room = MakeDrawnRoom(kW, kH, kRoomColour);
        Place(room, 0, 20, 20, c.instanceDepth);
        // A second instance far deeper than every system, so the walk passes systems before it too.
        Place(room, 1, 40, 30, 100);
        for (float depth : c.systemDepths) AddSystem(depth, 24, 24);
        DrawFrame();
        const Picture p = ReadBack();
        EXPECT_EQ(p.at(22, 22), instance) << "the instance's corner the particle leaves free";
        EXPECT_EQ(p.at(26, 26), c.shown) << "the overlap";
        EXPECT_EQ(p.at(30, 30), kParticleArgb) << "the particle's corner the instance leaves free";
        EXPECT_EQ(p.at(42, 32), Argb(kSquareColours[1])) << "the deep instance";
        EXPECT_EQ(p.at(2, 2), Argb(kRoomColour));

        ParticleSystem_DestroyAll();
        ParticleType_DestroyAll();
        delete m_live;
        m_live = nullptr;
        Run_SetCurrentRoom(nullptr);
        World_ResetState();
    }
}

// The merged drawer rounds an instance's image index down; the plain one, used when there is neither a tile
// nor an automatic particle system, cuts it toward zero. A negative index tells them apart.
TEST_F(RoomDrawParticles, ANegativeImageIndexRoundsDownWhenDrawnAmongParticles) {
    constexpr uint32_t kFrame0 = 0xFFFF0000u, kFrame1 = 0xFF00FF00u;
    struct Case {
        const char* what;
        bool withSystem;
        uint32_t shown;
    };
    const Case cases[] = {
        {"no particle system: -0.5 cuts to frame 0", false, kFrame0},
        {"a particle system: -0.5 rounds down to frame -1, the last", true, kFrame1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeObjects(1);
        CRoom* room = MakeLiveRoom();
        room->width = kW;
        room->height = kH;
        room->colour = kRoomColour;
        room->showColour = true;
        std::vector<uint32_t> strip(2 * kSquareSize * kSquareSize);
        for (int32_t y = 0; y < kSquareSize; ++y)
            for (int32_t x = 0; x < 2 * kSquareSize; ++x) strip[y * 2 * kSquareSize + x] = x < kSquareSize ? kFrame0 : kFrame1;
        const int32_t sprite = Sprite_AddEmpty();
        ASSERT_TRUE(Sprite_Get(sprite)->LoadFromPixels(reinterpret_cast<const uint8_t*>(strip.data()), 2 * kSquareSize,
                                                       kSquareSize, 2, false, false, false, 0, 0, true));
        CInstance* instance = Place(room, 0, 8, 8);
        instance->i_spriteindex = sprite;
        instance->i_imageindex = -0.5f;
        if (c.withSystem) AddSystem(100, 48, 32);  // deeper, and away from the instance
        DrawFrame();
        const Picture p = ReadBack();
        EXPECT_EQ(p.at(12, 12), c.shown);
        EXPECT_EQ(p.at(2, 2), Argb(kRoomColour));

        ParticleSystem_DestroyAll();
        ParticleType_DestroyAll();
        Sprite_Clear();
        delete m_live;
        m_live = nullptr;
        Run_SetCurrentRoom(nullptr);
        World_ResetState();
    }
}

}  // namespace
}  // namespace viewstest
