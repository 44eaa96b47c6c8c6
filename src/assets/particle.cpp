// Particle types, systems and emitters, and the creation of single particles.
#include "assets/particle.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "assets/assets_state.h"
#include "assets/particle_shapes.h"
#include "graphics/colour.h"
#include "platform/console.h"
#include "platform/crt.h"
#include "platform/pi.h"
#include "platform/random.h"

namespace {

// Keeps particle types and systems in two tables of owned records, and creates particles from
// them. Callers hold slot indices, which are resolved on each call; a destroyed slot becomes null
// and can be handed out again. Type setters only store ranges and modes, and Particle_Init later
// draws a particle's start values from them. A burst picks points in an emitter's region and
// passes each to ParticleSystem_CreateParticles, which caps the count, appends the record and
// initialises it. Particles refer to their type by index, and the order of random draws decides
// what a seeded run produces.
AssetsParticleState& State() { return g_Assets.particles; }

// Lowest free slot of a table of owned records, or a new slot appended.
template <typename T>
int32_t TakeSlot(std::vector<T*>& table, T* record) {
    // Filling gaps first keeps the table short, but an index kept after its record was destroyed
    // may come to name a newer record.
    for (size_t i = 0; i < table.size(); ++i) {
        if (!table[i]) {
            table[i] = record;
            return static_cast<int32_t>(i);
        }
    }
    table.push_back(record);
    return static_cast<int32_t>(table.size() - 1);
}

// Null covers both an index out of range and a slot whose record was destroyed, so callers need
// one test.
template <typename T>
T* Slot(const std::vector<T*>& table, int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= table.size()) return nullptr;
    return table[static_cast<size_t>(index)];
}

// The result points into the system's emitter vector and goes stale when that vector grows or is
// cleared.
CParticleEmitter* Emitter(int32_t system, int32_t emitter) {
    CParticleSystem* s = ParticleSystem_Get(system);
    if (!s || emitter < 0 || static_cast<size_t>(emitter) >= s->emitters.size()) return nullptr;
    CParticleEmitter& e = s->emitters[static_cast<size_t>(emitter)];
    return e.inUse ? &e : nullptr;
}

// A gaussian sample in [-3, 3) by rejection.
float GaussianSample() {
    for (;;) {
        // A candidate is uniform over the range and is kept with probability exp(-x * x / 2):
        // certain at 0, about 0.135 at 2. Rejected candidates use up random numbers too, so the
        // number of draws per sample varies.
        float x = static_cast<float>((Random_Real(1.0) - 0.5) * 6.0);
        float e = std::exp(-0.5f * x * x);
        if (Random_Real(1.0) < static_cast<double>(e)) return x;
    }
}

// Channel bound read as an unsigned integer, then drawn linearly and truncated.
int32_t RandomChannel(int32_t low, int32_t high) {
    // The unsigned reading turns a negative bound into a very large one: -1 becomes about 4.29
    // billion.
    float lo = static_cast<float>(static_cast<uint32_t>(low));
    float hi = static_cast<float>(static_cast<uint32_t>(high));
    return Crt_DoubleToInt32(Particle_RandomInRange(lo, hi, kDistrLinear));
}

// How many more particles the system may take, of n asked for.
int64_t Room(const CParticleSystem& s, int64_t n) {
    int64_t free = kParticleSystemMaxParticles - static_cast<int64_t>(s.particles.size());
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. With 1048570 particles live, a request for 10 gives 6; a negative request gives
    // 0.
    return std::clamp<int64_t>(n, 0, std::max<int64_t>(free, 0));
}

// The effects keep their two systems by index: once one is destroyed, a game's own system that takes
// the slot must not receive the effects' particles, nor lose its own to the effects' clearing.
void ForgetEffectSystem(int32_t system) {
    AssetsParticleEffectsState& effects = g_Assets.particleEffects;
    if (effects.belowSystem == system) effects.belowSystem = -1;
    if (effects.aboveSystem == system) effects.aboveSystem = -1;
}

}  // namespace

// ---- Helpers ----

