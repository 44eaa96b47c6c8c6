// A world that never settles, shared by the physics benches and the bare program beside the physics game:
// boxes of 1 m in a closed box of four walls, no gravity, no friction or damping, perfectly elastic, each
// thrown with its own velocity. In metres, y down; the game's recipe (physics_game.py) lays out the same
// world in pixels at kPixelsPerMetre.
#pragma once
#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

namespace moving_world {

constexpr float kWidth = 100.0f;  // the inside of the walls
constexpr float kHeight = 75.0f;
constexpr float kWall = 1.0f;      // the walls' thickness, outside the inside
constexpr float kSpacing = 1.8f;   // between box centres at the start
constexpr int32_t kPixelsPerMetre = 8;
constexpr int32_t kStepsPerSecond = 60;
constexpr int32_t kIterations = 10;  // velocity and position iterations, as the runtime steps

inline int32_t Columns() { return static_cast<int32_t>((kWidth - kSpacing) / kSpacing); }

// Box i's centre and velocity at the start (metres, metres per second); the same numbers in the game.
inline float StartX(int32_t i) { return kSpacing * static_cast<float>(1 + i % Columns()); }
inline float StartY(int32_t i) { return kSpacing * static_cast<float>(1 + i / Columns()); }
inline float StartVX(int32_t i) { return static_cast<float>((i * 7919) % 21 - 10); }
inline float StartVY(int32_t i) { return static_cast<float>((i * 104729) % 17 - 8); }

struct Box {
    float x, y, halfWidth, halfHeight;
};

// The four walls around the inside, each a kWall thick and long enough to close the corners.
inline std::vector<Box> Walls() {
    const float w = kWidth, h = kHeight, t = kWall;
    return {{w / 2, -t / 2, w / 2 + t, t / 2}, {w / 2, h + t / 2, w / 2 + t, t / 2},
            {-t / 2, h / 2, t / 2, h / 2 + t}, {w + t / 2, h / 2, t / 2, h / 2 + t}};
}

// The world built straight on the library: the walls, then every box thrown.
inline void BuildBare(b2World& world, int32_t count) {
    b2FixtureDef fixture;
    fixture.friction = 0.0f;
    fixture.restitution = 1.0f;
    b2PolygonShape shape;
    fixture.shape = &shape;
    for (const Box& wall : Walls()) {
        b2BodyDef def;
        def.position.Set(wall.x, wall.y);
        shape.SetAsBox(wall.halfWidth, wall.halfHeight);
        world.CreateBody(&def)->CreateFixture(&fixture);
    }
    shape.SetAsBox(0.5f, 0.5f);
    fixture.density = 1.0f;
    for (int32_t i = 0; i < count; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(StartX(i), StartY(i));
        def.linearVelocity.Set(StartVX(i), StartVY(i));
        world.CreateBody(&def)->CreateFixture(&fixture);
    }
}

}  // namespace moving_world
