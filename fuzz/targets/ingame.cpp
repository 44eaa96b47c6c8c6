// One chunk inside a whole valid game: the first byte picks a chunk of the base game (ingame_base.inc,
// built by make_inputs.py), the rest is that chunk's new body, spliced in its own place in the order
// (whole_game.h).
// The game is loaded through both passes, prepared, and every room it holds is entered and left as at a
// room start (views fitted, layers made, creation events and codes run, room start and end events), then
// the game is forgotten.
#include "fuzz_target.h"
#include "whole_game.h"

namespace {
#include "ingame_base.inc"
}  // namespace

CL_FUZZ_TARGET(ingame) {
    static const wholegame::Base base = wholegame::MakeBase(kIngameCompact, kIngameCompactSize);
    if (wholegame::Start(wholegame::Splice(base, data, size))) {
        wholegame::VisitEveryRoom();
        Fuzz_ForgetGame();
    }
    return 0;
}