float Particle_RandomInRange(float min, float max, int32_t distribution) {
    // An empty range returns before any random draw, so giving a property a real range also shifts
    // the random numbers that follow.
    float r = max - min;
    // Only an empty or reversed range gives its minimum; a NaN bound draws as usual and gives NaN.
    if (r <= 0.0f) return min;
    if (distribution == kDistrGaussian) {
        float x = GaussianSample();
        // Shifts the sample from [-3, 3) to a fraction of the range: for 10 to 20, a sample of 0
        // gives 15, the most likely value.
        return min + (x + 3.0f) * (1.0f / 6.0f) * r;
    }
    if (distribution == kDistrInvGaussian) {
        float x = GaussianSample();
        // Moving the negative half up by 6 puts the peak at both ends and the rare values in the
        // middle. For 10 to 20, a sample of 0 gives 10 and -0.6 becomes 5.4, which gives 19.
        if (x < 0.0f) x += 6.0f;
        return min + x * (1.0f / 6.0f) * r;
    }
    return static_cast<float>(static_cast<double>(min) + Random_Real(1.0) * static_cast<double>(r));
}

void Particle_UpdateColour(CParticle* p) {
    CParticleType* t = ParticleType_Get(p->type);
    if (!t) return;
    const int32_t* c = t->colours;
    // This branch picks the start colour and also keeps a life of zero away from the division
    // below. The RGB, HSV and mix modes draw here alone, so a particle with a positive life keeps
    // its drawn colour as it ages.
    if (p->age < 1 || p->life < 1) {
        switch (t->colourMode) {
        case kColourOne:
        case kColourTwo:
        case kColourThree:
            p->colour = c[0];
            break;
        case kColourRGB: {
            // The channels are drawn in separate statements because C++ leaves the evaluation
            // order of call arguments open, and a seeded run needs red, green and blue in a fixed
            // order.
            int32_t red = RandomChannel(c[0], c[1]);
            int32_t green = RandomChannel(c[2], c[3]);
            int32_t blue = RandomChannel(c[4], c[5]);
            ColourRGBBytes bytes;
            Colour_MakeRGBBytes(&bytes, red, green, blue);
            p->colour = static_cast<int32_t>(Colour_RGBBytesToColour(&bytes));
            break;
        }
        case kColourHSV: {
            int32_t hue = RandomChannel(c[0], c[1]);
            int32_t saturation = RandomChannel(c[2], c[3]);
            int32_t value = RandomChannel(c[4], c[5]);
            ColourHSVBytes bytes;
            Colour_MakeHSVBytes(&bytes, hue, saturation, value);
            p->colour = static_cast<int32_t>(Colour_HSVBytesToColour(&bytes));
            break;
        }
        case kColourMix:
            // One draw sets the blend amount for the whole colour, so the result lies between the
            // two colours and the channels do not vary independently.
            p->colour = static_cast<int32_t>(Colour_Merge(static_cast<uint32_t>(c[0]), static_cast<uint32_t>(c[1]),
                                                          static_cast<float>(Random_Real(1.0))));
            break;
        default:
            break;
        }
        return;
    }
    // The blend follows age over life and is capped below, so a particle older than its life stays
    // at the last colour.
    float ratio = static_cast<float>(p->age) / static_cast<float>(p->life);
    if (t->colourMode == kColourTwo) {
        p->colour = static_cast<int32_t>(
            Colour_Merge(static_cast<uint32_t>(c[0]), static_cast<uint32_t>(c[1]), std::min(ratio, 1.0f)));
    } else if (t->colourMode == kColourThree) {
        // Doubling the ratio gives each half of the life its own blend. At age 10 of 40 the value
        // is 0.5, halfway from the first colour to the second; at age 30 it is 1.5, halfway from
        // the second to the third.
        float t2 = std::min(2.0f * ratio, 2.0f);
        p->colour = t2 < 1.0f ? static_cast<int32_t>(Colour_Merge(static_cast<uint32_t>(c[0]),
                                                                  static_cast<uint32_t>(c[1]), t2))
                              : static_cast<int32_t>(Colour_Merge(static_cast<uint32_t>(c[1]),
                                                                  static_cast<uint32_t>(c[2]), t2 - 1.0f));
    }
}

