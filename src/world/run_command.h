// Run commands: the operations behind the instance, room and game built-ins. They run inside event
// code on the main thread.
//
// With the collision-tree option, place queries gather the tree's candidates first and test them after the
// search, since a test may refile a box. position_meeting uses the tree only for candidates and applies the
// same selection and precise point test as the lists, so both modes answer alike. Direction setters refuse NaN
// and infinity.
#pragma once
#include <cstdint>

#include "script/builtin_variables.h"
#include "script/instance.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/world_state.h"

// Selection arguments besides object indices.
constexpr int32_t kSelectSelf = -1;
constexpr int32_t kSelectOther = -2;
constexpr int32_t kSelectAll = -3;
constexpr int32_t kNoone = -4;
constexpr int32_t kFirstInstanceId = 100000;

// ---- Instances
// The current room's new instance with its create event already performed; null (after a non-fatal
// error) when the object does not exist, and null without a current room.
CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y);
CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth);
// Performs the destroy event once and marks the instance for the room's removal pass.
void Command_DestroyInstance(CInstance* instance);
void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool performEvents);
void Command_SetSprite(CInstance* instance, int32_t spriteIndex);

// ---- Room and game: each sets PendingRoom; a room that does not exist is a fatal error (-400).
void Command_RoomGoto(int32_t room);
void Command_RoomPrevious();
void Command_RoomNext();
void Command_RoomRestart();
void Command_EndGame();
void Command_RestartGame();
// Makes a live room current (room_goto_next and the like follow the room number it was made from).
void Run_SetCurrentRoom(CRoom* room);

// ---- Counting and searching. An eligible instance is neither marked for destruction nor deactivated.
// Calls visit(instance) for every instance of a selection (-3 all, an instance id, an object index
// with its descendants) in selection order, eligible or not, until it returns false.
template <typename Visit>
void Command_ForEachSelected(int32_t selection, Visit visit);
bool Command_Eligible(const CInstance* instance);
// The eligible instances of a selection, those changing into the object included. The count is kept until the
// instances change (World_NoteInstancesChanged), as are instance_find's lists.
int32_t Command_InstanceNumber(int32_t selection);
// instance_find: for an id the instance when it is eligible and n is 0; for all or an object the instance at
// which the count of eligible ones, from -1 and compared after every instance, equals n (the n-th eligible one,
// or for n = -1 an ineligible instance ahead of the first eligible one); null for other selections.
CInstance* Command_InstanceFind(int32_t selection, int32_t n);
// Their in-place forms (script/function_table.h), which loops call every round: the selection and the index read
// as Arg_Int32 reads a real or an int32; the calling pair, which the form is not given, is the routine's.
uint8_t* Command_InstanceFindInPlace(uint8_t* sp, int32_t n);
uint8_t* Command_InstanceNumberInPlace(uint8_t* sp, int32_t n);
CInstance* Command_InstanceNearest(float x, float y, int32_t selection);
CInstance* Command_InstanceFurthest(float x, float y, int32_t selection);

// ---- Shape queries: the first eligible instance of the selection (other than self when notMe) whose
// shape test holds, precise masks included when asked; null when there is none.
CInstance* Command_CollisionPoint(CInstance* self, float px, float py, int32_t selection, bool precise, bool notMe);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t selection,
                                      bool precise, bool notMe);
// The ellipse inscribed in the rectangle (circles too).
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t selection,
                                    bool precise, bool notMe);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t selection,
                                 bool precise, bool notMe);
// The first eligible instance of the selection containing the point (precise).
CInstance* Command_InstancePosition(float x, float y, int32_t selection);
bool Command_PositionMeeting(float x, float y, int32_t selection);
// Destroys, or changes into the object, every instance of the active list containing the point.
void Command_PositionDestroy(float x, float y);
void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents);

// ---- Place queries: self is tried at (x, y) and put back before they return. With the collision-tree
// option on, the tree is searched instead of the lists.
// The instance of the selection self would meet; with the tree, the one of least depth, then least id.
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t selection);
bool Command_PlaceMeeting(CInstance* self, int32_t selection, float x, float y);
// Self would meet no instance (empty) or no solid instance (free).
bool Command_PlaceEmpty(CInstance* self, float x, float y);
bool Command_PlaceFree(CInstance* self, float x, float y);

// ---- Motion of self. "all" makes every instance an obstacle, else only solid ones. A maximum of 0 or
// less means 1000 one-pixel steps.
// Steps towards the direction until the next step would not be free; nothing when self is not free.
void Command_MoveContact(CInstance* self, float direction, float maximum, bool all);
// Steps while self is not free; whether it ended free.
bool Command_MoveOutside(CInstance* self, float direction, float maximum, bool all);
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
// Heads self for the point at the given speed.
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
// x and y to the nearest multiples of h and v (halves to even) where those are above 0.
void Command_Snap(CInstance* self, float h, float v);

// ---- Template body

template <typename Visit>
void Command_ForEachSelected(int32_t selection, Visit visit) {
    if (selection == kSelectAll) {
        if (!g_World.room.current) return;
        for (CInstance* instance = g_World.room.current->activeInstances.head; instance;) {
            CInstance* next = instance->next;
            if (!visit(instance)) return;
            instance = next;
        }
    } else if (selection >= kFirstInstanceId) {
        if (CInstance* instance = Instance_Find(selection)) visit(instance);
    } else if (CObject* object = ObjectTypeTable_Find(selection)) {
        for (ObjectInstanceNode* node = object->allInstances.head; node;) {
            ObjectInstanceNode* next = node->next;
            if (!visit(node->instance)) return;
            node = next;
        }
    }
}
