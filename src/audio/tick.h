// The audio engines' once-per-frame work and the audio debug view.
#pragma once

// The frame hook: nothing while audio is disabled; otherwise the legacy layer's fades, then the chosen
// engine's tick (the legacy layer has none of its own).
void Sound_Tick();
// The voice engine's tick: group loads, the listener, streamed voices that ended, sound and voice fades
// with the fade-out stops, emitters, recorders and play queues; nothing without the sources or while the
// streams are suspended. Nothing is allocated here once sounds play.
void Audio_Tick();
// The audio debug view: one row per playing source with its buffer, queue counts, gain and offset.
void Audio_DrawDebug();
