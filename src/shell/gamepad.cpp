// Gamepads and the classic joysticks over the port layer's controllers.
#include "shell/gamepad.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "data/async_requests.h"
#include "data/ds_services.h"
#include "platform/console.h"
#include "port/gamepad.h"
#include "shell/general_header.h"
#include "shell/shell_state.h"
#include "world/step.h"

namespace {

// The event number Async_PostEventMap gets for pad changes.
constexpr int32_t kSystemEvent = 75;
constexpr int32_t kPadButtons = 16, kPadAxes = 4;
// Lies above the two low bits that mark attached joysticks. Gamepad_PumpDevices sets it and
// HandleJoystick clears it, so a new look for joysticks waits for the next joystick pass.
constexpr uint32_t kJoystickDetect = 0x10000;

ShellGamepadState& Pads() { return g_Shell.gamepad; }

// A header below version 12 has all function flags set, so such a game always counts as using
// pads.
bool GameUsesPads() { return (g_Shell.datafile.generalInfo.functionFlags & kFunctionFlagGamepads) != 0; }

// Gives -1 for a pad that is not in the table. The search is by pointer, as a pad does not store
// its own index.
int32_t SlotIndex(const CGamepad* pad) {
    const std::vector<CGamepad*>& slots = Pads().slots;
    auto it = std::find(slots.begin(), slots.end(), pad);
    return it == slots.end() ? -1 : static_cast<int32_t>(it - slots.begin());
}

void PostPadEvent(const char* type, int32_t index) {
    // Each pair is a key, a number and a text. The index pair passes a null text, so its number is
    // what counts.
    int32_t map = DsMap_CreateFromPairs(2, "event_type", 0.0, type, "pad_index", static_cast<double>(index),
                                        static_cast<const char*>(nullptr));
    Async_PostEventMap(map, kSystemEvent);
}

int32_t Which(int32_t id) { return id == 2 ? 1 : 0; }

// A pad is described by its kind; a kind without a text leaves the description as it was.
const char* SubtypeDescription(int32_t subtype) {
    switch (subtype) {
        case 1: return "Xbox 360 Controller (XInput STANDARD GAMEPAD)";
        case 2: return "Xbox 360 Controller (XInput WHEEL)";
        case 3: return "Xbox 360 Controller (XInput ARCADE STICK)";
        case 4: return "Xbox 360 Controller (XInput FLIGHT STICK)";
        case 5: return "Xbox 360 Controller (XInput DANCE PAD)";
        case 6: return "Xbox 360 Controller (XInput GUITAR)";
        case 8: return "Xbox 360 Controller (XInput DRUM KIT)";
        default: return nullptr;
    }
}

}  // namespace

// The vectors get their full size here and keep it, which StoreState relies on when it copies into
// them. A new pad starts unconnected with all values 0.
CGamepad::CGamepad(int32_t buttons, int32_t axes)
    : buttonCount(buttons),
      axisCount(axes),
      previousButtons(static_cast<size_t>(buttons)),
      currentButtons(static_cast<size_t>(buttons)),
      currentAxes(static_cast<size_t>(axes)),
      previousAxes(static_cast<size_t>(axes)) {}

// Zeroes both the current and the previous values, so a pad that comes back cannot show a press or
// release left over from before. Threshold, dead zone and motor strengths stay.
void CGamepad::Clear() {
    std::fill(previousButtons.begin(), previousButtons.end(), 0.0f);
    std::fill(currentButtons.begin(), currentButtons.end(), 0.0f);
    std::fill(currentAxes.begin(), currentAxes.end(), 0.0f);
    std::fill(previousAxes.begin(), previousAxes.end(), 0.0f);
}

void CGamepad::SetConnected(bool flag) {
    // The event goes out only on a real change. Calling this again with the same flag posts
    // nothing.
    if (flag != connected) {
        connected = flag;
        PostPadEvent(flag ? "gamepad discovered" : "gamepad lost", SlotIndex(this));
    }
    if (!connected) Clear();
}

