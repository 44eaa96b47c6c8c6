// Collision detection: the once-per-step pass that finds overlapping instances whose objects have a
// collision event and performs those events, and the upkeep of the R-tree it searches when the
// collision-tree option is on (the collision pair table of the object types is walked otherwise).
//
// The pass searches around the instances that moved, were created, were found colliding or animate a precise
// mask. Each instance remembers the rectangle it was filed under and the leaf its entry is in, so removal
// goes straight to the entry, and destroying an instance outside the tree costs nothing. The tree belongs to one room and is rebuilt on entering another;
// deactivated instances stay filed but never collide. The step runs the pass after the other events unless a
// physics world stepped, which raises its own collision events.
//
// Place queries test candidates as the tree search finds them and stop at the first hit where only yes or no is
// asked. The querying instance is refiled at its trial position as before, since the tree's shape, and so the
// order collision events fire in, depends on it; nodes know their parents, so a refile removes from the leaf
// upwards and leaves the tree a search-based removal would.
#pragma once
#include <cstdint>

#include "world/collision_tree.h"

class CInstance;
class CRoom;
struct InstanceBox;

// An instance's filing as a map's find gives it: end() (no instance) for one the tree does not hold.
struct CollisionFiling {
    CInstance* first = nullptr;
    RTreeRect second{};
    const CollisionFiling* operator->() const { return this; }
    bool operator==(const CollisionFiling& other) const { return first == other.first; }
};
// Reads the filings the instances keep, for diagnostics and tests.
struct CollisionFilingView {
    CollisionFiling find(CInstance* instance) const;
    CollisionFiling end() const { return {}; }
};

// The upkeep below does nothing while the collision-tree option is off.
// Puts the instance at the front of the moved list and then of the check list.
void Collision_MarkMoved(CInstance* instance);
void Collision_MarkForCheck(CInstance* instance);
// Brings the tree entry of every moved instance up to date; the moved list ends empty.
void Collision_UpdateMoved();
// An instance joins the current room: its box goes into the tree and it searches in the next pass.
void Collision_AddInstance(CInstance* instance);
// The end of every box computation: refiles the instance's tree entry under its new box.
void Collision_UpdateInstance(CInstance* instance, const InstanceBox& oldBox);
// The instance's destructor: out of the tree and both lists.
void Collision_RemoveInstance(CInstance* instance);
// A tree made while a room was being filled, before it became current, belongs to that room: its entries
// stay as they were filed instead of being rebuilt in the room's first pass. `generationBefore` is
// Collision_TreeGeneration from before the filling; a tree made earlier (by a load) is rebuilt as before.
uint32_t Collision_TreeGeneration();
void Collision_TreeBelongsTo(const CRoom* room, uint32_t generationBefore);
// Deletes the tree (many instances are about to be freed); Collision_RebuildTree makes it again.
void Collision_DropTree();
void Collision_RebuildTree();
// The tree of the current room, rebuilt first when it was made for another room; null with the option
// off or before any instance joined.
RTree* Collision_GetTree();
// The place queries' exclusion test: excludes nothing.
bool Collision_IsExcluded(CInstance* instance);

// The step's collision pass.
void HandleCollision();
// One pair found by the pass: tested, then both events performed (solids moved back around them).
void Collision_ProcessPair(CInstance* query, CInstance* found);

// Frees the tree and empties the lists and candidates (world reset).
void Collision_Free();
