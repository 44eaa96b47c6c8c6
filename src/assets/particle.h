// Particles: types (how a particle looks, moves and dies), systems (containers of live particles with a
// depth, an offset and automatic update and draw flags), emitters (regions of a system that create
// particles once or every step), single-particle creation with its random start values, the step that
// advances a system and its drawing.
//
// Indices are the slot numbers scripts hold; every operation checks its index and does nothing (giving
// its neutral result) for a bad one. Angles are degrees counter-clockwise on a y-down screen; colours
// are BGR words (red in the low byte).
//
// A system holds at most 1,048,576 particles, so a type that spawns itself or a huge burst cannot exhaust
// memory or hang a step (an update pass ends once the system is full); counts are 64-bit and capped.
#pragma once
#include <cstdint>
#include <vector>

struct GRTexture;

constexpr int32_t kParticleShapeCount = 14;
// A system never holds more particles than this; creations past it are dropped, so a burst count or a
// death number from a script cannot exhaust memory, and an update pass, which also processes the particles
// created during it, ends after at most this many.
constexpr int32_t kParticleSystemMaxParticles = 1 << 20;
// What the depth queries give when no system draws automatically.
constexpr float kParticleNoDepth = -1000000000.0f;

enum ParticleColourMode : int32_t {
    kColourOne = 0,
    kColourTwo = 1,
    kColourThree = 2,
    kColourRGB = 3,
    kColourHSV = 4,
    kColourMix = 5,
};

enum ParticleDistribution : int32_t { kDistrLinear = 0, kDistrGaussian = 1, kDistrInvGaussian = 2 };
enum EmitterShape : int32_t { kEmitterRectangle = 0, kEmitterEllipse = 1, kEmitterDiamond = 2, kEmitterLine = 3 };

struct CParticleType {
    int32_t sprite = -1;  // -1 (or any index naming no sprite): the built-in shape
    bool animate = true;
    bool stretch = false;
    bool randomFrame = false;
    int32_t shape = 0;  // 0..13
    float sizeMin = 1, sizeMax = 1, sizeIncrease = 0, sizeWiggle = 0;
    float xScale = 1, yScale = 1;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0;
    int32_t stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncrease = 0, speedWiggle = 0;
    float directionMin = 0, directionMax = 0, directionIncrease = 0, directionWiggle = 0;
    float gravityAmount = 0, gravityDirection = 270;
    float orientationMin = 0, orientationMax = 0, orientationIncrease = 0, orientationWiggle = 0;
    bool orientationRelative = false;
    int32_t colourMode = kColourOne;
    // colour1..3 for modes 0, 1, 2, 5; the six channel bounds (min, max per channel) for modes 3 and 4.
    int32_t colours[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha1 = 1, alpha2 = 1, alpha3 = 1;
    bool additive = false;  // kept by ParticleType_Clear
};

struct CParticle {
    bool alive = false;
    int32_t type = 0;
    int32_t age = 0;
    int32_t life = 0;
    float x = 0, y = 0;
    float speed = 0;
    float direction = 0;
    float angle = 0;
    int32_t colour = 0;
    float alpha = 0;
    float size = 0;
    int32_t frameOffset = 0;  // 0..9999
    int32_t seed = 0;         // 0..99999
};

struct CParticleEmitter {
    bool inUse = false;
    int32_t streamNumber = 0;  // per step; negative: one particle with chance 1/|n|
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int32_t distribution = kDistrLinear;
    int32_t shape = kEmitterRectangle;
    int32_t streamType = 0;
};

struct CParticleSystem {
    // In creation order: index order is age order (oldest first). Held by value: the records are small
    // and an update walks them all.
    std::vector<CParticle> particles;
    std::vector<CParticleEmitter> emitters;  // a slot is reused when its emitter is destroyed
    bool oldToNew = true;
    float depth = 0;
    float x = 0, y = 0;
    bool automaticUpdate = true;
    bool automaticDraw = true;
};

// ---- Types ----
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t type);
bool ParticleType_Exists(int32_t type);
// Null for a bad index.
CParticleType* ParticleType_Get(int32_t type);
void ParticleType_Clear(int32_t type);
// Frees every type and the table, and marks the built-in effect types as not made.
void ParticleType_DestroyAll();
void ParticleType_SetShape(int32_t type, int32_t shape);
void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool randomFrame);
void ParticleType_SetSize(int32_t type, float sizeMin, float sizeMax, float increase, float wiggle);
void ParticleType_SetScale(int32_t type, float xScale, float yScale);
void ParticleType_SetLife(int32_t type, int32_t lifeMin, int32_t lifeMax);
void ParticleType_SetStep(int32_t type, int32_t number, int32_t stepType);
void ParticleType_SetDeath(int32_t type, int32_t number, int32_t deathType);
void ParticleType_SetSpeed(int32_t type, float speedMin, float speedMax, float increase, float wiggle);
void ParticleType_SetDirection(int32_t type, float dirMin, float dirMax, float increase, float wiggle);
void ParticleType_SetOrientation(int32_t type, float angMin, float angMax, float increase, float wiggle,
                                 bool relative);
