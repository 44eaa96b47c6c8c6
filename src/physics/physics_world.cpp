// The physics world of a room: its step, bindings, collision categories and contact events.
#include "physics/physics_world.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphics/profile_section.h"
#include "physics/particle_world.h"
#include "physics/physics_debug_draw.h"
#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_listener.h"
#include "physics/physics_object.h"
#include "platform/console.h"
#include "platform/pi.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/runtime_error.h"
#include "script/slots.h"

// Runs a room's Box2D world and carries its results back to the instances. Update steps the
// library, copies body places out, then runs the collision events; during the step contacts are
// only recorded, because bodies cannot change while the world is locked. BindFixture turns a
// fixture template into library fixtures and makes the body at an instance's first binding. The
// object pairs of the listener become up to 32 category slots, whose bits travel in each fixture's
// user data for the contact filter. Bodies are in metres and instances in pixels, with scale as
// metres per pixel.
PhysicsListener g_PhysicsListener;

void PhysicsListener_PlaceDirectly(CInstance* instance, float x, float y, float imageAngle) {
    instance->i_x = x;
    instance->i_y = y;
    instance->i_imageangle = imageAngle;
    instance->boxDirty = true;
}

namespace {

uintptr_t FilterWords(uint32_t category, uint32_t mask) {
    // The category takes the low 32 bits and the mask the high 32: category 4 with mask 3 gives
    // 0x0000000300000004. This needs a 64-bit uintptr_t.
    return static_cast<uintptr_t>(category) | static_cast<uintptr_t>(mask) << 32;
}

uint64_t PairKey(const b2Fixture* a, const b2Fixture* b) {
    // Fixtures are heap blocks: their addresses differ, and the pair key ignores the order.
    auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    // A contact may name its fixtures either way round; sorting the addresses gives both orders
    // one key.
    if (x > y) std::swap(x, y);
    return static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(y);
}

// A pair's first slot in the contact table: the key mixed again so neighbouring addresses spread.
size_t SlotOf(const b2Fixture* a, const b2Fixture* b, size_t mask) {
    // The upper half of the product is the better mixed one. The mask must be a power of two less
    // one, such as 63 for 64 slots.
    return static_cast<size_t>((PairKey(a, b) * 0xD6E8FEB86659FD93ull) >> 32) & mask;
}

// Each body's user data is the physics object of the instance that owns it (the object goes with its body).
CPhysicsObject* ObjectOf(const b2Body* body) {
    // The library's getter is not const, so the const is cast away; nothing is written. A body
    // whose user data was never set reads null.
    return reinterpret_cast<CPhysicsObject*>(const_cast<b2Body*>(body)->GetUserData().pointer);
}

CInstance* InstanceOf(const b2Body* body) {
    const CPhysicsObject* object = ObjectOf(body);
    return object ? object->instance : nullptr;
}

}  // namespace

uint32_t PhysicsFixture_CategoryBits(const b2Fixture* fixture) {
    return static_cast<uint32_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer & 0xFFFFFFFFu);
}
uint32_t PhysicsFixture_MaskBits(const b2Fixture* fixture) {
    return static_cast<uint32_t>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer >> 32);
}

// Two fixtures collide when each one's category meets the other's mask, unless they share a non-zero
// group, which decides alone.
class PhysicsContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        const int16 ga = a->GetFilterData().groupIndex, gb = b->GetFilterData().groupIndex;
        // Two fixtures of group 2 collide whatever their masks, two of group -2 never do, and 2
        // against 3 falls through to the bits.
        if (ga == gb && ga != 0) return ga > 0;
        // The bits come from the user data because the library's own filter fields hold only 16.
        // User data of 0 meets nothing here, so such a fixture can collide through its group
        // alone.
        return (PhysicsFixture_CategoryBits(a) & PhysicsFixture_MaskBits(b)) != 0 &&
               (PhysicsFixture_CategoryBits(b) & PhysicsFixture_MaskBits(a)) != 0;
    }
};

// Feeds RecordContact from two callbacks. Box2D never solves a sensor's contact, so sensors are
// recorded once, when the overlap begins, while solid contacts are recorded each time they are
// solved, which can be several times in one update.
class PhysicsContactListener : public b2ContactListener {
public:
    explicit PhysicsContactListener(CPhysicsWorld* world) : world_(world) {}
    void BeginContact(b2Contact* contact) override {
        if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) world_->RecordContact(contact);
    }
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { world_->RecordContact(contact); }

