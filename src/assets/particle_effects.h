// The built-in effects: twelve ready-made particle effects thrown at a point with one call. They use
// two ordinary particle systems of their own (one behind everything, one in front) and 35 ordinary
// particle types whose settings follow the room speed at every call.
#pragma once
#include <cstdint>

enum EffectKind : int32_t {
    kEffectExplosion = 0,
    kEffectRing = 1,
    kEffectEllipse = 2,
    kEffectFirework = 3,
    kEffectSmoke = 4,
    kEffectSmokeUp = 5,
    kEffectStar = 6,
    kEffectSpark = 7,
    kEffectFlare = 8,
    kEffectCloud = 9,
    kEffectRain = 10,
    kEffectSnow = 11,
};

constexpr float kEffectBelowDepth = 100000.0f;
constexpr float kEffectAboveDepth = -100000.0f;

// Throws one effect into the below or the above system. Size 0 is small, 2 large, any other medium;
// a kind outside 0..11 only makes the systems and types.
void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour);
// Removes every particle of both effect systems; the systems and types stay.
void Effect_Clear();
// Lives are divided by it and speeds multiplied, so effects last about as long in seconds at room
// speeds above 30.
float Effect_SpeedFactor();