void CGamepad::SetDescription(const char* text) {
    description = text ? text : "";
    if (description.size() > 511) description.resize(511);
}

// Both arrays must hold at least buttonCount and axisCount values. Call it once per step: a second
// call would make previous equal to the first call's values, and a press between steps would be
// lost to ButtonPressed.
void CGamepad::StoreState(const float* buttons, const float* axes) {
    previousButtons = currentButtons;
    previousAxes = currentAxes;
    std::copy(buttons, buttons + buttonCount, currentButtons.begin());
    std::copy(axes, axes + axisCount, currentAxes.begin());
}

void CGamepad::SetVibration(float left, float right) {
    // NaN clamps to 0, so the motors never receive it.
    leftMotor = left > 0 ? std::min(left, 1.0f) : 0.0f;
    rightMotor = right > 0 ? std::min(right, 1.0f) : 0.0f;
}

float CGamepad::Value(int32_t code, bool current) const {
    if (code < 0) return 0;
    // Bit 0x1000 makes a button code read an axis, and 0x2000 picks its negative half. Code 0x3001
    // reads axis 1 and gives 0.8 when the axis stands at -0.8, but 0 at 0.8; 0x1001 does the
    // reverse. The results are never negative, so they compare with the threshold like a button's.
    if (code & 0x1000) {
        int32_t axis = code & ~(0x1000 | 0x4000);
        bool negative = (axis & 0x2000) != 0;
        axis &= ~0x2000;
        if (axis >= axisCount) return 0;
        float v = (current ? currentAxes : previousAxes)[static_cast<size_t>(axis)];
        if (negative) return v < -deadZone ? std::fabs(v) : 0.0f;
        return v > deadZone ? v : 0.0f;
    }
    if (code >= buttonCount) return 0;
    return (current ? currentButtons : previousButtons)[static_cast<size_t>(code)];
}

// A code past the pad's buttons is never down, also where a threshold of 0 finds its value of 0 enough.
bool CGamepad::ButtonDown(int32_t code) const {
    if (code < 0 || (!(code & 0x1000) && code >= buttonCount)) return false;
    return Value(code, true) >= threshold;
}

bool CGamepad::ButtonPressed(int32_t code) const {
    // Down now and not down a step ago. With a threshold of 0.5, a trigger going from 0.4 to 0.6
    // is pressed in that step only. With a threshold of 0 this is never true, since no previous
    // value lies below it.
    return code >= 0 && Value(code, true) >= threshold && threshold > Value(code, false);
}

bool CGamepad::ButtonReleased(int32_t code) const {
    return code >= 0 && Value(code, true) < threshold && threshold <= Value(code, false);
}

float CGamepad::ButtonValue(int32_t code) const { return Value(code, true); }

float CGamepad::AxisValue(int32_t code) const {
    if (code < 0) return 0;
    // The mirror of Value: here bit 0x1000 makes an axis code read a button, as 0 to 1.
    if (code & 0x1000) {
        int32_t button = code & ~0x1000;
        return button < buttonCount ? currentButtons[static_cast<size_t>(button)] : 0.0f;
    }
    float sign = 1;
    // Gamepad_MapAxis sets this bit for the vertical axes. It must come off before the range check
    // below, or the code would never pass as an axis.
    if (code & 0x8000) {
        sign = -1;
        code &= ~0x8000;
    }
    if (code >= axisCount) return 0;
    float v = currentAxes[static_cast<size_t>(code)];
    // The travel left outside the dead zone is stretched back to the full range, so the value does
    // not jump at the edge. With a dead zone of 0.2, a reading of 0.6 gives (0.6 - 0.2) / 0.8 =
    // 0.5, and 0.2 itself gives 0.
    if (deadZone > 0) {
        if (std::fabs(v) < deadZone) return 0;
        // A dead zone of 1 leaves only the stick's very end, which reads whole rather than 0 / 0.
        v = deadZone >= 1 ? std::copysign(1.0f, v) : std::copysign((std::fabs(v) - deadZone) / (1 - deadZone), v);
    }
    return sign * v;
}