void ParticleType_SetGravity(int32_t type, float amount, float direction);
void ParticleType_SetColour1(int32_t type, int32_t colour1);
void ParticleType_SetColour2(int32_t type, int32_t colour1, int32_t colour2);
void ParticleType_SetColour3(int32_t type, int32_t colour1, int32_t colour2, int32_t colour3);
void ParticleType_SetColourMix(int32_t type, int32_t colour1, int32_t colour2);
void ParticleType_SetColourRGB(int32_t type, int32_t redMin, int32_t redMax, int32_t greenMin, int32_t greenMax,
                               int32_t blueMin, int32_t blueMax);
void ParticleType_SetColourHSV(int32_t type, int32_t hueMin, int32_t hueMax, int32_t satMin, int32_t satMax,
                               int32_t valMin, int32_t valMax);
void ParticleType_SetAlpha1(int32_t type, float alpha);
void ParticleType_SetAlpha2(int32_t type, float start, float end);
void ParticleType_SetAlpha3(int32_t type, float alpha1, float alpha2, float alpha3);
void ParticleType_SetBlend(int32_t type, bool additive);

// ---- Systems ----
int32_t ParticleSystem_Create();
// A destroyed system the built-in effects used is forgotten by them: they make a new one at their next use.
void ParticleSystem_Destroy(int32_t system);
bool ParticleSystem_Exists(int32_t system);
// Null for a bad index.
CParticleSystem* ParticleSystem_Get(int32_t system);
// Frees the particles and emitters and restores the defaults.
void ParticleSystem_Clear(int32_t system);
void ParticleSystem_SetDrawOrder(int32_t system, bool oldToNew);
void ParticleSystem_SetDepth(int32_t system, float depth);
void ParticleSystem_SetPosition(int32_t system, float x, float y);
void ParticleSystem_SetAutomaticUpdate(int32_t system, bool on);
void ParticleSystem_SetAutomaticDraw(int32_t system, bool on);
// Frees every particle; emitters stay.
void ParticleSystem_ClearParticles(int32_t system);
int32_t ParticleSystem_ParticleCount(int32_t system);
void ParticleSystem_DestroyAll();
// n particles of the type at (x, y), appended behind the live ones. A bad system or type writes its
// message on the console; n <= 0 creates nothing.
void ParticleSystem_CreateParticles(int32_t system, float x, float y, int32_t type, int64_t n);
// As above, then each new particle takes the given colour (until the next update recolours it).
void ParticleSystem_CreateParticlesColour(int32_t system, float x, float y, int32_t type, int32_t colour,
                                          int64_t n);

// ---- Update and drawing (particle_update.cpp, particle_draw.cpp) ----
// One step of one system: ageing, death and spawning, removal of the dead, motion, appearance, streams.
void ParticleSystem_Update(int32_t system);
// One step of every system whose automatic update is on, in index order.
void ParticleSystem_UpdateAll();
// Draws one system now, whatever its automatic draw flag.
void ParticleSystem_Draw(int32_t system);
// Depth walk for room drawing over the systems whose automatic draw is on: the largest depth, the
// largest depth strictly below a depth (kParticleNoDepth when there is none), and the drawing of every
// such system within 0.01 of a depth, in index order.
float ParticleSystem_MaxDepth();
float ParticleSystem_NextDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);

// ---- Emitters ----
// The lowest free emitter slot or a new one; -1 for a bad system.
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_SetRegion(int32_t system, int32_t emitter, float xMin, float xMax, float yMin, float yMax,
                               int32_t shape, int32_t distribution);
void ParticleEmitter_SetStream(int32_t system, int32_t emitter, int32_t type, int32_t number);
// Creates n particles of the type at random points of the emitter's region now (n < 0: one with
// chance 1/|n|).
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int64_t n);

// ---- Helpers shared with the effects ----
// A random float in [min, max) by distribution; min when max <= min.
float Particle_RandomInRange(float min, float max, int32_t distribution);
// Start values of a particle of the type at (x, y); nothing for a bad type.
void Particle_Init(float x, float y, int32_t type, CParticle* particle);
// The start colour at age 0, the blended colour of modes 1 and 2 afterwards.
void Particle_UpdateColour(CParticle* particle);
// Direction (0..360) and speed of a vector in screen coordinates.
void Particle_VectorToMotion(float vx, float vy, float* direction, float* speed);

// ---- Process hooks ----
// Pre-initialisation: destroys every type and system.
void Particles_Reset();
// Shut-down: frees every type and system and the shape textures (before the device goes).
void Particles_Shutdown();