private:
    CPhysicsWorld* world_;
};

CPhysicsWorld::CPhysicsWorld(float worldScale, int32_t speed)
    : updateSpeed(speed), scale(worldScale), world_(std::make_unique<b2World>(b2Vec2(0.0f, 10.0f))),
      listener_(std::make_unique<PhysicsContactListener>(this)), filter_(std::make_unique<PhysicsContactFilter>()),
      debugRender_(std::make_unique<PhysicsDebugRender>(this)) {
    // The library keeps these three as raw pointers without owning them, so the members must live
    // as long as it may call them.
    world_->SetContactListener(listener_.get());
    world_->SetDebugDraw(debugRender_.get());
    world_->SetContactFilter(filter_.get());
    contacts_.reserve(10);
}

// Copies the settings alone: scale, update speed, iterations and gravity. Bodies, joints,
// categories and the paused flag do not come along, and the caller owns the new world.
CPhysicsWorld* CPhysicsWorld::InitFromWorld(const CPhysicsWorld& other) {
    auto* world = new CPhysicsWorld(other.scale, other.updateSpeed);
    world->iterations = other.iterations;
    world->world_->SetGravity(other.world_->GetGravity());
    return world;
}

CPhysicsWorld::~CPhysicsWorld() {
    // The library joints go with the library world; their wrappers go now.
    PhysicsJoint_ForgetWorld(this);
    // The instances keep their objects, which must not reach this world again.
    for (CPhysicsObject* object : objects_) {
        object->body = nullptr;
        object->world = nullptr;
        object->fixtures.clear();
    }
    objects_.clear();
    // The particles were made with this world, so they go while the library world still stands.
    particles_.reset();
    // The library world is freed after this body has run; without a listener it cannot call back
    // into a half-destroyed object.
    world_->SetContactListener(nullptr);
}

PhysicsParticles* CPhysicsWorld::Particles() {
    // Made at first use; until then Update finds null and skips the particle step.
    if (!particles_) particles_ = std::make_unique<PhysicsParticles>(this);
    return particles_.get();
}

int32_t CPhysicsWorld::BodyCount() const { return world_->GetBodyCount(); }

bool CPhysicsWorld::Locked() const { return world_->IsLocked(); }

bool CPhysicsWorld::SetGravity(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        Code_RuntimeError("The gravity of a physics world must be a finite value", false);
        return false;
    }
    world_->SetGravity(b2Vec2(x, y));
    // Gravity pulls only on bodies that are awake, so one asleep under the old pull would stay
    // put. A gravity of zero wakes nobody.
    if (x != 0.0f || y != 0.0f) {
        for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
            if (body->GetType() == b2_dynamicBody && !body->IsAwake()) body->SetAwake(true);
        }
    }
    return true;
}

void CPhysicsWorld::GetGravity(float* x, float* y) const {
    const b2Vec2 g = world_->GetGravity();
    *x = g.x;
    *y = g.y;
}

void CPhysicsWorld::Update(int32_t roomSpeed, bool followPaths) {
    ProfileSection section(profile_section::kPhysicsWorldUpdate);
    // This also keeps the division by roomSpeed below away from zero.
    if (roomSpeed <= 0) return;
    // Path followers move even in a paused world, since this comes before the paused test.
    if (followPaths) g_PhysicsListener.followPaths(this);
    if (paused) return;
    const float dt = static_cast<float>(1.0 / static_cast<double>(static_cast<float>(updateSpeed)));
    // The update covers 1 / roomSpeed seconds in steps of 1 / updateSpeed. Speed 60 in a room of
    // 30 gives n = 2, two full steps; in a room of 40 it gives 1.5, one step of 1/60 and one of
    // 1/120, together 1/40.
    float n = static_cast<float>(static_cast<double>(static_cast<float>(updateSpeed)) /
                                 static_cast<double>(static_cast<float>(roomSpeed)));
    const int32_t iters = iterations;
    while (n > 0.0f) {
        const float t = n > 1.0f ? dt : static_cast<float>(static_cast<double>(n) * dt);
        world_->Step(t, iters, iters);
        // The particles take the same step length, so they stay level in time with the bodies.
        if (particles_) particles_->Step(t);
        n = n - 1.0f;
    }
    // No force given before this update carries over into the next.
    world_->ClearForces();
    // Places are written before the events run, so collision handlers find the instances where the
    // step left them.
    CopyTransformsToInstances();
    DispatchCollisions();
}

