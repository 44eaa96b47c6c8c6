// Object types, the object type table and its OBJT reader, the per-event object lists and the
// collision pair table.
#include "world/object_type.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include "data/chunk_entries.h"
#include "data/game_file.h"
#include "graphics/overlay.h"
#include "platform/console.h"
#include "platform/little_endian.h"
#include "platform/memory.h"
#include "platform/state_setters.h"
#include "script/instance.h"
#include "script/runtime_error.h"
#include "script/script_state.h"
#include "script/state_setters.h"
#include "world/event_perform.h"
#include "world/world_file.h"
#include "world/world_state.h"

namespace {

// Keeps the game's object types, reads them from the OBJT chunk and answers which event an object
// responds to, its own or inherited. An ordered map owns the objects and a vector mirrors it for
// fast lookup by index, so changes to the map must reach both. Loading fills the table, then links
// parent pointers and refuses cycles; event lookups follow parent indices, while instance lists
// follow the linked pointers. The per-event lists and collision pairs are derived from the table
// and have to be rebuilt when events or parents change.
std::map<int32_t, CObject*>& Table() { return g_World.objects.ObjectTypeTable; }

// The table's entry for an index changed to `object` (null: none): the lookup by index follows it.
void IndexEntry(int32_t index, CObject* object) {
    World_NoteInstancesChanged();  // the object a selection names
    std::vector<CObject*>& byIndex = g_World.objects.objectsByIndex;
    // Indices outside this range stay in the map alone; ObjectTypeTable_Find falls back to the map
    // for them.
    if (index < 0 || index >= kObjectIndexLimit) return;
    const size_t at = static_cast<size_t>(index);
    if (at >= byIndex.size()) {
        // Clearing an entry past the end needs no work, as a lookup there already gives null.
        // Growing, by contrast, fills the gap with nulls: index 7 in a vector of 3 leaves 3 to 6
        // empty.
        if (!object) return;
        byIndex.resize(at + 1, nullptr);
    }
    byIndex[at] = object;
}

// The table is walked as a hash of 512 buckets would be: by bucket (index & 511), then in the order the
// objects went in. Indices only ever go in ascending (the chunk's slots, then object_add at the count),
// so within a bucket that is ascending index.
constexpr int32_t kTableBucketMask = 511;

bool BeforeInTableOrder(int32_t a, int32_t b) {
    // Index 512 falls in bucket 0 and so comes before 1: the order runs 0, 512, 1, 513.
    const int32_t bucketA = a & kTableBucketMask, bucketB = b & kTableBucketMask;
    return bucketA != bucketB ? bucketA < bucketB : a < b;
}

// Sorts a copy of the entries; the map stays in ascending index order, which RefillList and the
// collision pairs depend on.
std::vector<std::pair<int32_t, CObject*>> InTableOrder() {
    std::vector<std::pair<int32_t, CObject*>> objects(Table().begin(), Table().end());
    std::stable_sort(objects.begin(), objects.end(),
                     [](const auto& a, const auto& b) { return BeforeInTableOrder(a.first, b.first); });
    return objects;
}

// Parent chains are walked by index; a chain can never be longer than the index range, so this bounds
// a walk even over a cycle a test or a run-time change made.
constexpr int32_t kMaxChainLength = kObjectIndexLimit;

// Adds at the tail, so a list keeps the order in which instances were added. It does not look for
// duplicates. The node belongs to the list, the instance does not.
void Append(ObjectInstanceList& list, CInstance* instance) {
    World_NoteInstancesChanged();
    auto* node = static_cast<ObjectInstanceNode*>(CL_ALLOC(sizeof(ObjectInstanceNode)));
    node->next = nullptr;
    node->previous = list.tail;
    node->instance = instance;
    if (list.tail) list.tail->next = node;
    else list.head = node;
    list.tail = node;
    list.count++;
}

void RemoveFirst(ObjectInstanceList& list, CInstance* instance) {
    World_NoteInstancesChanged();
    for (ObjectInstanceNode* node = list.head; node; node = node->next) {
        if (node->instance != instance) continue;
        // A node without a neighbour on one side is the head or tail, so the list's own pointer
        // has to move instead. Removing the single node sets both to null.
        if (node->previous) node->previous->next = node->next;
        else list.head = node->next;
        if (node->next) node->next->previous = node->previous;
        else list.tail = node->previous;
        list.count--;
        // Returning straight after the free matters, because the loop would otherwise read the
        // next pointer from freed memory. An instance that is not in the list leaves it unchanged.
        CL_FREE(node);
        return;
    }
}

void FreeNodes(ObjectInstanceList& list) {
    World_NoteInstancesChanged();
    for (ObjectInstanceNode* node = list.head; node;) {
        // The next pointer is read before the node is freed.
        ObjectInstanceNode* next = node->next;
        CL_FREE(node);
        node = next;
    }
    // Leaves no pointer to the freed nodes, so the list can be filled again.
    list = ObjectInstanceList();
}

char* CopyText(const char* text) {
    // Counts the terminator. The copy comes from CL_ALLOC because the owner releases names with
    // CL_FREE.
    size_t length = strlen(text) + 1;
    auto* copy = static_cast<char*>(CL_ALLOC(length));
    memcpy(copy, text, length);
    return copy;
}

// Numbers have no upper limit here: event lists differ in length, and OwnEvent treats a number
// past the end as an absent event. The kind must be checked, as it indexes a fixed array.
bool ValidKindAndNumber(int32_t kind, int32_t number) { return kind >= 0 && kind < kEventKindCount && number >= 0; }

// The object's own event with no argument check; null when absent or undefined.
CEvent* OwnEvent(const CObject* object, int32_t kind, int32_t number) {
    const std::vector<CEvent*>& list = object->events[kind];
    if (static_cast<size_t>(number) >= list.size()) return nullptr;
    CEvent* event = list[static_cast<size_t>(number)];
    return event && event->IsDefined() ? event : nullptr;
}

// The walk up the parent chain by index from an object; *holder gets the object that held the event.
CEvent* FindInChain(CObject* start, int32_t kind, int32_t number, int32_t* holder) {
    // The nearest object wins, so a child's event hides its parent's. The walk looks parents up by
    // index rather than through parentObject, so it works before the parents are linked and
    // follows a changed index at once.
    CObject* object = start;
    for (int32_t steps = 0; object && steps < kMaxChainLength; ++steps) {
        if (CEvent* event = OwnEvent(object, kind, number)) {
            // Written on success alone; a caller that passes a holder keeps its old value when
            // nothing is found.
            if (holder) *holder = object->index;
            return event;
        }
        if (object->parent < 0) return nullptr;
        object = ObjectTypeTable_Find(object->parent);
    }
    return nullptr;
}

// FindEvent without the argument check, reporting the holder.
CEvent* FindWithCollisionRule(CObject* start, int32_t kind, int32_t number, int32_t* holder) {
    // An exact match anywhere in the object's own chain comes before any match through the other
    // object's ancestors.
    if (CEvent* event = FindInChain(start, kind, number, holder)) return event;
    if (kind != EVENT_COLLISION) return nullptr;
    // A collision event with an object also answers collisions with its descendants.
    CObject* other = ObjectTypeTable_Find(number);
    int32_t steps = 0;
    // Starts at the other object's parent because the number itself was just tried. If object 9
    // has parent 4, a lookup for 9 that fails goes on to an event for collisions with 4.
    for (int32_t ancestor = other ? other->parent : -1; ancestor >= 0 && steps < kMaxChainLength; ++steps) {
        CObject* a = ObjectTypeTable_Find(ancestor);
        // A parent index that names no object ends the search before that index is tried.
        if (!a) break;
        if (CEvent* event = FindInChain(start, kind, ancestor, holder)) return event;
        ancestor = a->parent;
    }
    return nullptr;
}

bool ReportInvalidEventArgument(int32_t kind, int32_t number) {
    if (ValidKindAndNumber(kind, number)) return false;
    // Callers still return null after this, so they do not depend on whether the error call comes
    // back.
    Code_RuntimeError("Invalid event argument", true);
    return true;
}

// True when the parent relation from this object leads back to it.
bool InCycle(const CObject* object) {
    // Follows the linked pointers, so it has meaning only after Object_LinkParents.
    int32_t steps = 0;
    for (CObject* a = object->parentObject; a && steps <= kMaxChainLength; a = a->parentObject, ++steps)
        if (a == object) return true;
    // Running out of steps also counts as a cycle. With A under B, B under C and C under B, a walk
    // from A never meets A again, and this bound is what ends it.
    return steps > kMaxChainLength;
}

// Physics block sizes: the fixed fields before the points, by bytecode version.
constexpr uint32_t kPhysicsFieldsOld = 36;
// The newer block adds three 4-byte fields, friction, awake and kinematic, to the 36 bytes of the
// older one.
constexpr uint32_t kPhysicsFieldsNew = 48;
// Eight 4-byte words: name offset, sprite, visible, solid, depth, persistent, parent and mask, in
// that order.
constexpr uint32_t kObjectFixedFields = 32;
constexpr int32_t kPhysicsBlockVersion = 6;
constexpr int32_t kPhysicsFrictionVersion = 9;

}  // namespace

