// The room record, the instance containers and the room list.
#include "world/room.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "assets/slots.h"
#include "data/game_file.h"
#include "platform/console.h"
#include "physics/physics_world.h"
#include "platform/memory.h"
#include "script/instance.h"
#include "world/layer.h"
#include "world/object_type.h"
#include "world/world_state.h"
#include "world/views.h"

// ---- Instance containers ------------------------------------------------------------------------------

void InstanceList_InsertByDepth(InstanceList* list, CInstance* instance) {
    // Keeps the list ascending by sortDepth from head to tail. The search starts at the tail and
    // stops at the first entry not deeper than the new one, so equal depths keep their order of
    // insertion: 20 put into 10, 20, 20, 30 lands just before 30.
    World_NoteInstancesChanged();
    double depth = instance->i_depth;
    // The depth used for sorting is stored apart from i_depth. Later searches compare this copy,
    // so changing i_depth alone does not upset the order; the instance has to be inserted again to
    // move.
    instance->sortDepth = instance->i_depth;
    // The negated test also settles a NaN depth: no comparison with it holds, so the search runs
    // off the front and the instance becomes the head.
    CInstance* after = list->tail;
    while (after && !(static_cast<double>(after->sortDepth) <= depth)) after = after->previous;
    if (after) {
        instance->previous = after;
        instance->next = after->next;
        if (after->next) after->next->previous = instance;
        else list->tail = instance;
        after->next = instance;
    } else {
        instance->previous = nullptr;
        instance->next = list->head;
        if (list->head) list->head->previous = instance;
        else list->tail = instance;
        list->head = instance;
    }
    list->count++;
}

void InstanceList_Append(InstanceList* list, CInstance* instance) {
    // Neither compares depths nor sets sortDepth, so the depth order InstanceList_InsertByDepth
    // relies on is not kept by this call.
    World_NoteInstancesChanged();
    instance->next = nullptr;
    instance->previous = list->tail;
    if (list->tail) list->tail->next = instance;
    else list->head = instance;
    list->tail = instance;
    list->count++;
}

InstanceList* InstanceList_Holding(InstanceList* first, InstanceList* second, CInstance* instance) {
    // Instances hold no pointer to their list, so the chain is walked back to its head and that is
    // compared with both lists. The cost grows with the distance from the head. An unlinked
    // instance is its own head and gives null.
    CInstance* head = instance;
    while (head->previous) head = head->previous;
    if (head == first->head) return first;
    if (head == second->head) return second;
    return nullptr;
}

int32_t PtrList_AddUnique(PtrList* list, CInstance* instance) {
    // Returns the instance's index, whether found or newly added. Storage grows from 0 to 32 and
    // then doubles, which may move the items, so don't keep a pointer into them across a call.
    for (int32_t i = 0; i < list->count; i++) {
        if (list->items[i] == instance) return i;
    }
    if (list->count == list->capacity) {
        int32_t capacity = list->capacity ? list->capacity * 2 : 32;
        CL_RESIZE(list->items, static_cast<size_t>(capacity) * sizeof(CInstance*));
        list->capacity = capacity;
    }
    list->items[list->count] = instance;
    return list->count++;
}

bool PtrList_Remove(PtrList* list, CInstance* instance) {
    for (int32_t i = 0; i < list->count; i++) {
        if (list->items[i] != instance) continue;
        // Closes the gap and keeps the order, so later indices drop by one. Removing index 1 of 5
        // moves 3 pointers; the ranges overlap, which memmove allows.
        memmove(list->items + i, list->items + i + 1, static_cast<size_t>(list->count - i - 1) * sizeof(CInstance*));
        list->count--;
        return true;
    }
    return false;
}

// Keeps the storage and capacity for reuse and leaves the instances themselves alone.
void PtrList_Clear(PtrList* list) { list->count = 0; }

// ---- The room record ---------------------------------------------------------------------------------

CRoom::CRoom() { Clear(); }

CRoom::~CRoom() { Clear(); }

