// The built-in effects, made of ordinary particle systems and types.
#include "assets/particle_effects.h"

#include <cmath>

#include "assets/assets_state.h"
#include "assets/particle.h"
#include "assets/slots.h"
#include "platform/crt.h"
#include "platform/random.h"

namespace {

// Type slots: six for the explosion (first and second type of each size), three (small, medium,
// large) for each of ring .. cloud, then rain and snow.
constexpr int32_t kExplosionTypes = 0;
// A size index of 0..2 is added to each three-slot base, so the bases must stay three apart: the
// large ring uses 6 + 2 = 8, just before the first ellipse slot.
constexpr int32_t kRingTypes = 6;
constexpr int32_t kEllipseTypes = 9;
constexpr int32_t kFireworkTypes = 12;
constexpr int32_t kSmokeTypes = 15;
constexpr int32_t kSmokeUpTypes = 18;
constexpr int32_t kStarTypes = 21;
constexpr int32_t kSparkTypes = 24;
constexpr int32_t kFlareTypes = 27;
constexpr int32_t kCloudTypes = 30;
constexpr int32_t kRainType = 33;
constexpr int32_t kSnowType = 34;

AssetsParticleEffectsState& Effects() { return g_Assets.particleEffects; }

int32_t Type(int32_t slot) { return Effects().types[slot]; }

// v rounded to the nearest integer, ties to even; values beyond int32 saturate instead of wrapping.
int32_t Nearest(float v) {
    // The negated test also catches NaN, which becomes 0. 2147483520 is the largest float below
    // 2^31, so anything that reaches it becomes INT32_MAX before the conversion.
    if (!(v < 2147483520.0f)) return v > 0 ? INT32_MAX : 0;
    if (v < -2147483520.0f) return INT32_MIN;
    return Crt_RoundToInt32(static_cast<double>(v));
}

// Makes whatever the effects lack. It has to run before a system id or type slot is read, because
// it may store new ids in the shared state.
void Prepare() {
    AssetsParticleEffectsState& e = Effects();
    // Existence is tested on every call, so a system destroyed since the last effect is replaced
    // and given its depth again.
    if (!ParticleSystem_Exists(e.belowSystem)) {
        e.belowSystem = ParticleSystem_Create();
        ParticleSystem_SetDepth(e.belowSystem, kEffectBelowDepth);
    }
    if (!ParticleSystem_Exists(e.aboveSystem)) {
        e.aboveSystem = ParticleSystem_Create();
        ParticleSystem_SetDepth(e.aboveSystem, kEffectAboveDepth);
    }
    // One flag covers the whole type table, so the types are created together. They get no
    // settings here: each effect function writes its own just before creating particles.
    if (!g_Assets.particles.effectTypesMade) {
        for (int32_t& type : e.types) type = ParticleType_Create();
        g_Assets.particles.effectTypesMade = true;
    }
}

// Gives each new particle a random fixed angle: the range is the full circle, with no turning per
// step, no wiggle and no link to the direction of motion.
void SpinAll(int32_t type) { ParticleType_SetOrientation(type, 0, 360, 0, 0, false); }

// Throws 20 fire particles and one core, using a pair of types per size: size 2 takes slots 4 and
// 5. Speeds and per-step changes are multiplied by k and lives divided by it, so with k = 0.5 a
// large explosion starts at speed 3.5 and its fire lives 30 to 40 steps instead of 15 to 20.
void Explosion(int32_t system, float x, float y, int32_t size, int32_t colour, float k) {
    static const float kSize[] = {0.1f, 0.3f, 0.4f}, kGrowFirst[] = {0.05f, 0.1f, 0.2f},
                       kGrowSecond[] = {0.1f, 0.2f, 0.4f}, kSpeed[] = {2, 4, 7}, kSlow[] = {-0.1f, -0.18f, -0.2f},
                       kLifeMin[] = {10, 12, 15}, kLifeMax[] = {15, 17, 20};
    const int32_t first = Type(kExplosionTypes + 2 * size), second = Type(kExplosionTypes + 2 * size + 1);
    ParticleType_SetShape(first, 10);
    ParticleType_SetSize(first, kSize[size], kSize[size], kGrowFirst[size] * k, 0);
    SpinAll(first);
    ParticleType_SetDirection(first, 0, 360, 0, 0);
    ParticleType_SetSpeed(first, kSpeed[size] * k, kSpeed[size] * k, kSlow[size] * k, 0);
    ParticleType_SetAlpha2(first, 0.6f, 0);
    ParticleType_SetLife(first, Nearest(kLifeMin[size] / k), Nearest(kLifeMax[size] / k));

    ParticleType_SetShape(second, 10);
    ParticleType_SetSize(second, kSize[size], kSize[size], kGrowSecond[size] * k, 0);
    SpinAll(second);
    ParticleType_SetAlpha2(second, 0.8f, 0);
    // Both ends use the fire's longest life, so the core lasts at least as long as every fire
    // particle.
    ParticleType_SetLife(second, Nearest(kLifeMax[size] / k), Nearest(kLifeMax[size] / k));

    // The fire is created before the core, so a system that draws old to new paints the core on
    // top.
    ParticleSystem_CreateParticlesColour(system, x, y, first, colour, 20);
    // A dark core over the fire.
    ParticleSystem_CreateParticlesColour(system, x, y, second, 0, 1);
}

const float kRingLifeMin[] = {10, 13, 18}, kRingLifeMax[] = {12, 15, 20};

// Creates a single particle that starts at size 0 and grows until it dies. With k = 1 a large
// ellipse gains 0.6 a step: after 10 steps its size is 6, which is 192 pixels from centre to side
// and, through the 0.5 scale, 96 to the top.
void RingOrEllipse(int32_t system, float x, float y, int32_t size, int32_t colour, float k, bool ellipse) {
    static const float kRingGrow[] = {0.15f, 0.25f, 0.4f}, kEllipseGrow[] = {0.2f, 0.35f, 0.6f};
    const int32_t type = Type((ellipse ? kEllipseTypes : kRingTypes) + size);
    ParticleType_SetShape(type, 6);
    ParticleType_SetSize(type, 0, 0, (ellipse ? kEllipseGrow : kRingGrow)[size] * k, 0);
    if (ellipse) ParticleType_SetScale(type, 1, 0.5f);
    ParticleType_SetAlpha2(type, 1, 0);
    ParticleType_SetLife(type, Nearest(kRingLifeMin[size] / k), Nearest(kRingLifeMax[size] / k));
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, 1);
}