// ---- CObject ----------------------------------------------------------------------------------------

CObject::CObject(int32_t index_) : index(index_) {}

CObject::~CObject() { Reset(); }

// Frees what the object owns and restores its starting state. It serves both the destructor and
// loading, so pointers are nulled after freeing and a second call does no harm.
void CObject::Reset() {
    sprite = parent = mask = -1;
    flags = kObjectResetFlags;
    depth = 0;
    parentObject = nullptr;
    CL_FREE(name);
    name = nullptr;
    CL_FREE(points);
    points = nullptr;
    pointCount = 0;
    usesPhysics = false;
    for (std::vector<CEvent*>& list : events) {
        for (CEvent* event : list) delete event;
        // Swapping with an empty vector gives the memory back, which clearing would not. The
        // events were deleted just before, as the list holds plain pointers.
        std::vector<CEvent*>().swap(list);
    }
    ClearInstanceLists();
}

void CObject::SetName(const char* text) {
    // The old name is freed before the new one is copied, so the text passed in must not be the
    // object's current name. Null and empty text both leave the object without a name.
    CL_FREE(name);
    name = text && *text ? CopyText(text) : nullptr;
}

void CObject::AdoptName(char* text) {
    CL_FREE(name);
    // Takes the pointer itself without copying. It must come from CL_ALLOC, since it is later
    // released with CL_FREE, and the caller must not free it.
    name = text;
}

