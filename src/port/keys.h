// Keyboard codes: SDL scancodes to the virtual-key codes scripts see (0-255).
#pragma once
#include <cstdint>

// The virtual-key code of a scancode as a key message reports it: one code for both shift, control
// and alt keys (16, 17, 18). 0 for scancodes without a key code.
int32_t PortKey_VirtualKey(int32_t scancode);
// The side-specific code of a left or right modifier (160-165: left shift, right shift, left control,
// right control, left alt, right alt); 0 for every other scancode.
int32_t PortKey_SideKey(int32_t scancode);
// Whether a physical key with this virtual-key (or side-specific) code is held now, from the window
// system's own keyboard state rather than the step's input.
bool PortKey_IsDown(int32_t key);

// The NumLock state as the game's keyboard sees it. Setting it changes only the game's own view of the
// keyboard (the window system's key state), never the desktop's lock.
bool PortKey_NumLock();
void PortKey_SetNumLock(bool on);
