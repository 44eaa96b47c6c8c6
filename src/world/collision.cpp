// The collision pass and the upkeep of the collision R-tree.
#include "world/collision.h"

#include <algorithm>
#include <cstddef>

#include "graphics/profile_section.h"
#include "script/instance.h"
#include "world/event_perform.h"
#include "world/instance_collision.h"
#include "world/instance_geometry.h"
#include "world/instance_services.h"
#include "world/object_type.h"
#include "world/path_follow.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

constexpr int32_t kTreeChunkNodes = 1024;

WorldCollisionState& State() { return g_World.collision; }
bool TreeMode() { return g_World.variables.collisionTreeOption; }

// ---- The moved and check lists: circular, headed, linked through the instances.

InstanceLink& Head(InstanceLink*& list) {
    if (!list) {
        list = new InstanceLink;
        list->next = list->previous = list;
        list->owner = nullptr;
    }
    return *list;
}

void Unlink(InstanceLink& link) {
    if (!link.owner) return;
    link.previous->next = link.next;
    link.next->previous = link.previous;
    link.next = link.previous = &link;
    link.owner = nullptr;
}

void PushFront(InstanceLink*& list, InstanceLink& link) {
    Unlink(link);
    InstanceLink& head = Head(list);
    link.next = head.next;
    link.previous = &head;
    head.next->previous = &link;
    head.next = &link;
    link.owner = &head;
}

// The links sit at fixed places in the instance; the pointer arithmetic finds the instance again.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
CInstance* FromMovedLink(InstanceLink* link) {
    return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - offsetof(CInstance, movedLink));
}
CInstance* FromCheckLink(InstanceLink* link) {
    return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - offsetof(CInstance, collisionCheckLink));
}
#pragma GCC diagnostic pop

void EmptyList(InstanceLink*& list) {
    if (!list) return;
    while (list->next != list) Unlink(*list->next);
}

// ---- The tree.

RTreeRect Normalised(const InstanceBox& box) {
    RTreeRect r;
    r.min[0] = std::min(box.left, box.right);
    r.max[0] = std::max(box.left, box.right);
    r.min[1] = std::min(box.top, box.bottom);
    r.max[1] = std::max(box.top, box.bottom);
    return r;
}

bool TakesPart(const CInstance* instance) {
    return !instance->i_marked && !instance->i_deactivated && instance->object &&
           (instance->object->flags & OBJECT_COLLISIONS) != 0;
}

// Told by the tree where an instance's entry went.
void TrackLeaf(CInstance* instance, void* leaf, void*) { instance->treeFiling.leaf = leaf; }

// Every tree made gets a number no earlier tree had, so a filing left from a dropped tree reads as none.
uint32_t g_treesMade = 0;

RTree& Tree() {
    if (!State().tree) {
        State().tree = new RTree(kTreeChunkNodes);
        State().tree->SetLeafTracker(TrackLeaf, nullptr);
        State().treeGeneration = ++g_treesMade;
        State().treeRoom = g_World.room.current;
    }
    return *State().tree;
}

// Whether the instance has an entry in the current tree.
bool IsFiled(const CInstance* instance) {
    return instance->treeFiling.leaf && State().tree && instance->treeFiling.tree == State().treeGeneration;
}

RTreeRect FiledRect(const CInstance* instance) {
    const InstanceTreeFiling& f = instance->treeFiling;
    return RTreeRect{{f.min[0], f.min[1]}, {f.max[0], f.max[1]}};
}

// Takes a filed instance's entry out of the tree: from its leaf, or by a search should that fail.
void RemoveEntry(CInstance* instance) {
    RTree& tree = *State().tree;
    if (tree.RemoveFromLeaf(instance->treeFiling.leaf, instance)) return;
    if (tree.Remove(FiledRect(instance), instance)) tree.RemoveAnywhere(instance);
}

// Takes the instance's entry out of the tree wherever it is filed; false when it has none.
bool Unfile(CInstance* instance) {
    if (!IsFiled(instance)) return false;
    RemoveEntry(instance);
    instance->treeFiling.leaf = nullptr;
    return true;
}

// Files the instance's entry under the rectangle (the tracker records its leaf).
void FileUnder(CInstance* instance, const RTreeRect& r) {
    InstanceTreeFiling& f = instance->treeFiling;
    f.min[0] = r.min[0];
    f.min[1] = r.min[1];
    f.max[0] = r.max[0];
    f.max[1] = r.max[1];
    f.tree = State().treeGeneration;
    State().tree->Insert(r.min, r.max, instance);
}

void File(CInstance* instance, const InstanceBox& box) {
    Tree();
    FileUnder(instance, Normalised(box));
}