// Reads the entry front to back: fixed fields, a physics block in newer versions, then the event
// table. Each span is checked before it is read. On failure the object stays partly filled, still
// in a state that Reset can free.
bool CObject::LoadFromChunk(uint32_t entryOffset, uint64_t* slotBudget) {
    Reset();
    const uint8_t* fixed = WorldFile_Span(entryOffset, kObjectFixedFields);
    if (!fixed) {
        GameFile_Damaged("object %d's entry lies outside the file", index);
        return false;
    }
    const char* text = nullptr;
    if (!GameFile_Text(LE_ReadU32(fixed), &text)) {
        GameFile_Damaged("object %d's name lies outside the file", index);
        return false;
    }
    SetName(text);
    uint32_t spriteWord = LE_ReadU32(fixed + 4);
    // Bit 31 belongs to the index only when bits 28..30 are set too (a negative index such as -1); alone it
    // is the loader's mark, which the runner panel shows.
    if ((spriteWord & 0x70000000u) == 0) {
        if (spriteWord & 0x80000000u) Platform_AddOverlaySwitches(kOverlayFlagObjectMark);
        spriteWord &= 0x7FFFFFFFu;
    }
    // 0xFFFFFFFF has bits 28 to 30 set, passes unchanged and becomes -1. 0x80000005 has none of
    // them set, so the mark is noted and removed and the sprite is 5.
    sprite = static_cast<int32_t>(spriteWord);
    // Visible is cleared as well as set, so the result does not depend on what Reset put into the
    // flags. Solid and persistent are just added to them.
    if (LE_ReadU32(fixed + 8)) flags |= OBJECT_VISIBLE;
    else flags &= ~OBJECT_VISIBLE;
    if (LE_ReadU32(fixed + 12)) flags |= OBJECT_SOLID;
    depth = static_cast<int32_t>(LE_ReadU32(fixed + 16));
    if (LE_ReadU32(fixed + 20)) flags |= OBJECT_PERSISTENT;
    // Stored as an index for now, because the parent may not have been read yet;
    // Object_LinkParents finds the pointer later.
    parent = static_cast<int32_t>(LE_ReadU32(fixed + 24));
    mask = static_cast<int32_t>(LE_ReadU32(fixed + 28));

    // The read position is 64 bits wide, so adding block sizes and point counts cannot wrap round
    // to an earlier place in the file.
    uint64_t at = static_cast<uint64_t>(entryOffset) + kObjectFixedFields;
    const int32_t version = g_Script.loaded.game.bytecodeVersion;
    // Before this version the event table follows the fixed fields directly, and the read position
    // already points at it.
    if (version >= kPhysicsBlockVersion) {
        const bool newer = version >= kPhysicsFrictionVersion;
        const uint32_t fieldBytes = newer ? kPhysicsFieldsNew : kPhysicsFieldsOld;
        const uint8_t* p = WorldFile_Span(at, fieldBytes);
        if (!p) {
            GameFile_Damaged("object %d's physics block lies outside the file", index);
            return false;
        }
        usesPhysics = LE_ReadU32(p) != 0;
        sensor = LE_ReadU32(p + 4) != 0;
        shape = static_cast<int32_t>(LE_ReadU32(p + 8));
        density = LE_ReadF32(p + 12);
        restitution = LE_ReadF32(p + 16);
        group = static_cast<int32_t>(LE_ReadU32(p + 20));
        linearDamping = LE_ReadF32(p + 24);
        angularDamping = LE_ReadF32(p + 28);
        const int32_t count = static_cast<int32_t>(LE_ReadU32(p + 32));
        if (newer) {
            friction = LE_ReadF32(p + 36);
            awake = LE_ReadU32(p + 40) != 0;
            kinematic = LE_ReadU32(p + 44) != 0;
        } else {
            // Older files lack these three fields, so they get fixed values here.
            friction = 0.2f;
            awake = true;
            kinematic = false;
        }
        at += fieldBytes;
        // A negative count is refused, and the bytes must be in the file before anything is
        // allocated. A damaged count therefore cannot cause a huge allocation. Each point is two
        // 4-byte floats.
        const uint8_t* pointBytes = count >= 0 ? WorldFile_Span(at, static_cast<uint64_t>(count) * 8) : nullptr;
        if (!pointBytes) {
            GameFile_Damaged("object %d's %d shape points do not fit in the file", index, count);
            return false;
        }
        if (count > 0) {
            points = static_cast<ObjectPoint*>(CL_ALLOC(static_cast<size_t>(count) * sizeof(ObjectPoint)));
            for (int32_t i = 0; i < count; ++i) {
                points[i].x = LE_ReadF32(pointBytes + 8 * i);
                points[i].y = LE_ReadF32(pointBytes + 8 * i + 4);
            }
        }
        pointCount = count;
        at += static_cast<uint64_t>(count) * 8;
    }

    uint32_t kinds = 0;
    // More kinds than the events array has would write past its end. Fewer are accepted, and the
    // remaining kinds stay empty.
    if (!WorldFile_U32(at, &kinds) || kinds > kEventKindCount) {
        GameFile_Damaged("object %d's event table is damaged", index);
        return false;
    }
    const uint8_t* listOffsets = WorldFile_Span(at + 4, static_cast<uint64_t>(kinds) * 4);
    if (!listOffsets) {
        GameFile_Damaged("object %d's event table lies outside the file", index);
        return false;
    }
    for (uint32_t kind = 0; kind < kinds; ++kind) {
        // The table is nested: each kind gives the offset of a list, the list holds a count and
        // entry offsets, and an entry holds the event number followed by the event's data.
        const uint32_t listOffset = LE_ReadU32(listOffsets + 4 * kind);
        uint32_t entryCount = 0;
        const uint8_t* entries = nullptr;
        if (WorldFile_U32(listOffset, &entryCount))
            entries = WorldFile_Span(static_cast<uint64_t>(listOffset) + 4, static_cast<uint64_t>(entryCount) * 4);
        // Covers both failures at once: entries is still null if the count could not be read or if
        // the offsets do not fit.
        if (!entries) {
            GameFile_Damaged("object %d's event list of kind %u lies outside the file", index, kind);
            return false;
        }
        std::vector<CEvent*>& list = events[kind];
        for (uint32_t e = 0; e < entryCount; ++e) {
            const uint32_t entry = LE_ReadU32(entries + 4 * e);
            uint32_t numberWord = 0;
            if (!WorldFile_U32(entry, &numberWord)) {
                GameFile_Damaged("object %d's event %u of kind %u lies outside the file", index, e, kind);
                return false;
            }
            const int32_t number = static_cast<int32_t>(numberWord);
            // Event numbers are key codes, other-event numbers and object indices: all in the index range.
            if (number < 0 || number >= kObjectIndexLimit) {
                GameFile_Damaged("object %d has an event of kind %u with number %d", index, kind, number);
                return false;
            }
            if (static_cast<size_t>(number) >= list.size()) {
                // The number is a position in the list, so one small entry with a large number
                // costs many slots. With 3 slots present, number 9 adds 7. The budget is shared by
                // all objects of the chunk and bounds the total; a null budget means no limit.
                const uint64_t added = static_cast<uint64_t>(number) + 1 - list.size();
                if (slotBudget && added > *slotBudget) {
                    GameFile_Damaged("object %d's event numbers need more event slots than the OBJT chunk "
                                              "can describe",
                                              index);
                    return false;
                }
                if (slotBudget) *slotBudget -= added;
                // Skipped numbers become null slots, which OwnEvent reports as absent.
                list.resize(static_cast<size_t>(number) + 1, nullptr);
            }
            CEvent*& slot = list[static_cast<size_t>(number)];
            // A number that occurs twice loads into the same event again, so the first one is not
            // leaked.
            if (!slot) slot = new CEvent();
            if (!slot->Load(entry + 4)) return false;
        }
    }
    return true;
}

