// An instance's body: its fixtures by index, and placing, moving and pushing it with every value checked
// before the library sees it.
#include "physics/physics_object.h"

#include <box2d/box2d.h>

#include <cmath>
#include <vector>

#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "platform/pi.h"
#include "script/runtime_error.h"

namespace {

// Gives an instance's Box2D body its script-facing controls. Calls that place, move, push or
// switch the body first pass Usable, which refuses a missing body, a stepping world or a
// non-finite value. The fixture setters check their own ranges, then find the library fixture
// through the index map and, for friction and restitution, reach a chain's other segments with
// ForEachPart. Remove is the single teardown, run by the destructor too, and leaves body and world
// null, which later calls test for. Degrees become radians here before the library sees them.
float Radians(float degrees) { return static_cast<float>(static_cast<double>(degrees) * kPiFloatWidened / 180.0); }

// NaN and both infinities fail. An empty list passes, so SetFixedRotation and SetActive can ask
// Usable about the body and the lock alone.
bool AllFinite(std::initializer_list<float> values) {
    for (float v : values) {
        if (!std::isfinite(v)) return false;
    }
    return true;
}

}  // namespace

CPhysicsObject::CPhysicsObject(CPhysicsWorld* owner, b2Body* libraryBody, int32_t slot, float ox, float oy)
    : world(owner), body(libraryBody), offsetX(ox), offsetY(oy), category(slot) {
    if (body) {
        // Both pairs begin at the body's real place, so the first update shifts a true position
        // into previousX and previousY and not zeros.
        previousX = startX = body->GetPosition().x;
        previousY = startY = body->GetPosition().y;
    }
}

CPhysicsObject::~CPhysicsObject() { Remove(); }

void CPhysicsObject::Remove() {
    // Both pointers are null after a first removal or once the world has gone; a repeated call
    // then skips the library.
    if (world && body) {
        if (world->Locked()) {
            // Only a step holds the lock, and scripts never run inside one.
            return;
        }
        // The joints' wrappers go with them (gear joints built on them first).
        std::vector<int32_t> joints;
        // Ids are gathered before any deletion because deleting a joint unlinks its edge from this
        // list. A gear joint may go together with a joint it was built on, so a kept pointer could
        // already be stale.
        for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next) {
            if (const CPhysicsJoint* joint = PhysicsJoint_FindByLibraryJoint(edge->joint)) joints.push_back(joint->id);
        }
        for (int32_t id : joints) world->DeleteJoint(id);
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            // Contact records and the chain map hold raw fixture pointers, so both are cleared
            // before DestroyBody frees the fixtures.
            world->ClearFixtureFromContacts(f);
            world->ForgetChainPart(f);
        }
        world->Library()->DestroyBody(body);
        world->Forget(this);
    }
    body = nullptr;
    world = nullptr;
    fixtures.clear();
}

int32_t CPhysicsObject::AddFixture(b2Fixture* fixture) {
    // The index is used up even when the fixture is null or on another body, and removal never
    // gives one back: with 0, 1 and 2 bound and 2 removed, the next is 3.
    const int32_t index = nextFixtureIndex++;
    if (fixture && body && fixture->GetBody() == body) fixtures[index] = fixture;
    return index;
}

b2Fixture* CPhysicsObject::FindFixture(int32_t index) const {
    auto found = fixtures.find(index);
    return found == fixtures.end() ? nullptr : found->second;
}

namespace {

// Calls f for a bound fixture and, for a chain, each of its other segments.
template <typename F>
void ForEachPart(const CPhysicsObject& object, b2Fixture* head, F f) {
    // The parts are collected before f runs, since RemoveFixture's f destroys fixtures and would
    // cut the list being walked. HeadOf answers a plain circle or polygon with itself, so there
    // the list holds just the head.
    std::vector<b2Fixture*> parts;
    for (b2Fixture* part = object.body->GetFixtureList(); part; part = part->GetNext()) {
        if (part == head || object.world->HeadOf(part) == head) parts.push_back(part);
    }
    for (b2Fixture* part : parts) f(part);
}

}  // namespace

bool CPhysicsObject::RemoveFixture(int32_t index) {
    b2Fixture* fixture = FindFixture(index);
    if (!fixture || !world || world->Locked()) return false;
    // Contact records name a chain by its head, so clearing the head covers its segments as well.
    world->ClearFixtureFromContacts(fixture);
    ForEachPart(*this, fixture, [this](b2Fixture* part) {
        // The map entry goes before the fixture does: a later fixture could get the same address
        // and be taken for a part of this chain.
        world->ForgetChainPart(part);
        body->DestroyFixture(part);
    });
    fixtures.erase(index);
    return true;
}

