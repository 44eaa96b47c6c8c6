// The event passes of one game step and the update of the instance lists between them.
#pragma once
#include <cstdint>

void HandleAlarm();
void HandleKeyboard();
void HandleMouse();
// Step number 0 normal, 1 begin, 2 end.
void HandleStep(int32_t number);
// Moves the instances; true when the room's physics world stepped instead.
bool HandleInstanceMovement(bool anyPath);
void HandleOther();
// Performs that event on every instance that has it.
void EventPass_PerformOnAll(int32_t kind, int32_t number);
void HandleTimeLines();
void Run_AsyncEvents();
// Performs the asynchronous event of that subtype on every instance with it (60..64, 67, 69..75).
void Run_FireAsyncEvent(int32_t subtype);
// Applies the queued object changes, depth changes and activations.
void UpdateActiveLists();

// Takes the pass counter as a new pass stamp (and advances it).
int64_t EventPass_NewStamp();