CEvent* CObject::GetEvent(int32_t kind, int32_t number) {
    if (ReportInvalidEventArgument(kind, number)) return nullptr;
    // Looks at this object alone, without parents; FindEvent is the inherited lookup.
    return OwnEvent(this, kind, number);
}

CEvent* CObject::GetOrCreateEvent(int32_t kind, int32_t number) {
    if (ReportInvalidEventArgument(kind, number)) return nullptr;
    std::vector<CEvent*>& list = events[kind];
    if (static_cast<size_t>(number) >= list.size()) {
        const size_t from = list.size();
        list.resize(static_cast<size_t>(number) + 1, nullptr);
        // Fills the whole gap with new events, unlike the loader, which leaves nulls. Asking for
        // number 5 in a list of 2 creates events 2 to 5. Older null slots stay null, so the
        // requested slot is checked once more below.
        for (size_t i = from; i < list.size(); ++i) list[i] = new CEvent();
    }
    CEvent*& slot = list[static_cast<size_t>(number)];
    if (!slot) slot = new CEvent();
    return slot;
}

CEvent* CObject::FindEvent(int32_t kind, int32_t number, int32_t* holder) {
    if (ReportInvalidEventArgument(kind, number)) return nullptr;
    return FindWithCollisionRule(this, kind, number, holder);
}

