// Run commands behind the instance, room and game built-ins.
#include "world/run_command.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "platform/console.h"
#include "platform/crt.h"
#include "platform/pi.h"
#include "script/builtin_in_place.h"
#include "script/runtime_error.h"
#include "script/state_setters.h"
#include "world/event_perform.h"
#include "world/collision.h"
#include "world/event_perform.h"
#include "world/instance_collision.h"
#include "world/instance_geometry.h"
#include "world/instance_object.h"
#include "world/instance_services.h"
#include "world/views.h"

namespace {

constexpr int32_t kEventCreate = 0;
constexpr int32_t kEventDestroy = 1;

void ErrorWithNumber(const char* message, int32_t number, bool fatal) {
    char text[128];
    snprintf(text, sizeof text, "%s%d", message, number);
    Code_RuntimeError(text, fatal);
}

CInstance* Created(CInstance* instance) {
    if (!instance) return nullptr;
    PerformEvent_Instance(instance, instance, kEventCreate, 0);
    instance->createEventDone = true;
    return instance;
}

void Abort() { Script_SetPendingRoom(kPendingAbort); }

}  // namespace

// ---- Instances ------------------------------------------------------------------------------------------

CInstance* Command_CreateInstance(int32_t objectIndex, float x, float y) {
    if (!Object_Exists(objectIndex)) {
        ErrorWithNumber("Creating instance for non-existing object: ", objectIndex, false);
        return nullptr;
    }
    if (!g_World.room.current) return nullptr;
    return Created(g_World.room.current->CreateInstance(x, y, objectIndex));
}

CInstance* Command_CreateInstanceDepth(int32_t objectIndex, float x, float y, int32_t depth) {
    if (!Object_Exists(objectIndex)) {
        ErrorWithNumber("Creating instance for non-existing object: ", objectIndex, false);
        return nullptr;
    }
    if (!g_World.room.current) return nullptr;
    return Created(g_World.room.current->CreateInstanceDepth(x, y, depth, objectIndex));
}

void Command_DestroyInstance(CInstance* instance) {
    if (!instance || instance->destroyEventDone) return;
    instance->destroyEventDone = true;
    PerformEvent_Instance(instance, instance, kEventDestroy, 0);
    instance->i_marked = true;
    World_NoteInstancesChanged();
    g_World.room.destroyedCount++;
}

void Command_ChangeInstance(CInstance* instance, int32_t objectIndex, bool performEvents) {
    if (!Object_Exists(objectIndex)) {
        ErrorWithNumber("Asking to change into non-existing object: ", objectIndex, false);
        return;
    }
    if (!instance || instance->i_objindex == objectIndex) return;
    if (performEvents && !instance->destroyEventDone) PerformEvent_Instance(instance, instance, kEventDestroy, 0);
    Instance_ChangeObject(instance, objectIndex);
    if (performEvents) PerformEvent_Instance(instance, instance, kEventCreate, 0);
}

void Command_SetSprite(CInstance* instance, int32_t spriteIndex) {
    if (!Sprite_IsValid(spriteIndex)) {
        ErrorWithNumber("Setting instance to non-existing sprite: ", spriteIndex, false);
        return;
    }
    if (instance) Instance_SetSpriteIndex(instance, spriteIndex);
}

// ---- Room and game --------------------------------------------------------------------------------------

void Command_RoomGoto(int32_t room) {
    Script_SetPendingRoom(room);
    if (!Room_Exists(room)) {
        ErrorWithNumber("Unexisting room number: ", room, true);
        Abort();
    }
}

namespace {

// The room number the current room was made from; -1 without one.
int32_t CurrentRoomIndex() { return g_World.room.current ? g_World.room.current->roomIndex : -1; }

}  // namespace

void Command_RoomPrevious() {
    if (CurrentRoomIndex() == Room_First()) {
        Code_RuntimeError("Moving to previous room before the first room.", true);
        Abort();
        return;
    }
    Command_RoomGoto(Room_Previous(CurrentRoomIndex()));
}

void Command_RoomNext() {
    if (CurrentRoomIndex() == Room_Last()) {
        Code_RuntimeError("Moving to next room after the last room.", true);
        Abort();
        return;
    }
    Command_RoomGoto(Room_Next(CurrentRoomIndex()));
}

void Command_RoomRestart() { Command_RoomGoto(CurrentRoomIndex()); }

void Command_EndGame() { Script_SetPendingRoom(kPendingEndGame); }