void CPhysicsWorld::CopyTransformsToInstances() {
    // Pixels per metre: a scale of 0.1 gives 10.
    const float r = static_cast<float>(1.0 / static_cast<double>(scale));
    auto place = g_PhysicsListener.placed;
    for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
        CPhysicsObject* object = ObjectOf(body);
        CInstance* instance = object ? object->instance : nullptr;
        if (!instance) continue;
        // The place this update started from becomes the previous one; this walk saves a pass of its own.
        const b2Vec2& p = body->GetPosition();
        object->previousX = object->startX;
        object->previousY = object->startY;
        object->startX = p.x;
        object->startY = p.y;
        const float a = body->GetAngle();
        float ox = object->offsetX, oy = object->offsetY;
        if (ox != 0.0f || oy != 0.0f) {
            // The offset is in pixels in the body's own frame and turns with it: (8, 0) at a
            // quarter turn becomes (0, 8). BindFixture subtracts the same turned offset when it
            // places the body.
            const float c = std::cos(a), s = std::sin(a);
            const float rx = ox * c - oy * s, ry = ox * s + oy * c;
            ox = rx;
            oy = ry;
        }
        // Image angles run the opposite way to body angles, hence the minus: a body at pi / 2
        // gives -90. The result is not wrapped into one turn.
        const float imageAngle = static_cast<float>(-static_cast<double>(a) * 180.0 / kPiFloatWidened);
        place(instance, p.x * r + ox, p.y * r + oy, imageAngle);
    }
}