bool CObject::HasEvent(int32_t kind, int32_t number) {
    // An invalid kind or number simply gives false, with no runtime error. The other object's
    // ancestors are not considered for collisions, so the answer can differ from FindEvent.
    return ValidKindAndNumber(kind, number) && FindInChain(this, kind, number, nullptr) != nullptr;
}

bool CObject::HasAncestor(int32_t ancestor) {
    int32_t steps = 0;
    // Starts at the parent, so an object does not count as its own ancestor.
    for (CObject* object = ObjectTypeTable_Find(parent); object && steps < kMaxChainLength;
         object = ObjectTypeTable_Find(object->parent), ++steps) {
        if (object->index == ancestor) return true;
    }
    return false;
}

void CObject::AddInstance(CInstance* instance) {
    Append(ownInstances, instance);
    int32_t steps = 0;
    // The instance enters the list of this object and of each linked ancestor, which lets a
    // parent's list cover its descendants. Parents must be linked before instances are added.
    for (CObject* object = this; object && steps <= kMaxChainLength; object = object->parentObject, ++steps)
        Append(object->allInstances, instance);
}

void CObject::RemoveInstance(CInstance* instance) {
    RemoveFirst(ownInstances, instance);
    int32_t steps = 0;
    // Has to walk the same chain that AddInstance walked. If parentObject changes in between, the
    // instance stays behind in the former ancestors' lists.
    for (CObject* object = this; object && steps <= kMaxChainLength; object = object->parentObject, ++steps)
        RemoveFirst(object->allInstances, instance);
}

