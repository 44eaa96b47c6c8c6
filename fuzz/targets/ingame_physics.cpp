// The objects chunk (with each object's physics block: shape, points, density, damping, group, flags) or
// the rooms chunk (with each room's physics world) inside a whole valid game whose first room has a
// physics world and instances of physics objects of every fixture shape (ingame_physics_base.inc, built by
// make_inputs.py): the first byte picks the chunk, the rest is its new body, spliced in its own place in
// the order (whole_game.h). Every room is entered, so each instance binds its fixture to the world, the
// world is stepped a few times, and the room is left (the bodies destroyed with their instances).
#include "fuzz_target.h"
#include "whole_game.h"
#include "physics/physics_world.h"
#include "world/room.h"

namespace {
#include "ingame_physics_base.inc"

void StepWorld(CRoom* room) {
    for (int step = 0; step < 3 && room->physicsWorld; ++step) room->physicsWorld->Update(room->speed, false);
}
}  // namespace

CL_FUZZ_TARGET(ingame_physics) {
    static const wholegame::Base base = wholegame::MakeBase(kIngameCompact, kIngameCompactSize, {"OBJT", "ROOM"});
    if (wholegame::Start(wholegame::Splice(base, data, size))) {
        wholegame::VisitEveryRoom(StepWorld);
        Fuzz_ForgetGame();
    }
    return 0;
}