void Command_RestartGame() { Script_SetPendingRoom(kPendingRestartGame); }

void Run_SetCurrentRoom(CRoom* room) {
    g_World.room.current = room;
    World_NoteInstancesChanged();
    Views_PublishRoom();
}

// ---- Counting and searching -----------------------------------------------------------------------------

bool Command_Eligible(const CInstance* instance) { return instance && !instance->i_marked && !instance->i_deactivated; }

namespace {

// What is kept for a selection, when anything is: all (-3) is the first entry, object i entry i + 1 (the other
// selections fall past the end, which no object index below kFirstInstanceId reaches). An entry is only ever
// taken for an object that exists, and a change of the objects counts as a change of the instances, so an entry
// taken at the current count names an object that exists.
const InstanceCountEntry* KeptEntry(int32_t selection) {
    const size_t at = selection == kSelectAll ? 0 : static_cast<size_t>(static_cast<uint32_t>(selection)) + 1;
    const std::vector<InstanceCountEntry>& kept = g_World.room.instanceCounts;
    return at < kept.size() ? &kept[at] : nullptr;
}

// ... made for all or an object that exists; null for any other selection.
InstanceCountEntry* KeptFor(int32_t selection) {
    size_t at;
    if (selection == kSelectAll) {
        at = 0;
    } else if (selection >= 0 && selection < kFirstInstanceId && ObjectTypeTable_Find(selection)) {
        at = static_cast<size_t>(selection) + 1;
    } else {
        return nullptr;
    }
    std::vector<InstanceCountEntry>& kept = g_World.room.instanceCounts;
    if (at >= kept.size()) kept.resize(at + 1);
    return &kept[at];
}

int32_t CountSelected(int32_t selection) {
    int32_t count = 0;
    Command_ForEachSelected(selection, [&](CInstance* instance) {
        if (Command_Eligible(instance)) count++;
        return true;
    });
    // Instances changing into the object count already.
    if (selection >= 0 && selection < kFirstInstanceId) {
        const PtrList& queue = g_World.room.objectChangeList;
        for (int32_t i = 0; i < queue.count; i++) {
            CInstance* instance = queue.items[i];
            if (instance->i_objindex == selection && Command_Eligible(instance)) count++;
        }
    }
    return count;
}

// The selection's instance at which the count of eligible ones (from -1, raised at each) first equals n, compared
// after every instance: for n = -1 an ineligible instance ahead of the first eligible one.
CInstance* WalkToCount(int32_t selection, int32_t n) {
    CInstance* found = nullptr;
    int32_t counter = -1;
    Command_ForEachSelected(selection, [&](CInstance* instance) {
        if (Command_Eligible(instance)) ++counter;
        if (counter == n) {
            found = instance;
            return false;
        }
        return true;
    });
    return found;
}

// The counts and finds not answered by what is kept (out of line: a loop's call finds them kept).
[[gnu::noinline]] int32_t CountAndKeep(int32_t selection, uint64_t now) {
    const int32_t count = CountSelected(selection);
    if (InstanceCountEntry* kept = KeptFor(selection)) {
        kept->count = count;
        kept->countedAt = now;
    }
    return count;
}

[[gnu::noinline]] CInstance* FindUnlisted(int32_t selection, int32_t n, uint64_t now) {
    if (selection >= kFirstInstanceId) {
        CInstance* instance = Instance_Find(selection);
        return n == 0 && Command_Eligible(instance) ? instance : nullptr;
    }
    if (selection != kSelectAll && selection < 0) return nullptr;
    InstanceCountEntry* kept = n >= 0 ? KeptFor(selection) : nullptr;
    if (!kept) return WalkToCount(selection, n);
    if (kept->walkedAt != now) {
        kept->walkedAt = now;
        return WalkToCount(selection, n);
    }
    kept->listed.clear();
    Command_ForEachSelected(selection, [&](CInstance* instance) {
        if (Command_Eligible(instance)) kept->listed.push_back(instance);
        return true;
    });
    kept->listedAt = now;
    return static_cast<size_t>(n) < kept->listed.size() ? kept->listed[static_cast<size_t>(n)] : nullptr;
}

}  // namespace

int32_t Command_InstanceNumber(int32_t selection) {
    const uint64_t now = g_World.room.instanceChanges;
    if (const InstanceCountEntry* kept = KeptEntry(selection); kept && kept->countedAt == now) return kept->count;
    return CountAndKeep(selection, now);
}

