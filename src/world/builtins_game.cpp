// The "Game.." family: querying, creating, changing, destroying and (de)activating instances, switching
// rooms and ending or restarting the game.
#include "world/builtins_game.h"

#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/timing.h"
#include "script/value.h"
#include "world/builtins_path.h"
#include "world/event_perform.h"
#include "world/instance_geometry.h"
#include "world/instance_object.h"
#include "world/instance_services.h"
#include "world/layer.h"
#include "world/run_command.h"
#include "world/step.h"

namespace {

// Gives scripts an id to work with, or kNoone for a missing instance. The creating functions do
// not use it: they report failure as -1.
double IdOrNoone(const CInstance* instance) { return instance ? instance->i_id : kNoone; }

// -1 and -2 name the calling pair.
CInstance* SelfOrOther(int32_t selection, CInstance* self, CInstance* other) {
    // May return null, either because the caller has no self or other or because the selection
    // names neither; callers must test the result.
    return selection == kSelectSelf ? self : selection == kSelectOther ? other : nullptr;
}

// Tested before anything else wherever a selection is read, because these two are negative and
// match neither an object number nor an instance id.
bool IsSelfOrOther(int32_t selection) { return selection == kSelectSelf || selection == kSelectOther; }

// The object is the instance's own or one of its ancestors.
bool OfObject(const CInstance* instance, int32_t objectIndex) {
    if (instance->i_objindex == objectIndex) return true;
    // Counts the parents visited, so the walk ends even if the parent links form a ring.
    int32_t steps = 0;
    for (CObject* object = instance->object ? instance->object->parentObject : nullptr; object && steps < 100000;
         object = object->parentObject, ++steps) {
        if (object->index == objectIndex) return true;
    }
    // Also reached when the instance has no object or no parent at all.
    return false;
}

// The single place where activation changes. The flag flips at once, but the instance stays in its
// old room list and is queued in activationList for the next update to move it.
void SetDeactivated(CInstance* instance, bool deactivated) {
    instance->i_deactivated = deactivated;
    World_NoteInstancesChanged();
    // Adding only once matters because an instance can be switched off and on again in one call,
    // as the "notme" cases below do.
    PtrList_AddUnique(&g_World.room.activationList, instance);
}

// The room's instances that are not marked and whose deactivated flag is as given, active list first.
std::vector<CInstance*> Candidates(bool deactivated) {
    // Collects the instances into a vector first, so callers change flags on a fixed set and not
    // while walking the room's lists.
    std::vector<CInstance*> found;
    CRoom* room = g_World.room.current;
    if (!room) return found;
    // Both lists are walked, since an instance changed earlier in this step still sits in the list
    // of its former state. The flag, not the list, decides.
    for (InstanceList* list : {&room->activeInstances, &room->deactivatedInstances}) {
        for (CInstance* instance = list->head; instance; instance = instance->next) {
            if (!instance->i_marked && instance->i_deactivated == deactivated) found.push_back(instance);
        }
    }
    return found;
}

// Deactivation (true) or activation by selection.
void ChangeActivation(int32_t selection, bool deactivate, CInstance* self, CInstance* other) {
    // Self and other are handled directly, with the same conditions Candidates applies: not
    // marked, and not already in the wanted state.
    if (IsSelfOrOther(selection)) {
        CInstance* instance = SelfOrOther(selection, self, other);
        if (instance && !instance->i_marked && instance->i_deactivated != deactivate) SetDeactivated(instance, deactivate);
        return;
    }
    // Asks for the instances in the opposite state, so that only real changes are queued.
    for (CInstance* instance : Candidates(!deactivate)) {
        // Numbers from kFirstInstanceId on are instance ids and match one instance; lower ones
        // from 0 are objects and include their descendants. Other negative numbers pick nothing.
        bool picked = selection == kSelectAll || (selection >= kFirstInstanceId ? instance->i_id == selection
                                                                              : selection >= 0 && OfObject(instance, selection));
        if (picked) SetDeactivated(instance, deactivate);
    }
}

// Whether the region test picks the instance: touching the region when inside, wholly outside it when not.
bool InRegion(CInstance* instance, double left, double top, double right, double bottom, bool inside) {
    bool outside;
    if (Sprite_IsValid(instance->i_spriteindex) || Sprite_IsValid(instance->i_maskindex)) {
        // The box is worked out lazily, so a moved instance may still carry its old one; it must
        // be refreshed before the comparison.
        if (instance->boxDirty) Instance_ComputeBoundingBox(instance);
        const InstanceBox& box = instance->i_bbox;
        // The comparisons are strict, so sharing an edge counts as touching: a region starting at
        // 100 still touches a box that ends at 100.
        outside = left > box.right || box.left > right || top > box.bottom || box.top > bottom;
    } else {
        // Without a sprite or a mask there is no box to test, and the instance counts as the
        // single point of its position.
        double x = instance->i_x, y = instance->i_y;
        outside = left > x || x > right || top > y || y > bottom;
    }
    // With a region from 0 to 100 and a box from 90 to 110, outside is false: the instance is
    // picked when inside is asked for and left alone when not. A partly covered instance is thus
    // never picked by the outside form.
    return outside != inside;
}

// The shared body of the two region functions. Argument 4 chooses between instances touching the
// region and those outside it.
void ChangeRegion(int32_t argc, RValue* args, bool deactivate) {
    double left = Arg_Float(argc, args, 0);
    double top = Arg_Float(argc, args, 1);
    // Arguments 2 and 3 are a width and a height: left 10 and width 20 give a right edge of 30.
    double right = left + Arg_Float(argc, args, 2);
    double bottom = top + Arg_Float(argc, args, 3);
    bool inside = Arg_Bool(argc, args, 4);
    for (CInstance* instance : Candidates(!deactivate)) {
        if (InRegion(instance, left, top, right, bottom, inside)) SetDeactivated(instance, deactivate);
    }
}

// Finds a layer by name or by number. Null covers both an unknown layer and the lack of a current
// room.
RoomLayer* FindLayer(const RValue* argument) {
    CRoom* room = g_World.room.current;
    if (!room) return nullptr;
    if (RValue_Kind(argument) == VALUE_STRING) return Layer_FindByName(room, RValue_GetCString(argument));
    // The argument is passed as a list of one value, hence the count 1 and position 0.
    return Layer_Find(room, Arg_Int32(1, argument, 0));
}

}  // namespace