// Returns the fixture's index on the instance's body, or -1 when refused. The checks come before
// any library body or fixture is made, so a refusal leaves nothing half-built.
int32_t CPhysicsWorld::BindFixture(const CPhysicsFixture& fixture, CInstance* instance, float ox, float oy) {
    if (Locked()) {
        Code_RuntimeError("A fixture cannot be bound while the physics world steps", false);
        return -1;
    }
    const char* objectName = g_ScriptSlots.objectName(instance->i_objindex);
    std::unique_ptr<b2Shape> shape = fixture.BuildShape(objectName);
    if (!shape) {
        if (fixture.shape == PhysicsShapeKind::kNone) {
            char text[512];
            std::snprintf(text, sizeof text, "No fixture shape data present for %s\n", objectName);
            Code_ShowError(text, true);
        }
        return -1;
    }
    // Negative restitution and damping pass; only density and friction must not fall below zero.
    const bool materialSound = std::isfinite(fixture.density) && fixture.density >= 0.0f &&
                               std::isfinite(fixture.friction) && fixture.friction >= 0.0f &&
                               std::isfinite(fixture.restitution) && std::isfinite(fixture.linearDamping) &&
                               std::isfinite(fixture.angularDamping) && std::isfinite(ox) && std::isfinite(oy);
    const bool placeSound = std::isfinite(instance->i_x) && std::isfinite(instance->i_y) &&
                            std::isfinite(instance->i_imageangle);
    if (!materialSound || !placeSound) {
        Code_RuntimeError(
            "The fixture's density and friction must be finite and not negative, its damping and offsets finite",
            false);
        return -1;
    }
    CPhysicsObject* existing = instance->physicsObject;
    // An object of another world does not count as a body to join, since a new body is made for it
    // below.
    const b2Body* joining = existing && existing->world == this ? existing->body : nullptr;
    // A body still to be made is dynamic exactly when the density is above zero, the same rule
    // that sets bodyDef.type.
    const bool dynamic = joining ? joining->GetType() == b2_dynamicBody : fixture.density > 0.0f;
    // A chain is left out of the mass test because its segments become edges, which have no mass.
    if (dynamic && fixture.density > 0.0f && shape->GetType() != b2Shape::e_chain &&
        PhysicsMass_ResetWouldFail(joining, nullptr, 0.0f, shape.get(), fixture.density,
                                   joining && joining->IsFixedRotation())) {
        char text[512];
        std::snprintf(text, sizeof text, "The fixture for %s is too small for its distance from the body's origin",
                      objectName);
        Code_RuntimeError(text, false);
        return -1;
    }
    const int32_t slot = CategoryForObject(instance->i_objindex);
    b2FixtureDef def;
    def.shape = shape.get();
    def.friction = fixture.friction;
    def.restitution = fixture.restitution;
    def.density = fixture.density;
    def.isSensor = fixture.sensor;
    def.filter.groupIndex = fixture.group;
    // Read after CategoryForObject, which may just have widened the mask. An object without
    // collision pairs has slot -1 and gets 0, leaving its group as the only way to collide.
    def.userData.pointer = slot < 0 ? 0 : FilterWords(categories_[slot].categoryBits, categories_[slot].maskBits);

    // A chain becomes one two-sided edge fixture per segment; the first stands for the rest.
    auto createOn = [&](b2Body* body) {
        if (shape->GetType() != b2Shape::e_chain) return body->CreateFixture(&def);
        const auto* chain = static_cast<const b2ChainShape*>(shape.get());
        b2Fixture* head = nullptr;
        for (int32 i = 0; i < chain->GetChildCount(); ++i) {
            b2EdgeShape edge;
            chain->GetChildEdge(&edge, i);
            // GetChildEdge gives a one-sided edge with its neighbours' vertices; this drops both,
            // so bodies are stopped from either side.
            edge.SetTwoSided(edge.m_vertex1, edge.m_vertex2);
            // CreateFixture copies the shape, so the definition may point at an edge that lives
            // for this pass only.
            def.shape = &edge;
            b2Fixture* part = body->CreateFixture(&def);
            if (head) {
                // Only the later segments are entered; HeadOf gives back a fixture that is not in
                // the map, which is right for the head.
                chainHead_[part] = head;
            } else {
                head = part;
            }
        }
        return head;
    };
    // Joining an existing body adds the fixture alone: the offsets, damping, kinematic and awake
    // settings of this call are not used, and those of the first binding stay.
    if (CPhysicsObject* object = instance->physicsObject; object && object->world == this && object->body) {
        return object->AddFixture(createOn(object->body));
    }
    b2BodyDef bodyDef;
    // A density above zero wins over the kinematic flag.
    if (fixture.density > 0.0f) {
        bodyDef.type = b2_dynamicBody;
    } else {
        bodyDef.type = fixture.kinematic ? b2_kinematicBody : b2_staticBody;
    }
    const float angle = static_cast<float>(-static_cast<double>(instance->i_imageangle) * kPiFloatWidened / 180.0);
    float rx = ox, ry = oy;
    if (ox != 0.0f || oy != 0.0f) {
        rx = ox * std::cos(angle) - oy * std::sin(angle);
        ry = ox * std::sin(angle) + oy * std::cos(angle);
    }
    // The origin is set so that adding the turned offset gives the instance's place again: x 100,
    // offset 20, angle 0 and scale 0.1 put the body at 8 metres, and 8 * 10 + 20 is 100.
    const float bodyX = (instance->i_x - rx) * scale, bodyY = (instance->i_y - ry) * scale;
    if (!std::isfinite(bodyX) || !std::isfinite(bodyY)) {
        // Finite places and offsets far enough apart overflow: the library's body definition refuses the sum.
        Code_RuntimeError("The fixture's body would lie beyond the numbers the physics world holds", false);
        return -1;
    }
    bodyDef.angle = angle;
    bodyDef.position.Set(bodyX, bodyY);
    // The library's body definition refuses a negative damping that its setter takes: such a damping is
    // set on the made body.
    bodyDef.linearDamping = std::max(fixture.linearDamping, 0.0f);
    bodyDef.angularDamping = std::max(fixture.angularDamping, 0.0f);
    bodyDef.awake = fixture.awake;
    if (instance->physicsObject) {
        // An object of another world: that world is gone or not current; drop it.
        CPhysicsObject* stale = instance->physicsObject;
        instance->physicsObject = nullptr;
        delete stale;
    }
    b2Body* body = world_->CreateBody(&bodyDef);
    body->SetLinearDamping(fixture.linearDamping);
    body->SetAngularDamping(fixture.angularDamping);
    b2Fixture* libraryFixture = createOn(body);
    auto* object = new CPhysicsObject(this, body, slot, ox, oy);
    object->instance = instance;
    // ObjectOf follows this pointer from a contact or a body walk to the instance; it must be set
    // before the next step.
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(object);
    // RefreshFilters and the destructor reach the objects through this set, and Forget takes them
    // out.
    objects_.insert(object);
    instance->physicsObject = object;
    return object->AddFixture(libraryFixture);
}