// The tree belongs to one room: entering another (or coming back to a persistent one) builds it anew
// from that room's instances, each of which then searches in the next pass.
void SyncWithRoom() {
    if (!State().tree || State().treeRoom == g_World.room.current) return;
    EmptyList(State().movedList);
    EmptyList(State().checkList);
    Collision_DropTree();
    Collision_RebuildTree();
    if (CRoom* room = g_World.room.current) {
        for (CInstance* instance = room->activeInstances.head; instance; instance = instance->next) {
            if (!instance->i_marked && !instance->i_deactivated) PushFront(State().checkList, instance->collisionCheckLink);
        }
    }
}

const InstanceBox& FreshBox(CInstance* instance) { return Instance_GetBoundingBox(instance); }

CSprite* CollisionSprite(const CInstance* instance) {
    return Sprite_Get(instance->i_maskindex >= 0 ? instance->i_maskindex : instance->i_spriteindex);
}

bool HasCollisionEvent(CInstance* self, CInstance* other) {
    return self->object && self->object->FindEvent(EVENT_COLLISION, other->i_objindex) != nullptr;
}

bool SearchCallback(CInstance* found, void* context) {
    auto* query = static_cast<CInstance*>(context);
    State().candidatesExamined++;
    // Deactivated instances keep their entry but take no part.
    if (found == query || found->i_deactivated || found->collisionStamp == State().passNumber) return true;
    if (!HasCollisionEvent(query, found) && !HasCollisionEvent(found, query)) return true;
    std::vector<CollisionCandidate>& candidates = State().candidates;
    if (candidates.size() == candidates.capacity()) candidates.reserve(2 * std::max<size_t>(candidates.capacity(), 32));
    candidates.push_back({query, found});
    return true;
}

void MoveBack(CInstance* instance) {
    Instance_SetPosition(instance, instance->i_xprevious, instance->i_yprevious);
    Instance_SetPathPosition(instance, instance->i_pathpositionprevious);
}

void MoveOn(CInstance* instance) {
    Instance_AdvancePath(instance);
    Instance_SetPosition(instance, static_cast<float>(static_cast<double>(instance->i_x) + instance->i_hspeed),
                          static_cast<float>(static_cast<double>(instance->i_y) + instance->i_vspeed));
}

// Both events of a pair that collides, solids moved back around them.
void Collide(CInstance* a, CInstance* b) {
    if (a->i_solid || b->i_solid) {
        MoveBack(a);
        MoveBack(b);
    }
    PerformEvent_Instance(a, b, EVENT_COLLISION, b->i_objindex);
    PerformEvent_Instance(b, a, EVENT_COLLISION, a->i_objindex);
    if (a->i_solid || b->i_solid) {
        MoveOn(a);
        MoveOn(b);
        if (Instance_CollisionInstance(a, b, true)) {
            MoveBack(a);
            MoveBack(b);
        }
    }
}

void TreePass() {
    WorldCollisionState& s = State();
    SyncWithRoom();
    s.candidates.clear();
    s.keepList.clear();
    if (s.tree) {
        Collision_UpdateMoved();
        InstanceLink& head = Head(s.checkList);
        for (InstanceLink* link = head.next; link != &head;) {
            InstanceLink* next = link->next;
            CInstance* instance = FromCheckLink(link);
            if (!instance->i_marked && !instance->i_deactivated) {
                RTreeRect r = Normalised(FreshBox(instance));
                s.tree->Search(r.min, r.max, SearchCallback, instance);
                // A precise animated mask changes with the frame even when the instance stays put.
                CSprite* sprite = CollisionSprite(instance);
                if (instance->i_precise && sprite && sprite->frameCount > 1) s.keepList.push_back(instance);
                instance->collisionStamp = s.passNumber;
            }
            Unlink(*link);
            link = next;
        }
    }
    s.passNumber++;
    EmptyList(s.checkList);
    for (CInstance* instance : s.keepList) PushFront(s.checkList, instance->collisionCheckLink);
    s.passRunning = true;
    // Events may add candidates' instances to the lists but never to the candidates.
    for (size_t i = 0; i < s.candidates.size(); ++i) {
        CollisionCandidate pair = s.candidates[i];
        if (pair.query && pair.found) Collision_ProcessPair(pair.query, pair.found);
    }
    s.passRunning = false;
}

