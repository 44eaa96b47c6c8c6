// A world that never settles, shared by the physics benches and the bare program beside the physics game:
// boxes of 1 m in a closed box of four walls, no gravity, no friction or damping, perfectly elastic, each
// thrown with its own velocity. In metres, y down; the game's recipe (physics_game.py) lays out the same
// world in pixels at kPixelsPerMetre.
#pragma once
#include <cstdint>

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

}  // namespace moving_world