// Deletes the object but leaves the instance's physicsObject pointer as it is, so the caller has
// to clear that.
void CPhysicsWorld::DestroyBody(CPhysicsObject* object) {
    if (!object) return;
    object->Remove();
    delete object;
}

void CPhysicsWorld::Forget(CPhysicsObject* object) { objects_.erase(object); }

// Searching for -1 finds the first free slot, which is how AssignCategory uses it.
int32_t CPhysicsWorld::FindCategory(int32_t object) const {
    for (int32_t i = 0; i < 32; ++i) {
        if (categories_[i].object == object) return i;
    }
    return -1;
}

int32_t CPhysicsWorld::AssignCategory(int32_t object) {
    int32_t slot = FindCategory(object);
    if (slot >= 0) return slot;
    slot = FindCategory(-1);
    if (slot < 0) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                      "collision overheads where possible.",
                      g_ScriptSlots.objectName(object));
        Code_RuntimeError(text, false);
        return -1;
    }
    // Slot 5 gets the bit 32. The mask starts empty and grows in CategoryForObject as partners are
    // linked.
    categories_[slot] = {object, 1u << slot, 0u};
    return slot;
}

// Climbs to the furthest ancestor reached through parents listed in as many pairs as the object,
// so a family with the same collisions shares one slot. Only the numbers are compared, not the
// partners. With 3 pairs for the object, 3 for its parent and 1 for its grandparent, the parent
// owns the slot.
int32_t CPhysicsWorld::CategoryOwner(int32_t object, int32_t partnerCount) {
    int32_t current = object;
    const int32_t pairs = g_PhysicsListener.pairCount();
    // The guard ends a parent cycle of two or more objects; an object that is its own parent stops
    // at the test below.
    for (int32_t guard = 0; guard < 100000; ++guard) {
        const int32_t parent = g_PhysicsListener.objectParent(current);
        if (parent < 0 || parent == current) break;
        int32_t count = 0;
        for (int32_t i = 0; i < pairs; ++i) {
            int32_t a, b;
            g_PhysicsListener.pairAt(i, &a, &b);
            if ((a == parent && b != -1) || (b == parent && a != -1)) ++count;
        }
        if (count != partnerCount) break;
        current = parent;
    }
    return current;
}

int32_t CPhysicsWorld::CategoryForObject(int32_t object) {
    std::vector<int32_t> partners;
    const int32_t pairs = g_PhysicsListener.pairCount();
    for (int32_t i = 0; i < pairs; ++i) {
        int32_t a, b;
        g_PhysicsListener.pairAt(i, &a, &b);
        // A pair may name the object on either side. An object paired with itself adds itself
        // once, matching the single count in CategoryOwner.
        if (a == object && b != -1) {
            partners.push_back(b);
        } else if (b == object && a != -1) {
            partners.push_back(a);
        }
    }
    // Objects without pairs take no slot, which saves the 32 for those with collisions.
    if (partners.empty()) return -1;
    const int32_t owner = CategoryOwner(object, static_cast<int32_t>(partners.size()));
    const int32_t slot = AssignCategory(owner);
    if (slot < 0) return -1;
    uint32_t changed = 0;
    CollisionCategory& mine = categories_[slot];
    for (int32_t partner : partners) {
        for (int32_t i = 0; i < 32; ++i) {
            // A partner without a slot yet is passed over; its own binding runs this loop from the
            // other side.
            if (categories_[i].object != partner) continue;
            // The link goes both ways, as the filter asks both masks. If slot 0 (bit 1) meets slot
            // 3 (bit 8), slot 0's mask gains 8, slot 3's gains 1, and changed becomes 9.
            const uint32_t myMask = mine.maskBits | categories_[i].categoryBits;
            const uint32_t theirMask = categories_[i].maskBits | mine.categoryBits;
            if (myMask != mine.maskBits) changed |= 1u << slot;
            if (theirMask != categories_[i].maskBits) changed |= 1u << i;
            mine.maskBits = myMask;
            categories_[i].maskBits = theirMask;
        }
    }
    // Fixtures already made carry copies of the old masks and must be rewritten.
    if (changed) RefreshFilters(changed);
    return slot;
}

