// The audio engines' once-per-frame work and the audio debug view.
#pragma once
#include <cstdint>

// The frame hook: nothing while audio is disabled; otherwise the legacy layer's fades, then the chosen
// engine's tick (the legacy layer has none of its own).
void Sound_Tick();
// The voice engine's tick: group loads, the listener, streamed voices that ended, sound and voice fades
// with the fade-out stops, emitters, recorders and play queues; nothing without the sources or while the
// streams are suspended. Nothing is allocated here once sounds play.
void Audio_Tick();
// The frames a volume fade of `timeMs` lasts at the current room's speed: timeMs / (1000 / speed) in whole
// numbers, the divisor and the frames at least 1 (so a second at 60 frames a second lasts 62 frames). A
// room of speed 0 fades as one of 30 frames a second. Every fade of either engine counts its frames here.
int32_t Audio_FadeFrames(int32_t timeMs);
// The audio debug view: one row per playing source with its buffer, queue counts, gain and offset.
void Audio_DrawDebug();