void PairPass() {
    // A copy: events may delete objects, which edits the table.
    const std::vector<CollisionPair> pairs = ObjectLists_CollisionPairs();
    for (const CollisionPair& pair : pairs) {
        CObject* first = ObjectTypeTable_Find(pair.first);
        CObject* second = ObjectTypeTable_Find(pair.second);
        if (!first || !second || !first->ownInstances.head) continue;
        int64_t stamp = g_World.room.eventPassCounter++;
        auto usable = [stamp](const CInstance* instance) {
            return !instance->i_marked && !instance->i_deactivated && instance->creationStamp <= stamp;
        };
        // An event that deletes either object frees the lists being walked: the pair ends there.
        auto objectsStay = [&] {
            return ObjectTypeTable_Find(pair.first) == first && ObjectTypeTable_Find(pair.second) == second;
        };
        bool stays = true;
        for (ObjectInstanceNode* node = first->ownInstances.head; node && stays;) {
            ObjectInstanceNode* nextNode = node->next;
            CInstance* s = node->instance;
            if (usable(s)) {
                for (ObjectInstanceNode* other = second->ownInstances.head; other && stays;) {
                    ObjectInstanceNode* nextOther = other->next;
                    CInstance* t = other->instance;
                    if (usable(t) && Instance_CollisionInstance(s, t, true)) {
                        State().collisionsProcessed++;
                        Collide(s, t);
                        stays = objectsStay();
                    }
                    other = nextOther;
                }
            }
            node = nextNode;
        }
    }
}

}  // namespace

void Collision_MarkMoved(CInstance* instance) {
    if (!TreeMode()) return;
    PushFront(State().movedList, instance->movedLink);
    PushFront(State().checkList, instance->collisionCheckLink);
}

void Collision_MarkForCheck(CInstance* instance) {
    if (!TreeMode()) return;
    PushFront(State().checkList, instance->collisionCheckLink);
}

void Collision_UpdateMoved() {
    if (!TreeMode()) return;
    InstanceLink& head = Head(State().movedList);
    while (head.next != &head) {
        InstanceLink* link = head.next;
        CInstance* instance = FromMovedLink(link);
        Unlink(*link);
        if (!instance->i_marked && !instance->i_deactivated) Instance_ComputeBoundingBox(instance);
    }
}

void Collision_AddInstance(CInstance* instance) {
    if (!TreeMode()) return;
    Tree();
    Instance_ComputeBoundingBox(instance);
    Collision_MarkForCheck(instance);
}

void Collision_UpdateInstance(CInstance* instance, const InstanceBox&) {
    if (!TreeMode() || !TakesPart(instance)) return;
    Tree();
    // Every computation files the entry anew, an unchanged box too: where the entry lands decides the
    // order in which searches find it. It leaves from where it is filed, not from the old box: a box set
    // by other means (a skeleton's) would leave the entry behind under a rectangle no removal looks in.
    if (IsFiled(instance)) RemoveEntry(instance);
    FileUnder(instance, Normalised(instance->i_bbox));
}

void Collision_RemoveInstance(CInstance* instance) {
    WorldCollisionState& s = State();
    Unfile(instance);
    Unlink(instance->movedLink);
    Unlink(instance->collisionCheckLink);
    if (s.passRunning) {
        for (CollisionCandidate& pair : s.candidates) {
            if (pair.query == instance || pair.found == instance) pair = {nullptr, nullptr};
        }
    }
}

uint32_t Collision_TreeGeneration() { return State().tree ? State().treeGeneration : 0; }

void Collision_TreeBelongsTo(const CRoom* room, uint32_t generationBefore) {
    if (State().tree && !State().treeRoom && State().treeGeneration != generationBefore) State().treeRoom = room;
}

void Collision_DropTree() {
    delete State().tree;
    State().tree = nullptr;
    State().treeRoom = nullptr;
}

void Collision_RebuildTree() {
    if (!TreeMode()) return;
    Collision_DropTree();
    Tree();
    CRoom* room = g_World.room.current;
    if (!room) return;
    for (CInstance* instance = room->activeInstances.head; instance; instance = instance->next) {
        if (!TakesPart(instance)) continue;
        if (instance->boxDirty) Instance_ComputeBoundingBox(instance);
        else File(instance, instance->i_bbox);
    }
}

CollisionFiling CollisionFilingView::find(CInstance* instance) const {
    if (!IsFiled(instance)) return {};
    return CollisionFiling{instance, FiledRect(instance)};
}

RTree* Collision_GetTree() {
    if (!TreeMode()) return nullptr;
    SyncWithRoom();
    return State().tree;
}

bool Collision_IsExcluded(CInstance*) { return false; }

void HandleCollision() {
    ProfileSection section(profile_section::kHandleCollision);
    WorldCollisionState& s = State();
    s.candidatesExamined = 0;
    s.collisionsProcessed = 0;
    if (TreeMode()) TreePass();
    else PairPass();
}

void Collision_ProcessPair(CInstance* query, CInstance* found) {
    if (!Instance_CollisionInstance(query, found, true)) return;
    State().collisionsProcessed++;
    // A lasting overlap is found again in the next pass.
    Collision_MarkForCheck(found);
    Collide(query, found);
}

void Collision_Free() {
    WorldCollisionState& s = State();
    EmptyList(s.movedList);
    EmptyList(s.checkList);
    delete s.movedList;
    delete s.checkList;
    s.movedList = s.checkList = nullptr;
    Collision_DropTree();
    s.candidates.clear();
    s.keepList.clear();
}
