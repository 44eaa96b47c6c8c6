// The world's whole game step, from the animation to the last update of the instance lists: a requested
// resize event, the instances' animation, the event passes in their order (begin step, time lines,
// alarms, keyboard, mouse, step, motion or the room's physics world, outside and boundary, collisions,
// end step), each followed by the update of the instance lists, the removal of destroyed instances, the
// room's drawing and its backgrounds' scrolling; and the firing of the asynchronous events.
//
// A pass walks the objects that have its event and their instances in order, skipping instances created
// after the pass began (their creation stamp is newer than the pass stamp). The step times its parts on
// the debug overlay ("Update", "Draw", "Scroll"). While draw_enable_drawevent's switch is off the step
// draws nothing. At the end: the world's listener record, what its actions ask of the shell.
#pragma once
#include <cstdint>

// What the step takes from the shell. The input arrays are the shell's frame side, read as each pass
// runs, so a key or button a script cleared in an earlier pass is seen cleared. The shell's own work
// within the step runs through the calls, at its place in the order.
struct WorldStepInput {
    const uint8_t* keyDown = nullptr;  // [256] by key code
    const uint8_t* keyPressed = nullptr;
    const uint8_t* keyReleased = nullptr;
    const uint8_t* buttonDown = nullptr;  // [3] left, right, middle of the first mouse
    const uint8_t* buttonPressed = nullptr;
    const uint8_t* buttonReleased = nullptr;
    const uint8_t* wheelUp = nullptr;  // the first mouse's wheel this step
    const uint8_t* wheelDown = nullptr;
    void (*afterBeginStep)() = nullptr;  // the polls that follow the begin-step events
    void (*afterKeyboard)() = nullptr;   // the joystick pass
    void (*asyncPass)() = nullptr;       // the asynchronous results, after the outside and boundary events
    void (*stepEnd)() = nullptr;         // after the end-step events, before the room is drawn
};

// Runs one whole step; true when it ran to its end, false when a pending room change or run command
// stopped it after a pass (nothing is drawn then).
bool World_RunStep(const WorldStepInput& input);
// The next step performs the resize event (other event 65) on every instance before its animation.
void World_RequestResizeEvent();
// The speed the frame is timed by: the current room's (raised to 1 first when below, as the room is
// about to run at it), 60 without a room.
int32_t World_FrameSpeed(bool raiseToOne);
// Draws the room and presents it now, then opens the next frame (action_sleep's redraw); nothing without a
// device.
void World_RedrawAndPresent();

// Applies the queued object changes, depth changes and activations.
void World_UpdateActiveLists();
// Performs that event on every instance that has it.
void World_PerformOnAll(int32_t kind, int32_t number);
// The joystick events of stick 0 or 1 (the mouse kind's from 16 and from 31) for its position (0..65535
// on each axis: left, right, up, down beyond its middle band) and its first eight buttons.
void World_PerformJoystickEvents(int32_t stick, uint32_t x, uint32_t y, uint32_t buttons);
// Moves the instances; true when the room's physics world stepped instead.
bool World_MoveInstances(bool anyPath);
// Performs the asynchronous event of that subtype on every instance with it (60..64, 67, 69..75).
void World_FireAsyncEvent(int32_t subtype);
// The networking event with that map in async_load: every instance of every object with the event hears
// it, none passed over; data events (type 3) run through the instance's object.
void World_FireNetworkingEvent(int32_t map, int32_t type);

// ---- The world's listener record: what the world's actions ask of the shell (dialogs and input). Each
// slot starts with a working default, what the world does without the shell; the shell's install puts in
// its routines.

// The platform's message box (the terminal without a display): showMessage's default.
void WorldSlots_ShowMessageBox(const char* text);

struct WorldSlots {
    // Without a question dialog the answer is No. The input the dialogs leave behind is cleared through
    // the script layer's ioClear.
    void (*showMessage)(const char* text) = WorldSlots_ShowMessageBox;
    bool (*showQuestion)(const char* text) = [](const char*) { return false; };
    // Whether button 1, 2 or 3 of mouse 0 is held or went up this step. Without input nothing is held.
    bool (*mouseHeldOrReleased)(int32_t button) = [](int32_t) { return false; };
    // A room's end and game-end events ran, before its persistent instances are carried out: the shell
    // puts its virtual keys away. Nothing without input.
    void (*roomEnded)() = [] {};
};
extern WorldSlots g_WorldSlots;
