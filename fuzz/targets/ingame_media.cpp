// A sound, audio-data, audio-group, extension or options chunk inside a whole valid game
// (ingame_media_base.inc, built by make_inputs.py): the first byte picks one of those chunks, the rest is
// its new body, spliced in its own place in the order (whole_game.h). The game starts on a loopback sound
// device, so the sounds are prepared and the rooms' codes play, tune and stop them; the extension packages
// are prepared, but no code calls an external function and the init functions are not run. Every room is
// entered and left, then the game is forgotten.
#include <cstdlib>

#include "fuzz_target.h"
#include "whole_game.h"
#include "audio/audio_state.h"
#include "audio/startup.h"
#include "platform/platform_state.h"

namespace {
#include "ingame_media_base.inc"
}  // namespace

CL_FUZZ_TARGET(ingame_media) {
    static const wholegame::Base base = [] {
        Fuzz_Start();
        // Real mixing with no sound card: a loopback device of the sound library, opened at the first start.
        g_Platform.switches.noAudio = false;
        g_Audio.loopbackRate = 22050;
        atexit(Audio_Shutdown);
        return wholegame::MakeBase(kIngameCompact, kIngameCompactSize, {"OPTN", "EXTN", "SOND", "AGRP", "AUDO"});
    }();
    if (wholegame::Start(wholegame::Splice(base, data, size))) {
        wholegame::VisitEveryRoom();
        Fuzz_ForgetGame();
    }
    return 0;
}
