// Built-in variables used by compiled code: event code assembled by the project's tools, loaded by the
// real chunk readers and run on an instance, reading and assigning instance and global variables.
#include <cmath>
#include <string>

#include "script/script_fixtures.h"
#include "script/vm_game_fixture.h"
#include "world/instance_geometry.h"
#include "world/variables.h"

using namespace scripttest;

namespace {

class ScriptVariables : public vmgame::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Init();
    }
};

TEST_F(ScriptVariables, EventCodeMovesItsInstanceThroughTheVariables) {
    // x = 10.7; hspeed = 3; vspeed = -4; alarm[2] = 30; score = 2.5
    // return speed * 1000 + bbox_left * 10 + alarm[2] / 10 + score / 100
    LoadGame(R"("builtin_vars": ["x", "hspeed", "vspeed", "speed", "alarm", "bbox_left", "score"],
        "codes": [{"name": "csl_Object_obj_Step_0", "asm": [
            "push.d 10.7", "conv.d.v", "pop.v.v self.x",
            "push.d 3", "conv.d.v", "pop.v.v self.hspeed",
            "push.d -4", "conv.d.v", "pop.v.v self.vspeed",
            "push.d 30", "conv.d.v", "push.i 2", "pop.v.v self.alarm[]",
            "push.d 2.5", "conv.d.v", "pop.v.v self.score",
            "push.v self.speed", "push.d 1000", "mul.d.v",
            "push.v self.bbox_left", "push.d 10", "mul.d.v", "add.v.v",
            "push.i 2", "push.v self.alarm[]", "push.d 10", "div.d.v", "add.v.v",
            "push.v self.score", "push.d 100", "div.d.v", "add.v.v", "ret.v"]}])");
    MakeRoom({"obj"});
    CInstance* instance = AddInstance(100001, 0);
    RValue r = RunEvent(0, instance, instance);
    EXPECT_DOUBLE_EQ(r.val.real, 5000 + 100 + 3 + 0.02);
    EXPECT_EQ(instance->i_x, 10.7f);
    EXPECT_EQ(instance->i_direction, static_cast<float>(std::atan2(4.0, 3.0) * 180 / 3.1415927410125732));
    EXPECT_EQ(Instance_GetAlarm(instance, 2), 30);
}

TEST_F(ScriptVariables, AssigningAReadOnlyVariableIsASetFailure) {
    LoadGame(R"("builtin_vars": ["id", "room_speed"],
        "codes": [{"name": "csl_Object_obj_Step_0", "asm": [
            "push.d 5", "conv.d.v", "pop.v.v self.id", "push.d 1", "conv.d.v", "ret.v"]},
                  {"name": "csl_Object_obj_Step_1", "asm": [
            "push.d 0.4", "conv.d.v", "pop.v.v self.room_speed", "push.d 1", "conv.d.v", "ret.v"]}])");
    MakeRoom({"obj"});
    CInstance* instance = AddInstance(100001, 0);
    std::string error = ErrorOf([&] { RunEvent(0, instance, instance); });
    EXPECT_NE(error.find("Variable set failed id - read only variable?"), std::string::npos) << error;
    EXPECT_EQ(instance->i_id, 100001);
    error = ErrorOf([&] { RunEvent(1, instance, instance); });
    // The setter's own report comes first; the interpreter's set failure follows it.
    EXPECT_NE(error.find("Variable set failed room_speed"), std::string::npos) << error;
    EXPECT_EQ(m_room->speed, 30);
}

}  // namespace