int32_t Gamepad_MapButton(int32_t code) {
    if (code < 0x8000) return code;
    // gp_face1 (0x8001) to gp_padr (0x8010), in the pad layout's button order.
    static const int32_t kSlots[16] = {12, 13, 14, 15, 8, 9, 10, 11, 5, 4, 6, 7, 0, 1, 2, 3};
    // Codes 0x8007 and 0x8008 land on slots 10 and 11, where Gamepad_Update puts the triggers.
    // Codes from 0x8000 up that are outside this range map to button 0.
    if (code >= 0x8001 && code <= 0x8010) return kSlots[code - 0x8001];
    return 0;
}

int32_t Gamepad_MapAxis(int32_t code) {
    if (code < 0x8000) return code;
    switch (code) {
        case 0x8012: return 1 | 0x8000;  // up reads negative
        case 0x8013: return 2;
        case 0x8014: return 3 | 0x8000;
        default: return 0;
    }
}

void Gamepad_Init() {
    // Frees the slots of an earlier call, so calling this again does not leak them or grow the
    // table.
    Gamepad_Shutdown();
    for (int32_t i = 0; i < kPortPadSlots; ++i) {
        CGamepad* pad = new CGamepad(kPadButtons, kPadAxes);
        Pads().slots.push_back(pad);
        // The address shown is where the slot keeps its previous axis values (its low 32 bits).
        DebugConsole->Output("GAMEPAD: %d axis values (last) at 0x%x\n", kPadAxes,
                             static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pad->PreviousAxes())));
    }
}

void Gamepad_Start() {
    // Only between Gamepad_Init and Gamepad_Shutdown: a read after the shut-down opens nothing again.
    if (Pads().started || Pads().slots.empty()) return;
    // Must be set before Gamepad_Detect, which calls Gamepad_Start itself and would otherwise
    // recurse without end.
    Pads().started = true;
    Pads().supported = PortGamepad_Start();
    Gamepad_Detect();
}

bool Gamepad_PumpDevices() {
    Gamepad_Start();
    if (!Pads().supported || !PortGamepad_Pump()) return false;
    // Joysticks are only marked for a new look here, while pads are looked for at once.
    Pads().joystickFlags |= kJoystickDetect;
    Gamepad_Detect();
    return true;
}

void Gamepad_Detect() {
    Gamepad_Start();
    if (!Pads().supported || !GameUsesPads()) return;
    for (size_t i = 0; i < Pads().slots.size(); ++i) {
        CGamepad* pad = Pads().slots[i];
        PortPadState state;
        // A failed read means the slot has no device. Only changes are acted on, so running this
        // repeatedly posts each arrival or loss once.
        if (!PortPad_Read(static_cast<int32_t>(i), &state)) {
            if (pad->Connected()) {
                pad->SetDescription("");
                pad->SetConnected(false);
            }
        } else if (!pad->Connected()) {
            pad->SetConnected(true);
            const char* text = SubtypeDescription(PortPad_Subtype(static_cast<int32_t>(i)));
            if (text) pad->SetDescription(text);
        }
    }
}

void Gamepad_Update() {
    // Runs first so that a pad found now is already connected and gets its first values in the
    // same step.
    Gamepad_PumpDevices();
    if (!Pads().supported || !GameUsesPads()) return;
    for (size_t i = 0; i < Pads().slots.size(); ++i) {
        CGamepad* pad = Pads().slots[i];
        if (!pad->Connected()) continue;
        int32_t slot = static_cast<int32_t>(i);
        PortPadState state;
        // A pad can also be found missing here, without a device change from the pump. It is then
        // dropped just as Gamepad_Detect does it.
        if (!PortPad_Read(slot, &state)) {
            pad->SetDescription("");
            pad->SetConnected(false);
            continue;
        }
        float buttons[kPadButtons];
        for (int32_t b = 0; b < kPadButtons; ++b) buttons[b] = (state.buttons >> b) & 1 ? 1.0f : 0.0f;
        // The triggers replace whatever bits 10 and 11 of the button word gave, so these two
        // buttons read in fractions: 128 gives 0.5.
        buttons[10] = state.leftTrigger / 256.0f;
        buttons[11] = state.rightTrigger / 256.0f;
        // Dividing by 32768 keeps the range within -1 to 1: -32768 gives exactly -1, and 32767
        // just under 1.
        float axes[kPadAxes] = {state.thumbLX / 32768.0f, state.thumbLY / 32768.0f, state.thumbRX / 32768.0f,
                                state.thumbRY / 32768.0f};
        pad->StoreState(buttons, axes);
        // SetVibration only stores the strengths; this is where they reach the device. They lie in
        // 0 to 1, so the product fits 16 bits.
        PortPad_SetRumble(slot, static_cast<uint16_t>(pad->LeftMotor() * 65535.0f),
                          static_cast<uint16_t>(pad->RightMotor() * 65535.0f));
    }
}

