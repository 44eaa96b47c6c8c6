// The instance view's physics fields: each shows the body as the script's phy_ variable of that name reads
// it, in the view's order; an instance without a body carries the same fields as zeros.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "services/debugger_packet.h"
#include "services/debugger_views.h"
#include "physics/physics_fixture.h"
#include "physics/physics_object.h"
#include "physics/physics_world.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "script/value.h"
#include "shell/composition_root.h"
#include "support/builtin_family.h"
#include "world/room.h"
#include "world/variables_physics.h"
#include "world/world_state.h"

namespace {

// The fields in the view's order; flags are words 0 or 1, the others floats.
struct PhysicsField {
    const char* name;
    bool flag;
};
constexpr PhysicsField kFields[] = {
    {"phy_active", true},           {"phy_fixed_rotation", false},   {"phy_angular_velocity", false},
    {"phy_linear_velocity_x", false}, {"phy_linear_velocity_y", false}, {"phy_speed_x", false},
    {"phy_speed_y", false},         {"phy_position_x", false},       {"phy_position_y", false},
    {"phy_rotation", false},        {"phy_bullet", true},            {"phy_com_x", false},
    {"phy_com_y", false},           {"phy_dynamic", true},           {"phy_kinematic", true},
    {"phy_inertia", false},         {"phy_mass", false},             {"phy_sleeping", true},
};
// The fields before them: 56 words.
constexpr size_t kPhysicsOffset = 56 * 4;

class DebuggerInstanceView : public ::testing::Test {
protected:
    void SetUp() override {
        CompositionRoot_Start();
        room.speed = 30;
        room.physicsWorld = new CPhysicsWorld(0.1f, 30);
        g_World.room.current = &room;
        body = Make(30.0f, 40.0f, 100001);
        plain = Make(5.0f, 6.0f, 100002);
        CPhysicsFixture* box = PhysicsFixture_Create();
        // Off-centre, so the centre of mass and the inertia about the origin differ from the plain case.
        box->SetBoxShape(0.5f, 0.25f);
        box->density = 2.0f;
        ASSERT_EQ(room.physicsWorld->BindFixture(*box, body, 3.0f, -2.0f), 0);
    }
    void TearDown() override {
        for (CInstance* instance : {body, plain}) {
            InstanceIdMap_Remove(instance);
            delete instance;
        }
        g_World.room.current = nullptr;
        CompositionRoot_Shutdown();
    }
    static CInstance* Make(float x, float y, int32_t id) {
        auto* instance = new CInstance(x, y, id, 0, false);
        InstanceIdMap_Add(instance);
        return instance;
    }
    void Set(const char* name, double v) {
        RValue value{};
        value.kind = VALUE_REAL;
        value.val.real = v;
        ASSERT_TRUE(cltest::PhyVariable(name).setter(body, 0, &value)) << name;
    }
    // The 18 fields as the view writes them, each as a double.
    static std::vector<double> ViewFields(CInstance* instance) {
        DebugWriter out;
        Debug_WriteInstance(out, instance);
        DebugReader in(out.Bytes().data(), out.Bytes().size());
        in.Bytes(kPhysicsOffset);
        std::vector<double> fields;
        for (const PhysicsField& field : kFields) {
            if (field.flag) {
                fields.push_back(in.U32());
            } else {
                uint32_t bits = in.U32();
                float f;
                memcpy(&f, &bits, 4);
                fields.push_back(f);
            }
        }
        EXPECT_FALSE(in.Failed());
        return fields;
    }

    CRoom room;
    CInstance* body = nullptr;
    CInstance* plain = nullptr;
};

TEST_F(DebuggerInstanceView, PhysicsFieldsShowTheBodyAsItsPhyVariablesReadIt) {
    // Distinct values, so two fields written in each other's place show.
    Set("phy_linear_velocity_x", 30.0);
    Set("phy_linear_velocity_y", -20.0);
    Set("phy_angular_velocity", 45.0);
    Set("phy_rotation", 10.0);
    Set("phy_bullet", 1.0);
    const std::vector<double> fields = ViewFields(body);
    ASSERT_EQ(fields.size(), std::size(kFields));
    int nonZero = 0;
    for (size_t i = 0; i < std::size(kFields); ++i) {
        RValue value{};
        ASSERT_TRUE(cltest::PhyVariable(kFields[i].name).getter(body, 0, &value)) << kFields[i].name;
        const double expected = kFields[i].flag ? (value.val.real != 0.0 ? 1.0 : 0.0)
                                                : static_cast<double>(static_cast<float>(value.val.real));
        EXPECT_EQ(fields[i], expected) << kFields[i].name;
        nonZero += fields[i] != 0.0;
    }
    EXPECT_GE(nonZero, 14) << "the body's values, not defaults";
    EXPECT_NE(fields[15], 0.0) << "inertia about the origin of an off-centre box";
}

TEST_F(DebuggerInstanceView, AnInstanceWithoutABodyCarriesTheFieldsAsZeros) {
    const std::vector<double> fields = ViewFields(plain);
    EXPECT_EQ(fields, std::vector<double>(std::size(kFields), 0.0));
}

}  // namespace
