// The resource built-ins of scripts, timelines, objects and rooms, and asset_get_index and
// asset_get_type.
#include "world/builtins_resource_world.h"

#include <cstdint>
#include <vector>

#include "assets/background.h"
#include "graphics/draw_colour.h"
#include "platform/console.h"
#include "script/constants.h"
#include "script/instance.h"
#include "script/runtime_error.h"
#include "script/script.h"
#include "world/event_perform.h"
#include "world/object_type.h"
#include "world/resource_lookup.h"
#include "world/room.h"
#include "world/timeline.h"

namespace {

// Yes/no answers are the reals 1 and 0.
void ResultYesNo(RValue& result, bool yes) { Result_Real(result, yes ? 1.0 : 0.0); }

// ---- Scripts and timelines --------------------------------------------------------------------------

CTimeLine* TimeLineArg(int32_t argc, RValue* args) { return TimeLine_Get(Arg_Int32(argc, args, 0)); }

// Null when the table has no object with that index. Getters turn this into -1 or 0, and most
// setters return without a report, so each caller has to test it.
CObject* ObjectArg(int32_t argc, RValue* args) { return ObjectTypeTable_Find(Arg_Int32(argc, args, 0)); }

// Finds the room by its index, not through the current room. Null means no such room, which the
// plain setters pass over in silence.
CRoom* RoomArg(int32_t argc, RValue* args) { return Room_Get(Arg_Int32(argc, args, 0)); }

// A real truncated toward zero; NaN and values past the int32 range name no index.
int32_t TruncatedIndex(double value) {
    // The limits are one past the int32 range and exclusive, because truncation pulls fractions
    // back in: 2147483647.9 becomes 2147483647 and is accepted. NaN fails both comparisons and so
    // lands here too. Without the test the cast would be undefined behaviour in C++.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// The flag is a template argument, so the four yes/no setters share this body. The object's own
// flag word is written and its existing instances are not visited.
template <uint32_t Flag>
void SetFlag(int32_t argc, RValue* args) {
    CObject* object = ObjectArg(argc, args);
    if (!object) return;
    // Either branch touches the bits of Flag alone. With flags 5 and Flag 4, false gives 1, and
    // true on that 1 gives 5 again.
    if (Arg_Bool(argc, args, 1)) object->flags |= Flag;
    else object->flags &= ~Flag;
}

// Every active instance of the object and its descendants leaves the lists of the old parent chain
// and joins those of the new one, so counts by ancestor follow the change.
void Reparent(CObject* object, int32_t parent) {
    // The instances are copied out first, because RemoveInstance changes the very lists this loop
    // would otherwise be walking.
    std::vector<CInstance*> instances;
    for (ObjectInstanceNode* node = object->allInstances.head; node; node = node->next) instances.push_back(node->instance);
    // Removal has to run while the old parent is still set, since the chain of parents decides
    // which lists an instance is taken from. The call goes through instance->object, which may be
    // a descendant of the object being moved.
    for (CInstance* instance : instances) {
        if (instance->object) instance->object->RemoveInstance(instance);
    }
    object->parent = parent;
    // The index and the pointer describe the same parent and must change together. A parent of -1
    // leaves the pointer null.
    object->parentObject = parent >= 0 ? ObjectTypeTable_Find(parent) : nullptr;
    // Now that the new parent is in place, the same instances are entered along the new chain.
    for (CInstance* instance : instances) {
        if (instance->object) instance->object->AddInstance(instance);
    }
    // Comes last because the per-event lists are built from the parent chain, which is settled
    // only at this point.
    ObjectLists_Build();
}

// A new tile definition on a template with the next tile id.
int32_t AddTileDefinition(CRoom* room, int32_t argc, RValue* args, float scaleX, float scaleY, uint32_t colour) {
    // Arguments 1 to 8 mean the same for both tile routines. Argument 0 was used by TileRoom, and
    // the extra arguments 9 to 11 of room_tile_add_ext arrive here already turned into scale and
    // colour.
    return room->AddTile(Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2), Arg_Int32(argc, args, 3),
                         Arg_Int32(argc, args, 4), Arg_Int32(argc, args, 5), Arg_Int32(argc, args, 6),
                         Arg_Int32(argc, args, 7), Arg_Int32(argc, args, 8), scaleX, scaleY, colour);
}

// The template of argument 0 for the tile routines, once the background of argument 1 is found: a missing
// background is the error whether or not the room exists; a missing room is null without a word.
CRoom* TileRoom(int32_t argc, RValue* args, RValue& result) {
    // Set before any test, so both null exits answer -1. The callers overwrite it once a tile has
    // been added.
    Result_Real(result, -1.0);
    if (!Background_Exists(Arg_Int32(argc, args, 1))) {
        Code_RuntimeError("Background does not exist.", false);
        return nullptr;
    }
    return RoomArg(argc, args);
}

}  // namespace