CInstance* Command_InstanceFind(int32_t selection, int32_t n) {
    // For n of 0 or more the answer for all or an object is the n-th eligible instance, which a list of them gives
    // at once. The list is made by the second find between two changes, so that finds among instances that change
    // between them cost the walk alone. (An instance id or another selection is kept nowhere.)
    const uint64_t now = g_World.room.instanceChanges;
    if (const InstanceCountEntry* listed = n >= 0 ? KeptEntry(selection) : nullptr; listed && listed->listedAt == now)
        return static_cast<size_t>(n) < listed->listed.size() ? listed->listed[static_cast<size_t>(n)] : nullptr;
    return FindUnlisted(selection, n, now);
}

uint8_t* Command_InstanceFindInPlace(uint8_t* sp, int32_t n) {
    int32_t selection, index;
    if (n != 2 || !InPlace_Whole(sp, 0, &selection) || !InPlace_Whole(sp, 1, &index)) return nullptr;
    const CInstance* found = Command_InstanceFind(selection, index);
    return InPlace_Put(sp + 16, InPlace_RealValue(found ? found->i_id : kNoone));
}

uint8_t* Command_InstanceNumberInPlace(uint8_t* sp, int32_t n) {
    int32_t selection;
    if (n != 1 || !InPlace_Whole(sp, 0, &selection) || selection == kSelectSelf || selection == kSelectOther) return nullptr;
    return InPlace_Put(sp, InPlace_RealValue(Command_InstanceNumber(selection)));
}

namespace {

CInstance* Extreme(float x, float y, int32_t selection, bool nearest) {
    if (selection >= kFirstInstanceId) return nullptr;
    CInstance* best = nullptr;
    double bestDistance = nearest ? 3.4028234663852886e38 : -1.0;
    Command_ForEachSelected(selection, [&](CInstance* instance) {
        if (!Command_Eligible(instance)) return true;
        double dx = static_cast<double>(instance->i_x) - x;
        double dy = static_cast<double>(instance->i_y) - y;
        double distance = dx * dx + dy * dy;
        if (nearest ? distance < bestDistance : distance > bestDistance) {
            best = instance;
            bestDistance = distance;
        }
        return true;
    });
    return best;
}

}  // namespace

CInstance* Command_InstanceNearest(float x, float y, int32_t selection) { return Extreme(x, y, selection, true); }

CInstance* Command_InstanceFurthest(float x, float y, int32_t selection) { return Extreme(x, y, selection, false); }

// ---- Shape queries --------------------------------------------------------------------------------------

namespace {

bool TreeOption() { return g_World.variables.collisionTreeOption; }

// The instance's object is the given one or descends from it.
bool OfObject(CInstance* instance, int32_t objectIndex) {
    return instance->i_objindex == objectIndex || (instance->object && instance->object->HasAncestor(objectIndex));
}

// How far a tree query tests what it finds; each form does what gathering every instance found and then
// testing them one by one in the tree's order would do.
enum class TreeTests {
    kUntilHit,         // stop at the first instance the test accepts
    kAll,              // test every one
    kAnswerThenBoxes,  // only the answer matters: after a hit, test just the instances held back (below)
};

// Hands the instances the collision tree files under the rectangle to `test` (true: a hit); true when
// some test hit. A test changes nothing, except for an instance with a dirty box or a skeleton's box,
// which the test computes and refiles: such instances are held back and tested after the search, in
// the tree's order, and every one that a gathering loop would have tested is still tested, so the
// tree's entries are filed again in the same order as ever (the order collision events follow).
template <typename Test>
bool TreeTest(const int32_t min[2], const int32_t max[2], TreeTests mode, Test&& test) {
    RTree* tree = Collision_GetTree();
    if (!tree) return false;
    struct Context {
        std::remove_reference_t<Test>* test;
        TreeTests mode;
        std::vector<CInstance*> heldBack;
        bool hit;
    } context{&test, mode, {}, false};
    tree->Search(min, max,
                 [](CInstance* found, void* raw) {
                     auto* c = static_cast<Context*>(raw);
                     if (found->boxDirty || Instance_GetSkeleton(found)) {
                         c->heldBack.push_back(found);
                         return true;
                     }
                     if (c->hit && c->mode == TreeTests::kAnswerThenBoxes) return true;
                     if ((*c->test)(found)) c->hit = true;
                     return !(c->hit && c->mode == TreeTests::kUntilHit);
                 },
                 &context);
    // Held back instances were found before any hit that stopped the search.
    for (CInstance* found : context.heldBack) {
        if (test(found)) {
            context.hit = true;
            if (mode == TreeTests::kUntilHit) break;
        }
    }
    return context.hit;
}

// Self's box widened by 5 pixels: the rectangle a place query searches.
void AroundBox(const InstanceBox& box, int32_t min[2], int32_t max[2]) {
    auto widen = [](int32_t value, int32_t by) {
        return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(value) + by, INT32_MIN, INT32_MAX));
    };
    min[0] = widen(box.left, -5);
    min[1] = widen(box.top, -5);
    max[0] = widen(box.right, 5);
    max[1] = widen(box.bottom, 5);
}

