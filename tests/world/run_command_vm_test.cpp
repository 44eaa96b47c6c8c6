// Run commands reached from compiled code: a loaded game's event code creates an instance (whose create
// event has run when the id comes back) and asks for a room that does not exist.
#include "../script/vm_game_fixture.h"
#include "world/event_perform.h"
#include "world/room.h"
#include "world/run_command.h"
#include "script/array.h"
#include "native_events.h"

namespace {

std::vector<int32_t> s_created;

class RunCommandsFromCode : public vmgame::GameTest {};

TEST_F(RunCommandsFromCode, CreateAndRoomGoto) {
    // made = instance_create(10, 20, 0); room_goto(4); return made
    LoadGame(R"("codes": [{"name": "csl_Object_obj_a_Step_0", "asm": [
        "push.i 0", "conv.i.v", "push.i 20", "conv.i.v", "push.i 10", "conv.i.v",
        "call.i instance_create, 3",
        "push.i 4", "conv.i.v", "call.i room_goto, 1", "popz.v",
        "ret.v"]}])");
    MakeRoom({"obj_a"});
    Room_SetLastInstanceID(100000);
    s_created.clear();
    ObjectEvents_Set(0, 0, 0, [](CInstance* self, CInstance*) { s_created.push_back(self->i_id); });
    CInstance* runner = AddInstance(100000, 0);

    RValue made = RunEvent(0, runner, runner);
    ASSERT_EQ(RValue_Kind(&made), VALUE_REAL);
    EXPECT_EQ(made.val.real, 100001);
    EXPECT_EQ(s_created, std::vector<int32_t>{100001});
    CInstance* instance = Instance_Find(100001);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->i_x, 10.0f);
    EXPECT_EQ(instance->i_y, 20.0f);
    EXPECT_EQ(Command_InstanceNumber(0), 2);
    EXPECT_EQ(g_Script.run.PendingRoom, kPendingAbort) << "no room 4: a fatal error ends the game";
    EXPECT_NE(LastError().find("Unexisting room number: 4"), std::string::npos) << LastError();
}

// instance_number and instance_find called from compiled code (where the loop answers them in place) follow the
// instances from one call to the next: a new instance, a deactivated object and its activation show at once.
TEST_F(RunCommandsFromCode, CountsAndFindsSeeEachChangeAtOnce) {
    auto store = [](const char* value, int k) {
        return std::string(value) + R"(, "push.i )" + std::to_string(k) + R"(", "pop.v.v local.a[]", )";
    };
    const std::string number = R"("push.i 0", "conv.i.v", "call.i instance_number, 1")";
    auto find = [](int n) {
        return R"("push.i )" + std::to_string(n) + R"(", "conv.i.v", "push.i 0", "conv.i.v", "call.i instance_find, 2")";
    };
    const std::string object0 = R"("push.i 0", "conv.i.v", )";
    LoadGame(R"("codes": [{"name": "csl_Object_obj_a_Step_0", "locals": ["a"], "asm": [)" +
             store(number.c_str(), 0) +
             R"("push.i 0", "conv.i.v", "push.i 0", "conv.i.v", "push.i 0", "conv.i.v", "call.i instance_create, 3", "popz.v", )" +
             store(number.c_str(), 1) + store(find(1).c_str(), 2) + store(find(1).c_str(), 3) +
             object0 + R"("call.i instance_deactivate_object, 1", "popz.v", )" +
             store(number.c_str(), 4) + store(find(0).c_str(), 5) + store(find(0).c_str(), 6) +
             object0 + R"("call.i instance_activate_object, 1", "popz.v", )" +
             store(number.c_str(), 7) + store(find(0).c_str(), 8) + store(find(1).c_str(), 9) +
             R"("push.v local.a", "ret.v"]}])");
    MakeRoom({"obj_a"});
    Room_SetLastInstanceID(100000);
    CInstance* runner = AddInstance(100000, 0);

    RValue made = RunEvent(0, runner, runner);
    ASSERT_EQ(RValue_Kind(&made), VALUE_ARRAY);
    const double want[] = {1, 2, 100001, 100001, 0, -4, -4, 2, 100000, 100001};
    for (int32_t k = 0; k < 10; k++) {
        const RValue* got = Array_GetElementPointer(&made, k);
        ASSERT_NE(got, nullptr) << k;
        EXPECT_EQ(got->val.real, want[k]) << "result " << k;
    }
    RValue_Free(&made);
}

}  // namespace