// ---- Instance queries ----------------------------------------------------------------------------------

CL_BUILTIN(F_InstanceFind) {
    const int32_t selection = Arg_Int32(argc, args, 0);
    // The second argument is the position among the matching instances.
    Result_Real(result, IdOrNoone(Command_InstanceFind(selection, Arg_Int32(argc, args, 1))));
}

CL_BUILTIN(F_InstanceExists) {
    int32_t selection = Arg_Int32(argc, args, 0);
    bool exists = false;
    // Self and other are tested through their pointers, which needs no search; Command_Eligible
    // also decides the case where one is absent.
    if (IsSelfOrOther(selection)) {
        exists = Command_Eligible(SelfOrOther(selection, self, other));
    } else if (selection == kSelectAll || selection >= kFirstInstanceId) {
        // The callback returns true to go on, so the search stops at the first eligible instance
        // and the later ones cannot overwrite a true answer.
        Command_ForEachSelected(selection, [&](CInstance* instance) {
            exists = Command_Eligible(instance);
            return !exists;
        });
    } else if (selection >= 0 && Object_Exists(selection)) {
        Command_ForEachSelected(selection, [&](CInstance* instance) {
            exists = Command_Eligible(instance);
            return !exists;
        });
        // Activated in this step: still in the deactivated list until the next update.
        const PtrList& queue = g_World.room.activationList;
        // Looks only for the object itself, by comparing i_objindex, and stops as soon as one is
        // found. It runs no times if the search above succeeded.
        for (int32_t i = 0; i < queue.count && !exists; i++) {
            exists = queue.items[i]->i_objindex == selection && Command_Eligible(queue.items[i]);
        }
    }
    Result_Real(result, exists ? 1.0 : 0.0);
}

