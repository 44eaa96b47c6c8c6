// The world's rows of the resource family: the sprite shape setters, and the script, path, timeline, object
// and room rows. Compiled code calls built-ins by index, so the order is fixed.
#include "world/builtins_resource.h"

#include "world/builtins_resource_world.h"
#include "world/variables.h"

#include "assets/builtins_background.h"
#include "assets/builtins_sprite.h"
#include "assets/builtins_text.h"
#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "script/instance.h"
#include "script/runtime_error.h"
#include "world/builtins_path.h"
#include "world/instance_services.h"
#include "world/room.h"
#include "world/world_state.h"

// Changes a sprite's origin, bounding box or precision at a script's request, and supplies two
// tables of resource rows. A setter resolves argument 0 through Changed, writes the sprite, then
// calls this routine, which walks the instances of g_World.room.current. The sprite must be
// written before the walk, so that whatever reacts to the marks sees the new shape. Without a
// current room the sprite still changes and the walk is skipped. The tables pair script names with
// routines, and the two span functions at the end hand them to World_BuiltinRuns, which fixes
// their places in the family.
void Room_MarkSpriteInstancesDirty(int32_t sprite) {
    CRoom* room = g_World.room.current;
    if (!room) return;
    // Both lists are walked so that an instance deactivated now does not come back later with a
    // box worked out from the old shape.
    for (InstanceList* list : {&room->activeInstances, &room->deactivatedInstances}) {
        for (CInstance* instance = list->head; instance; instance = instance->next) {
            if (instance->i_spriteindex != sprite) continue;
            instance->SetBoxDirty(true);
            Collision_MarkMoved(instance);
        }
    }
}

namespace {

// The sprite of argument 0 for the routines that change it and refresh its instances.
CSprite* Changed(int32_t argc, RValue* args, int32_t* index) {
    *index = Arg_Int32(argc, args, 0);
    // The index goes back through the pointer even when the sprite is null. Callers test the
    // returned sprite first and use the index afterwards, to find the instances to mark.
    return Sprite_Get(*index);
}

}  // namespace

// An index that names no sprite ends the call quietly: no report, and no instance is marked.
CL_BUILTIN(F_SpriteSetOffset) {
    int32_t index = 0;
    CSprite* s = Changed(argc, args, &index);
    if (!s) return;
    // The culling radius and box wait for the next box computation.
    s->originX = Arg_Int32(argc, args, 1);
    s->originY = Arg_Int32(argc, args, 2);
    // The mark comes after both coordinates are stored, so a box computed in response cannot mix
    // the new x origin with the old y origin.
    Room_MarkSpriteInstancesDirty(index);
}

CL_BUILTIN(F_SpriteSetBBoxMode) {
    int32_t index = 0;
    CSprite* s = Changed(argc, args, &index);
    if (!s) return;
    // The mode number is passed through as given. Its meaning belongs to CSprite::SetBBoxMode, not
    // to this routine.
    s->SetBBoxMode(Arg_Int32(argc, args, 1));
    Room_MarkSpriteInstancesDirty(index);
}

CL_BUILTIN(F_SpriteSetBBox) {
    int32_t index = 0;
    CSprite* s = Changed(argc, args, &index);
    if (!s) return;
    // Arguments 1 to 4 are handed on in script order, so a change to the parameter order of
    // SetBBox would change what existing scripts get.
    s->SetBBox(Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2), Arg_Int32(argc, args, 3), Arg_Int32(argc, args, 4));
    Room_MarkSpriteInstancesDirty(index);
}

CL_BUILTIN(F_SpriteSetPrecise) {
    int32_t index = 0;
    CSprite* s = Changed(argc, args, &index);
    if (!s) return;
    // Read as a number and compared, not as a yes/no argument: 1 and 2 ask for precise collision,
    // 0 and -1 turn it off.
    const bool precise = Arg_Int32(argc, args, 1) > 0;
    // Refused only when all three conditions hold: the sprite is not a bitmap, it has no masks,
    // and precision is being turned on. Passing 0 for the same sprite goes through to SetPrecise.
    if (s->kind != SPRITE_BITMAP && !s->masksExist && precise) {
        Code_RuntimeError("sprite_set_precise: can't set precise collision on vector sprite with no collision masks "
                          "generated",
                          false);
        // The error call can come back when its last argument is false, so this return is what
        // keeps the sprite as it was. Nothing has changed, so no instance needs marking.
        return;
    }
    s->SetPrecise(precise);
    Room_MarkSpriteInstancesDirty(index);
}