// The head answers for a whole chain. An unknown index reads 0, which looks the same as a real
// friction of 0.
float CPhysicsObject::GetFixtureFriction(int32_t index) const {
    const b2Fixture* f = FindFixture(index);
    return f ? f->GetFriction() : 0.0f;
}
float CPhysicsObject::GetFixtureDensity(int32_t index) const {
    const b2Fixture* f = FindFixture(index);
    return f ? f->GetDensity() : 0.0f;
}
float CPhysicsObject::GetFixtureRestitution(int32_t index) const {
    const b2Fixture* f = FindFixture(index);
    return f ? f->GetRestitution() : 0.0f;
}

bool CPhysicsObject::SetFixtureFriction(int32_t index, float value) {
    if (!std::isfinite(value) || value < 0.0f) {
        Code_RuntimeError("The friction of a fixture must be finite and not negative", false);
        return false;
    }
    // An unknown index changes nothing and still answers true, as false stands for a refused
    // value. Box2D contacts that already exist keep their old mixed friction.
    if (b2Fixture* f = FindFixture(index)) {
        ForEachPart(*this, f, [value](b2Fixture* part) { part->SetFriction(value); });
    }
    return true;
}

bool CPhysicsObject::SetFixtureRestitution(int32_t index, float value) {
    // Unlike friction and density, a negative restitution is let through.
    if (!std::isfinite(value)) {
        Code_RuntimeError("The restitution of a fixture must be finite", false);
        return false;
    }
    if (b2Fixture* f = FindFixture(index)) {
        ForEachPart(*this, f, [value](b2Fixture* part) { part->SetRestitution(value); });
    }
    return true;
}

bool CPhysicsObject::SetFixtureDensity(int32_t index, float value) {
    if (!std::isfinite(value) || value < 0.0f) {
        Code_RuntimeError("The density of a fixture must be finite and not negative", false);
        return false;
    }
    if (world && world->Locked()) return false;
    if (b2Fixture* f = FindFixture(index)) {
        // Only a dynamic body takes mass from its fixtures, so other types skip the test. It runs
        // before SetDensity, so a refusal leaves the old density and mass in place.
        if (body->GetType() == b2_dynamicBody &&
            PhysicsMass_ResetWouldFail(body, f, value, nullptr, 0.0f, body->IsFixedRotation())) {
            Code_RuntimeError("At that density the body's fixtures are too small for their distance from its origin",
                              false);
            return false;
        }
        // SetDensity only stores the number; mass, centre and inertia follow in ResetMassData,
        // which also replaces whatever SetMassProperties had set.
        f->SetDensity(value);
        body->ResetMassData();
    }
    return true;
}

namespace {

// The library refuses changes to bodies while its world steps, and values that are not finite.
bool Usable(const CPhysicsObject& object, std::initializer_list<float> values) {
    // A removed object, or one whose world has gone, is refused without a report; the two refusals
    // below are reported.
    if (!object.body || !object.world) return false;
    if (object.world->Locked()) {
        Code_RuntimeError("A physics body cannot change while the physics world steps", false);
        return false;
    }
    if (!AllFinite(values)) {
        Code_RuntimeError("A physics body was given a value that is not a finite number", false);
        return false;
    }
    return true;
}

}  // namespace

bool CPhysicsObject::SetPosition(float x, float y) {
    if (!Usable(*this, {x, y})) return false;
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    // The start moves along, so the next update records this place as the previous one and not the
    // spot the body was taken from.
    startX = x;
    startY = y;
    // SetTransform leaves a sleeping body asleep, and it would then hang at its new place.
    body->SetAwake(true);
    return true;
}

bool CPhysicsObject::SetRotation(float degrees) {
    if (!Usable(*this, {degrees})) return false;
    body->SetTransform(body->GetPosition(), Radians(degrees));
    body->SetAwake(true);
    return true;
}

bool CPhysicsObject::SetLinearVelocity(float vx, float vy) {
    if (!Usable(*this, {vx, vy})) return false;
    // Box2D ignores velocities on static bodies, so a speed above zero turns the body kinematic,
    // and a later zero does not turn it back.
    if (vx * vx + vy * vy > 0.0f && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(vx, vy));
    body->SetAwake(true);
    return true;
}

bool CPhysicsObject::SetAngularVelocity(float degreesPerSecond) {
    if (!Usable(*this, {degreesPerSecond})) return false;
    // Here a static body stays static and the spin is dropped, unlike in SetLinearVelocity.
    if (body->GetType() != b2_staticBody) body->SetAngularVelocity(Radians(degreesPerSecond));
    body->SetAwake(true);
    return true;
}

// Forces and impulses move only dynamic bodies, but every body they are given to is woken (the library's own
// calls pass over static and kinematic bodies without waking them).
bool CPhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
    if (!Usable(*this, {px, py, fx, fy})) return false;
    body->SetAwake(true);
    body->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
    return true;
}

