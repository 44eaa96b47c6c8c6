// Game controllers and joysticks over SDL2. Pads sit in four fixed slots and are read in the classic
// pad layout (button bits, 8-bit triggers, 16-bit thumbs with Y up positive); joysticks are every
// attached device in connection order, read as the classic 0..65535 positions.
#pragma once
#include <cstdint>

constexpr int32_t kPortPadSlots = 4;

// Button bits of PortPadState::buttons.
enum : uint16_t {
    kPadDpadUp = 0x0001, kPadDpadDown = 0x0002, kPadDpadLeft = 0x0004, kPadDpadRight = 0x0008,
    kPadStart = 0x0010, kPadBack = 0x0020, kPadLeftThumb = 0x0040, kPadRightThumb = 0x0080,
    kPadLeftShoulder = 0x0100, kPadRightShoulder = 0x0200,
    kPadA = 0x1000, kPadB = 0x2000, kPadX = 0x4000, kPadY = 0x8000,
};

struct PortPadState {
    uint16_t buttons = 0;
    uint8_t leftTrigger = 0, rightTrigger = 0;  // 0..255
    int16_t thumbLX = 0, thumbLY = 0, thumbRX = 0, thumbRY = 0;  // Y: up positive
};

// Starts SDL's controller support and the watch for device events; false when SDL cannot.
bool PortGamepad_Start();
// Closes every device and stops the watch.
void PortGamepad_Stop();
bool PortGamepad_Started();
// Reads the devices' new state and opens or closes devices that came or went since the last call.
// True when a device came or went.
bool PortGamepad_Pump();

bool PortPad_Read(int32_t slot, PortPadState* out);  // false: no pad in the slot
// The pad's kind in the classic pad layout's subtype numbers: 1 gamepad, 2 wheel, 3 arcade stick, 4 flight
// stick, 5 dance pad, 6 guitar, 8 drum kit; 0 for any other kind; -1 when no pad is in the slot.
int32_t PortPad_Subtype(int32_t slot);
// Motor speeds 0..65535; kept up while the same speeds are sent again before they run out.
void PortPad_SetRumble(int32_t slot, uint16_t low, uint16_t high);

// Joysticks: which 0 is the first device attached, 1 the second.
struct PortJoystickState {
    uint32_t pos[6] = {32767, 32767, 32767, 32767, 32767, 32767};  // x, y, z, r, u, v in 0..65535
    uint32_t buttons = 0;  // bit b: button b+1
    uint32_t pov = 0xFFFF;  // hundredths of a degree, 0xFFFF centred
};
struct PortJoystickCaps {
    char name[260] = {};
    int32_t axes = 0, buttons = 0;
    bool hasPov = false;
};
bool PortJoystick_Read(int32_t which, PortJoystickState* out);
bool PortJoystick_Caps(int32_t which, PortJoystickCaps* out);