namespace {

// A row holds the script name, the routine and the number of arguments, followed by one more
// number. The count includes argument 0: sprite_set_bbox takes the sprite and four values, so 5.
constexpr BuiltinEntry kSpriteShape[] = {
    {"sprite_set_offset", F_SpriteSetOffset, 3, 1},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2, 1},
    {"sprite_set_bbox", F_SpriteSetBBox, 5, 1},
    {"sprite_set_precise", F_SpriteSetPrecise, 2, 1},
};

// The place of a row decides its index: the run starts at 94 in the family, so script_name is 94,
// script_execute 98 and path_name 99. Names that share a routine, such as script_name and
// script_get_name, still need a row each. Removing one, or inserting a row in the middle, would
// shift every later index. The count of -1 on script_execute stands for a varying number of
// arguments.
constexpr BuiltinEntry kScriptToTimelineResources[] = {
    // Scripts.
    {"script_name", F_ScriptGetName, 1, 0},
    {"script_exists", F_ScriptExists, 1, 0},
    {"script_get_name", F_ScriptGetName, 1, 0},
    {"script_get_text", F_ScriptGetText, 1, 0},
    {"script_execute", F_ScriptExecute, -1, 0},
    // Paths.
    {"path_name", F_PathGetName, 1, 0},
    {"path_exists", F_PathExists, 1, 0},
    {"path_get_name", F_PathGetName, 1, 0},
    {"path_get_length", F_PathGetLength, 1, 0},
    {"path_get_time", F_PathGetTime, 2, 0},
    {"path_get_kind", F_PathGetKind, 1, 0},
    {"path_get_closed", F_PathGetClosed, 1, 0},
    {"path_get_precision", F_PathGetPrecision, 1, 0},
    {"path_get_number", F_PathGetNumber, 1, 0},
    {"path_get_point_x", F_PathGetPointX, 2, 0},
    {"path_get_point_y", F_PathGetPointY, 2, 0},
    {"path_get_point_speed", F_PathGetPointSpeed, 2, 0},
    {"path_get_x", F_PathGetX, 2, 0},
    {"path_get_y", F_PathGetY, 2, 0},
    {"path_get_speed", F_PathGetSpeed, 2, 0},
    {"path_set_kind", F_PathSetKind, 2, 1},
    {"path_set_closed", F_PathSetClosed, 2, 1},
    {"path_set_precision", F_PathSetPrecision, 2, 1},
    {"path_add", F_PathAdd, 0, 1},
    {"path_duplicate", F_PathDuplicate, 1, 1},
    {"path_assign", F_PathAssign, 2, 1},
    {"path_append", F_PathAppend, 2, 1},
    {"path_delete", F_PathDelete, 1, 1},
    {"path_add_point", F_PathAddPoint, 4, 1},
    {"path_insert_point", F_PathInsertPoint, 5, 1},
    {"path_change_point", F_PathChangePoint, 5, 1},
    {"path_delete_point", F_PathDeletePoint, 2, 1},
    {"path_clear_points", F_PathClearPoints, 1, 1},
    {"path_reverse", F_PathReverse, 1, 1},
    {"path_mirror", F_PathMirror, 1, 1},
    {"path_flip", F_PathFlip, 1, 1},
    {"path_rotate", F_PathRotate, 2, 1},
    {"path_rescale", F_PathRescale, 3, 1},
    {"path_shift", F_PathShift, 3, 1},
    // Timelines.
    {"timeline_name", F_TimeLineGetName, 1, 0},
    {"timeline_exists", F_TimeLineExists, 1, 0},
    {"timeline_get_name", F_TimeLineGetName, 1, 0},
    {"timeline_add", F_TimeLineAdd, 0, 1},
    {"timeline_delete", F_TimeLineDelete, 1, 1},
    {"timeline_moment_clear", F_TimeLineMomentClear, 2, 1},
    {"timeline_clear", F_TimeLineClear, 1, 1},
    {"timeline_moment_add", F_TimeLineMomentAdd, 3, 1},
    {"timeline_moment_add_script", F_TimeLineMomentAddScript, 3, 1},
    {"timeline_size", F_TimeLineSize, 1, 1},
    {"timeline_max_moment", F_TimeLineMaxMoment, 1, 1},
    // Objects.
    {"object_name", F_ObjectGetName, 1, 0},
    {"object_exists", F_ObjectExists, 1, 0},
    {"object_get_name", F_ObjectGetName, 1, 0},
    {"object_get_sprite", F_ObjectGetSprite, 1, 0},
    {"object_get_solid", F_ObjectGetSolid, 1, 0},
    {"object_get_visible", F_ObjectGetVisible, 1, 0},
    {"object_get_depth", F_ObjectGetDepth, 1, 0},
    {"object_get_persistent", F_ObjectGetPersistent, 1, 0},
    {"object_get_mask", F_ObjectGetMask, 1, 0},
    {"object_get_parent", F_ObjectGetParent, 1, 0},
    {"object_get_physics", F_ObjectGetPhysics, 1, 0},
    {"object_is_ancestor", F_ObjectIsAncestor, 2, 0},
    {"object_set_sprite", F_ObjectSetSprite, 2, 1},
    {"object_set_solid", F_ObjectSetSolid, 2, 1},
    {"object_set_visible", F_ObjectSetVisible, 2, 1},
    {"object_set_depth", F_ObjectSetDepth, 2, 1},
    {"object_set_persistent", F_ObjectSetPersistent, 2, 1},
    {"object_set_mask", F_ObjectSetMask, 2, 1},
    {"object_set_parent", F_ObjectSetParent, 2, 1},
    {"object_set_collisions", F_ObjectSetCollisions, 2, 1},
    {"object_add", F_ObjectAdd, 0, 1},
    {"object_delete", F_ObjectDelete, 1, 1},
    {"object_event_clear", F_ObjectEventClear, 3, 1},
    {"object_event_add", F_ObjectEventAdd, 4, 1},
    // Rooms.
    {"room_name", F_RoomGetName, 1, 0},
    {"room_exists", F_RoomExists, 1, 0},
    {"room_get_name", F_RoomGetName, 1, 0},
    {"room_set_width", F_RoomSetWidth, 2, 1},
    {"room_set_height", F_RoomSetHeight, 2, 1},
    {"room_set_caption", F_RoomSetCaption, 2, 1},
    {"room_set_persistent", F_RoomSetPersistent, 2, 1},
    {"room_set_code", F_RoomSetCode, 2, 1},
    {"room_set_background_color", F_RoomSetBackgroundColour, 3, 1},
    {"room_set_background_colour", F_RoomSetBackgroundColour, 3, 1},
    {"room_set_background", F_RoomSetBackground, 12, 1},
    {"room_set_view", F_RoomSetView, 16, 1},
    {"room_set_view_enabled", F_RoomSetViewEnabled, 2, 1},
    {"room_add", F_RoomAdd, 0, 1},
    {"room_duplicate", F_RoomDuplicate, 1, 1},
    {"room_assign", F_RoomAssign, 2, 1},
    {"room_instance_add", F_RoomInstanceAdd, 4, 1},
    {"room_instance_clear", F_RoomInstanceClear, 1, 1},
    {"room_tile_add", F_RoomTileAdd, 9, 1},
    {"room_tile_add_ext", F_RoomTileAddExt, 12, 1},
    {"room_tile_clear", F_RoomTileClear, 1, 1},
    // Names.
    {"asset_get_index", F_AssetGetIndex, 1, 1},
    {"asset_get_type", F_AssetGetType, 1, 1},
};

}  // namespace

// The span views a constexpr array that lives as long as the program, so callers may keep it
// without copying.
std::span<const BuiltinEntry> ResourceShape_BuiltinRows() { return kSpriteShape; }
// Registered apart from the sprite shape rows because the two are not adjacent: the four shape
// rows fill 22 to 25 and these start at 94.
std::span<const BuiltinEntry> ResourceWorld_BuiltinRows() { return kScriptToTimelineResources; }