bool CPhysicsObject::ApplyImpulse(float px, float py, float ix, float iy) {
    if (!Usable(*this, {px, py, ix, iy})) return false;
    body->SetAwake(true);
    body->ApplyLinearImpulse(b2Vec2(ix, iy), b2Vec2(px, py), true);
    return true;
}

bool CPhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy) {
    if (!Usable(*this, {px, py, fx, fy})) return false;
    body->SetAwake(true);
    // The force is only turned, the point turned and shifted: for a body at (5, 0) turned a
    // quarter, local force (1, 0) becomes (0, 1) and local point (1, 0) becomes (5, 1).
    body->ApplyForce(body->GetWorldVector(b2Vec2(fx, fy)), body->GetWorldPoint(b2Vec2(px, py)), true);
    return true;
}

bool CPhysicsObject::ApplyLocalImpulse(float px, float py, float ix, float iy) {
    if (!Usable(*this, {px, py, ix, iy})) return false;
    body->SetAwake(true);
    body->ApplyLinearImpulse(body->GetWorldVector(b2Vec2(ix, iy)), body->GetWorldPoint(b2Vec2(px, py)), true);
    return true;
}

bool CPhysicsObject::ApplyTorque(float torque) {
    if (!Usable(*this, {torque})) return false;
    body->SetAwake(true);
    body->ApplyTorque(torque, true);
    return true;
}

bool CPhysicsObject::ApplyAngularImpulse(float impulse) {
    if (!Usable(*this, {impulse})) return false;
    body->SetAwake(true);
    body->ApplyAngularImpulse(impulse, true);
    return true;
}

bool CPhysicsObject::SetMassProperties(float mass, float cx, float cy, float inertia) {
    if (!Usable(*this, {mass, cx, cy, inertia})) return false;
    if (body->GetType() != b2_dynamicBody) return true;  // the library keeps other bodies massless
    // The library asserts that the inertia about the centre stays positive.
    const float effectiveMass = mass > 0.0f ? mass : 1.0f;
    // Box2D counts a mass of zero or less as 1, hence effectiveMass. With mass 2 and centre (3, 4)
    // the product is 2 * 25 = 50, so an inertia of 50 is refused and 51 taken. An inertia of zero
    // or less skips the test, as the library then leaves the body without one.
    if (inertia > 0.0f && !body->IsFixedRotation() && !(inertia - effectiveMass * (cx * cx + cy * cy) > 0.0f)) {
        Code_RuntimeError("The inertia of a physics body must exceed its mass times the squared centre distance",
                          false);
        return false;
    }
    b2MassData data;
    data.mass = mass;
    data.center.Set(cx, cy);
    data.I = inertia;
    body->SetMassData(&data);
    return true;
}

bool CPhysicsObject::SetLinearDamping(float value) {
    if (!Usable(*this, {value})) return false;
    body->SetLinearDamping(value);
    return true;
}

bool CPhysicsObject::SetAngularDamping(float value) {
    if (!Usable(*this, {value})) return false;
    body->SetAngularDamping(value);
    return true;
}

bool CPhysicsObject::SetFixedRotation(bool on) {
    if (!Usable(*this, {})) return false;
    // Releasing the rotation makes Box2D work out the inertia from the fixtures again, so the
    // outcome is tested first. A body already free to turn has nothing to recompute.
    if (!on && body->IsFixedRotation() && body->GetType() == b2_dynamicBody &&
        PhysicsMass_ResetWouldFail(body, nullptr, 0.0f, nullptr, 0.0f, false)) {
        Code_RuntimeError("The body's fixtures are too small for their distance from its origin to turn", false);
        return false;
    }
    body->SetFixedRotation(on);
    return true;
}

bool CPhysicsObject::SetActive(bool on) {
    if (!Usable(*this, {})) return false;
    // Disabling drops the body's contacts and enabling puts its fixtures back in the broad phase,
    // neither of which may happen during a step.
    body->SetEnabled(on);
    return true;
}

bool CPhysicsObject::SetBullet(bool on) {
    if (!body) return false;
    body->SetBullet(on);
    return true;
}

bool CPhysicsObject::ReadState(PhysicsBodyState* state) const {
    // Without a body the caller's record is left untouched.
    if (!body) return false;
    const b2Vec2& p = body->GetPosition();
    const b2Vec2& v = body->GetLinearVelocity();
    const b2Vec2& c = body->GetWorldCenter();
    *state = PhysicsBodyState{p.x, p.y, body->GetAngle(), v.x, v.y, body->GetAngularVelocity(), body->GetMass(),
                              body->GetInertia(), c.x, c.y, body->GetLinearDamping(), body->GetAngularDamping(),
                              static_cast<int32_t>(body->GetType()), body->IsAwake(), body->IsBullet(),
                              body->IsFixedRotation(), body->IsEnabled()};
    return true;
}
