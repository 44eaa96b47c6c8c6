// A room's physics world over a Box2D world: the step with its sub-steps, binding fixtures to instances,
// the 32 collision categories with their own contact filter, and the contacts turned into collision events.
//
// Contacts are kept per fixture pair and dispatched as one event pair each; the record being dispatched is
// matched to its instances by id, so an event that takes a body away leaves the partner's reading whole.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class b2World;
class b2Fixture;
class b2Contact;
class b2Joint;
struct b2Manifold;
class CInstance;
class CPhysicsFixture;
class CPhysicsObject;
class CPhysicsJoint;
class PhysicsContactListener;
class PhysicsDebugRender;
class PhysicsContactFilter;
class PhysicsParticles;

struct CollisionCategory {
    int32_t object = -1;
    uint32_t categoryBits = 0;
    uint32_t maskBits = 0;
};

// All the contacts of one fixture pair in one update: one manifold per solve, at most 8. A manifold is kept as
// the library gives it, in the shapes' own frames with the two bodies' transforms of that solve; its points and
// normal in the world are worked out only when a collision event reads them.
struct PhysicsContactRecord {
    static constexpr int32_t kMaxManifolds = 8;
    struct Manifold {
        int32_t pointCount;
        int32_t type;              // the library's manifold type
        float localNormal[2];
        float localPoint[2];
        float localPoints[2][2];
        float transformA[4];       // position x, y, rotation sine, cosine
        float transformB[4];
        float radiusA, radiusB;
    };
    // A new record's manifolds are left unfilled (not cleared): each is written whole as it comes.
    PhysicsContactRecord() {}
    b2Fixture* fixtureA = nullptr;
    b2Fixture* fixtureB = nullptr;
    int32_t manifoldCount = 0;
    Manifold manifolds[kMaxManifolds];
};

class CPhysicsWorld {
public:
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // A world with the settings and gravity of another and nothing in it.
    static CPhysicsWorld* InitFromWorld(const CPhysicsWorld& other);
    ~CPhysicsWorld();
    CPhysicsWorld(const CPhysicsWorld&) = delete;
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;

    // One frame: paths, the sub-steps, the transforms written back and the collision events.
    void Update(int32_t roomSpeed, bool followPaths);
    bool SetGravity(float x, float y);
    void GetGravity(float* x, float* y) const;

    // Binds a fixture to an instance (offsets in pixels): the fixture index on its body, or -1.
    int32_t BindFixture(const CPhysicsFixture& fixture, CInstance* instance, float offsetX, float offsetY);
    // Destroys an object's body and frees the object.
    void DestroyBody(CPhysicsObject* object);

    // Joints between two bodies of this world (pixels, degrees): the new joint's id, or -1 after a report.
    int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                                bool collide);
    int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float x1, float y1, float x2, float y2,
                            float maxLength, bool collide);
    int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lowerDegrees,
                                float upperDegrees, bool limit, float maxMotorTorque, float motorSpeed, bool motor,
                                bool collide);
    int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                 float lowerTranslation, float upperTranslation, bool limit, float maxMotorForce,
                                 float motorSpeed, bool motor, bool collide);
    int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundX1, float groundY1, float groundX2,
                              float groundY2, float localX1, float localY1, float localX2, float localY2, float ratio,
                              bool collide);
    int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                             bool motor, float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                             bool collide);
    int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceDegrees,
                            float frequency, float dampingRatio, bool collide);
    int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                float maxTorque, bool collide);
    int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, CPhysicsJoint* joint1, CPhysicsJoint* joint2,
                            float ratio);
    bool DeleteJoint(int32_t id);
    void DestroyAllJoints();

    // Draws the world through the library's debug drawing with the script's flags (shapes 1, joints 2,
    // centres of mass 4, boxes 8, broad-phase pairs 64).
    void DrawDebug(int32_t flags);

    // Collision categories.
    int32_t CategoryForObject(int32_t object);
    int32_t AssignCategory(int32_t object);
    int32_t CategoryOwner(int32_t object, int32_t partnerCount);
    int32_t FindCategory(int32_t object) const;
    const CollisionCategory& Category(int32_t slot) const { return categories_[slot]; }

    // Contacts: the values of the pair whose events run now.
    void RecordContact(b2Contact* contact);
    void ClearFixtureFromContacts(const b2Fixture* fixture);
    // The fixture a chain's segment stands under (the fixture itself for any other), and forgetting a
    // segment that goes.
    b2Fixture* HeadOf(b2Fixture* fixture) const;
    void ForgetChainPart(const b2Fixture* fixture);
    void DispatchCollisions();
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const;

    b2World* Library() { return world_.get(); }
    // The world's particles, made on first use; ParticlesIfAny does not make them.
    PhysicsParticles* Particles();
    PhysicsParticles* ParticlesIfAny() const { return particles_.get(); }
    int32_t BodyCount() const;
    // The library world is in its step: bodies and fixtures may not change.
    bool Locked() const;

    int32_t updateSpeed;
    int32_t iterations = 10;
    float scale;
    bool paused = false;

private:
    friend class CPhysicsObject;
    void CopyTransformsToInstances();
    // One joint of the debug view, in the plain form every kind shares.
    void DrawJointPlain(b2Joint* joint);
    // Gives the fixtures of the objects in the slots whose masks changed their new filter words.
    void RefreshFilters(uint32_t changedSlots);
    void Forget(CPhysicsObject* object);
    const PhysicsContactRecord* CurrentFor(const CInstance* instance) const;
    void GrowContactSlots();
    // The manifold holding a reading's point index (and the point within it), or null.
    const PhysicsContactRecord::Manifold* PointAt(const CInstance* instance, int32_t index, int32_t* point) const;

    std::unique_ptr<b2World> world_;
    std::unique_ptr<PhysicsContactListener> listener_;
    std::unique_ptr<PhysicsContactFilter> filter_;
    std::unique_ptr<PhysicsDebugRender> debugRender_;
    CollisionCategory categories_[32];
    std::unordered_set<CPhysicsObject*> objects_;
    std::vector<PhysicsContactRecord> contacts_;
    // Fixture pair -> its record (open addressing, -1 empty), and the slots filled this update.
    std::vector<int32_t> contactSlots_;
    std::vector<uint32_t> usedContactSlots_;
    std::unordered_map<const b2Fixture*, b2Fixture*> chainHead_;  // chain segment -> the chain's first segment
    // The record whose events run now, taken off the list, with the ids of its two instances: an event may take
    // either body away (an object change, a removed fixture), so the record is matched by instance and its
    // fixtures are never followed once its events begin.
    PhysicsContactRecord dispatching_;
    int32_t dispatchingIds_[2] = {0, 0};
    bool dispatchingNow_ = false;
    std::unique_ptr<PhysicsParticles> particles_;
};

// Whether any fixture of self's body, placed at (x, y) metres and turned by angle radians, overlaps a fixture of
// the candidate's body where it is now; false when either has no body.
bool Physics_TestOverlap(const CInstance* self, const CInstance* candidate, float x, float y, float angle);

// A fixture's 32-bit category and mask words, kept in its user data for the contact filter.
uint32_t PhysicsFixture_CategoryBits(const b2Fixture* fixture);
uint32_t PhysicsFixture_MaskBits(const b2Fixture* fixture);
