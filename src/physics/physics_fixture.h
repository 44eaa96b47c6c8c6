// Fixture templates: a shape and material that binding turns into library fixtures, kept in one table by id.
//
// Box2D asserts on bad shapes instead of refusing them, so every input is checked before the library sees it: a
// polygon is followed through the library's own single-precision construction (weld, gift-wrapped hull, edges
// and centroid area), and a fixture, density or freed rotation that would leave a dynamic body no inertia about
// its centre of mass is refused. Chains are bound as two-sided edge segments that count as one fixture.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

class b2Body;
class b2Fixture;
class b2Shape;

enum class PhysicsShapeKind : int32_t { kNone = -1, kCircle = 0, kEdge = 1, kPolygon = 2, kChain = 3 };

struct PhysicsPoint {
    float x = 0.0f;
    float y = 0.0f;
};

class CPhysicsFixture {
public:
    explicit CPhysicsFixture(int32_t fixtureId) : id(fixtureId) {}

    // Shapes take metres. Each discards the previous shape and its points.
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool closed);
    // Appends a point to a polygon (at most 8, each checked) or a chain; false for any other shape.
    bool AddPoint(float x, float y);
    // Every point lies strictly left of every edge (clockwise on the screen); reports the first failure.
    bool CheckConvexClockwise() const;
    // The library shape for a binding, or null after reporting why the library could not take it (a
    // fixture of the object named objectName).
    std::unique_ptr<b2Shape> BuildShape(const char* objectName) const;

    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool awake = true;
    bool kinematic = false;
    bool closedChain = false;
    int32_t id;
    PhysicsShapeKind shape = PhysicsShapeKind::kNone;
    float radius = 0.0f;
    float halfWidth = 0.0f;
    float halfHeight = 0.0f;
    bool hasPointList = false;  // polygons, chains and edges keep points; circles and boxes do not
    std::vector<PhysicsPoint> points;
    // Room for points: 8 for polygons and chains, 2 for edges; a full chain grows by half.
    int32_t pointCapacity = 0;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool sensor = false;
    int16_t group = 0;
};

// Whether the library's mass reset of a dynamic body would leave it no rotational inertia about its centre of
// mass, which it asserts on: a small shape far from the body's origin loses all of it to rounding. The body
// (null for one not made yet) counts with `changed` at `changedDensity`, `extra` (or null) added at
// `extraDensity`, and rotation fixed or free as `fixedRotation` says.
bool PhysicsMass_ResetWouldFail(const b2Body* body, const b2Fixture* changed, float changedDensity,
                                const b2Shape* extra, float extraDensity, bool fixedRotation);

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
bool PhysicsFixture_Delete(int32_t id);
// Empties the table at shut-down (ids keep rising within a run).
void PhysicsFixture_DeleteAll();