// Start values are copied into the particle, so later changes to the type's start ranges leave
// existing particles alone. The draws run in a fixed sequence, and reordering them would change
// seeded results.
void Particle_Init(float x, float y, int32_t type, CParticle* p) {
    CParticleType* t = ParticleType_Get(type);
    if (!t) return;
    p->alive = true;
    p->type = type;
    p->x = x;
    p->y = y;
    p->speed = Particle_RandomInRange(t->speedMin, t->speedMax, kDistrLinear);
    p->direction = Particle_RandomInRange(t->directionMin, t->directionMax, kDistrLinear);
    p->angle = Particle_RandomInRange(t->orientationMin, t->orientationMax, kDistrLinear);
    // The life is drawn as a float and then converted to whole steps; equal bounds such as 100 and
    // 100 give exactly 100.
    p->life = Crt_DoubleToInt32(Particle_RandomInRange(static_cast<float>(t->lifeMin),
                                                       static_cast<float>(t->lifeMax), kDistrLinear));
    p->age = 0;
    // Must follow the type, life and age assignments, because the colour choice reads all three.
    Particle_UpdateColour(p);
    p->alpha = t->alpha1;
    p->size = Particle_RandomInRange(t->sizeMin, t->sizeMax, kDistrLinear);
    // With the random frame off no number is drawn, so the flag also affects the draws after it.
    p->frameOffset = t->randomFrame ? Random_Int(10000) : 0;
    p->seed = Random_Int(100000);
}

void Particle_VectorToMotion(float vx, float vy, float* direction, float* speed) {
    double d;
    if (vx != 0.0f) {
        // With y pointing down, atan2 grows clockwise, so the sign is turned to get
        // counter-clockwise degrees: (1, -1) gives -45 and becomes 45, while (1, 1) gives 45 and
        // becomes 315.
        double c = std::atan2(static_cast<double>(vy), static_cast<double>(vx)) * 180.0 / kPiFloatWidened;
        d = c <= 0.0 ? -c : 360.0 - c;
    } else {
        // A vertical vector needs no arctangent: down is 270 and up is 90. A zero vector gets
        // direction 0.
        d = vy > 0.0f ? 270.0 : vy < 0.0f ? 90.0 : 0.0;
    }
    // Takes off whole turns. A tiny positive angle can make 360 - c round to 360, which becomes 0
    // here.
    d -= std::floor(d / 360.0) * 360.0;
    *direction = static_cast<float>(d);
    *speed = static_cast<float>(std::sqrt(static_cast<double>(vx) * vx + static_cast<double>(vy) * vy));
}

// ---- Types ----

int32_t ParticleType_Create() {
    // The record's defaults are those of a zero-filled type after clearing.
    return TakeSlot(State().types, new CParticleType());
}

CParticleType* ParticleType_Get(int32_t type) { return Slot(State().types, type); }

bool ParticleType_Exists(int32_t type) { return ParticleType_Get(type) != nullptr; }

// The slot is set to null, not erased, so other types keep their indices. Live particles of this
// type keep the number: lookups give null until the slot is reused, and then they follow the new
// type.
void ParticleType_Destroy(int32_t type) {
    CParticleType* t = ParticleType_Get(type);
    if (!t) return;
    delete t;
    State().types[static_cast<size_t>(type)] = nullptr;
}

void ParticleType_Clear(int32_t type) {
    CParticleType* t = ParticleType_Get(type);
    if (!t) return;
    CParticleType kept = *t;
    *t = CParticleType{};
    // The last three colour entries survive along with the blend flag, while the first three
    // return to white. They have no effect until a channel mode is chosen, and the RGB and HSV
    // setters overwrite them.
    for (int i = 3; i < 6; ++i) t->colours[i] = kept.colours[i];
    t->additive = kept.additive;
}

void ParticleType_DestroyAll() {
    for (CParticleType* t : State().types) delete t;
    State().types.clear();
    State().types.shrink_to_fit();
    // The effect types lived in this table, so the flag has to fall with it; left set, it would
    // vouch for indices that name nothing.
    State().effectTypesMade = false;
}

