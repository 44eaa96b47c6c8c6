// The service family's per-step work: the tick (pause events), the pause event the window raises when
// the player switches to another program, and the queue through which code outside a script asks for a
// script to be called.
#pragma once
#include <cstdint>
#include <span>

#include "script/builtin.h"

// Once per step, right after the input frame starts: turns a pending pause request into a pause event
// active for this one step, or ends the event of the last step.
void KuvoFunctions_Tick();

// The main window lost the focus to another program: the next tick raises the pause event.
void PauseEvent_Request();
// true: as PauseEvent_Request. false: drops a pending request and ends an active event at once.
void PauseEvent_Set(bool paused);
bool PauseEvent_Active();

// Queues a call of the script with the arguments (strings stay strings, every other kind goes as its
// real payload). Safe from any thread.
void ScriptCallbacks_Post(int32_t script, int32_t argc, const RValue* args);
// Runs the queued calls in order, with no self or other instance. A value that is not a script index
// (not a real, or negative) is skipped. Nothing, and no queue made, while nothing was posted.
void ScriptCallbacks_Process();

CL_BUILTIN(F_OsIsPaused);
CL_BUILTIN(F_WindowHasFocus);

std::span<const BuiltinEntry> ServiceTick_PauseFocusRows();