// Runs from the constructor and the destructor as well as for a reset, so the pointers it frees
// must already be null or valid when it is first called. The name, roomIndex and ownsDefinitions
// are not reset here.
void CRoom::Clear() {
    DeleteAllActive();
    DeleteAllDeactivated();
    tileLookupHint = -1;
    caption.clear();
    hasCaption = false;
    speed = 30;
    width = 640;
    height = 480;
    persistent = false;
    colour = 0xC0C0C0;
    showColour = true;
    for (RoomBackground& background : backgrounds) background = RoomBackground();
    stretchedBackgrounds = 0;
    viewsEnabled = false;
    clearWithWindowColour = false;
    clearDisplay = false;
    for (RoomView& view : views) view = RoomView();
    creationCodeText.clear();
    creationCode = nullptr;
    physicsWorldFlag = false;
    gravityX = gravityY = 0;
    pixelsToMetres = 0.0f;
    creationOrder.clear();
    delete physicsWorld;
    // Nulled so that the destructor's own Clear does not delete the world a second time.
    physicsWorld = nullptr;
    tiles.clear();
    hasDefinitions = false;
    instanceMarker = false;
    tileMarker = false;
    definitionSpeed = 30;
    instanceDefinitions.clear();
    tileDefinitions.clear();
    Layer_FreeRoomLayers(this);
    layerData.clear();
}

// Changes only the record's copy. Room_Find and Room_GetName read the list's names, which have to
// be kept in step separately.
void CRoom::SetName(const char* text) { name = text ? text : ""; }

void CRoom::InitOwnedDefinitions() {
    // The flags are set while the lists are empty, which marks a room that has definitions but
    // none in it yet, unlike the state Clear leaves.
    hasDefinitions = true;
    definitionSpeed = 30;
    instanceMarker = true;
    tileMarker = true;
    instanceDefinitions.clear();
    tileDefinitions.clear();
}

int32_t CRoom::FindInstanceLayer(int32_t instanceId) const {
    return Layer_FindInstanceLayer(const_cast<CRoom*>(this), instanceId);
}

void CRoom::DumpActiveList() const {
    DebugConsole->Output("Dump active list\n");
    int32_t shown = 0;
    // The cap of 1000 entries bounds the output.
    for (CInstance* instance = activeInstances.head; instance && shown < 1000; instance = instance->next, ++shown) {
        DebugConsole->Output("0x%p\t%f\t%s\n", static_cast<void*>(instance), static_cast<double>(instance->i_depth),
                             Object_GetName(instance->i_objindex));
    }
}

// ---- The room list -----------------------------------------------------------------------------------

namespace {

WorldRoomState& List() { return g_World.room; }

void DeleteRooms() {
    for (CRoom*& room : List().rooms) {
        delete room;
        // Nulled right after the delete, so a lookup made while a later room is being destroyed
        // finds an empty slot instead of a freed record.
        room = nullptr;
    }
    List().rooms.clear();
    List().names.clear();
}

}  // namespace

void Room_Init() {
    DeleteRooms();
    GUI_ResetSettings();
    List().order.clear();
}

void Room_FreeAll() {
    // Dropped first, so code that runs while the rooms are destroyed sees no current room.
    List().current = nullptr;
    DeleteRooms();
    List().order.clear();
}

bool Room_Prepare() {
    DebugConsole->Output("Room_Prepare() \n");
    // The first room and room_goto_next follow the order: a room it names must exist.
    if (List().order.empty()) {
        GameFile_Damaged("its room order is empty");
        return false;
    }
    for (int32_t room : List().order) {
        // An empty slot fails like an index out of range, and the first bad entry ends the check.
        // With two rooms, an order of 0, 2 is reported for room 2.
        if (!Room_Exists(room)) {
            GameFile_Damaged("its room order names room %d, which does not exist", room);
            return false;
        }
    }
    return true;
}

// Counts slots, empty ones included, so an index below it still needs Room_Exists.
int32_t Room_Count() { return static_cast<int32_t>(List().rooms.size()); }

bool Room_Exists(int32_t index) { return Room_Get(index) != nullptr; }

CRoom* Room_Get(int32_t index) {
    if (index < 0 || index >= Room_Count()) return nullptr;
    return List().rooms[static_cast<size_t>(index)];
}

const char* Room_GetName(int32_t index) {
    if (!Room_Exists(index)) return "<undefined>";
    return List().names[static_cast<size_t>(index)].c_str();
}

int32_t Room_Find(const char* name) {
    if (!name) return -1;
    for (int32_t i = 0; i < Room_Count(); i++) {
        if (Room_Exists(i) && List().names[static_cast<size_t>(i)] == name) return i;
    }
    return -1;
}

int32_t Room_OrderCount() { return static_cast<int32_t>(List().order.size()); }