// Declares t in the setter and leaves the setter silently on a bad index. It relies on a parameter
// named type and expands to two statements, so it cannot serve as the body of an unbraced if.
#define CL_TYPE_OR_RETURN            \
    CParticleType* t = ParticleType_Get(type); \
    if (!t) return

void ParticleType_SetShape(int32_t type, int32_t shape) {
    CL_TYPE_OR_RETURN;
    t->shape = shape;
    // Dropping the sprite lets the built-in shape show. The last call wins: a sprite set
    // afterwards takes over again, with the shape still stored.
    t->sprite = -1;
}

void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool randomFrame) {
    CL_TYPE_OR_RETURN;
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->randomFrame = randomFrame;
}

// Bounds are stored unchecked, here and in the other range setters. A reversed pair does not fail:
// Particle_RandomInRange returns the minimum, so each new particle starts at sizeMin.
void ParticleType_SetSize(int32_t type, float sizeMin, float sizeMax, float increase, float wiggle) {
    CL_TYPE_OR_RETURN;
    t->sizeMin = sizeMin;
    t->sizeMax = sizeMax;
    t->sizeIncrease = increase;
    t->sizeWiggle = wiggle;
}

void ParticleType_SetScale(int32_t type, float xScale, float yScale) {
    CL_TYPE_OR_RETURN;
    t->xScale = xScale;
    t->yScale = yScale;
}

// A particle that draws a life below 1 stays in the start-colour branch of Particle_UpdateColour
// at any age.
void ParticleType_SetLife(int32_t type, int32_t lifeMin, int32_t lifeMax) {
    CL_TYPE_OR_RETURN;
    t->lifeMin = lifeMin;
    t->lifeMax = lifeMax;
}

// The type to spawn is kept as a bare index and is not looked up here, so it may be created later
// or be this type itself. SetDeath stores its type the same way.
void ParticleType_SetStep(int32_t type, int32_t number, int32_t stepType) {
    CL_TYPE_OR_RETURN;
    t->stepNumber = number;
    t->stepType = stepType;
}

void ParticleType_SetDeath(int32_t type, int32_t number, int32_t deathType) {
    CL_TYPE_OR_RETURN;
    t->deathNumber = number;
    t->deathType = deathType;
}

void ParticleType_SetSpeed(int32_t type, float speedMin, float speedMax, float increase, float wiggle) {
    CL_TYPE_OR_RETURN;
    t->speedMin = speedMin;
    t->speedMax = speedMax;
    t->speedIncrease = increase;
    t->speedWiggle = wiggle;
}

void ParticleType_SetDirection(int32_t type, float dirMin, float dirMax, float increase, float wiggle) {
    CL_TYPE_OR_RETURN;
    t->directionMin = dirMin;
    t->directionMax = dirMax;
    t->directionIncrease = increase;
    t->directionWiggle = wiggle;
}

void ParticleType_SetOrientation(int32_t type, float angMin, float angMax, float increase, float wiggle,
                                 bool relative) {
    CL_TYPE_OR_RETURN;
    t->orientationMin = angMin;
    t->orientationMax = angMax;
    t->orientationIncrease = increase;
    t->orientationWiggle = wiggle;
    t->orientationRelative = relative;
}

void ParticleType_SetGravity(int32_t type, float amount, float direction) {
    CL_TYPE_OR_RETURN;
    t->gravityAmount = amount;
    t->gravityDirection = direction;
}

// The mode decides which colour entries are read. Each colour setter writes the mode with the
// entries that mode uses and leaves the rest as they were.
void ParticleType_SetColour1(int32_t type, int32_t colour1) {
    CL_TYPE_OR_RETURN;
    t->colourMode = kColourOne;
    t->colours[0] = colour1;
}

void ParticleType_SetColour2(int32_t type, int32_t colour1, int32_t colour2) {
    CL_TYPE_OR_RETURN;
    t->colourMode = kColourTwo;
    t->colours[0] = colour1;
    t->colours[1] = colour2;
}

