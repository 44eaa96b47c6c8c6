// Gamepads in four slots, queried with device-independent button and axis codes, and the two classic
// joysticks, whose state the joystick pass of the step turns into events.
//
// Pads fill the four slots in connection order and keep their slot until unplugged. Every step the pads are
// polled; device changes post the system event (75) "gamepad discovered" or "gamepad lost" with the pad index,
// and a restart announces connected pads again. Triggers read in 256 steps (a full trigger is 0.99609375), the
// vertical thumb codes read negative when pushed up, and rumble is sent again each step with a half-second
// life, so it stops soon after a game stops polling. Thresholds and dead zones outside 0..1 report an error and
// keep the old value; with a dead zone of 1 only a stick at the very end of its travel reads, as 1 or -1. Joysticks 1 and 2 are the first two attached devices, read
// once per step. Tests use SDL's virtual joysticks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CGamepad {
public:
    CGamepad(int32_t buttons, int32_t axes);
    void SetConnected(bool connected);
    bool Connected() const { return connected; }
    void SetDescription(const char* text);
    const std::string& Description() const { return description; }
    // Current values move to previous; the new ones become current.
    void StoreState(const float* buttons, const float* axes);
    void SetVibration(float left, float right);
    float LeftMotor() const { return leftMotor; }
    float RightMotor() const { return rightMotor; }
    bool ButtonDown(int32_t code) const;
    bool ButtonPressed(int32_t code) const;
    bool ButtonReleased(int32_t code) const;
    float ButtonValue(int32_t code) const;
    float AxisValue(int32_t code) const;
    int32_t ButtonCount() const { return connected ? buttonCount : 0; }
    int32_t AxisCount() const { return connected ? axisCount : 0; }
    const float* PreviousAxes() const { return previousAxes.data(); }

    float threshold = 0.5f;
    float deadZone = 0.0f;

private:
    // The value a mapped button code reads now (current) or last step.
    float Value(int32_t code, bool current) const;
    void Clear();

    bool connected = false;
    int32_t buttonCount, axisCount;
    std::vector<float> previousButtons, currentButtons, currentAxes, previousAxes;
    float leftMotor = 0, rightMotor = 0;
    std::string description;
};

// Script codes to slot codes: codes below 0x8000 pass through.
int32_t Gamepad_MapButton(int32_t code);
int32_t Gamepad_MapAxis(int32_t code);

void Gamepad_Init();
// Starts the device subsystem the first time anything reads pads or joysticks (every entry point below
// does), so a run that ends before its first step never starts it. What a game sees is the same as with a
// start at Gamepad_Init: the slots exist from Gamepad_Init, and support, counts and states are read only
// after the start.
void Gamepad_Start();
void Gamepad_Update();
void Gamepad_Detect();
void Gamepad_AnnounceConnected();
void Gamepad_Shutdown();
// Looks for pads and joysticks that came or went; true when one did.
bool Gamepad_PumpDevices();
CGamepad* Gamepad_Slot(int32_t index);  // null outside the table
bool Gamepad_Supported();
// The one-time console warning of the query built-ins when pads are not supported.
void Gamepad_WarnUnsupported();

// Joysticks: id 2 is the second joystick, any other the first.
void Joystick_Detect();
void HandleJoystick();
int32_t Joystick_Direction(int32_t id);
