// Run commands reached from compiled code: a loaded game's event code creates an instance (whose create
// event has run when the id comes back) and asks for a room that does not exist.
#include "../script/vm_game_fixture.h"
#include "world/event_perform.h"
#include "world/room.h"
#include "world/run_command.h"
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

}  // namespace
