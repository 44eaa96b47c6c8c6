// The resource family's table. Compiled code calls built-ins by index, so the order is fixed: groups
// whose assets are not built yet keep their place as comments.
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

void Room_MarkSpriteInstancesDirty(int32_t sprite) {
    CRoom* room = g_World.room.current;
    if (!room) return;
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
    return Sprite_Get(*index);
}

}  // namespace

CL_BUILTIN(F_SpriteSetOffset) {
    int32_t index = 0;
    CSprite* s = Changed(argc, args, &index);
    if (!s) return;
    // The culling radius and box wait for the next box computation.
    s->originX = Arg_Int32(argc, args, 1);
    s->originY = Arg_Int32(argc, args, 2);
    Room_MarkSpriteInstancesDirty(index);
}

CL_BUILTIN(F_SpriteSetBBoxMode) {
    int32_t index = 0;
    CSprite* s = Changed(argc, args, &index);
    if (!s) return;
    s->SetBBoxMode(Arg_Int32(argc, args, 1));
    Room_MarkSpriteInstancesDirty(index);
}

CL_BUILTIN(F_SpriteSetBBox) {
    int32_t index = 0;
    CSprite* s = Changed(argc, args, &index);
    if (!s) return;
    s->SetBBox(Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2), Arg_Int32(argc, args, 3), Arg_Int32(argc, args, 4));
    Room_MarkSpriteInstancesDirty(index);
}

CL_BUILTIN(F_SpriteSetPrecise) {
    int32_t index = 0;
    CSprite* s = Changed(argc, args, &index);
    if (!s) return;
    const bool precise = Arg_Int32(argc, args, 1) > 0;
    if (s->kind != SPRITE_BITMAP && !s->masksExist && precise) {
        Code_RuntimeError("sprite_set_precise: can't set precise collision on vector sprite with no collision masks "
                          "generated",
                          false);
        return;
    }
    s->SetPrecise(precise);
    Room_MarkSpriteInstancesDirty(index);
}