void Gamepad_AnnounceConnected() {
    Gamepad_Start();
    for (size_t i = 0; i < Pads().slots.size(); ++i) {
        if (Pads().slots[i]->Connected()) PostPadEvent("gamepad discovered", static_cast<int32_t>(i));
    }
}

void Gamepad_Shutdown() {
    // The table owns its pads. Pointers from Gamepad_Slot are dangling after this.
    for (CGamepad* pad : Pads().slots) delete pad;
    Pads().slots.clear();
    // The port layer is stopped only if its start succeeded. Clearing started as well lets a later
    // Gamepad_Init be followed by a new start.
    if (Pads().supported) PortGamepad_Stop();
    Pads().supported = false;
    Pads().started = false;
}

CGamepad* Gamepad_Slot(int32_t index) {
    Gamepad_Start();
    if (index < 0 || static_cast<size_t>(index) >= Pads().slots.size()) return nullptr;
    return Pads().slots[static_cast<size_t>(index)];
}

bool Gamepad_Supported() {
    Gamepad_Start();
    return Pads().supported;
}

void Gamepad_WarnUnsupported() {
    Gamepad_Start();
    if (Pads().supported || Pads().warned) return;
    Pads().warned = true;
    DebugConsole->Output("!!!!! No game controller support. Gamepad support disabled\n");
}

void Joystick_Detect() {
    Gamepad_Start();
    // Only the two attached bits are worked out anew; the other bits are kept.
    uint32_t flags = Pads().joystickFlags & ~3u;
    PortJoystickState state;
    if (PortJoystick_Read(0, &state)) flags |= 1;
    if (PortJoystick_Read(1, &state)) flags |= 2;
    Pads().joystickFlags = flags;
}

void HandleJoystick() {
    Gamepad_Start();
    if (Pads().joystickFlags & kJoystickDetect) {
        Pads().joystickFlags &= ~kJoystickDetect;
        Joystick_Detect();
    }
    if (!(Pads().joystickFlags & 3)) return;
    for (int32_t stick = 0; stick < 2; ++stick) {
        if (!(Pads().joystickFlags & (1u << stick))) continue;
        PortJoystickState state;
        // A stick that was attached at the last look but cannot be read now gets no events this
        // step.
        if (!PortJoystick_Read(stick, &state)) continue;
        World_PerformJoystickEvents(stick, state.pos[0], state.pos[1], state.buttons);
    }
}

int32_t Joystick_Direction(int32_t id) {
    Gamepad_Start();
    PortJoystickState state;
    // 101 is also the centre value (97 + 1 + 3), so a missing joystick reads as one at rest.
    if (!PortJoystick_Read(Which(id), &state)) return 101;
    // Readings from 20000 to 44000, both included, count as the middle. A stick at 50000, 10000
    // has column 2 and row 0, which gives 97 + 2 + 6 = 105, the keypad's 9.
    int32_t column = state.pos[0] < 20000 ? 0 : state.pos[0] > 44000 ? 2 : 1;
    int32_t row = state.pos[1] < 20000 ? 0 : state.pos[1] > 44000 ? 2 : 1;
    return 97 + column + 3 * (2 - row);  // the keypad: 7 8 9 on top, 1 2 3 below
}
