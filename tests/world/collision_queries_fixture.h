// A room of box-shaped instances for the place, motion and collision-query tests: sprites of a given
// size (origin at the top-left corner), solid walls and non-solid things.
#pragma once
#include <string>

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "world/instance_geometry.h"
#include "world/instance_object.h"
#include "world_fixture.h"

namespace worldtest {

class QueryWorld : public WorldTest {
protected:
    static constexpr int32_t kPlayer = 0;
    static constexpr int32_t kWall = 1;
    static constexpr int32_t kThing = 2;

    void SetUp() override {
        WorldTest::SetUp();
        MakeObjects(3);
        MakeLiveRoom(0);
        m_live->width = 200;
        m_live->height = 100;
    }
    void TearDown() override {
        g_World.variables.collisionTreeOption = false;
        WorldTest::TearDown();
    }

    // A one-frame sprite of w x h pixels whose collision box covers them all; not precise.
    static CSprite* BoxSprite(int32_t index, int32_t w, int32_t h) {
        auto* sprite = new CSprite();
        sprite->frameCount = 1;
        sprite->width = w;
        sprite->height = h;
        sprite->bboxRight = w - 1;
        sprite->bboxBottom = h - 1;
        sprite->precise = false;
        Sprite_Store(index, sprite, ("spr_" + std::to_string(index)).c_str());
        return sprite;
    }
    // A precise w x h sprite whose mask is solid where solid(column, row) holds.
    template <typename Solid>
    static CSprite* MaskSprite(int32_t index, int32_t w, int32_t h, Solid solid) {
        CSprite* sprite = BoxSprite(index, w, h);
        SpriteMask mask;
        mask.size = w * h;
        mask.data.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        for (int32_t row = 0; row < h; row++) {
            for (int32_t column = 0; column < w; column++) mask.data[static_cast<size_t>(row * w + column)] = solid(column, row) ? 1 : 0;
        }
        sprite->masks.assign(1, mask);
        sprite->masksExist = true;
        sprite->precise = true;
        return sprite;
    }

    // An instance of the object at (x, y) showing the sprite (-1 none).
    CInstance* Put(int32_t object, float x, float y, int32_t sprite = -1, bool solid = false) {
        CInstance* instance = m_live->CreateInstance(x, y, object);
        Instance_SetSpriteIndex(instance, sprite);
        instance->i_solid = solid;
        Instance_MarkMoved(instance);
        return instance;
    }
    CInstance* Wall(float x, float y, int32_t sprite) { return Put(kWall, x, y, sprite, true); }
};

}  // namespace worldtest