void CObject::ClearInstanceLists() {
    // Touches this object's lists alone; the ancestors' lists still hold the same instances
    // afterwards.
    FreeNodes(ownInstances);
    FreeNodes(allInstances);
}

// ---- The table --------------------------------------------------------------------------------------

void Object_Init() {
    // Clearing the table leaves the count as it is, so the count is reset separately.
    ObjectTypeTable_Clear();
    g_World.objects.count = 0;
}

bool Object_LoadAll(const uint8_t* body, uint32_t length, const uint8_t*) {
    Object_Init();
    if (length < 4) {
        GameFile_Damaged("the OBJT chunk is too short");
        return false;
    }
    const uint32_t count = LE_ReadU32(body);
    // Compares by division so that a large count cannot overflow. A chunk of 20 bytes has room for
    // (20 - 4) / 4 = 4 offsets.
    if (count > kObjectIndexLimit || count > (length - 4) / 4) {
        GameFile_Damaged("the OBJT chunk lists %u objects in %u bytes", count, length);
        return false;
    }
    g_World.objects.count = static_cast<int32_t>(count);
    // The allowance grows with the chunk, so a small damaged chunk cannot demand a large amount of
    // event memory.
    uint64_t slotBudget = kEventSlotsBase + kEventSlotsPerChunkByte * length;
    const bool read = ChunkEntries_Each(body + 4, count, [&slotBudget](uint32_t i, uint32_t entry) {
        auto* object = new CObject(static_cast<int32_t>(i));
        // The object goes into the table before it is loaded. The table then owns it even when
        // loading fails, and the next clear frees it.
        Table()[object->index] = object;
        IndexEntry(object->index, object);
        return object->LoadFromChunk(entry, &slotBudget);
    });
    if (!read) return false;
    // Done after all entries are read, because a parent can have a higher index than its child.
    Object_LinkParents();
    // Instance lists are kept through the parent pointers: a cycle would never end.
    for (auto& [index, object] : Table()) {
        if (InCycle(object)) {
            GameFile_Damaged("object %d is its own ancestor", index);
            return false;
        }
    }
    return true;
}

bool Object_Prepare() {
    DebugConsole->Output("Preparing %d objects:\n", g_World.objects.count);
    for (auto& [index, object] : InTableOrder()) {
        DebugConsole->Output("\tObjects %d: %s\n", index, object->name ? object->name : "");
        // Set before the object's events are prepared, so that it names their owner during that
        // work.
        Script_SetEventObject(index);
        for (std::vector<CEvent*>& list : object->events) {
            // The first event that cannot be prepared ends the run, and the parents are not linked
            // again in that case.
            for (CEvent* event : list)
                if (event && !event->Prepare()) return false;
        }
    }
    Object_LinkParents();
    return true;
}

bool Object_Exists(int32_t index) { return ObjectTypeTable_Find(index) != nullptr; }

const char* Object_GetName(int32_t index) {
    CObject* object = ObjectTypeTable_Find(index);
    return object && object->name ? object->name : "<undefined>";
}

int32_t Object_FindByName(const char* name) {
    if (!name) return -1;
    int32_t found = -1;
    for (auto& [index, object] : Table()) {
        if (!object->name || strcmp(object->name, name) != 0) continue;
        // When several objects share a name, the first in table order is chosen, not the lowest
        // index. With the same name at 3 and 512 the result is 512, which sits in bucket 0.
        if (found < 0 || BeforeInTableOrder(index, found)) found = index;
    }
    return found;
}

// One above the highest index in use so far, not the number of living objects: deleting an object
// does not lower it.
int32_t Object_Count() { return g_World.objects.count; }