int32_t Room_First() { return List().order.empty() ? -1 : List().order.front(); }

int32_t Room_Last() { return List().order.empty() ? -1 : List().order.back(); }

int32_t Room_Previous(int32_t room) {
    const std::vector<int32_t>& order = List().order;
    // Starts at 1 because the first entry has nothing before it. For a room listed more than once,
    // the earliest place with a predecessor counts: in 1, 2, 1, 3 the room before 1 is 2.
    for (size_t i = 1; i < order.size(); i++) {
        if (order[i] == room) return order[i - 1];
    }
    return -1;
}

int32_t Room_Next(int32_t room) {
    const std::vector<int32_t>& order = List().order;
    // Searches from the back, so the last place with a successor counts: in 1, 2, 1, 3 the room
    // after 1 is 3. Stopping at 2 keeps the unsigned i - 2 from wrapping, also for an empty order.
    for (size_t i = order.size(); i >= 2; i--) {
        if (order[i - 2] == room) return order[i - 1];
    }
    return -1;
}

namespace {

int32_t AppendRoom(CRoom* room) {
    // Taken before the push, so it is the new slot's index: with 5 slots the room becomes
    // "__newroom5" at index 5. Names and rooms grow together because they share indices. The list
    // now owns the room, but the order is untouched, so Room_Next does not lead to it.
    int32_t index = Room_Count();
    char name[128];
    snprintf(name, sizeof name, "__newroom%d", index);
    room->SetName(name);
    room->roomIndex = index;
    List().names.emplace_back(name);
    List().rooms.push_back(room);
    return index;
}

}  // namespace

int32_t Room_Add() {
    auto* room = new CRoom();
    room->InitOwnedDefinitions();
    return AppendRoom(room);
}

int32_t Room_Duplicate(int32_t index) {
    CRoom* source = Room_Get(index);
    if (!source) return -1;
    auto* room = new CRoom();
    // Set before CopyFrom, so the copy is made into a room already marked this way. Room_Assign
    // leaves the flag at its default.
    room->ownsDefinitions = true;
    room->CopyFrom(source, false);
    return AppendRoom(room);  // its own number, not the source's
}

bool Room_Assign(int32_t target, int32_t source) {
    if (!Room_Exists(target) || !Room_Exists(source)) return false;
    // Template data only: instances are made from the definitions when the room starts, so none exist
    // now to show up in counts, with-blocks or collisions. The definitions are the source's, lists and
    // all (a copy standing for a shared record). The old template goes: its creation code belongs to the
    // table of codes, and live rooms are separate copies.
    auto* room = new CRoom();
    room->CopyFrom(Room_Get(source), false);
    // The target keeps its own name and number, matching the list's names, which do not change
    // here.
    room->SetName(List().names[static_cast<size_t>(target)].c_str());
    room->roomIndex = target;
    CRoom* old = List().rooms[static_cast<size_t>(target)];
    List().rooms[static_cast<size_t>(target)] = room;
    // Deleted only after the copy is complete, so assigning a room to itself works. Pointers to
    // the target obtained earlier from Room_Get are dead from here on.
    delete old;
    return true;
}

int32_t Room_GetLastInstanceID() { return List().lastInstanceId; }
void Room_SetLastInstanceID(int32_t id) { List().lastInstanceId = id; }
int32_t Room_GetLastTileID() { return List().lastTileId; }
void Room_SetLastTileID(int32_t id) { List().lastTileId = id; }

int32_t Room_TakeInstanceID() {
    // The counter holds the last id given out, so 100000 yields 100001. At the maximum it stays
    // put and each further call gives -1, since a signed increment would overflow.
    if (List().lastInstanceId == INT32_MAX) return -1;
    return ++List().lastInstanceId;
}

int32_t Room_RunSpeed() {
    const CRoom* room = g_World.room.current;
    return room ? room->speed : int32_t{30};
}

void Room_CurrentSize(int32_t* width, int32_t* height) {
    // Without a current room neither output is written, so the caller must set defaults first.
    if (const CRoom* room = g_World.room.current) *width = room->width, *height = room->height;
}

void Room_EffectInfo(EffectRoomInfo* info) {
    // Written even without a room; the other three fields then keep what the caller put there.
    info->fps = g_World.variables.fps;
    if (const CRoom* room = g_World.room.current) {
        info->speed = room->speed;
        info->width = room->width;
        info->height = room->height;
    }
}
