// A physics test's surroundings: the runtime started headless, instances in the id map, and the error
// texts scripts would see.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "physics/physics_fixture.h"
#include "physics/physics_listener.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "platform/platform_state.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/script_state.h"
#include "script/value.h"
#include "shell/composition_root.h"
#include "support/test_support.h"

namespace cltest {

// Starts the runtime for each test and puts the global state back afterwards. SetUp saves the
// switches and the physics listener, so a test may replace either. World and Instance hand out
// pointers that the fixture keeps, and TearDown frees them while the runtime is still up, before
// it shuts down and the switches are restored.
class PhysicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_switches = g_Platform.switches;
        CompositionRoot_Start();
        g_Platform.switches.headless = true;
        ClearErrors();
        m_listener = g_PhysicsListener;
    }
    void TearDown() override {
        for (CInstance* instance : m_instances) {
            // The instance leaves the id map before it is deleted, so the map does not keep a
            // dangling pointer.
            InstanceIdMap_Remove(instance);
            delete instance;
        }
        m_instances.clear();
        m_worlds.clear();
        g_PhysicsListener = m_listener;
        ClearErrors();
        CompositionRoot_Shutdown();
        g_Platform.switches = m_switches;
    }

    // The fixture owns the world. Each is held by its own unique_ptr, so earlier pointers stay
    // valid when the vector grows.
    CPhysicsWorld* World(float scale, int32_t updateSpeed) {
        m_worlds.push_back(std::make_unique<CPhysicsWorld>(scale, updateSpeed));
        return m_worlds.back().get();
    }
    // Ids count up from 100001, so instances in one test do not share one. TearDown deletes them,
    // so a test must not.
    CInstance* Instance(float x, float y, int32_t object = 0) {
        auto* instance = new CInstance(x, y, m_nextId++, object, false);
        InstanceIdMap_Add(instance);
        m_instances.push_back(instance);
        return instance;
    }
    // A box fixture of the given half sizes (metres) and density.
    static CPhysicsFixture* Box(float hw, float hh, float density, float friction = 0.2f) {
        CPhysicsFixture* fixture = PhysicsFixture_Create();
        fixture->SetBoxShape(hw, hh);
        fixture->density = density;
        fixture->friction = friction;
        return fixture;
    }
    static std::string LastError() { return cltest::LastErrorText(); }
    static void ClearErrors() {
        g_Script.errors.errorsFinal = false;
        g_Script.errors.errorOccurred = false;
        g_Script.run.PendingRoom = -1;
        // The old text is released before the pointer is cleared, as the reference would otherwise
        // be lost.
        if (g_Script.errors.Code_ErrorLast) RValueString_Release(g_Script.errors.Code_ErrorLast);
        g_Script.errors.Code_ErrorLast = nullptr;
    }

private:
    RunnerSwitches m_switches;
    PhysicsListener m_listener;
    std::vector<CInstance*> m_instances;
    std::vector<std::unique_ptr<CPhysicsWorld>> m_worlds;
    int32_t m_nextId = 100001;
};

}  // namespace cltest
