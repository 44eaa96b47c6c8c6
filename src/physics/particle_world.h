// A physics world's particles as scripts see them: pixels and degrees turned into metres and radians,
// the group table addressed by slot, the pending group definition, particle data written into buffers and
// particles drawn with a sprite frame.
#pragma once
#include <cstdint>
#include <vector>

#include "physics/particle_system.h"

class CPhysicsWorld;
class IBuffer;

// Fields of the particle data written to buffers.
namespace particle_data {
constexpr int32_t kFlags = 1, kPosition = 2, kVelocity = 4, kColour = 8, kCategory = 16;
}

class PhysicsParticles {
public:
    explicit PhysicsParticles(CPhysicsWorld* world);
    ~PhysicsParticles();
    PhysicsParticles(const PhysicsParticles&) = delete;
    PhysicsParticles& operator=(const PhysicsParticles&) = delete;

    // Positions and velocities in pixels, colour as a colour integer (red in the low byte), alpha 0..1.
    int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, int32_t colour, float alpha,
                           int32_t category);
    void DeleteParticle(int32_t index);
    int32_t DeleteParticlesInCircle(float x, float y, float radius);
    int32_t DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    // points holds x, y pairs; only the first 8 points count.
    int32_t DeleteParticlesInPolygon(const float* points, int32_t count);
    void SetParticleFlags(int32_t index, uint32_t flags);
    // Every particle of the category, or every particle for category 0.
    void SetCategoryFlags(int32_t category, uint32_t flags);
    void SetGroupFlags(int32_t slot, uint32_t flags);
    uint32_t GetGroupFlags(int32_t slot) const;

    // The pending group: its definition (angle in degrees, angular velocity in degrees per second) and shape.
    void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                            float angularVelocity, int32_t colour, float alpha, float strength, int32_t category);
    void SetGroupCircle(float radius);
    void SetGroupBox(float halfWidth, float halfHeight);
    void SetGroupPolygon();
    void AddParticleGroupPoint(float x, float y);
    // The slot of the new group, or -1 when its definition holds a value that is not finite.
    int32_t EndParticleGroup();
    int32_t AllocGroupSlot();
    void JoinParticleGroups(int32_t slotA, int32_t slotB);
    void DeleteParticleGroup(int32_t slot);
    ParticleGroup* GetParticleGroup(int32_t slot) const;
    int32_t GroupCapacity() const { return static_cast<int32_t>(slots_.size()); }

    // Group queries: 0 for an empty or out-of-range slot.
    int32_t GetGroupCount(int32_t slot) const;
    float GetGroupMass(int32_t slot) const;
    float GetGroupInertia(int32_t slot) const;
    float GetGroupCentreX(int32_t slot) const;
    float GetGroupCentreY(int32_t slot) const;
    float GetGroupVelX(int32_t slot) const;
    float GetGroupVelY(int32_t slot) const;
    float GetGroupAngularVelocity(int32_t slot) const;
    float GetGroupX(int32_t slot) const;
    float GetGroupY(int32_t slot) const;
    float GetGroupAngle(int32_t slot) const;

    // Writes the fields of particles first..last-1 at the buffer's position and puts the position back.
    void WriteParticleData(IBuffer* buffer, int32_t fields, int32_t first, int32_t last) const;
    void GetParticleData(IBuffer* buffer, int32_t fields) const;
    void GetParticleDataOne(int32_t index, IBuffer* buffer, int32_t fields) const;
    void GetGroupData(int32_t slot, IBuffer* buffer, int32_t fields) const;

    // Quads of a sprite frame at the matching particles (angle in radians).
    void DrawParticles(uint32_t typeFlags, int32_t category, int32_t sprite, int32_t subImage) const;
    void DrawParticlesExt(uint32_t typeFlags, int32_t category, int32_t sprite, int32_t subImage, float xScale,
                          float yScale, float angle, int32_t colour, float alpha) const;

    int32_t GetParticleCount() const { return system_.Count(); }
    int32_t GetMaxParticleCount() const { return system_.maxCount(); }
    void SetMaxParticleCount(int32_t count) { system_.SetMaxCount(count); }
    float GetParticleRadius() const;
    void SetParticleRadius(float radius);
    float GetParticleDensity() const { return system_.density(); }
    void SetParticleDensity(float density) { system_.SetDensity(density); }
    float GetParticleDamping() const { return system_.damping(); }
    void SetParticleDamping(float damping) { system_.SetDamping(damping); }
    float GetParticleGravityScale() const { return system_.gravityScale(); }
    void SetParticleGravityScale(float scale) { system_.SetGravityScale(scale); }

    void Step(float dt) { system_.Step(dt); }
    ParticleSystem& System() { return system_; }
    const ParticleSystem& System() const { return system_; }

    // The group definition and shape the next EndParticleGroup uses.
    const ParticleGroupDef& PendingDef() const { return pending_; }
    const ParticleShape& PendingShape() const { return shape_; }

private:
    // Particles that match the drawing filter.
    bool Matches(int32_t index, uint32_t typeFlags, int32_t category) const;
    void DrawQuads(uint32_t typeFlags, int32_t category, int32_t sprite, int32_t subImage, bool ext, float xScale,
                   float yScale, float angle, uint32_t colour) const;

    CPhysicsWorld* world_;
    ParticleSystem system_;
    ParticleGroupDef pending_;
    ParticleShape shape_;
    // A slot stays taken from the group's making until the group is deleted or joined away. A group the solver
    // frees once it is empty leaves its slot taken but holding nothing: it reads as empty and is not handed out.
    struct GroupSlot {
        ParticleGroup* group = nullptr;
        bool taken = false;
    };
    std::vector<GroupSlot> slots_;
};