// TreeTest over self's box widened; self is where the query put it.
template <typename Test>
bool TreeTestAroundSelf(CInstance* self, TreeTests mode, Test&& test) {
    int32_t min[2], max[2];
    AroundBox(Instance_GetBoundingBox(self), min, max);
    return TreeTest(min, max, mode, test);
}

// A tree entry a place query may consider: alive, active and a game instance.
bool TreeCandidate(CInstance* instance) {
    return !instance->i_marked && !instance->i_deactivated && instance->objectKind == OBJECT_KIND_INSTANCE;
}

// The first eligible instance of the selection, not self when notMe, that the test accepts.
template <typename Test>
CInstance* FirstSelected(CInstance* self, int32_t selection, bool notMe, Test test) {
    CInstance* found = nullptr;
    Command_ForEachSelected(selection, [&](CInstance* instance) {
        if (!Command_Eligible(instance) || (notMe && instance == self) || !test(instance)) return true;
        found = instance;
        return false;
    });
    return found;
}

// The instances of the active list the test accepts, gathered before any of them is acted on: the
// events an action runs may reorder the list.
template <typename Test>
std::vector<CInstance*> ActiveMatching(Test test) {
    std::vector<CInstance*> found;
    if (!g_World.room.current) return found;
    for (CInstance* instance = g_World.room.current->activeInstances.head; instance; instance = instance->next) {
        if (test(instance)) found.push_back(instance);
    }
    return found;
}

}  // namespace

CInstance* Command_CollisionPoint(CInstance* self, float px, float py, int32_t selection, bool precise, bool notMe) {
    return FirstSelected(self, selection, notMe,
                         [&](CInstance* instance) { return Instance_CollisionPoint(instance, px, py, precise); });
}

CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t selection,
                                      bool precise, bool notMe) {
    return FirstSelected(self, selection, notMe,
                         [&](CInstance* instance) { return Instance_CollisionRectangle(instance, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t selection,
                                    bool precise, bool notMe) {
    return FirstSelected(self, selection, notMe,
                         [&](CInstance* instance) { return Instance_CollisionEllipse(instance, x1, y1, x2, y2, precise); });
}

CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int32_t selection,
                                 bool precise, bool notMe) {
    return FirstSelected(self, selection, notMe,
                         [&](CInstance* instance) { return Instance_CollisionLine(instance, x1, y1, x2, y2, precise); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t selection) {
    return FirstSelected(nullptr, selection, false, [&](CInstance* instance) { return Instance_CollisionPoint(instance, x, y, true); });
}

// With the tree, the instances filed at the point's pixel are the candidates; the selection and the
// precise point test are the list form's, so both forms give the same answer.
bool Command_PositionMeeting(float x, float y, int32_t selection) {
    if (!TreeOption() || selection >= kFirstInstanceId) return Command_InstancePosition(x, y, selection) != nullptr;
    if (selection != kSelectAll && !Object_Exists(selection)) return false;
    if (std::isnan(x) || std::isnan(y)) return false;
    Collision_UpdateMoved();
    // The pixel holding the point: a box holds the point exactly when it holds that pixel.
    auto pixel = [](float v) {
        return static_cast<int32_t>(std::clamp(std::floor(static_cast<double>(v)), -2147483648.0, 2147483647.0));
    };
    const int32_t point[2] = {pixel(x), pixel(y)};
    return TreeTest(point, point, TreeTests::kUntilHit, [&](CInstance* found) {
        return TreeCandidate(found) && (selection == kSelectAll || OfObject(found, selection)) &&
               Instance_CollisionPoint(found, x, y, true);
    });
}

void Command_PositionDestroy(float x, float y) {
    for (CInstance* instance : ActiveMatching([&](CInstance* i) { return !i->i_marked && Instance_CollisionPoint(i, x, y, true); })) {
        Command_DestroyInstance(instance);
    }
}

void Command_PositionChange(float x, float y, int32_t objectIndex, bool performEvents) {
    if (!Object_Exists(objectIndex)) {
        ErrorWithNumber("Asking to change into non-existing object: ", objectIndex, false);
        return;
    }
    for (CInstance* instance : ActiveMatching([&](CInstance* i) { return Instance_CollisionPoint(i, x, y, true); })) {
        Command_ChangeInstance(instance, objectIndex, performEvents);
    }
}

// ---- Place queries --------------------------------------------------------------------------------------

namespace {

// Self tried at another position for the length of one query.
class TriedAt {
public:
    TriedAt(CInstance* self, float x, float y) : m_self(self), m_x(self->i_x), m_y(self->i_y) {
        Instance_SetPosition(self, x, y);
        Instance_GetBoundingBox(self);
    }
    ~TriedAt() { Instance_SetPosition(m_self, m_x, m_y); }
    TriedAt(const TriedAt&) = delete;
    TriedAt& operator=(const TriedAt&) = delete;

private:
    CInstance* m_self;
    float m_x;
    float m_y;
};

// Whether self at (x, y) meets no instance (solidOnly: no solid instance).
bool PlaceClear(CInstance* self, float x, float y, bool solidOnly) {
    if (!self || !g_World.room.current) return true;
    if (TreeOption()) {
        Collision_UpdateMoved();
        auto meets = [&](CInstance* found) {
            if (Collision_IsExcluded(found) || !TreeCandidate(found) || found->i_id == self->i_id) return false;
            if (solidOnly && !found->i_solid) return false;
            return Instance_CollisionInstance(found, self, true);
        };
        TriedAt tried(self, x, y);
        return !TreeTestAroundSelf(self, TreeTests::kUntilHit, meets);
    }
    TriedAt tried(self, x, y);
    // Deactivated instances still in the active list count here; the collision test skips marked ones.
    for (CInstance* instance = g_World.room.current->activeInstances.head; instance; instance = instance->next) {
        if (solidOnly && !instance->i_solid) continue;
        if (Instance_CollisionInstance(instance, self, true)) return false;
    }
    return true;
}

}  // namespace

CInstance* Command_InstancePlace(CInstance* self, float x, float y, int32_t selection) {
    if (!self) return nullptr;
    if (TreeOption() && selection < kFirstInstanceId) {
        Collision_UpdateMoved();
        CInstance* best = nullptr;
        TriedAt tried(self, x, y);
        TreeTestAroundSelf(self, TreeTests::kAll, [&](CInstance* found) {
            if (!TreeCandidate(found)) return false;
            // A negative selection other than "all" names no object; the tree form says so and finds nothing.
            if (selection < 0 && selection != kSelectAll) DebugConsole->Output("not sure if this should happen\n");
            if (selection != kSelectAll && !OfObject(found, selection)) return false;
            if (!Instance_CollisionInstance(found, self, true)) return false;
            // The tree's order means nothing to scripts: least depth wins, then least id.
            if (!best || found->i_depth < best->i_depth || (found->i_depth == best->i_depth && found->i_id < best->i_id)) {
                best = found;
            }
            return true;
        });
        return best;
    }
    TriedAt tried(self, x, y);
    return FirstSelected(self, selection, false, [&](CInstance* instance) { return Instance_CollisionInstance(instance, self, true); });
}

bool Command_PlaceMeeting(CInstance* self, int32_t selection, float x, float y) {
    // Any instance instance_place would answer will do: after the first one met, only boxes still to be
    // worked out are tested.
    if (self && TreeOption() && (selection >= 0 || selection == kSelectAll) && selection < kFirstInstanceId) {
        Collision_UpdateMoved();
        TriedAt tried(self, x, y);
        return TreeTestAroundSelf(self, TreeTests::kAnswerThenBoxes, [&](CInstance* found) {
            return TreeCandidate(found) && (selection == kSelectAll || OfObject(found, selection)) &&
                   Instance_CollisionInstance(found, self, true);
        });
    }
    return Command_InstancePlace(self, x, y, selection) != nullptr;
}

bool Command_PlaceEmpty(CInstance* self, float x, float y) { return PlaceClear(self, x, y, false); }

bool Command_PlaceFree(CInstance* self, float x, float y) { return PlaceClear(self, x, y, true); }

// ---- Motion ---------------------------------------------------------------------------------------------

namespace {

constexpr int32_t kDefaultSteps = 1000;

bool FreeAt(CInstance* self, float x, float y, bool all) {
    return all ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

int32_t StepCount(float maximum) {
    if (!(maximum > 0.0f)) return kDefaultSteps;
    int32_t steps = Crt_RoundToInt32(maximum);
    return steps == INT32_MIN ? kDefaultSteps : steps;
}

struct Step {
    float c;
    float s;
};

Step UnitStep(float direction) {
    float r = direction * kDegToRadFloat;
    return {std::cos(r), std::sin(r)};
}

}  // namespace

void Command_MoveContact(CInstance* self, float direction, float maximum, bool all) {
    if (!self || !FreeAt(self, self->i_x, self->i_y, all)) return;
    Step step = UnitStep(direction);
    int32_t steps = StepCount(maximum);
    for (int32_t i = 0; i < steps; i++) {
        float x = self->i_x + step.c;
        float y = self->i_y - step.s;
        if (!FreeAt(self, x, y, all)) return;
        Instance_SetPosition(self, x, y);
    }
}

bool Command_MoveOutside(CInstance* self, float direction, float maximum, bool all) {
    if (!self) return true;
    Step step = UnitStep(direction);
    int32_t steps = StepCount(maximum);
    bool free = FreeAt(self, self->i_x, self->i_y, all);
    for (int32_t i = 0; !free && i < steps; i++) {
        Instance_SetPosition(self, self->i_x + step.c, self->i_y - step.s);
        free = FreeAt(self, self->i_x, self->i_y, all);
    }
    return free;
}

void Command_MoveBounce(CInstance* self, bool advanced, bool all) {
    if (!self) return;
    bool stuck = false;
    if (!FreeAt(self, self->i_x, self->i_y, all)) {
        Instance_SetPosition(self, self->i_xprevious, self->i_yprevious);
        stuck = true;
    }
    float x0 = self->i_x;
    float y0 = self->i_y;
    if (advanced) {
        constexpr int32_t kTries = 35;
        float speed = self->i_speed;
        auto freeToward = [&](int32_t angle) {
            Step step = UnitStep(static_cast<float>(angle));
            return FreeAt(self, x0 + step.c * speed, y0 - step.s * speed, all);
        };
        int32_t base = Crt_RoundToInt32(static_cast<double>(self->i_direction) / 10.0) * 10;
        int32_t clockwise = base;
        for (int32_t i = 1; i <= kTries; i++) {
            clockwise = base - 10 * i;
            if (freeToward(clockwise)) break;
            stuck = true;
        }
        int32_t counter = base;
        for (int32_t i = 1; i <= kTries; i++) {
            counter = base + 10 * i;
            if (freeToward(counter)) {
                if (!stuck) return;
                break;
            }
            stuck = true;
        }
        Instance_SetDirection(self, static_cast<float>(counter + clockwise + 180 - base));
        return;
    }
    bool freeH = FreeAt(self, x0 + self->i_hspeed, y0, all);
    bool freeV = FreeAt(self, x0, y0 + self->i_vspeed, all);
    bool freeD = FreeAt(self, x0 + self->i_hspeed, y0 + self->i_vspeed, all);
    if (!freeH) Instance_SetHspeed(self, -self->i_hspeed);
    if (!freeV) Instance_SetVspeed(self, -self->i_vspeed);
    if (freeH && freeV && !freeD) {
        Instance_SetHspeed(self, -self->i_hspeed);
        Instance_SetVspeed(self, -self->i_vspeed);
    }
}

void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed) {
    if (!self) return;
    Instance_SetHspeed(self, x - self->i_x);
    Instance_SetVspeed(self, y - self->i_y);
    Instance_SetSpeed(self, speed);
}

void Command_Snap(CInstance* self, float h, float v) {
    if (!self) return;
    float x = self->i_x;
    float y = self->i_y;
    // Rounded as floats (the default rounding takes halves to even), so quotients past the 32-bit range
    // stay whole numbers instead of wrapping.
    if (h > 0.0f) x = std::nearbyint(x / h) * h;
    if (v > 0.0f) y = std::nearbyint(y / v) * v;
    Instance_SetPosition(self, x, y);
}
