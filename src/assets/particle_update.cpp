// One step of a particle system: ageing, death and spawning, removal of the dead, motion, appearance
// and the emitters' streams.
#include <algorithm>
#include <cmath>

#include "assets/assets_state.h"
#include "assets/particle.h"
#include "assets/particle_wave.h"
#include "platform/pi.h"
#include "platform/random.h"
#include "script/runtime_error.h"
#include "script/script_state.h"
#include "script/slots.h"

namespace {

constexpr double kDegToRad = kPiFloatWidened / 180.0;

// Chance spawns (n < 0: one particle with chance 1/|n|) and counted spawns at (x, y).
void Spawn(int32_t system, float x, float y, int32_t type, int32_t n) {
    if (n < 0) {
        double magnitude = -static_cast<double>(n);
        if (std::trunc(Random_Real(1.0) * magnitude) == 0.0) ParticleSystem_CreateParticles(system, x, y, type, 1);
    } else if (n >= 1) {
        ParticleSystem_CreateParticles(system, x, y, type, n);
    }
}

// Particles created during the pass are appended and processed after the older ones in the same pass; the
// dead stay in the array until the pass ends, so the system's limit bounds the pass.
void AgeAndSpawn(int32_t system, CParticleSystem& s) {
    for (size_t i = 0; i < s.particles.size(); ++i) {
        CParticle& p = s.particles[i];
        p.age++;
        // Spawning may move the array: keep what is needed of the particle.
        const int32_t own = p.type;
        const float x = p.x, y = p.y;
        const CParticleType* t = ParticleType_Get(own);
        if (p.life <= p.age) {
            p.alive = false;
            if (t) Spawn(system, x, y, t->deathType, t->deathNumber);
        } else if (t) {
            if (t->stepNumber >= 1 && t->stepType == own) {
                Code_RuntimeError("Error: a particle cannot spawn another of the same type", false);
            } else {
                Spawn(system, x, y, t->stepType, t->stepNumber);
            }
        }
    }
}

void RemoveDead(CParticleSystem& s) {
    auto end = std::remove_if(s.particles.begin(), s.particles.end(), [](const CParticle& p) { return !p.alive; });
    s.particles.erase(end, s.particles.end());
}

void Move(CParticle& p, const CParticleType& t) {
    p.speed = std::max(p.speed + t.speedIncrease, 0.0f);
    p.direction += t.directionIncrease;
    p.angle += t.orientationIncrease;
    if (t.gravityAmount != 0.0f) {
        double d = p.direction * kDegToRad, g = t.gravityDirection * kDegToRad;
        double vx = p.speed * std::cos(d) + t.gravityAmount * std::cos(g);
        double vy = -p.speed * std::sin(d) - t.gravityAmount * std::sin(g);
        Particle_VectorToMotion(static_cast<float>(vx), static_cast<float>(vy), &p.direction, &p.speed);
    }
    double direction = p.direction + t.directionWiggle * ParticleWave(24, static_cast<int64_t>(p.age) + 3 * p.seed);
    double speed = p.speed + t.speedWiggle * ParticleWave(20, static_cast<int64_t>(p.age) + 4 * p.seed);
    p.x = static_cast<float>(p.x + speed * std::cos(direction * kDegToRad));
    p.y = static_cast<float>(p.y - speed * std::sin(direction * kDegToRad));
}

void UpdateAppearance(CParticle& p, const CParticleType& t) {
    p.size = std::max(p.size + t.sizeIncrease, 0.0f);
    Particle_UpdateColour(&p);
    if (p.life < 1) {
        p.alpha = t.alpha2;
        return;
    }
    float ratio = 2.0f * static_cast<float>(p.age) / static_cast<float>(p.life);
    p.alpha = ratio < 1.0f ? (1.0f - ratio) * t.alpha1 + ratio * t.alpha2
                           : (2.0f - ratio) * t.alpha2 + (ratio - 1.0f) * t.alpha3;
}

}  // namespace

void ParticleSystem_Update(int32_t system) {
    CParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    AgeAndSpawn(system, *s);
    RemoveDead(*s);
    for (CParticle& p : s->particles) {
        if (const CParticleType* t = ParticleType_Get(p.type)) Move(p, *t);
    }
    for (CParticle& p : s->particles) {
        if (const CParticleType* t = ParticleType_Get(p.type)) UpdateAppearance(p, *t);
    }
    // Bursts never add or remove emitters, but index anyway: the vector is the system's.
    for (size_t e = 0; e < s->emitters.size(); ++e) {
        const CParticleEmitter& emitter = s->emitters[e];
        if (emitter.inUse && emitter.streamNumber != 0) {
            ParticleEmitter_Burst(system, static_cast<int32_t>(e), emitter.streamType, emitter.streamNumber);
        }
    }
}

void ParticleSystem_UpdateAll() {
    // The profiler's section "ParticleSystem_UpdateAll" (kind 6, label 11) while profiling is on.
    const bool profiled = g_Script.run.profilerOn;
    if (profiled) g_ScriptSlots.profilerBegin(6, 11);
    // Index by index: an update can create no system, but the table is read afresh each time.
    for (size_t i = 0; i < g_Assets.particles.systems.size(); ++i) {
        CParticleSystem* s = g_Assets.particles.systems[i];
        if (s && s->automaticUpdate) ParticleSystem_Update(static_cast<int32_t>(i));
    }
    if (profiled) g_ScriptSlots.profilerEnd();
}