CL_BUILTIN(F_InstanceNumber) {
    int32_t selection = Arg_Int32(argc, args, 0);
    if (IsSelfOrOther(selection)) {
        // One named instance can only count as 0 or 1.
        Result_Real(result, Command_Eligible(SelfOrOther(selection, self, other)) ? 1.0 : 0.0);
        return;
    }
    Result_Real(result, Command_InstanceNumber(selection));
}

// Position comes first and the selection last, with kNoone as the answer when nothing matches.
CL_BUILTIN(F_InstanceNearest) {
    Result_Real(result, IdOrNoone(Command_InstanceNearest(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1),
                                                          Arg_Int32(argc, args, 2))));
}

CL_BUILTIN(F_InstanceFurthest) {
    Result_Real(result, IdOrNoone(Command_InstanceFurthest(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1),
                                                           Arg_Int32(argc, args, 2))));
}

// ---- Creating, changing and destroying ------------------------------------------------------------------

CL_BUILTIN(F_InstanceCreate) {
    // Scripts give x, y and object, while the command takes the object first.
    CInstance* instance = Command_CreateInstance(Arg_Int32(argc, args, 2), Arg_Float(argc, args, 0), Arg_Float(argc, args, 1));
    Result_Real(result, instance ? instance->i_id : -1);
}

CL_BUILTIN(F_InstanceCreateDepth) {
    // The depth is argument 2, between the position and the object, so the object moves to
    // argument 3.
    CInstance* instance = Command_CreateInstanceDepth(Arg_Int32(argc, args, 3), Arg_Float(argc, args, 0),
                                                      Arg_Float(argc, args, 1), Arg_Int32(argc, args, 2));
    Result_Real(result, instance ? instance->i_id : -1);
}

CL_BUILTIN(F_InstanceCreateLayer) {
    int32_t objectIndex = Arg_Int32(argc, args, 3);
    // The object is tested before the layer, so when both are missing only the object is reported.
    if (!Object_Exists(objectIndex)) {
        Command_CreateInstance(objectIndex, 0.0f, 0.0f);  // reports the missing object
        Result_Real(result, -1);
        return;
    }
    // The layer may be given by name or by number; FindLayer tells them apart by the kind of the
    // value.
    RoomLayer* layer = FindLayer(Arg_Value(argc, args, 2));
    if (!layer) {
        DebugConsole->Output("Specified layer does not exist\n");
        Result_Real(result, -1);
        return;
    }
    int32_t layerId = layer->id;
    // The current room cannot be null here, because FindLayer would have returned null without
    // one. The instance takes its depth from the layer as well as the layer's id.
    CInstance* instance = g_World.room.current->CreateInstanceDepth(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1),
                                                                    layer->depth, objectIndex, layerId);
    if (!instance) {
        Result_Real(result, -1);
        return;
    }
    // The instance is created through the room and not through a command, so its create event has
    // to be run here, and createEventDone records that it has.
    PerformEvent_Instance(instance, instance, 0, 0);
    instance->createEventDone = true;
    Result_Real(result, instance->i_id);
}