int32_t Object_Add() {
    // New objects go in at the count, so a deleted object's index is not handed out again.
    const int32_t index = g_World.objects.count;
    if (index >= kObjectIndexLimit) return -1;
    auto* object = new CObject(index);
    char name[32];
    snprintf(name, sizeof name, "__newobject%d", index);
    object->SetName(name);
    // The table owns the object from here on, and inserting it raises the count for the next call.
    ObjectTypeTable_Insert(index, object);
    return index;
}

bool Object_Delete(int32_t index) {
    auto found = Table().find(index);
    if (found == Table().end()) return false;
    CObject* object = found->second;
    // Removed from the map and the index vector first, so a lookup during the cleanup below no
    // longer finds the object.
    Table().erase(found);
    IndexEntry(index, nullptr);
    // Nothing may keep pointing at the object: its instances leave every list and forget it, and its
    // children lose their parent pointer.
    while (object->ownInstances.head) {
        // Takes the head each time, since RemoveInstance frees that node and takes the instance
        // out of the ancestors' lists too. The list gets shorter with each round, which ends the
        // loop.
        CInstance* instance = object->ownInstances.head->instance;
        object->RemoveInstance(instance);
        // Cleared only if it still points here; an instance that has already changed to another
        // object keeps the new one.
        if (instance->object == object) instance->object = nullptr;
        if (instance->pendingOldObject == object) instance->pendingOldObject = nullptr;
    }
    // Instances changing to this object are not in its lists yet.
    const PtrList& changing = g_World.room.objectChangeList;
    for (int32_t i = 0; i < changing.count; ++i)
        if (changing.items[i]->object == object) changing.items[i]->object = nullptr;
    for (auto& entry : Table())
        if (entry.second->parentObject == object) entry.second->parentObject = nullptr;
    std::vector<CollisionPair>& pairs = g_World.objects.collisionPairs;
    // Erasing moves the next pair into position i, so i advances only when nothing was erased.
    for (size_t i = 0; i < pairs.size();) {
        if (pairs[i].firstObject == object || pairs[i].secondObject == object) pairs.erase(pairs.begin() + static_cast<std::ptrdiff_t>(i));
        else ++i;
    }
    // Comes last, because the steps above compare against the object's address and use its lists.
    delete object;
    return true;
}

void Object_LinkParents() {
    for (auto& [index, object] : Table()) {
        if (object->parent < 0 || object->parent >= kObjectIndexLimit) continue;
        // A parent index that names no object leaves parentObject as it was.
        if (CObject* parent = ObjectTypeTable_Find(object->parent)) object->parentObject = parent;
    }
}

void Object_ClearAllInstanceLists() {
    // Clearing all objects together keeps the lists consistent, as an instance appears in several
    // of them.
    for (auto& entry : Table()) entry.second->ClearInstanceLists();
}

void Object_Shutdown() { Object_Init(); }

void ObjectTypeTable_Insert(int32_t index, CObject* object) {
    CObject*& entry = Table()[index];
    // The table takes ownership, so a different object at this index is deleted. Inserting the
    // same object again must not free it.
    if (entry && entry != object) delete entry;
    entry = object;
    IndexEntry(index, object);
    if (index >= g_World.objects.count) g_World.objects.count = index + 1;
}

CObject* ObjectTypeTable_Find(int32_t index) {
    const std::vector<CObject*>& byIndex = g_World.objects.objectsByIndex;
    // The cast turns a negative index into a very large number, so one comparison rejects both
    // ends: -1 becomes 4294967295.
    if (static_cast<uint32_t>(index) < byIndex.size()) return byIndex[static_cast<size_t>(index)];
    if (index >= 0 && index < kObjectIndexLimit) return nullptr;  // past the last index the table holds
    // Reached for indices outside the vector's range, which IndexEntry does not mirror.
    auto found = Table().find(index);
    return found == Table().end() ? nullptr : found->second;
}

void ObjectTypeTable_Clear() {
    for (auto& entry : Table()) delete entry.second;
    Table().clear();
    g_World.objects.objectsByIndex.clear();
}

// ---- Per-event object lists and collision pairs -----------------------------------------------------

