// The physics module's run state in one record: the fixture templates and the joint wrappers by id, with the
// counters their ids come from. The worlds themselves belong to their rooms.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"

struct PhysicsState {
    std::unordered_map<int32_t, std::unique_ptr<CPhysicsFixture>> fixtures;
    int32_t lastFixtureId = 0;  // ids rise from 1 within a run
    std::unordered_map<int32_t, std::unique_ptr<CPhysicsJoint>> joints;
    int32_t lastJointId = 0;
};
extern PhysicsState g_Physics;

// Frees every fixture template and joint wrapper and puts the counters back to their start. The rooms'
// worlds have gone first (their library joints with them), so no wrapper reaches a library joint here.
void Physics_ResetState();