void Firework(int32_t system, float x, float y, int32_t size, int32_t colour, float k) {
    static const float kSpeedMax[] = {3, 6, 8}, kGravity[] = {0.1f, 0.15f, 0.17f}, kLifeMin[] = {15, 20, 30},
                       kLifeMax[] = {25, 30, 40};
    static const int32_t kCount[] = {75, 150, 250};
    // Every size shares the medium type.
    const int32_t type = Type(kFireworkTypes + 1);
    ParticleType_SetShape(type, 8);
    ParticleType_SetSize(type, 0.1f, 0.2f, 0, 0);
    ParticleType_SetDirection(type, 0, 360, 0, 0);
    // The wide speed range fills the burst; equal speeds would put all the particles on one
    // expanding circle.
    ParticleType_SetSpeed(type, 0.5f * k, kSpeedMax[size] * k, 0, 0);
    ParticleType_SetAlpha2(type, 1, 0.4f);
    // Direction 270 is down the screen, since motion subtracts the sine from y. The update reads
    // gravity from the type on every step, so a new setting also acts on particles already in
    // flight.
    ParticleType_SetGravity(type, kGravity[size] * k, 270);
    ParticleType_SetLife(type, Nearest(kLifeMin[size] / k), Nearest(kLifeMax[size] / k));
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, kCount[size]);
}