namespace {

constexpr BuiltinEntry kResourceFunctions[] = {
    // Sprites.
    {"sprite_name", F_SpriteGetName, 1, 0},
    {"sprite_exists", F_SpriteExists, 1, 0},
    {"sprite_get_name", F_SpriteGetName, 1, 0},
    {"sprite_get_number", F_SpriteGetNumber, 1, 0},
    {"sprite_get_width", F_SpriteGetWidth, 1, 0},
    {"sprite_get_height", F_SpriteGetHeight, 1, 0},
    {"sprite_get_transparent", F_SpriteGetTransparent, 1, 0},
    {"sprite_get_smooth", F_SpriteGetSmooth, 1, 0},
    {"sprite_get_preload", F_SpriteGetPreload, 1, 0},
    {"sprite_get_xoffset", F_SpriteGetXOffset, 1, 0},
    {"sprite_get_yoffset", F_SpriteGetYOffset, 1, 0},
    {"sprite_get_bbox_mode", F_SpriteGetBBoxMode, 1, 0},
    {"sprite_get_bbox_left", F_SpriteGetBBoxLeft, 1, 0},
    {"sprite_get_bbox_right", F_SpriteGetBBoxRight, 1, 0},
    {"sprite_get_bbox_top", F_SpriteGetBBoxTop, 1, 0},
    {"sprite_get_bbox_bottom", F_SpriteGetBBoxBottom, 1, 0},
    {"sprite_get_precise", F_SpriteGetPrecise, 1, 0},
    {"sprite_collision_mask", F_SpriteCollisionMask, 9, 0},
    {"sprite_set_cache_size", F_SpriteSetCacheSize, 2, 0},
    {"sprite_set_cache_size_ext", F_SpriteSetCacheSizeExt, 3, 0},
    {"font_set_cache_size", F_FontSetCacheSize, 2, 0},
    {"sprite_get_tpe", F_SpriteGetTpe, 2, 0},
    {"sprite_set_offset", F_SpriteSetOffset, 3, 1},
    {"sprite_set_bbox_mode", F_SpriteSetBBoxMode, 2, 1},
    {"sprite_set_bbox", F_SpriteSetBBox, 5, 1},
    {"sprite_set_precise", F_SpriteSetPrecise, 2, 1},
    {"sprite_set_alpha_from_sprite", F_SpriteSetAlphaFromSprite, 2, 1},
    {"sprite_add", F_SpriteAdd, 6, 1},
    {"sprite_create_from_screen", F_SpriteCreateFromScreen, 8, 1},
    {"sprite_add_from_screen", F_SpriteAddFromScreen, 7, 1},
    {"sprite_create_from_surface", F_SpriteCreateFromSurface, 9, 1},
    {"sprite_add_from_surface", F_SpriteAddFromSurface, 8, 1},
    {"sprite_replace", F_SpriteReplace, 7, 1},
    {"sprite_add_sprite", F_SpriteAddSprite, 1, 1},
    {"sprite_replace_sprite", F_SpriteReplaceSprite, 2, 1},
    {"sprite_save_strip", F_SpriteSaveStrip, 2, 1},
    {"sprite_delete", F_SpriteDelete, 1, 1},
    {"sprite_duplicate", F_SpriteDuplicate, 1, 1},
    {"sprite_assign", F_SpriteAssign, 2, 1},
    {"sprite_merge", F_SpriteMerge, 2, 1},
    {"sprite_save", F_SpriteSave, 3, 1},
    {"sprite_prefetch", F_SpritePrefetch, 1, 1},
    {"sprite_prefetch_multi", F_SpritePrefetchMulti, 1, 1},
    // Backgrounds.
    {"background_name", F_BackgroundGetName, 1, 0},
    {"background_exists", F_BackgroundExists, 1, 0},
    {"background_get_name", F_BackgroundGetName, 1, 0},
    {"background_get_width", F_BackgroundGetWidth, 1, 0},
    {"background_get_height", F_BackgroundGetHeight, 1, 0},
    {"background_get_transparent", F_BackgroundGetTransparent, 1, 0},
    {"background_get_smooth", F_BackgroundGetSmooth, 1, 0},
    {"background_get_preload", F_BackgroundGetPreload, 1, 0},
    {"background_set_alpha_from_background", F_BackgroundSetAlphaFromBackground, 2, 1},
    {"background_create_color", F_BackgroundCreateColour, 3, 1},
    {"background_create_colour", F_BackgroundCreateColour, 3, 1},
    {"background_replace", F_BackgroundReplace, 4, 1},
    {"background_create_from_screen", F_BackgroundCreateFromScreen, 6, 1},
    {"background_create_from_surface", F_BackgroundCreateFromSurface, 7, 1},
    {"background_create_gradient", F_BackgroundCreateGradient, 5, 1},
    {"background_add", F_BackgroundAdd, 3, 1},
    {"background_add_background", F_BackgroundAddBackground, 1, 1},
    {"background_replace_background", F_BackgroundReplaceBackground, 2, 1},
    {"background_delete", F_BackgroundDelete, 1, 1},
    {"background_duplicate", F_BackgroundDuplicate, 1, 1},
    {"background_assign", F_BackgroundAssign, 2, 1},
    {"background_save", F_BackgroundSave, 2, 1},
    {"background_prefetch", F_BackgroundPrefetch, 1, 1},
    {"background_prefetch_multi", F_BackgroundPrefetchMulti, 1, 1},
    // Sounds (11 entries): sound_name 1 .. audio_delete 1.
    // Fonts.
    {"font_name", F_FontGetName, 1, 0},
    {"font_exists", F_FontExists, 1, 0},
    {"font_get_name", F_FontGetName, 1, 0},
    {"font_get_fontname", F_FontGetFontName, 1, 0},
    {"font_get_size", F_FontGetSize, 1, 0},
    {"font_get_bold", F_FontGetBold, 1, 0},
    {"font_get_italic", F_FontGetItalic, 1, 0},
    {"font_get_first", F_FontGetFirst, 1, 0},
    {"font_get_last", F_FontGetLast, 1, 0},
    {"font_add", F_FontAdd, 6, 0},
    {"font_replace", F_FontReplace, 7, 0},
    {"font_add_sprite", F_FontAddSprite, 4, 0},
    {"font_add_sprite_ext", F_FontAddSpriteExt, 4, 0},
    {"font_replace_sprite", F_FontReplaceSprite, 5, 0},
    {"font_replace_sprite_ext", F_FontReplaceSpriteExt, 5, 0},
    {"font_delete", F_FontDelete, 1, 0},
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

void InitResourceFunctions() { Builtin_Register(kResourceFunctions); }