CL_BUILTIN(F_InstanceCopy) {
    // A copy needs something to copy and a room to put it in; without either the answer is kNoone.
    if (!self || !g_World.room.current) {
        Result_Real(result, kNoone);
        return;
    }
    CInstance* copy = g_World.room.current->CreateInstance(self->i_x, self->i_y, self->i_objindex);
    if (!copy) {
        Result_Real(result, kNoone);
        return;
    }
    // The new id is saved before the copy, which takes over self's fields, and is put back
    // afterwards. Otherwise two instances would share one id, and lookups by id could not tell
    // them apart.
    int32_t id = copy->i_id;
    Instance_CopyFrom(copy, self, true);
    copy->i_id = id;
    // Queued as a depth change, since the copy may have taken over a depth other than the one it
    // was created with.
    PtrList_AddUnique(&g_World.room.depthChangeList, copy);
    // The create event is optional: left out, the copy goes on with self's values as they are;
    // run, it may overwrite them. It must come after the copying, or its results would be lost.
    if (Arg_Bool(argc, args, 0)) {
        PerformEvent_Instance(copy, copy, 0, 0);
        copy->createEventDone = true;
    }
    Result_Real(result, id);
}

CL_BUILTIN(F_InstanceChange) {
    // Acts on the calling instance; argument 0 is the new object and argument 1 the flag passed
    // along with it.
    Command_ChangeInstance(self, Arg_Int32(argc, args, 0), Arg_Bool(argc, args, 1));
}

CL_BUILTIN(F_InstanceDestroy) { Command_DestroyInstance(self); }

CL_BUILTIN(F_InstanceSprite) { Command_SetSprite(self, Arg_Int32(argc, args, 0)); }

// ---- Activation ----------------------------------------------------------------------------------------

CL_BUILTIN(F_InstanceDeactivateAll) {
    for (CInstance* instance : Candidates(false)) SetDeactivated(instance, true);
    // With "notme" set, self is deactivated with the rest and then switched back on. Marked
    // instances are left out, as they are in Candidates.
    if (Arg_Bool(argc, args, 0) && self && !self->i_marked && self->i_deactivated) SetDeactivated(self, false);
}

CL_BUILTIN(F_InstanceDeactivateObject) { ChangeActivation(Arg_Int32(argc, args, 0), true, self, other); }

CL_BUILTIN(F_InstanceDeactivateRegion) {
    ChangeRegion(argc, args, true);
    // The same return of self as in F_InstanceDeactivateAll, with the flag in argument 5. Self may
    // have been outside the pick, which the test of its own flag covers.
    if (Arg_Bool(argc, args, 5) && self && !self->i_marked && self->i_deactivated) SetDeactivated(self, false);
}

CL_BUILTIN(F_InstanceActivateAll) {
    // Candidates(true) yields only deactivated, unmarked instances, so those already active are
    // not queued.
    for (CInstance* instance : Candidates(true)) SetDeactivated(instance, false);
}

// Shares ChangeActivation with the deactivating function; the flag false turns it round.
CL_BUILTIN(F_InstanceActivateObject) { ChangeActivation(Arg_Int32(argc, args, 0), false, self, other); }

// Reads five arguments only: there is no "notme" for activation.
CL_BUILTIN(F_InstanceActivateRegion) { ChangeRegion(argc, args, false); }

// ---- Rooms and game ------------------------------------------------------------------------------------

CL_BUILTIN(F_RoomGoto) { Command_RoomGoto(Arg_Int32(argc, args, 0)); }
CL_BUILTIN(F_RoomGotoPrevious) { Command_RoomPrevious(); }
CL_BUILTIN(F_RoomGotoNext) { Command_RoomNext(); }

// Only looks up the neighbour's number and does not switch rooms, unlike room_goto_previous.
CL_BUILTIN(F_RoomPrevious) {
    int32_t room = Arg_Int32(argc, args, 0);
    // The existence test comes first, so an unknown number gives -1 without being looked up.
    Result_Real(result, Room_Exists(room) ? Room_Previous(room) : -1);
}

CL_BUILTIN(F_RoomNext) {
    int32_t room = Arg_Int32(argc, args, 0);
    Result_Real(result, Room_Exists(room) ? Room_Next(room) : -1);
}