void Smoke(int32_t system, float x, float y, int32_t size, int32_t colour, float k, bool up) {
    static const float kSizeMin[] = {0.2f, 0.4f, 0.4f}, kSizeMax[] = {0.4f, 0.7f, 1.0f}, kLife[] = {25, 30, 50},
                       kUpMin[] = {3, 5, 6}, kUpMax[] = {4, 6, 7};
    static const int32_t kCount[] = {6, 11, 16}, kSpread[] = {5, 15, 30};
    const int32_t type = Type((up ? kSmokeUpTypes : kSmokeTypes) + size);
    ParticleType_SetShape(type, 10);
    // Puffs shrink as they fade. With k = 1 a small puff that starts at 0.2 reaches 0 after 20 of
    // its 25 steps, and the update holds it there rather than letting it go negative.
    ParticleType_SetSize(type, kSizeMin[size], kSizeMax[size], -0.01f * k, 0);
    ParticleType_SetAlpha2(type, 0.4f, 0);
    ParticleType_SetLife(type, Nearest(kLife[size] / k), Nearest(kLife[size] / k));
    if (up) {
        ParticleType_SetSpeed(type, kUpMin[size] * k, kUpMax[size] * k, 0, 0);
        ParticleType_SetDirection(type, 90, 90, 0, 0);
    }
    // Half the side of the square in which puffs are scattered around the point. Puffs are created
    // one at a time so that each gets its own position.
    const int32_t h = kSpread[size];
    for (int32_t i = 0; i < kCount[size]; i++) {
        // y first: a seeded game sees the same puffs.
        const float py = y - static_cast<float>(h) + static_cast<float>(Random_Int(2 * h));
        const float px = x - static_cast<float>(h) + static_cast<float>(Random_Int(2 * h));
        ParticleSystem_CreateParticlesColour(system, px, py, type, colour, 1);
    }
}

// Star, spark and flare: one shrinking, turned particle.
void Twinkle(int32_t system, float x, float y, int32_t size, int32_t colour, float k, int32_t slots, int32_t shape) {
    // The tables belong together: shrink times life equals the starting size for medium (0.03 * 25
    // = 0.75) and large (0.04 * 30 = 1.2), so these vanish as they die. Since k multiplies the
    // shrink and divides the life, it cancels out.
    static const float kSize[] = {0.4f, 0.75f, 1.2f}, kShrink[] = {-0.02f, -0.03f, -0.04f}, kLife[] = {20, 25, 30};
    const int32_t type = Type(slots + size);
    ParticleType_SetShape(type, shape);
    // The small star's maximum lies below its minimum, so it always starts at the minimum.
    const float sizeMax = slots == kStarTypes && size == 0 ? 0.3f : kSize[size];
    ParticleType_SetSize(type, kSize[size], sizeMax, kShrink[size] * k, 0);
    SpinAll(type);
    ParticleType_SetLife(type, Nearest(kLife[size] / k), Nearest(kLife[size] / k));
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, 1);
}

void Cloud(int32_t system, float x, float y, int32_t size, int32_t colour, float k) {
    static const float kSize[] = {2, 4, 8};
    const int32_t type = Type(kCloudTypes + size);
    ParticleType_SetShape(type, 11);
    ParticleType_SetSize(type, kSize[size], kSize[size], 0, 0);
    ParticleType_SetScale(type, 1, 0.5f);
    // Fades in and out again: with k = 1 the alpha climbs from 0 to 0.3 at step 50 and is back to
    // 0 at step 100.
    ParticleType_SetAlpha3(type, 0, 0.3f, 0);
    ParticleType_SetLife(type, Nearest(100 / k), Nearest(100 / k));
    ParticleSystem_CreateParticlesColour(system, x, y, type, colour, 1);
}