namespace {

// The highest event number with a list, per kind; -1 none. Draw lists only number 0; kind 11 none.
constexpr int32_t kListedUpTo[kEventKindCount] = {0, 0, 12, 16, -1, 128, 128, 128, 0, 128, 128, -1};

void RefillList(int32_t kind, int32_t number) {
    std::vector<int32_t>& list = g_World.objects.eventLists[kind][number];
    list.clear();
    for (auto& [index, object] : Table()) {
        // The map runs in ascending index order, so nothing after this point can be below the
        // count either.
        if (index >= g_World.objects.count) break;
        // Inherited events count, so an object without the event itself is listed when an ancestor
        // has it.
        if (FindWithCollisionRule(object, kind, number, nullptr)) {
            // Grows by 5 entries when full, as the lists always have.
            if (list.size() == list.capacity()) list.reserve(list.capacity() + 5);
            list.push_back(index);
        }
    }
}

}  // namespace

void ObjectLists_Build() {
    for (int32_t kind = 0; kind < kEventKindCount; ++kind) {
        if (kind == EVENT_COLLISION) {
            // Collisions are handled through the pair table built at the end, so these lists stay
            // empty.
            for (std::vector<int32_t>& list : g_World.objects.eventLists[kind]) list.clear();
            continue;
        }
        for (int32_t number = 0; number < kEventListNumbers; ++number) {
            // Numbers above a kind's limit are emptied instead of searched. A limit of 12 refills
            // 0 to 12; a limit of -1 refills none.
            if (number <= kListedUpTo[kind]) RefillList(kind, number);
            else g_World.objects.eventLists[kind][number].clear();
        }
    }
    ObjectLists_BuildCollisionPairs();
}

void ObjectLists_BuildCollisionPairs() {
    std::vector<CollisionPair>& pairs = g_World.objects.collisionPairs;
    // Releases the storage as well, so the capacity starts again from nothing before growing in
    // fives.
    std::vector<CollisionPair>().swap(pairs);
    const int32_t count = g_World.objects.count;
    bool allPhysics = true;
    for (auto& entry : Table()) allPhysics = allPhysics && entry.second->usesPhysics;
    // Pairs are left out when the option is on and at least one object is not a physics object.
    // The partner flags below are still set in that case.
    const bool treeOnly = !allPhysics && g_World.variables.collisionTreeOption;
    for (auto& [i, object] : Table()) {
        for (int32_t j = 0; j < count; ++j) {
            if (!FindWithCollisionRule(object, EVENT_COLLISION, j, nullptr)) continue;
            // Can be null when an event names an index whose object is missing; the pair is then
            // stored with a null second object.
            CObject* partner = ObjectTypeTable_Find(j);
            object->SetCollisionPartnerFlag();
            if (partner) partner->SetCollisionPartnerFlag();
            if (treeOnly) continue;
            // Two objects that each handle the other should give one pair. If 2 and 5 both do, 2
            // is visited first and stores (2, 5); later 5 against 2 is looked up as (2, 5) and
            // skipped. This relies on the map's ascending order, since pairs are stored as visited
            // and not sorted.
            const int32_t low = i < j ? i : j, high = i < j ? j : i;
            bool known = false;
            for (const CollisionPair& pair : pairs) known = known || (pair.first == low && pair.second == high);
            if (known) continue;
            if (pairs.size() == pairs.capacity()) pairs.reserve(pairs.capacity() + 5);
            pairs.push_back(CollisionPair{i, j, object, partner, 1});
        }
    }
}

void ObjectLists_Free() {
    // Swapping with empty vectors returns the memory, where clearing would keep it.
    for (auto& kind : g_World.objects.eventLists)
        for (std::vector<int32_t>& list : kind) std::vector<int32_t>().swap(list);
    std::vector<CollisionPair>().swap(g_World.objects.collisionPairs);
}

const std::vector<int32_t>& ObjectLists_Get(int32_t kind, int32_t number) {
    // Static, so the reference returned for an invalid kind or number stays valid after the call.
    static const std::vector<int32_t> kNone;
    if (kind < 0 || kind >= kEventKindCount || number < 0 || number >= kEventListNumbers) return kNone;
    return g_World.objects.eventLists[kind][number];
}

// Refers to the live table: a rebuild or an object's deletion changes it, so pointers to single
// pairs must not be kept across those.
const std::vector<CollisionPair>& ObjectLists_CollisionPairs() { return g_World.objects.collisionPairs; }
