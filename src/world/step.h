// The world's share of a game step: the event passes in their order (begin step, time lines, alarms,
// keyboard, mouse, step, motion or the room's physics world, outside and boundary, collisions, end step),
// each followed by the update of the instance lists, and the firing of the asynchronous events.
//
// A pass walks the objects that have its event and their instances in order, skipping instances created
// after the pass began (their creation stamp is newer than the pass stamp).
#pragma once
#include <cstdint>

// What the passes take from the shell for one step. The input arrays are the shell's frame side, read as
// each pass runs, so a key or button a script cleared in an earlier pass is seen cleared. The shell's own
// work between the passes runs through the three calls, at its place in the order.
struct WorldStepInput {
    const uint8_t* keyDown = nullptr;  // [256] by key code
    const uint8_t* keyPressed = nullptr;
    const uint8_t* keyReleased = nullptr;
    const uint8_t* buttonDown = nullptr;  // [3] left, right, middle of the first mouse
    const uint8_t* buttonPressed = nullptr;
    const uint8_t* buttonReleased = nullptr;
    const uint8_t* wheelUp = nullptr;  // the first mouse's wheel this step
    const uint8_t* wheelDown = nullptr;
    bool anyTimeLine = false;  // some instance runs a time line
    bool anyPath = false;      // some instance follows a path
    void (*afterBeginStep)() = nullptr;  // the polls that follow the begin-step events
    void (*afterKeyboard)() = nullptr;   // the joystick pass
    void (*asyncPass)() = nullptr;       // the asynchronous results, after the outside and boundary events
};

// Runs the step's passes; true when a pending room change or run command stopped the step early.
bool World_RunStepPasses(const WorldStepInput& input);

// Applies the queued object changes, depth changes and activations.
void World_UpdateActiveLists();
// Performs that event on every instance that has it.
void World_PerformOnAll(int32_t kind, int32_t number);
// Moves the instances; true when the room's physics world stepped instead.
bool World_MoveInstances(bool anyPath);
// Performs the asynchronous event of that subtype on every instance with it (60..64, 67, 69..75).
void World_FireAsyncEvent(int32_t subtype);
// The networking event with that map in async_load: every instance of every object with the event hears
// it, none passed over; data events (type 3) run through the instance's object.
void World_FireNetworkingEvent(int32_t map, int32_t type);
