// The collision pass with moving instances: the R-tree (collision-tree option on) against the collision
// pair table, per pass and per instance. Half the instances are of an object with a collision event
// with the other half's object; all move every step through a square room with wrap-around.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "assets/sprite.h"
#include "assets/sprite_list.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "shell/composition_root.h"
#include "world/collision.h"
#include "world/event_perform.h"
#include "world/instance_geometry.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/run_command.h"
#include "world/world_state.h"

#include "block_room.h"

namespace {

// The library calls a benchmark function many times, for each argument set and while it settles
// the iteration count, so the flag keeps the start to one per process.
void Started() {
    static bool started = false;
    if (started) return;
    started = true;
    CompositionRoot_Start();
}

// Counts its calls and does nothing else, so the time measured is that of the collision pass and
// not of an event's work. The count is shared by all instances of the class.
class CountingEvent : public CEvent {
public:
    CountingEvent() { name = ""; }
    bool Execute(CInstance*, CInstance*) override {
        ++events;
        return true;
    }
    static inline int64_t events = 0;
};

// An instance with the distance it moves per step. The pointer does not own the instance.
struct Mover {
    CInstance* instance;
    float dx, dy;
};

constexpr float kRoomSize = 2048.0f;

CRoom* MakeScene(bool tree, int32_t count, std::vector<Mover>& movers) {
    g_World.variables.collisionTreeOption = tree;
    block_room::MakeObjects(false);
    // The list is indexed by the other object's number: slot 1 makes object 0 react to object 1,
    // and the null in slot 0 leaves it without an event for its own kind. This has to come before
    // OpenRoom, which builds the object lists.
    ObjectTypeTable_Find(0)->events[EVENT_COLLISION].resize(2, nullptr);
    ObjectTypeTable_Find(0)->events[EVENT_COLLISION][1] = new CountingEvent();
    CRoom* room = block_room::OpenRoom(static_cast<int32_t>(kRoomSize));
    // The seed is fixed, so the tree and the pair table get the same places and speeds for the
    // same count.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> position(0, kRoomSize), speed(-4, 4);
    for (int32_t i = 0; i < count; ++i) {
        CInstance* instance = room->CreateInstance(static_cast<float>(static_cast<int32_t>(position(rng))),
                                                   static_cast<float>(static_cast<int32_t>(position(rng))), i % 2);
        movers.push_back({instance, speed(rng), speed(rng)});
    }
    return room;
}

void Step(std::vector<Mover>& movers) {
    for (Mover& m : movers) {
        CInstance* i = m.instance;
        // The old position is saved before the move, so the pass sees where each instance came
        // from.
        i->i_xprevious = i->i_x;
        i->i_yprevious = i->i_y;
        float x = i->i_x + m.dx, y = i->i_y + m.dy;
        // A step is at most 4 long, so one correction by the room's size is enough: from 1 with dx
        // -3, x becomes -2 and then 2046.
        if (x < 0) x += kRoomSize;
        if (x >= kRoomSize) x -= kRoomSize;
        if (y < 0) y += kRoomSize;
        if (y >= kRoomSize) y -= kRoomSize;
        Instance_SetPosition(i, x, y);
    }
    HandleCollision();
}

// range(0): 1 for the tree, 0 for the pair table; range(1): instances.
void BM_CollisionPass(benchmark::State& state) {
    Started();
    std::vector<Mover> movers;
    const auto count = static_cast<int32_t>(state.range(1));
    CRoom* room = MakeScene(state.range(0) != 0, count, movers);
    for (int32_t warm = 0; warm < 5; ++warm) Step(movers);
    // Events of the five warm-up steps are dropped, so events_per_pass covers the timed passes
    // alone.
    CountingEvent::events = 0;
    for (auto _ : state) Step(movers);
    // Rate and invert together turn passes times instances per second into seconds per instance.
    state.counters["per_instance"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["events_per_pass"] =
        static_cast<double>(CountingEvent::events) / static_cast<double>(state.iterations());
    state.SetLabel(state.range(0) ? "tree" : "pair table");
    // Every call builds a scene of its own, so the room, the instance ids and the world state are
    // all cleared before the next one.
    delete room;
    Run_SetCurrentRoom(nullptr);
    InstanceIdMap_DeleteAll();
    World_ResetState();
}
BENCHMARK(BM_CollisionPass)
    ->ArgsProduct({{1, 0}, {500, 2000}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
