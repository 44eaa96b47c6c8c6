// The scene the collision benches build on: one 16x16 sprite with a rectangular box ("spr_block") shown by
// objects 0 and 1, and a square room of a given side made the current one.
#pragma once
#include <cstdint>

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/run_command.h"

namespace block_room {

// The sprite and the two objects; object 1 is solid when asked. Events may be added before OpenRoom.
inline void MakeObjects(bool secondSolid) {
    auto* sprite = new CSprite();
    sprite->frameCount = 1;
    sprite->width = sprite->height = 16;
    sprite->bboxRight = sprite->bboxBottom = 15;
    sprite->precise = false;
    Sprite_Store(0, sprite, "spr_block");
    for (int32_t index = 0; index < 2; ++index) {
        auto* object = new CObject(index);
        object->sprite = 0;
        if (index == 1 && secondSolid) object->flags |= OBJECT_SOLID;
        ObjectTypeTable_Insert(index, object);
    }
}

// The object lists built and an empty square room of that side made current.
inline CRoom* OpenRoom(int32_t side) {
    ObjectLists_Build();
    auto* room = new CRoom();
    room->width = room->height = side;
    Run_SetCurrentRoom(room);
    return room;
}

}  // namespace block_room