CL_BUILTIN(F_ScriptExists) { ResultYesNo(result, Script_Exists(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_ScriptGetName) { Result_String(result, Script_GetName(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_ScriptGetText) {
    CScript* script = Script_Get(Arg_Int32(argc, args, 0));
    // A script that is not found is not reported; the answer is a string either way.
    Result_String(result, script ? script->GetText() : "");
}

CL_BUILTIN(F_TimeLineExists) { ResultYesNo(result, TimeLine_Exists(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_TimeLineGetName) { Result_String(result, TimeLine_GetName(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_TimeLineAdd) { Result_Real(result, TimeLine_Add()); }
// Answers 1 after a deletion. A timeline that does not exist is reported and then answered with 0,
// in case execution goes on after the report.
CL_BUILTIN(F_TimeLineDelete) {
    if (TimeLine_Delete(Arg_Int32(argc, args, 0))) {
        Result_Real(result, 1.0);
        return;
    }
    Code_RuntimeError("Trying to delete non-existing timeline.", false);
    Result_Real(result, 0.0);
}
CL_BUILTIN(F_TimeLineMomentClear) {
    if (CTimeLine* timeLine = TimeLineArg(argc, args)) timeLine->DeleteMoment(Arg_Int32(argc, args, 1));
}
CL_BUILTIN(F_TimeLineClear) {
    if (CTimeLine* timeLine = TimeLineArg(argc, args)) timeLine->Clear();
}
// Prints a notice and changes no timeline. The row stays in the table because later rows depend on
// its place.
CL_BUILTIN(F_TimeLineMomentAdd) { DebugConsole->Output("timeline_moment_add :: deprecated function\n"); }
CL_BUILTIN(F_TimeLineMomentAddScript) {
    CTimeLine* timeLine = TimeLineArg(argc, args);
    if (!timeLine) return;
    const int32_t time = Arg_Int32(argc, args, 1);
    const int32_t script = Arg_Int32(argc, args, 2);
    // A negative position means there is no moment at this time yet. Testing first keeps one entry
    // per time: a second call with the same time replaces the script instead of adding another
    // moment.
    if (timeLine->FindMoment(time) < 0) timeLine->AddMomentScript(time, script);
    else timeLine->SetMomentScript(time, script);
}
CL_BUILTIN(F_TimeLineSize) {
    CTimeLine* timeLine = TimeLineArg(argc, args);
    // -1 marks a missing timeline, which keeps it apart from an existing one without moments,
    // whose size is 0.
    Result_Real(result, timeLine ? timeLine->GetCount() : -1);
}
CL_BUILTIN(F_TimeLineMaxMoment) {
    CTimeLine* timeLine = TimeLineArg(argc, args);
    if (!timeLine) {
        Result_Real(result, -1.0);
        return;
    }
    const int32_t count = timeLine->GetCount();
    // Takes the last entry as the latest, which relies on moments being kept in rising order of
    // time. With moments at 5, 20 and 60 the count is 3 and GetTime(2) gives 60. An empty timeline
    // answers 0, the same as one whose single moment is at 0.
    Result_Real(result, count > 0 ? timeLine->GetTime(count - 1) : 0);
}

// ---- Objects ------------------------------------------------------------------------------------------

CL_BUILTIN(F_ObjectExists) { ResultYesNo(result, Object_Exists(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_ObjectGetName) { Result_String(result, Object_GetName(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_ObjectGetSprite) {
    CObject* object = ObjectArg(argc, args);
    Result_Real(result, object ? object->sprite : -1);
}
CL_BUILTIN(F_ObjectGetSolid) {
    CObject* object = ObjectArg(argc, args);
    // The null test comes first, so a missing object answers 0, the same as an object that is not
    // solid. The visible, persistent and physics getters follow this pattern.
    ResultYesNo(result, object && (object->flags & OBJECT_SOLID));
}
CL_BUILTIN(F_ObjectGetVisible) {
    CObject* object = ObjectArg(argc, args);
    ResultYesNo(result, object && (object->flags & OBJECT_VISIBLE));
}
CL_BUILTIN(F_ObjectGetDepth) {
    CObject* object = ObjectArg(argc, args);
    // -1 is also an ordinary depth, so a script that must tell a missing object apart has to ask
    // object_exists.
    Result_Real(result, object ? object->depth : -1);
}
CL_BUILTIN(F_ObjectGetPersistent) {
    CObject* object = ObjectArg(argc, args);
    ResultYesNo(result, object && (object->flags & OBJECT_PERSISTENT));
}
CL_BUILTIN(F_ObjectGetMask) {
    CObject* object = ObjectArg(argc, args);
    Result_Real(result, object ? object->mask : -1);
}
CL_BUILTIN(F_ObjectGetParent) {
    CObject* object = ObjectArg(argc, args);
    Result_Real(result, object ? object->parent : -1);
}
CL_BUILTIN(F_ObjectGetPhysics) {
    CObject* object = ObjectArg(argc, args);
    ResultYesNo(result, object && object->usesPhysics);
}
CL_BUILTIN(F_ObjectIsAncestor) {
    CObject* object = ObjectArg(argc, args);
    ResultYesNo(result, object && object->HasAncestor(Arg_Int32(argc, args, 1)));
}
CL_BUILTIN(F_ObjectSetSprite) {
    // Writes the definition alone; instances that already exist are not touched here. The depth
    // and mask setters work the same way.
    if (CObject* object = ObjectArg(argc, args)) object->sprite = Arg_Int32(argc, args, 1);
}
CL_BUILTIN(F_ObjectSetSolid) { SetFlag<OBJECT_SOLID>(argc, args); }
CL_BUILTIN(F_ObjectSetVisible) { SetFlag<OBJECT_VISIBLE>(argc, args); }
CL_BUILTIN(F_ObjectSetPersistent) { SetFlag<OBJECT_PERSISTENT>(argc, args); }
CL_BUILTIN(F_ObjectSetCollisions) { SetFlag<OBJECT_COLLISIONS>(argc, args); }
CL_BUILTIN(F_ObjectSetDepth) {
    if (CObject* object = ObjectArg(argc, args)) object->depth = Arg_Int32(argc, args, 1);
}
CL_BUILTIN(F_ObjectSetMask) {
    if (CObject* object = ObjectArg(argc, args)) object->mask = Arg_Int32(argc, args, 1);
}

CL_BUILTIN(F_ObjectSetParent) {
    // Both arguments are truncated toward zero: 3.9 names object 3, and -0.5 becomes 0, so it
    // names object 0 and does not mean "no parent".
    const int32_t index = TruncatedIndex(Arg_Real(argc, args, 0));
    const int32_t parent = TruncatedIndex(Arg_Real(argc, args, 1));
    // An object cannot be its own parent. This case is caught here, without a report, before the
    // cycle test further down, which asks about the ancestors of the new parent.
    if (index == parent) return;
    CObject* object = ObjectTypeTable_Find(index);
    if (!object) return;
    // Every negative value means "no parent", including the INT32_MIN that TruncatedIndex gives
    // for NaN and values out of range.
    if (parent < 0) {
        // Without a parent the object also loses the events it inherited: the per-event lists are
        // rebuilt from the chain as it now is.
        if (object->parent >= 0 || object->parentObject) Reparent(object, -1);
        return;
    }
    CObject* parentObject = ObjectTypeTable_Find(parent);
    // Checked before Reparent, which would otherwise store an index whose pointer is null.
    if (!parentObject) {
        Code_RuntimeError("Setting a non-existing parent.", false);
        return;
    }
    // If object 5 has parent 3, then giving 3 the parent 5 is refused, because 5 already has 3 as
    // an ancestor. Such a loop would leave a walk up the parents without an end.
    if (parentObject->HasAncestor(index)) {
        Code_RuntimeError("Creating a cycle in the parent relation.", false);
        return;
    }
    Reparent(object, parent);
}

CL_BUILTIN(F_ObjectAdd) { Result_Real(result, Object_Add()); }
CL_BUILTIN(F_ObjectDelete) {
    if (Object_Delete(Arg_Int32(argc, args, 0))) {
        // The per-event lists are rebuilt only after a real deletion, so that they no longer refer
        // to the deleted object.
        ObjectLists_Build();
        Result_Real(result, 1.0);
        return;
    }
    Code_RuntimeError("Trying to delete non-existing object.", false);
    Result_Real(result, 0.0);
}
CL_BUILTIN(F_ObjectEventClear) {
    CObject* object = ObjectArg(argc, args);
    if (!object) return;
    CEvent* event = object->GetEvent(Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2));
    // An event that is missing or has nothing defined leaves early, which spares a rebuild that
    // would change nothing.
    if (!event || !event->IsDefined()) return;
    event->Clear();
    // Follows the clear, so the new lists are made from the object without this event.
    ObjectLists_Build();
}
CL_BUILTIN(F_ObjectEventAdd) { DebugConsole->Output("object_event_add :: deprecated function\n"); }

// ---- Rooms --------------------------------------------------------------------------------------------

CL_BUILTIN(F_RoomExists) { ResultYesNo(result, Room_Exists(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_RoomGetName) { Result_String(result, Room_GetName(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_RoomSetWidth) {
    if (CRoom* room = RoomArg(argc, args)) room->width = Arg_Int32(argc, args, 1);
}
CL_BUILTIN(F_RoomSetHeight) {
    if (CRoom* room = RoomArg(argc, args)) room->height = Arg_Int32(argc, args, 1);
}
CL_BUILTIN(F_RoomSetCaption) {
    CRoom* room = RoomArg(argc, args);
    if (!room) return;
    room->caption = Arg_String(argc, args, 1);
    // Text and flag go together; the flag is set whatever text was given.
    room->hasCaption = true;
}
CL_BUILTIN(F_RoomSetPersistent) {
    if (CRoom* room = RoomArg(argc, args)) room->persistent = Arg_Bool(argc, args, 1);
}
CL_BUILTIN(F_RoomSetCode) {
    // Only the text: the compiled creation code stays what the data file gave.
    if (CRoom* room = RoomArg(argc, args)) room->creationCodeText = Arg_String(argc, args, 1);
}
CL_BUILTIN(F_RoomSetBackgroundColour) {
    CRoom* room = RoomArg(argc, args);
    if (!room) return;
    // The cast keeps the bit pattern, so an argument of -1 is stored as 0xFFFFFFFF.
    room->colour = static_cast<uint32_t>(Arg_Int32(argc, args, 1));
    room->showColour = Arg_Bool(argc, args, 2);
}
CL_BUILTIN(F_RoomSetBackground) {
    CRoom* room = RoomArg(argc, args);
    const int32_t slot = Arg_Int32(argc, args, 1);
    // A room has eight background slots, 0 to 7. Another slot number is ignored without a report,
    // and the check must come before the array access.
    if (!room || slot < 0 || slot > 7) return;
    RoomBackground& b = room->backgrounds[slot];
    b.visible = Arg_Bool(argc, args, 2);
    b.foreground = Arg_Bool(argc, args, 3);
    b.index = Arg_Int32(argc, args, 4);
    b.x = Arg_Float(argc, args, 5);
    b.y = Arg_Float(argc, args, 6);
    b.tileHorizontal = Arg_Bool(argc, args, 7);
    b.tileVertical = Arg_Bool(argc, args, 8);
    b.hspeed = Arg_Float(argc, args, 9);
    b.vspeed = Arg_Float(argc, args, 10);
    b.alpha = Arg_Float(argc, args, 11);
    // The call has no arguments for scale, so it resets both to 1 and any scale the slot had
    // before is lost.
    b.xscale = 1.0f;
    b.yscale = 1.0f;
}
CL_BUILTIN(F_RoomSetView) {
    CRoom* room = RoomArg(argc, args);
    const int32_t slot = Arg_Int32(argc, args, 1);
    // Views have the same eight slots as backgrounds, with the same silent exit for a slot outside
    // 0 to 7.
    if (!room || slot < 0 || slot > 7) return;
    RoomView& v = room->views[slot];
    v.visible = Arg_Bool(argc, args, 2);
    v.viewX = Arg_Float(argc, args, 3);
    v.viewY = Arg_Float(argc, args, 4);
    // The view rectangle is stored as floats, while the port rectangle below it is in whole
    // numbers.
    v.viewWidth = Arg_Float(argc, args, 5);
    v.viewHeight = Arg_Float(argc, args, 6);
    v.portX = Arg_Int32(argc, args, 7);
    v.portY = Arg_Int32(argc, args, 8);
    v.portWidth = Arg_Int32(argc, args, 9);
    v.portHeight = Arg_Int32(argc, args, 10);
    v.borderHorizontal = Arg_Int32(argc, args, 11);
    v.borderVertical = Arg_Int32(argc, args, 12);
    v.speedHorizontal = Arg_Int32(argc, args, 13);
    v.speedVertical = Arg_Int32(argc, args, 14);
    v.followObject = Arg_Int32(argc, args, 15);
}
CL_BUILTIN(F_RoomSetViewEnabled) {
    if (CRoom* room = RoomArg(argc, args)) room->viewsEnabled = Arg_Bool(argc, args, 1);
}
CL_BUILTIN(F_RoomAdd) { Result_Real(result, Room_Add()); }
CL_BUILTIN(F_RoomDuplicate) { Result_Real(result, Room_Duplicate(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_RoomAssign) {
    // Success leaves the result alone; failure is told by the report.
    if (!Room_Assign(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1))) {
        Code_RuntimeError("Error assigning a room.", false);
    }
}
CL_BUILTIN(F_RoomInstanceAdd) {
    CRoom* room = RoomArg(argc, args);
    if (!room) {
        Result_Real(result, -1.0);
        return;
    }
    // The id is taken only after the room has been found, so a call for a missing room does not
    // use one up. A negative id means none was given and nothing is added.
    const int32_t id = Room_TakeInstanceID();
    if (id < 0) {
        Result_Real(result, -1.0);
        return;
    }
    // The braces zero the whole definition, so a field not set below starts at zero rather than at
    // a random value.
    InstanceDefinition definition{};
    // Positions in a definition are whole numbers, cut toward zero: 12.7 becomes 12 and -3.5
    // becomes -3.
    definition.x = TruncatedIndex(Arg_Float(argc, args, 1));
    definition.y = TruncatedIndex(Arg_Float(argc, args, 2));
    definition.objectIndex = Arg_Int32(argc, args, 3);
    definition.id = id;
    // 0 would be a possible index, so -1 is stored to say that the instance has no creation code.
    definition.creationCode = -1;
    definition.scaleX = 1.0f;
    definition.scaleY = 1.0f;
    definition.colour = 0xFFFFFFFFu;
    definition.angle = 0.0f;
    room->instanceDefinitions.push_back(definition);
    Result_Real(result, id);
}
// Does nothing and leaves the result alone, but its row keeps the indices of the later rows in
// place.
CL_BUILTIN(F_RoomInstanceClear) {}
CL_BUILTIN(F_RoomTileAdd) {
    CRoom* room = TileRoom(argc, args, result);
    if (room) Result_Real(result, AddTileDefinition(room, argc, args, 1.0f, 1.0f, 0xFFFFFFFFu));
}
CL_BUILTIN(F_RoomTileAddExt) {
    CRoom* room = TileRoom(argc, args, result);
    if (!room) return;
    // The alpha goes into the top byte and the colour below it stays white. A byte of 128 gives
    // 0x80FFFFFF, and 255 gives the 0xFFFFFFFF that room_tile_add uses. The cast to unsigned comes
    // before the shift, since a byte of 128 or more would reach the sign bit of an int.
    const uint32_t colour = static_cast<uint32_t>(Colour_AlphaToByte(Arg_Float(argc, args, 11))) << 24 | 0xFFFFFFu;
    Result_Real(result, AddTileDefinition(room, argc, args, Arg_Float(argc, args, 9), Arg_Float(argc, args, 10), colour));
}
CL_BUILTIN(F_RoomTileClear) {
    if (CRoom* room = RoomArg(argc, args)) room->ClearTileDefinitions();
}

// ---- Names --------------------------------------------------------------------------------------------

CL_BUILTIN(F_AssetGetIndex) {
    const char* name = Arg_StringOrNull(argc, args, 0);
    // The default goes in before the lookup, whose return value is not used: unless the lookup
    // writes to result, the answer stays -1.
    Result_Real(result, -1.0);
    Code_Constant_Find(name, &result);
}

CL_BUILTIN(F_AssetGetType) {
    Result_Real(result, Asset_GetType(Arg_StringOrNull(argc, args, 0)));
}
