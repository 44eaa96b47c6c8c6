// The particle fluid of a physics world: particles and groups kept in creation order, a uniform-grid
// neighbour search, and a pressure-and-constraint solver stepped after the rigid bodies, colliding with
// every fixture of the Box2D world.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class b2World;
class b2Fixture;

// Particle flag bits, as games pass them.
namespace particle_flag {
constexpr uint32_t kWater = 0;
constexpr uint32_t kZombie = 1u << 1;               // removed at the start of the next step
constexpr uint32_t kWall = 1u << 2;                 // never moves
constexpr uint32_t kSpring = 1u << 3;               // keeps its distance to the neighbours it was made with
constexpr uint32_t kElastic = 1u << 4;              // its triangles return to their shape
constexpr uint32_t kViscous = 1u << 5;              // drags on the velocity of its neighbours
constexpr uint32_t kPowder = 1u << 6;               // pushed apart only, no pressure or tension
constexpr uint32_t kTensile = 1u << 7;              // surface tension
constexpr uint32_t kColourMixing = 1u << 8;         // exchanges colour with mixing neighbours
constexpr uint32_t kDestructionListener = 1u << 9;  // reported when removed as a zombie
constexpr uint32_t kBarrier = 1u << 10;             // others cannot run through it
constexpr uint32_t kStaticPressure = 1u << 11;      // pressure relaxed over several passes, for still stacks
constexpr uint32_t kReactive = 1u << 12;            // makes springs with spring particles it touches
constexpr uint32_t kRepulsive = 1u << 13;           // pushes away particles of other groups
}  // namespace particle_flag

namespace particle_group_flag {
constexpr uint32_t kSolid = 1u << 0;       // other groups' particles are pushed out of it
constexpr uint32_t kRigid = 1u << 1;       // moves as one body
constexpr uint32_t kCanBeEmpty = 1u << 2;  // stays when its last particle goes
}  // namespace particle_group_flag

struct ParticleVec {
    float x = 0.0f, y = 0.0f;
};

// A point of the neighbour grid: its cell, its place and its particle.
struct ParticleGridEntry {
    int32_t cx, cy;
    float x, y;
    int32_t index;
};

struct ParticleColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// A shape particle groups are filled with and regions are cleared by, in its own frame (metres).
struct ParticleShape {
    enum Kind : int32_t { kNone, kCircle, kPolygon };
    Kind kind = kNone;
    float radius = 0.0f;
    int32_t count = 0;  // polygon vertices
    ParticleVec vertices[8];

    // The convex hull of the vertices, anticlockwise; fewer than 3 vertices, or none enclosing an area,
    // give a 2 x 2 box about the origin.
    void Prepare();
    bool Contains(float x, float y) const;
    void Bounds(float* minX, float* minY, float* maxX, float* maxY) const;
};

class ParticleGroup {
public:
    int32_t first = 0;
    int32_t last = 0;  // one past the group's last particle
    uint32_t groupFlags = 0;
    float strength = 1.0f;
    int32_t userData = 0;
    bool destroyAutomatically = true;
    // Where the group was made, moved with it while it is rigid (metres, radians).
    float x = 0.0f, y = 0.0f, angle = 0.0f;

    int32_t Count() const { return last - first; }

private:
    friend class ParticleSystem;
    float restAngle_ = 0.0f;  // rigid groups: the angle of the rest shape's frame
    bool restDirty_ = true;   // rigid groups: the rest shape needs taking again
};

struct ParticleGroupDef {
    uint32_t flags = 0;
    uint32_t groupFlags = 0;
    float x = 0.0f, y = 0.0f, angle = 0.0f;
    float vx = 0.0f, vy = 0.0f, angularVelocity = 0.0f;
    ParticleColour colour;
    float strength = 1.0f;
    bool destroyAutomatically = true;
    int32_t userData = 0;
};

// What a group's particles add up to (metres, kilograms, radians).
struct ParticleGroupStats {
    float mass = 0.0f, inertia = 0.0f;
    float centreX = 0.0f, centreY = 0.0f;
    float velX = 0.0f, velY = 0.0f, angularVelocity = 0.0f;
};

// The time one step spent in its parts (seconds), for the benchmark.
struct ParticleStepTimes {
    double neighbours = 0.0;  // grid, particle pairs and fixture contacts
    double solver = 0.0;      // forces, constraints, collision and motion
};