void CPhysicsWorld::RefreshFilters(uint32_t changedSlots) {
    for (CPhysicsObject* object : objects_) {
        // The negative test comes first, because shifting by -1 is undefined.
        if (object->category < 0 || !(changedSlots & (1u << object->category)) || !object->body) continue;
        const CollisionCategory& c = categories_[object->category];
        for (b2Fixture* f = object->body->GetFixtureList(); f; f = f->GetNext()) {
            f->GetUserData().pointer = FilterWords(c.categoryBits, c.maskBits);
            // Without this the library would keep its earlier decision for contacts that already
            // exist.
            f->Refilter();
        }
    }
}

b2Fixture* CPhysicsWorld::HeadOf(b2Fixture* fixture) const {
    // Chain segments are edges, so other shapes need no lookup.
    if (chainHead_.empty() || fixture->GetType() != b2Shape::e_edge) return fixture;
    auto found = chainHead_.find(fixture);
    return found == chainHead_.end() ? fixture : found->second;
}

void CPhysicsWorld::ForgetChainPart(const b2Fixture* fixture) {
    if (!chainHead_.empty()) chainHead_.erase(fixture);
}

void CPhysicsWorld::RecordContact(b2Contact* contact) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    const b2Manifold* m = contact->GetManifold();
    const b2Transform& transformA = a->GetBody()->GetTransform();
    const b2Transform& transformB = b->GetBody()->GetTransform();
    const float radiusA = a->GetShape()->m_radius, radiusB = b->GetShape()->m_radius;
    // The segments of one chain count as one fixture.
    a = HeadOf(a);
    b = HeadOf(b);
    // The pair's record through an open-addressed table of record indices, kept at most half full.
    if (contactSlots_.size() < 2 * (contacts_.size() + 1)) GrowContactSlots();
    const size_t mask = contactSlots_.size() - 1;
    size_t at = SlotOf(a, b, mask);
    PhysicsContactRecord* record = nullptr;
    // Probes onward until the pair or an empty slot turns up; the half-full limit guarantees an
    // empty one. On a miss, at is left where the new index belongs.
    for (int32_t index; (index = contactSlots_[at]) >= 0; at = (at + 1) & mask) {
        PhysicsContactRecord& candidate = contacts_[static_cast<size_t>(index)];
        if ((candidate.fixtureA == a && candidate.fixtureB == b) || (candidate.fixtureA == b && candidate.fixtureB == a)) {
            record = &candidate;
            break;
        }
    }
    if (record) {
        // A pair gains a manifold for each solve, so many sub-steps or chain segments can fill the
        // record. The earlier manifolds are kept and the new one is dropped.
        if (record->manifoldCount >= PhysicsContactRecord::kMaxManifolds) {
            DebugConsole->Output("WARNING: Too many manifolds in collision\n");
            return;
        }
    } else {
        contactSlots_[at] = static_cast<int32_t>(contacts_.size());
        // Remembering the slots lets DispatchCollisions empty just these and not the whole table.
        usedContactSlots_.push_back(static_cast<uint32_t>(at));
        record = &contacts_.emplace_back();
        record->fixtureA = a;
        record->fixtureB = b;
    }
    PhysicsContactRecord::Manifold& slot = record->manifolds[record->manifoldCount++];
    slot.pointCount = m->pointCount;
    // A sensor's contact has no points and the library leaves the rest of its manifold unset; nothing reads it.
    if (m->pointCount <= 0) return;
    slot.type = static_cast<int32_t>(m->type);
    slot.localNormal[0] = m->localNormal.x;
    slot.localNormal[1] = m->localNormal.y;
    slot.localPoint[0] = m->localPoint.x;
    slot.localPoint[1] = m->localPoint.y;
    for (int32_t i = 0; i < 2; ++i) {
        slot.localPoints[i][0] = m->points[i].localPoint.x;
        slot.localPoints[i][1] = m->points[i].localPoint.y;
    }
    // Transforms are copied because the bodies may have moved on by the time the event runs. Each
    // manifold has its own, so one recorded with the pair swapped still matches its points.
    slot.transformA[0] = transformA.p.x;
    slot.transformA[1] = transformA.p.y;
    slot.transformA[2] = transformA.q.s;
    slot.transformA[3] = transformA.q.c;
    slot.transformB[0] = transformB.p.x;
    slot.transformB[1] = transformB.p.y;
    slot.transformB[2] = transformB.q.s;
    slot.transformB[3] = transformB.q.c;
    slot.radiusA = radiusA;
    slot.radiusB = radiusB;
}