void ParticleType_SetColour3(int32_t type, int32_t colour1, int32_t colour2, int32_t colour3) {
    CL_TYPE_OR_RETURN;
    t->colourMode = kColourThree;
    t->colours[0] = colour1;
    t->colours[1] = colour2;
    t->colours[2] = colour3;
}

// Uses the same two entries as SetColour2, but the mode makes the blend a single random choice at
// birth instead of a change over the life.
void ParticleType_SetColourMix(int32_t type, int32_t colour1, int32_t colour2) {
    CL_TYPE_OR_RETURN;
    t->colourMode = kColourMix;
    t->colours[0] = colour1;
    t->colours[1] = colour2;
}

void ParticleType_SetColourRGB(int32_t type, int32_t redMin, int32_t redMax, int32_t greenMin, int32_t greenMax,
                               int32_t blueMin, int32_t blueMax) {
    CL_TYPE_OR_RETURN;
    t->colourMode = kColourRGB;
    // The order must match Particle_UpdateColour, which reads a minimum and maximum pair per
    // channel: entries 0 and 1, 2 and 3, 4 and 5. The HSV setter follows the same layout.
    const int32_t v[6] = {redMin, redMax, greenMin, greenMax, blueMin, blueMax};
    std::copy(v, v + 6, t->colours);
}

void ParticleType_SetColourHSV(int32_t type, int32_t hueMin, int32_t hueMax, int32_t satMin, int32_t satMax,
                               int32_t valMin, int32_t valMax) {
    CL_TYPE_OR_RETURN;
    t->colourMode = kColourHSV;
    const int32_t v[6] = {hueMin, hueMax, satMin, satMax, valMin, valMax};
    std::copy(v, v + 6, t->colours);
}

void ParticleType_SetAlpha1(int32_t type, float alpha) {
    CL_TYPE_OR_RETURN;
    t->alpha1 = t->alpha2 = t->alpha3 = alpha;
}

void ParticleType_SetAlpha2(int32_t type, float start, float end) {
    CL_TYPE_OR_RETURN;
    t->alpha1 = start;
    t->alpha3 = end;
    // The middle value is the average, so the three stored points lie on a straight line: from 1
    // to 0 it is 0.5.
    t->alpha2 = (start + end) / 2.0f;
}

void ParticleType_SetAlpha3(int32_t type, float alpha1, float alpha2, float alpha3) {
    CL_TYPE_OR_RETURN;
    t->alpha1 = alpha1;
    t->alpha2 = alpha2;
    t->alpha3 = alpha3;
}

void ParticleType_SetBlend(int32_t type, bool additive) {
    CL_TYPE_OR_RETURN;
    t->additive = additive;
}

#undef CL_TYPE_OR_RETURN

// ---- Systems ----

int32_t ParticleSystem_Create() { return TakeSlot(State().systems, new CParticleSystem()); }

CParticleSystem* ParticleSystem_Get(int32_t system) { return Slot(State().systems, system); }

bool ParticleSystem_Exists(int32_t system) { return ParticleSystem_Get(system) != nullptr; }

void ParticleSystem_Destroy(int32_t system) {
    CParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return;
    delete s;
    State().systems[static_cast<size_t>(system)] = nullptr;
    // The index is free for the next ParticleSystem_Create from here on, so the effects must let
    // go of it now.
    ForgetEffectSystem(system);
}

void ParticleSystem_Clear(int32_t system) {
    // The record is overwritten in place, so its index stays valid and the effects keep a system
    // they use, though its depth, position and flags return to defaults.
    if (CParticleSystem* s = ParticleSystem_Get(system)) *s = CParticleSystem{};
}

void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew) {
    if (CParticleSystem* s = ParticleSystem_Get(system)) s->oldToNew = oldToNew;
}

void ParticleSystem_SetDepth(int32_t system, float depth) {
    if (CParticleSystem* s = ParticleSystem_Get(system)) s->depth = depth;
}

void ParticleSystem_SetPosition(int32_t system, float x, float y) {
    if (CParticleSystem* s = ParticleSystem_Get(system)) {
        s->x = x;
        s->y = y;
    }
}