CL_BUILTIN(F_RoomRestart) { Command_RoomRestart(); }
CL_BUILTIN(F_GameEnd) { Command_EndGame(); }
CL_BUILTIN(F_GameRestart) { Command_RestartGame(); }
// Both transition functions ignore their arguments and answer -1; their rows keep the names
// callable from scripts.
CL_BUILTIN(F_TransitionDefine) { Result_Real(result, -1); }
CL_BUILTIN(F_TransitionExists) { Result_Real(result, -1); }

CL_BUILTIN(F_Sleep) {
    // Held in 64 bits because of the multiplication below: 3000000 milliseconds become 3000000000,
    // which no longer fits 32 bits.
    int64_t milliseconds = Arg_Int32(argc, args, 0);
    // Zero and negative times return at once.
    if (milliseconds > 0) Timing_Sleep(milliseconds * 1000);
}

namespace {

// Rows in registration order, up to the saved-game rows, which are the shell's.
constexpr BuiltinEntry kGameFunctions[] = {
    {"move_random", F_MoveRandom, 2, 0},
    {"place_free", F_PlaceFree, 2, 0},
    {"place_empty", F_PlaceEmpty, 2, 0},
    {"place_meeting", F_PlaceMeeting, 3, 0},
    {"place_snapped", F_PlaceSnapped, 2, 0},
    {"move_snap", F_MoveSnap, 2, 0},
    {"move_towards_point", F_MoveTowardsPoint, 3, 0},
    {"move_contact", F_MoveContact, 1, 0},
    {"move_contact_solid", F_MoveContactSolid, 2, 0},
    {"move_contact_all", F_MoveContactAll, 2, 0},
    {"move_outside_solid", F_MoveOutsideSolid, 2, 0},
    {"move_outside_all", F_MoveOutsideAll, 2, 0},
    {"move_bounce", F_MoveBounceSolid, 1, 0},
    {"move_bounce_solid", F_MoveBounceSolid, 1, 0},
    {"move_bounce_all", F_MoveBounceAll, 1, 0},
    {"move_wrap", F_MoveWrap, 3, 0},
    {"motion_set", F_MotionSet, 2, 0},
    {"motion_add", F_MotionAdd, 2, 0},
    {"distance_to_point", F_DistanceToPoint, 2, 0},
    {"distance_to_object", F_DistanceToObject, 1, 0},
    {"path_start", F_PathStart, 4, 0},
    {"path_end", F_PathEnd, 0, 0},
    {"mp_linear_step", F_MpLinearStep, 4, 0},
    {"mp_linear_path", F_MpLinearPath, 5, 1},
    {"mp_linear_step_object", F_MpLinearStepObject, 4, 0},
    {"mp_linear_path_object", F_MpLinearPathObject, 5, 1},
    {"mp_potential_settings", F_MpPotentialSettings, 4, 0},
    {"mp_potential_step", F_MpPotentialStep, 4, 0},
    {"mp_potential_path", F_MpPotentialPath, 6, 1},
    {"mp_potential_step_object", F_MpPotentialStepObject, 4, 0},
    {"mp_potential_path_object", F_MpPotentialPathObject, 6, 1},
    {"mp_grid_create", F_MpGridCreate, 6, 1},
    {"mp_grid_destroy", F_MpGridDestroy, 1, 1},
    {"mp_grid_clear_all", F_MpGridClearAll, 1, 1},
    {"mp_grid_clear_cell", F_MpGridClearCell, 3, 1},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5, 1},
    {"mp_grid_add_cell", F_MpGridAddCell, 3, 1},
    {"mp_grid_get_cell", F_MpGridGetCell, 3, 1},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5, 1},
    {"mp_grid_add_instances", F_MpGridAddInstances, 3, 1},
    {"mp_grid_path", F_MpGridPath, 7, 1},
    {"mp_grid_draw", F_MpGridDraw, 1, 1},
    // Registered with one argument; the routine reads the second too.
    {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 1, 1},
    {"collision_point", F_CollisionPoint, 5, 0},
    {"collision_rectangle", F_CollisionRectangle, 7, 0},
    {"collision_circle", F_CollisionCircle, 6, 0},
    {"collision_ellipse", F_CollisionEllipse, 7, 0},
    {"collision_line", F_CollisionLine, 7, 0},
    {"instance_find", F_InstanceFind, 2, 0, Command_InstanceFindInPlace},
    {"instance_exists", F_InstanceExists, 1, 0},
    {"instance_number", F_InstanceNumber, 1, 0, Command_InstanceNumberInPlace},
    {"instance_position", F_InstancePosition, 3, 0},
    {"instance_nearest", F_InstanceNearest, 3, 0},
    {"instance_furthest", F_InstanceFurthest, 3, 0},
    {"instance_place", F_InstancePlace, 3, 0},
    {"instance_create", F_InstanceCreate, 3, 0},
    {"instance_create_depth", F_InstanceCreateDepth, 4, 0},
    {"instance_create_layer", F_InstanceCreateLayer, 4, 0},
    {"instance_copy", F_InstanceCopy, 1, 0},
    {"instance_change", F_InstanceChange, 2, 0},
    {"instance_destroy", F_InstanceDestroy, 0, 0},
    {"instance_sprite", F_InstanceSprite, 1, 0},
    {"position_empty", F_PositionEmpty, 2, 0},
    {"position_meeting", F_PositionMeeting, 3, 0},
    {"position_destroy", F_PositionDestroy, 2, 0},
    {"position_change", F_PositionChange, 4, 0},
    {"instance_deactivate_all", F_InstanceDeactivateAll, 1, 0},
    {"instance_deactivate_object", F_InstanceDeactivateObject, 1, 0},
    {"instance_deactivate_region", F_InstanceDeactivateRegion, 6, 0},
    {"instance_activate_all", F_InstanceActivateAll, 0, 0},
    {"instance_activate_object", F_InstanceActivateObject, 1, 0},
    {"instance_activate_region", F_InstanceActivateRegion, 5, 0},
    {"room_goto", F_RoomGoto, 1, 0},
    {"room_goto_previous", F_RoomGotoPrevious, 0, 0},
    {"room_goto_next", F_RoomGotoNext, 0, 0},
    {"room_previous", F_RoomPrevious, 1, 0},
    {"room_next", F_RoomNext, 1, 0},
    {"room_restart", F_RoomRestart, 0, 0},
    {"game_end", F_GameEnd, 0, 0},
    {"game_restart", F_GameRestart, 0, 0},
};
// The shell's saved-game rows are inserted at this position, so the table must have exactly that
// many rows. Adding or removing a row stops the build until the constant is changed as well.
static_assert(std::size(kGameFunctions) == kGameSaveRowsPosition);

// After the saved-game rows, which are the shell's.
constexpr BuiltinEntry kGameFunctionsAfterSaves[] = {
    {"transition_define", F_TransitionDefine, 2, 1},
    {"transition_exists", F_TransitionExists, 1, 1},
    {"sleep", F_Sleep, 1, 0},
    {"point_in_rectangle", F_PointInRectangle, 6, 1},
    {"point_in_triangle", F_PointInTriangle, 8, 1},
    {"point_in_circle", F_PointInCircle, 5, 1},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8, 1},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10, 1},
    {"rectangle_in_circle", F_RectangleInCircle, 7, 1},
};

}  // namespace

// The spans point into constant tables that live as long as the program, so callers may keep them.
// Registration order is this span, the shell's rows, then the one below.
std::span<const BuiltinEntry> Game_BuiltinRows() { return kGameFunctions; }
std::span<const BuiltinEntry> Game_BuiltinRowsAfterSaves() { return kGameFunctionsAfterSaves; }
