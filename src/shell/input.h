// Keyboard and mouse input: the message side written by window events, the frame side scripts read.
//
// Input is double-buffered: window events change only the message side; IO_StartFrame, the first thing in the
// step, moves it (or one recorded frame under -playback) to the frame side, writes it to the -record file
// (3,034 bytes per step, field by field) and copies it into the variables scripts read. A script's assignment
// to one of those variables is taken into the input state before new events arrive. The keyboard and mouse
// passes and the input built-ins read only the frame side.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct PortInputEvent;

constexpr int32_t kVkNumLock = 144;

// Message handlers (window events between steps).
void IO_OnKeyDown(int32_t vk, bool repeat);
void IO_OnKeyUp(int32_t vk);
void IO_OnChar(char16_t ch);
void IO_OnMouseDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseUp(int32_t button, int32_t x, int32_t y);
void IO_OnMouseMove(int32_t x, int32_t y);
void IO_OnWheelUp();
void IO_OnWheelDown();
// Hands one port event to the handlers above (the message pump's sink).
void IO_OnPortEvent(const PortInputEvent& event);

// Life cycle: IO_Init opens the recording or playback file the command line asked for.
void IO_Init();
// The -playback or -record file the switches name, looked at before the game starts: empty when it can be
// used (or none is named), else one line naming the file and why it cannot be: a recording that is missing,
// unreadable, a folder or not a whole number of steps long, or a recording that cannot be created or written.
// A recording file that did not exist is created empty.
std::string IO_InputFileProblem();
void IO_End();
// Once per step before any event pass: the message side (or a recorded frame) becomes the frame side.
void IO_StartFrame();
void IO_Update();
void IO_Clear();
// The waits of keyboard_wait and mouse_wait: the last key (both sides and the message side's current key)
// or device's last button cleared, so scripts read it cleared at once, then watched on the message side.
void IO_ClearLastKey();
int32_t IO_MessageLastKey();
void IO_ClearLastButton(int32_t device);
int32_t IO_MessageLastButton(int32_t device);

// Frame-side queries: 0 for out-of-range keys, buttons and devices.
uint8_t IO_KeyDown(int32_t k);
uint8_t IO_KeyPressed(int32_t k);
uint8_t IO_KeyReleased(int32_t k);
void IO_ClearKey(int32_t k);
bool IO_MouseButtonDown(int32_t button, int32_t device);
bool IO_MouseButtonPressed(int32_t button, int32_t device);
bool IO_MouseButtonReleased(int32_t button, int32_t device);
void IO_ClearMouseButton(int32_t button, int32_t device);
uint8_t IO_WheelUp(int32_t device);
uint8_t IO_WheelDown(int32_t device);
void IO_SetKeyMap(int32_t k, int32_t value);
int32_t IO_GetKeyMap(int32_t k);
void IO_ResetKeyMap();

// Setters of the built-in variables (frame side, and the message side where scripts expect it).
void IO_SetKeyboardKey(int32_t key);
void IO_SetLastKey(int32_t key);
void IO_SetLastChar(const char* utf8);
void IO_SetKeyboardString(const char* utf8);
void IO_SetMouseButton(int32_t button);
void IO_SetMouseLastButton(int32_t button);

// The frame side as the world's variables (mouse_x, keyboard_string, ...) and the graphics layer's
// window mouse position show it; a script's assignment to those variables since the last publish is
// taken back first.
void IO_PublishFrame();
// Takes a script's assignments to those variables since the last publish into the input state, then
// delivers the keys the script sent (IO_SendKey) to the message side; the message pump calls it before
// new events arrive and the input frame before it moves them.
void IO_TakeAssignments();
// keyboard_key_press and keyboard_key_release: the key (0-255) goes down or up with the next message pump,
// like a key message the window system queues.
void IO_SendKey(int32_t key, bool down);

class IniFile;
// Fills free virtual-key slots from the section "IO_VIRTUAL_BUTTONS" of the options ini (in use, not
// shown). A null file does nothing.
void IO_LoadVirtualKeys(const IniFile* ini);
// Virtual keys: the first free slot (flags 0) or -1; deleting clears a valid slot's flags.
int32_t IO_FindFreeVirtualKey();
void IO_DeleteVirtualKey(int32_t index);
// Fills the first free slot (in use, not shown; right and bottom from the size); the slot or -1.
int32_t IO_AddVirtualKey(int32_t x, int32_t y, int32_t w, int32_t h, int32_t key);
// Sets or clears a slot's visible bit; an index outside the slots is ignored.
void IO_SetVirtualKeyVisible(int32_t index, bool visible);
// Turns the frame's pointer records into key and button states of the virtual keys; only slots 0-31
// can respond (one mask bit each).
void IO_TestVirtualKeys();
void IO_ResetVirtualKeys();
// Draws every visible virtual key as a white rectangle over the finished frame, scaled from GUI
// coordinates to the back buffer inside its letterbox; nothing while no key is visible or without a device.
void IO_DrawVirtualKeys();

// One recorded frame: 3,034 bytes.
constexpr int32_t kInputRecordSize = 3034;
// Writes or reads the recorded fields of the frame side; false on a short read or write.
bool IO_WriteRecord(FILE* file);
bool IO_ReadRecord(FILE* file);