void ParticleSystem_SetAutomaticUpdate(int32_t system, bool on) {
    if (CParticleSystem* s = ParticleSystem_Get(system)) s->automaticUpdate = on;
}

void ParticleSystem_SetAutomaticDraw(int32_t system, bool on) {
    if (CParticleSystem* s = ParticleSystem_Get(system)) s->automaticDraw = on;
}

void ParticleSystem_ClearParticles(int32_t system) {
    if (CParticleSystem* s = ParticleSystem_Get(system)) {
        s->particles.clear();
        s->particles.shrink_to_fit();
    }
}

int32_t ParticleSystem_ParticleCount(int32_t system) {
    CParticleSystem* s = ParticleSystem_Get(system);
    return s ? static_cast<int32_t>(s->particles.size()) : 0;
}

void ParticleSystem_DestroyAll() {
    // Passing each stored index to the function that compares against it always matches, so both
    // fields end at -1.
    ForgetEffectSystem(g_Assets.particleEffects.belowSystem);
    ForgetEffectSystem(g_Assets.particleEffects.aboveSystem);
    for (CParticleSystem* s : State().systems) delete s;
    State().systems.clear();
    State().systems.shrink_to_fit();
}

void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int64_t n) {
    CParticleSystem* s = ParticleSystem_Get(system);
    if (!s) {
        DebugConsole->Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    // The type is checked before anything is appended: Particle_Init leaves a record untouched for
    // a missing type, which would put blank, dead particles in the list.
    if (!ParticleType_Exists(type)) {
        DebugConsole->Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    n = Room(*s, n);
    if (n <= 0) return;
    std::vector<CParticle>& list = s->particles;
    if (list.capacity() < list.size() + static_cast<size_t>(n)) {
        // Grow geometrically: spawning appends a few at a time.
        list.reserve(std::max(list.size() + static_cast<size_t>(n), list.capacity() + list.capacity() / 2 + 100));
    }
    for (int64_t i = 0; i < n; ++i) {
        list.emplace_back();
        Particle_Init(x, y, type, &list.back());
    }
}

void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour,
                                          int64_t n) {
    CParticleSystem* s = ParticleSystem_Get(system);
    // The old size marks where the new particles begin. An index is used because appending may
    // move the storage, which would invalidate a pointer or iterator.
    size_t first = s ? s->particles.size() : 0;
    ParticleSystem_CreateParticles(system, x, y, type, n);
    // The missing system is tested after the call so that ParticleSystem_CreateParticles still
    // writes its message.
    if (!s) return;
    for (size_t i = first; i < s->particles.size(); ++i) s->particles[i].colour = colour;
}

// ---- Emitters ----

int32_t ParticleEmitter_Create(int32_t system) {
    CParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return -1;
    size_t slot = 0;
    while (slot < s->emitters.size() && s->emitters[slot].inUse) ++slot;
    // Appending may move the emitters, so pointers obtained earlier from Emitter must not be kept
    // across a creation.
    if (slot == s->emitters.size()) s->emitters.emplace_back();
    // A reused slot still holds the destroyed emitter's region and stream. The defaults wipe them,
    // and since they also clear inUse, the flag is set afterwards.
    s->emitters[slot] = CParticleEmitter{};
    s->emitters[slot].inUse = true;
    return static_cast<int32_t>(slot);
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
    // Only the flag changes, so the remaining emitters keep their indices and the slot waits for
    // reuse.
    if (CParticleEmitter* e = Emitter(system, emitter)) e->inUse = false;
}

void ParticleEmitter_DestroyAll(int32_t system) {
    if (CParticleSystem* s = ParticleSystem_Get(system)) {
        // Unlike single destruction this drops the slots themselves, so the next emitter created
        // gets index 0.
        s->emitters.clear();
        s->emitters.shrink_to_fit();
    }
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) { return Emitter(system, emitter) != nullptr; }

void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
    if (CParticleEmitter* e = Emitter(system, emitter)) {
        *e = CParticleEmitter{};
        // The defaults mark the slot as free; without this line clearing an emitter would destroy
        // it.
        e->inUse = true;
    }
}