// Nulls the pointer and keeps the record, since the slot table refers to records by index;
// DispatchCollisions passes over a pair with a null side.
void CPhysicsWorld::ClearFixtureFromContacts(const b2Fixture* fixture) {
    auto clear = [fixture](PhysicsContactRecord& record) {
        if (record.fixtureA == fixture) record.fixtureA = nullptr;
        if (record.fixtureB == fixture) record.fixtureB = nullptr;
    };
    for (PhysicsContactRecord& record : contacts_) clear(record);
    // The pair whose event is running has been copied out of contacts_, so it needs clearing by
    // itself.
    if (dispatchingNow_) clear(dispatching_);
}

void CPhysicsWorld::GrowContactSlots() {
    // Sizes run 64, 128, 256 and on, staying powers of two as the mask requires.
    const size_t size = std::max<size_t>(64, contactSlots_.size() * 2);
    contactSlots_.assign(size, -1);
    usedContactSlots_.clear();
    const size_t mask = size - 1;
    for (size_t i = 0; i < contacts_.size(); ++i) {
        // A new mask moves every record, so all are placed afresh. The pairs are already distinct,
        // and a free slot is all that is sought.
        size_t at = SlotOf(contacts_[i].fixtureA, contacts_[i].fixtureB, mask);
        while (contactSlots_[at] >= 0) at = (at + 1) & mask;
        contactSlots_[at] = static_cast<int32_t>(i);
        usedContactSlots_.push_back(static_cast<uint32_t>(at));
    }
}

void CPhysicsWorld::DispatchCollisions() {
    // The table is emptied first, while the used list still matches it; the loop below works from
    // contacts_ alone.
    for (uint32_t at : usedContactSlots_) contactSlots_[at] = -1;
    usedContactSlots_.clear();
    // The last pair recorded runs first.
    while (!contacts_.empty()) {
        const PhysicsContactRecord& record = contacts_.back();
        // A fixture destroyed by an earlier event reads null here, so the remaining pairs of that
        // fixture are dropped without an event.
        CInstance* a = record.fixtureA ? InstanceOf(record.fixtureA->GetBody()) : nullptr;
        CInstance* b = record.fixtureB ? InstanceOf(record.fixtureB->GetBody()) : nullptr;
        if (a && b) {
            // Only the manifolds in use are taken.
            dispatching_.fixtureA = record.fixtureA;
            dispatching_.fixtureB = record.fixtureB;
            dispatching_.manifoldCount = record.manifoldCount;
            std::copy_n(record.manifolds, record.manifoldCount, dispatching_.manifolds);
        }
        // The record is a reference into contacts_ and ends here, which is why its contents were
        // copied first. The handler's queries read that copy.
        contacts_.pop_back();
        if (!a || !b) continue;
        // Ids are kept in place of pointers, so CurrentFor never follows an instance the handler
        // may have destroyed.
        dispatchingIds_[0] = a->i_id;
        dispatchingIds_[1] = b->i_id;
        dispatchingNow_ = true;
        g_PhysicsListener.collision(a, b);
        dispatchingNow_ = false;
    }
}

const PhysicsContactRecord* CPhysicsWorld::CurrentFor(const CInstance* instance) const {
    // Outside an event, or for an instance that is not one of the pair, the queries find no record
    // and answer as if there were no collision.
    if (!dispatchingNow_ || !instance) return nullptr;
    return instance->i_id == dispatchingIds_[0] || instance->i_id == dispatchingIds_[1] ? &dispatching_ : nullptr;
}

int32_t CPhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
    const PhysicsContactRecord* record = CurrentFor(instance);
    if (!record) return 0;
    int32_t count = 0;
    // One touching corner counts again for each solve that recorded it, and a sensor's manifold
    // adds 0.
    for (int32_t i = 0; i < record->manifoldCount; ++i) count += record->manifolds[i].pointCount;
    return count;
}

