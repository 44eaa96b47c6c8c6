// Motion and place built-ins reached from compiled code: an event moves its instance into contact with
// a solid wall and asks whether the next pixel is free.
#include "../script/vm_game_fixture.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "world/instance_geometry.h"
#include "world/instance_object.h"
#include "world/room.h"

namespace {

class MotionFromCode : public vmgame::GameTest {};

TEST_F(MotionFromCode, MoveContactThenPlaceFree) {
    // move_contact_solid(0, 100); return place_free(41, 0)
    LoadGame(R"("codes": [{"name": "csl_Object_obj_a_Step_0", "asm": [
        "push.i 100", "conv.i.v", "push.i 0", "conv.i.v", "call.i move_contact_solid, 2", "popz.v",
        "push.i 0", "conv.i.v", "push.i 41", "conv.i.v", "call.i place_free, 2",
        "ret.v"]}])");
    MakeRoom({"obj_a", "obj_wall"});
    auto* sprite = new CSprite();
    sprite->frameCount = 1;
    sprite->width = sprite->height = 10;
    sprite->bboxRight = sprite->bboxBottom = 9;
    sprite->precise = false;
    ASSERT_TRUE(Sprite_Store(0, sprite, "spr_box"));
    CInstance* runner = AddInstance(100001, 0);
    CInstance* wall = AddInstance(100002, 1);
    Instance_SetSpriteIndex(runner, 0);
    Instance_SetSpriteIndex(wall, 0);
    Instance_SetPosition(wall, 50, 0);
    wall->i_solid = true;

    RValue free = RunEvent(0, runner, runner);
    EXPECT_EQ(runner->i_x, 40.0f) << "boxes 40..49 and 50..59 touch";
    ASSERT_EQ(RValue_Kind(&free), VALUE_REAL);
    EXPECT_EQ(free.val.real, 0.0) << "one pixel further meets the wall";
}

}  // namespace