// Rain and snow fall over the whole room from just above its top; the given point is not used.
void Weather(int32_t system, int32_t size, int32_t colour, float k, bool snow, const EffectRoomInfo& room) {
    // Particles added per call. No emitter is set up, so lasting weather needs repeated calls.
    static const int32_t kRainCount[] = {2, 5, 9}, kSnowCount[] = {1, 3, 7};
    const int32_t type = Type(snow ? kSnowType : kRainType);
    const float height = static_cast<float>(room.height);
    if (snow) {
        ParticleType_SetShape(type, 13);
        ParticleType_SetSize(type, 0.1f, 0.25f, 0, 0);
        SpinAll(type);
        ParticleType_SetSpeed(type, 2.5f * k, 3 * k, 0, 0);
        ParticleType_SetDirection(type, 240, 300, 0, 20);
        ParticleType_SetAlpha1(type, 0.6f);
        // Life follows the room height so that flakes can cross it: at height 480 and k = 1, 240
        // steps at the slowest speed of 2.5 travel 600 pixels. A smaller k slows the flakes and
        // lengthens their lives equally, leaving the distance unchanged.
        ParticleType_SetLife(type, Nearest(height * 0.5f / k), Nearest(height * 0.5f / k));
    } else {
        ParticleType_SetShape(type, 3);
        ParticleType_SetSize(type, 0.2f, 0.3f, 0, 0);
        // The line lies along its motion.
        ParticleType_SetOrientation(type, 0, 0, 0, 0, true);
        ParticleType_SetSpeed(type, 7 * k, 7 * k, 0, 0);
        // 260 is slightly left of straight down, so drops drift left as they fall.
        ParticleType_SetDirection(type, 260, 260, 0, 0);
        ParticleType_SetAlpha1(type, 0.4f);
        ParticleType_SetLife(type, Nearest(height * 0.2f / k), Nearest(height * 0.2f / k));
    }
    const int32_t count = (snow ? kSnowCount : kRainCount)[size];
    // Wider than the room to allow for sideways drift. For a width of 640 the spread is 768: rain
    // starts at 0..768, with the excess on the right because it drifts left, while snow starts at
    // -60..708 because it fans out both ways.
    const double spread = 1.2 * room.width;
    for (int32_t i = 0; i < count; i++) {
        // Starts 10 to 30 pixels above the room's top edge, so particles do not pop into view.
        const float py = static_cast<float>(Random_Real(20) - 30);
        const float px = static_cast<float>(Random_Real(1) * spread - (snow ? 60 : 0));
        ParticleSystem_CreateParticlesColour(system, px, py, type, colour, 1);
    }
}

}  // namespace

// Returns 1 when the room speed or the measured fps is 30 or less, otherwise 30 divided by one of
// them, so the result stays below 1 and the lives can be divided by it. The room speed is used
// while fps keeps close to it: 60 at 58 fps gives 0.5. At 40 fps the ratio is 1.5, so fps is used
// and gives 0.75.
float Effect_SpeedFactor() {
    EffectRoomInfo room;
    g_AssetsSlots.effectRoom(&room);
    if (room.speed <= 30 || room.fps <= 30) return 1.0f;
    const float speed = static_cast<float>(room.speed), fps = static_cast<float>(room.fps);
    return speed / fps < 1.2f ? 30.0f / speed : 30.0f / fps;
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, int32_t colour) {
    Prepare();
    const int32_t system = below ? Effects().belowSystem : Effects().aboveSystem;
    // The effect functions index three-entry tables with this value unchecked, so every size must
    // be reduced to 0..2 here.
    const int32_t s = size == 0 ? 0 : size == 2 ? 2 : 1;
    const float k = Effect_SpeedFactor();
    switch (kind) {
        case kEffectExplosion: Explosion(system, x, y, s, colour, k); break;
        case kEffectRing: RingOrEllipse(system, x, y, s, colour, k, false); break;
        case kEffectEllipse: RingOrEllipse(system, x, y, s, colour, k, true); break;
        case kEffectFirework: Firework(system, x, y, s, colour, k); break;
        case kEffectSmoke: Smoke(system, x, y, s, colour, k, false); break;
        case kEffectSmokeUp: Smoke(system, x, y, s, colour, k, true); break;
        case kEffectStar: Twinkle(system, x, y, s, colour, k, kStarTypes, 4); break;
        case kEffectSpark: Twinkle(system, x, y, s, colour, k, kSparkTypes, 9); break;
        case kEffectFlare: Twinkle(system, x, y, s, colour, k, kFlareTypes, 8); break;
        case kEffectCloud: Cloud(system, x, y, s, colour, k); break;
        case kEffectRain:
        case kEffectSnow: {
            EffectRoomInfo room;
            g_AssetsSlots.effectRoom(&room);
            Weather(system, s, colour, k, kind == kEffectSnow, room);
            break;
        }
        default: break;
    }
}

// Uses the stored ids without calling Prepare, so a missing system is only made again by the next
// Effect_Create.
void Effect_Clear() {
    ParticleSystem_ClearParticles(Effects().belowSystem);
    ParticleSystem_ClearParticles(Effects().aboveSystem);
}