const PhysicsContactRecord::Manifold* CPhysicsWorld::PointAt(const CInstance* instance, int32_t index,
                                                              int32_t* point) const {
    const PhysicsContactRecord* record = CurrentFor(instance);
    if (!record || index < 0) return nullptr;
    int32_t before = 0;
    for (int32_t i = 0; i < record->manifoldCount; ++i) {
        const int32_t n = record->manifolds[i].pointCount;
        // The index runs through the manifolds in turn: with 2 points in the first and 1 in the
        // second, index 2 is point 0 of the second. Empty manifolds are stepped over.
        if (index < before + n) {
            *point = index - before;
            return &record->manifolds[i];
        }
        before += n;
    }
    return nullptr;
}

namespace {

// A kept manifold's points and normal in the world, as the library gives them at its solve.
b2WorldManifold InWorld(const PhysicsContactRecord::Manifold& kept) {
    b2Manifold m;
    m.pointCount = kept.pointCount;
    m.type = static_cast<b2Manifold::Type>(kept.type);
    m.localNormal.Set(kept.localNormal[0], kept.localNormal[1]);
    m.localPoint.Set(kept.localPoint[0], kept.localPoint[1]);
    for (int32_t i = 0; i < 2; ++i) {
        // Clears the fields that were not kept, such as the impulses; the conversion below needs
        // only the local points.
        m.points[i] = b2ManifoldPoint();
        m.points[i].localPoint.Set(kept.localPoints[i][0], kept.localPoints[i][1]);
    }
    b2Transform transformA, transformB;
    transformA.p.Set(kept.transformA[0], kept.transformA[1]);
    transformA.q.s = kept.transformA[2];
    transformA.q.c = kept.transformA[3];
    transformB.p.Set(kept.transformB[0], kept.transformB[1]);
    transformB.q.s = kept.transformB[2];
    transformB.q.c = kept.transformB[3];
    b2WorldManifold wm;
    // The radii are part of the result: each world point lies midway between the two surfaces.
    wm.Initialize(&m, transformA, kept.radiusA, transformB, kept.radiusB);
    return wm;
}

}  // namespace

bool CPhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t index, float* x, float* y) const {
    int32_t point = 0;
    const PhysicsContactRecord::Manifold* m = PointAt(instance, index, &point);
    if (!m) return false;
    const b2WorldManifold wm = InWorld(*m);
    // Turns the library's metres back into the pixels scripts use.
    const float r = static_cast<float>(1.0 / static_cast<double>(scale));
    *x = wm.points[point].x * r;
    *y = wm.points[point].y * r;
    return true;
}

bool CPhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t index, float* x, float* y) const {
    int32_t point = 0;
    const PhysicsContactRecord::Manifold* m = PointAt(instance, index, &point);
    if (!m) return false;
    // Points of one manifold share a normal, so the index only chooses the manifold. It is a
    // direction of unit length and takes no scale.
    const b2WorldManifold wm = InWorld(*m);
    *x = wm.normal.x;
    *y = wm.normal.y;
    return true;
}

bool Physics_TestOverlap(const CInstance* self, const CInstance* candidate, float x, float y, float angle) {
    const CPhysicsObject* mine = self ? self->physicsObject : nullptr;
    const CPhysicsObject* theirs = candidate ? candidate->physicsObject : nullptr;
    if (!mine || !theirs || !mine->body || !theirs->body) return false;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(angle)) return false;
    // Tests self as if it stood at x, y (metres) with this angle (radians), without moving its
    // body; the candidate is taken where it is. Groups, masks and sensor flags play no part.
    const b2Transform placed(b2Vec2(x, y), b2Rot(angle));
    const b2Transform& current = theirs->body->GetTransform();
    for (const b2Fixture* a = mine->body->GetFixtureList(); a; a = a->GetNext()) {
        for (const b2Fixture* b = theirs->body->GetFixtureList(); b; b = b->GetNext()) {
            // Child 0 is the whole shape here, because BindFixture splits a chain into single
            // edges.
            if (b2TestOverlap(a->GetShape(), 0, b->GetShape(), 0, placed, current)) return true;
        }
    }
    return false;
}