void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution) {
    // The bounds need no order, because ParticleEmitter_Burst interpolates from the minimum
    // towards the maximum and that works in either direction.
    if (CParticleEmitter* e = Emitter(system, emitter)) {
        e->xMin = xMin;
        e->xMax = xMax;
        e->yMin = yMin;
        e->yMax = yMax;
        e->shape = shape;
        e->distribution = distribution;
    }
}

void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    // A missing system is reported on the console, whereas a missing emitter in an existing system
    // is ignored silently.
    if (!ParticleSystem_Exists(system)) {
        DebugConsole->Output("part_emitter_stream :: particle system does not exist!\n");
        return;
    }
    if (CParticleEmitter* e = Emitter(system, emitter)) {
        e->streamType = type;
        e->streamNumber = number;
    }
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int64_t n) {
    CParticleSystem* s = ParticleSystem_Get(system);
    const CParticleEmitter* e = Emitter(system, emitter);
    if (!s || !e) return;
    if (n < 0) {
        // |n| beyond the 32-bit range draws as 2^31: a chance that small is nil either way.
        int32_t chance = n < std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::min()
                                                                  : static_cast<int32_t>(n);
        // A count of -4 creates one particle about one time in four and otherwise ends here.
        if (Random_Int(chance) != 0) return;
        n = 1;
    }
    n = Room(*s, n);
    if (n <= 0) return;
    // A type that does not exist still takes its positions' random draws and reports once per particle, so a
    // seeded game's later numbers do not depend on whether the type was there.
    if (ParticleType_Exists(type) && s->particles.capacity() <= s->particles.size() + static_cast<size_t>(n)) {
        s->particles.reserve(s->particles.size() + static_cast<size_t>(n));
    }
    // The emitter's values are copied: creating particles never touches the emitters, but keep the
    // loop independent of that.
    const CParticleEmitter region = *e;
    const bool line = region.shape == kEmitterLine;
    for (int64_t i = 0; i < n; ++i) {
        float rx, ry;
        // Points are drawn in the unit square until one falls inside the shape. Rectangles and
        // lines accept the first; an even distribution keeps about 79 percent for an ellipse and
        // half for a diamond, so these shapes use a varying number of random draws.
        for (;;) {
            rx = Particle_RandomInRange(0.0f, 1.0f, region.distribution);
            ry = Particle_RandomInRange(0.0f, 1.0f, region.distribution);
            if (region.distribution == kDistrInvGaussian && !line) {
                // Crowd the points along the border, not only into the corners.
                if (Random_Real(1.0) >= 0.5) {
                    ry = static_cast<float>(Random_Real(1.0));
                } else {
                    rx = static_cast<float>(Random_Real(1.0));
                }
            }
            // Measured from the centre, the shapes reach 0.5 each way. The point (0.8, 0.8)
            // becomes (0.3, 0.3): the ellipse accepts it, as 0.18 is within 0.25, but the diamond
            // rejects it, as 0.6 exceeds 0.5.
            float ax = rx - 0.5f, ay = ry - 0.5f;
            if (region.shape == kEmitterEllipse) {
                if (ax * ax + ay * ay <= 0.25f) break;
            } else if (region.shape == kEmitterDiamond) {
                if (std::fabs(ax) + std::fabs(ay) <= 0.5f) break;
            } else {
                break;
            }
        }
        float x = region.xMin + (region.xMax - region.xMin) * rx;
        // A line uses the same fraction for both axes, so its points run from (xMin, yMin) to
        // (xMax, yMax). The second fraction is still drawn, which keeps the draw count equal to a
        // rectangle's under the linear distribution.
        float y = region.yMin + (region.yMax - region.yMin) * (line ? rx : ry);
        ParticleSystem_CreateParticles(system, x, y, type, 1);
    }
}

// ---- Process hooks ----

void Particles_Reset() {
    // Types can go before systems because particles hold type indices, not pointers, and deleting
    // a system does not look its types up.
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
}

void Particles_Shutdown() {
    // Types and systems go first, so none of them remains when the shape textures are freed.
    Particles_Reset();
    ParticleShapes_FreeTextures();
}