class ParticleSystem {
public:
    // Bodies are read from and pushed in this world; null for a system without bodies.
    explicit ParticleSystem(b2World* world);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // A new particle's index, or -1 when the maximum count is reached or a value is not finite.
    int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, ParticleColour colour,
                           int32_t userData);
    // Marks the particle for removal at the next step; an index out of range does nothing. Quiet removals
    // skip the destruction listener.
    void DestroyParticle(int32_t index, bool quiet);
    // Marks every particle inside the shape placed at (x, y) with the angle; the number marked.
    int32_t DestroyParticlesInShape(const ParticleShape& shape, float x, float y, float angle, bool quiet);

    // Fills the shape, placed by the definition, with particles on the stride's lattice. Null when the
    // definition holds a value that is not finite.
    ParticleGroup* CreateGroup(const ParticleGroupDef& def, const ParticleShape& shape);
    // Moves b's particles after a's, makes springs and triangles across the seam, and frees b.
    void JoinGroups(ParticleGroup* a, ParticleGroup* b);
    // Marks the group's particles for removal; the group goes at a later step when it may not stay empty.
    void DestroyGroupParticles(ParticleGroup* group, bool quiet);
    ParticleGroupStats GroupStats(const ParticleGroup* group) const;

    // Advances the particles by dt seconds: removals first, then the neighbour search, the solver and motion.
    void Step(float dt);

    int32_t Count() const { return static_cast<int32_t>(pos_.size()); }
    const ParticleVec* Positions() const { return pos_.data(); }
    const ParticleVec* Velocities() const { return vel_.data(); }
    const uint32_t* Flags() const { return flags_.data(); }
    const ParticleColour* Colours() const { return colour_.data(); }
    const int32_t* UserData() const { return userData_.data(); }
    ParticleGroup* const* Groups() const { return group_.data(); }
    void SetFlags(int32_t index, uint32_t flags);
    void SetVelocity(int32_t index, float vx, float vy);
    void SetPosition(int32_t index, float x, float y);

    // Settings: a value that would break the solver (not finite, radius or density not above 0, negative
    // maximum) is refused with false.
    float radius() const { return radius_; }
    bool SetRadius(float radius);
    float density() const { return density_; }
    bool SetDensity(float density);
    float damping() const { return damping_; }
    bool SetDamping(float damping);
    float gravityScale() const { return gravityScale_; }
    bool SetGravityScale(float scale);
    int32_t maxCount() const { return maxCount_; }  // 0: no limit
    bool SetMaxCount(int32_t count);

    float ParticleMass() const;
    float Stride() const { return kStride * 2.0f * radius_; }

    // Called for a particle with the destruction-listener flag removed as a zombie without being quiet,
    // and for a group freed because it was left empty.
    void (*particleDestroyed)(void* context, int32_t index) = nullptr;
    void (*groupDestroyed)(void* context, ParticleGroup* group) = nullptr;
    void* context = nullptr;

    const ParticleStepTimes& LastStepTimes() const { return times_; }
    // The largest number of particles one system holds; groups stop filling there.
    static constexpr int32_t kHardLimit = 1 << 20;
    // The lattice spacing of filled groups and the rest spacing of water, in diameters.
    static constexpr float kStride = 0.75f;

private:
    struct Contact {
        int32_t a, b;
        float weight;
        ParticleVec normal;  // from a towards b
    };
    struct BodyContact {
        int32_t particle;
        b2Fixture* fixture;
        int32_t child;
        float weight;
        ParticleVec normal;  // from the particle towards the fixture
        float mass;          // reduced mass of particle and body
    };
    struct Pair {
        int32_t a, b;
        float distance, strength;
    };
    struct Triad {
        int32_t a, b, c;
        float strength;
        ParticleVec pa, pb, pc;  // rest offsets from the triangle's centre
    };

    bool Room() const;
    void RemoveZombies();
    void FindContacts();
    void FindBodyContacts();
    void ComputeWeights();
    void SolvePressure(float dt);
    void SolveDamping(float dt);
    void SolvePairForces(float dt);
    void SolveSprings(float dt);
    void SolveElastic(float dt);
    void SolveColourMixing();
    void SolveCollision(float dt);
    void SolveRigid(float dt);
    void LimitVelocity(float dt);
    void ReactiveSprings();
    // Springs and triangles among the particles of [first, last) (seam: only those joining the two parts
    // split at `seam`).
    void MakeConstraints(int32_t first, int32_t last, int32_t seam, float strength);
    // Applies a permutation (newIndex[old], -1 for removed) to particles, groups, springs and triangles.
    void Reorder(const std::vector<int32_t>& newIndex, int32_t newCount);
    void TakeRestShape(ParticleGroup* group);

    b2World* world_;
    std::vector<ParticleVec> pos_, vel_, rest_;
    std::vector<uint32_t> flags_;
    std::vector<ParticleColour> colour_;
    std::vector<int32_t> userData_;
    std::vector<ParticleGroup*> group_;
    std::vector<uint8_t> quiet_;
    std::vector<std::unique_ptr<ParticleGroup>> groups_;
    std::vector<Pair> pairs_;
    std::vector<Triad> triads_;
    uint32_t allFlags_ = 0;  // union of every particle's flags, refreshed each step

    // Scratch of a step.
    std::vector<Contact> contacts_;
    std::vector<BodyContact> bodyContacts_;
    std::vector<float> weight_, pressure_, staticPressure_;
    std::vector<ParticleVec> tension_;
    std::vector<int32_t> bucketStart_;
    std::vector<ParticleGridEntry> cells_;

    float radius_ = 1.0f;
    float density_ = 1.0f;
    float damping_ = 1.0f;
    float gravityScale_ = 1.0f;
    int32_t maxCount_ = 0;
    ParticleStepTimes times_;
};
