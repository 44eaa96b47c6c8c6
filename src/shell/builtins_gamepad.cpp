// The "Gamepad.." family: pads by slot index, buttons and axes by device-independent codes; and the
// joystick rows of the "Interaction.." family.
#include "shell/builtins_gamepad.h"

#include <cstdint>

#include "platform/console.h"
#include "port/gamepad.h"
#include "script/function_table.h"
#include "script/runtime_error.h"
#include "shell/gamepad.h"

namespace {

// Takes the slot index from argument 0. The result may be null, so the callers in this family test
// it before they touch the pad.
CGamepad* PadArg(int32_t argc, RValue* args) { return Gamepad_Slot(Arg_Int32(argc, args, 0)); }

CL_BUILTIN(F_GamepadIsSupported) { Result_Bool(result, Gamepad_Supported()); }

CL_BUILTIN(F_GamepadGetDeviceCount) {
    // Walks the slots upward from 0 until the first null one. The count is therefore right only
    // while the slots are filled without gaps: a null slot 0 gives 0, whatever lies behind it.
    int32_t count = 0;
    while (Gamepad_Slot(count)) ++count;
    Result_Real(result, count);
}

CL_BUILTIN(F_GamepadIsConnected) {
    CGamepad* pad = PadArg(argc, args);
    // A slot without a pad answers false, the same as a pad that is there but not connected.
    Result_Bool(result, pad && pad->Connected());
}

CL_BUILTIN(F_GamepadGetDescription) {
    CGamepad* pad = PadArg(argc, args);
    Result_String(result, pad ? pad->Description().c_str() : "");
}

CL_BUILTIN(F_GamepadGetButtonThreshold) {
    CGamepad* pad = PadArg(argc, args);
    Result_Real(result, pad ? pad->threshold : 0.0);
}

CL_BUILTIN(F_GamepadSetButtonThreshold) {
    CGamepad* pad = PadArg(argc, args);
    if (!pad) return;
    double value = Arg_Real(argc, args, 1);
    // Written as a negated range test so that NaN is refused too, because each comparison with NaN
    // is false. The ends 0.0 and 1.0 are accepted; a refused value leaves the pad's threshold as
    // it was.
    if (!(value >= 0.0 && value <= 1.0)) {
        Code_ShowError("Button threshold is outside the accepted range", false);
        return;
    }
    pad->threshold = static_cast<float>(value);
}

CL_BUILTIN(F_GamepadGetAxisDeadzone) {
    CGamepad* pad = PadArg(argc, args);
    Result_Real(result, pad ? pad->deadZone : 0.0);
}

CL_BUILTIN(F_GamepadSetAxisDeadzone) {
    CGamepad* pad = PadArg(argc, args);
    if (!pad) return;
    double value = Arg_Real(argc, args, 1);
    // The same negated form as for the button threshold, so NaN is refused and the old dead zone
    // stays.
    if (!(value >= 0.0 && value <= 1.0)) {
        Code_ShowError("Axis dead zone is outside the accepted range", false);
        return;
    }
    pad->deadZone = static_cast<float>(value);
}

// The query rows warn once when pads are not supported.
CGamepad* QueryPad(int32_t argc, RValue* args) {
    // The warning comes before the slot lookup, so a query with a bad slot index gives it as well.
    Gamepad_WarnUnsupported();
    return PadArg(argc, args);
}

CL_BUILTIN(F_GamepadButtonCount) {
    CGamepad* pad = QueryPad(argc, args);
    Result_Real(result, pad ? pad->ButtonCount() : 0);
}

// One body serves the down, pressed and released rows; the table picks the member function at
// compile time. Without a pad the && stops early, so argument 1 is neither read nor mapped.
template <bool (CGamepad::*Query)(int32_t) const>
CL_BUILTIN(F_GamepadButtonRule) {
    CGamepad* pad = QueryPad(argc, args);
    Result_Bool(result, pad && (pad->*Query)(Gamepad_MapButton(Arg_Int32(argc, args, 1))));
}

CL_BUILTIN(F_GamepadButtonValue) {
    CGamepad* pad = QueryPad(argc, args);
    // The script's button code goes through Gamepad_MapButton before the pad sees it; without a
    // pad the value is 0.
    Result_Real(result, pad ? pad->ButtonValue(Gamepad_MapButton(Arg_Int32(argc, args, 1))) : 0.0f);
}

CL_BUILTIN(F_GamepadAxisCount) {
    CGamepad* pad = QueryPad(argc, args);
    Result_Real(result, pad ? pad->AxisCount() : 0);
}

CL_BUILTIN(F_GamepadAxisValue) {
    CGamepad* pad = QueryPad(argc, args);
    Result_Real(result, pad ? pad->AxisValue(Gamepad_MapAxis(Arg_Int32(argc, args, 1))) : 0.0f);
}

CL_BUILTIN(F_GamepadSetVibration) {
    CGamepad* pad = QueryPad(argc, args);
    // Arguments 1 and 2 are handed to the pad in that order; with no pad in the slot they are not
    // read.
    if (pad) pad->SetVibration(Arg_Float(argc, args, 1), Arg_Float(argc, args, 2));
}

CL_BUILTIN(F_GamepadSetColour) {
    Gamepad_WarnUnsupported();
    uint32_t bgr = static_cast<uint32_t>(Arg_Int32(argc, args, 1));
    // Swaps the lowest and third bytes, keeps the middle one and sets bit 24. For example 0x112233
    // becomes 0x01332211.
    uint32_t rgb = 0x01000000u | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    DebugConsole->Output("setting pad color to 0x%x\n", rgb);
}

// The first number of a row is its argument count. Both spellings of the colour call share one
// routine. The rows register in this order, so a row put in the middle moves those after it.
constexpr BuiltinEntry kGamepadFunctions[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0, 1},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0, 1},
    {"gamepad_is_connected", F_GamepadIsConnected, 1, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2, 1},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2, 1},
    {"gamepad_button_count", F_GamepadButtonCount, 1, 1},
    {"gamepad_button_check", F_GamepadButtonRule<&CGamepad::ButtonDown>, 2, 1},
    {"gamepad_button_check_pressed", F_GamepadButtonRule<&CGamepad::ButtonPressed>, 2, 1},
    {"gamepad_button_check_released", F_GamepadButtonRule<&CGamepad::ButtonReleased>, 2, 1},
    {"gamepad_button_value", F_GamepadButtonValue, 2, 1},
    {"gamepad_axis_count", F_GamepadAxisCount, 1, 1},
    {"gamepad_axis_value", F_GamepadAxisValue, 2, 1},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3, 1},
    {"gamepad_set_color", F_GamepadSetColour, 2, 1},
    {"gamepad_set_colour", F_GamepadSetColour, 2, 1},
};

// Starts the pads before a joystick is read, so the joystick rows do not depend on an earlier pad
// call. Script joystick 2 becomes port index 1; any other number, such as 1 or 7, becomes index 0.
int32_t Which(int32_t argc, RValue* args) {
    Gamepad_Start();
    return Arg_Int32(argc, args, 0) == 2 ? 1 : 0;
}

// Maps the unsigned position to a range around zero: 0 gives -1, 32767 gives 0 and 65534 gives 1.
// When the read fails, the result is not written. Axis must be a valid index into pos.
template <int32_t Axis>
CL_BUILTIN(F_JoystickPos) {
    PortJoystickState state;
    if (!PortJoystick_Read(Which(argc, args), &state)) return;
    Result_Real(result, state.pos[Axis] / 32767.0 - 1.0);
}

}  // namespace

std::span<const BuiltinEntry> Gamepad_BuiltinRows() { return kGamepadFunctions; }

CL_BUILTIN(F_JoystickExists) {
    PortJoystickState state;
    // A joystick exists when its state can be read; the state itself is dropped.
    Result_Bool(result, PortJoystick_Read(Which(argc, args), &state));
}

CL_BUILTIN(F_JoystickDirection) { Result_Real(result, Joystick_Direction(Arg_Int32(argc, args, 0))); }

CL_BUILTIN(F_JoystickName) {
    PortJoystickCaps caps;
    // The caps are looked at only after a successful query, since the local struct starts without
    // values.
    Result_String(result, PortJoystick_Caps(Which(argc, args), &caps) ? caps.name : "");
}

CL_BUILTIN(F_JoystickAxes) {
    PortJoystickCaps caps;
    Result_Real(result, PortJoystick_Caps(Which(argc, args), &caps) ? caps.axes : 0);
}

CL_BUILTIN(F_JoystickButtons) {
    PortJoystickCaps caps;
    Result_Real(result, PortJoystick_Caps(Which(argc, args), &caps) ? caps.buttons : 0);
}

CL_BUILTIN(F_JoystickHasPov) {
    PortJoystickCaps caps;
    Result_Bool(result, PortJoystick_Caps(Which(argc, args), &caps) && caps.hasPov);
}

CL_BUILTIN(F_JoystickCheckButton) {
    PortJoystickState state;
    int32_t button = Arg_Int32(argc, args, 1);
    // The range test stands before the shift to keep the shift count within 0 to 31. Button 1
    // tests bit 0 and button 32 tests bit 31; button 0 or 33 answers false without reading the
    // joystick.
    bool down = button >= 1 && button <= 32 && PortJoystick_Read(Which(argc, args), &state) &&
                (state.buttons >> (button - 1)) & 1;
    Result_Bool(result, down);
}

// The six position rows differ only in the index they bind into the state's pos array, from 0 for
// x to 5 for v.
CL_BUILTIN(F_JoystickXpos) { F_JoystickPos<0>(result, self, other, argc, args); }
CL_BUILTIN(F_JoystickYpos) { F_JoystickPos<1>(result, self, other, argc, args); }
CL_BUILTIN(F_JoystickZpos) { F_JoystickPos<2>(result, self, other, argc, args); }
CL_BUILTIN(F_JoystickRpos) { F_JoystickPos<3>(result, self, other, argc, args); }
CL_BUILTIN(F_JoystickUpos) { F_JoystickPos<4>(result, self, other, argc, args); }
CL_BUILTIN(F_JoystickVpos) { F_JoystickPos<5>(result, self, other, argc, args); }

CL_BUILTIN(F_JoystickPov) {
    PortJoystickState state;
    // A failed read and a value above 36000 both give -1, so a script can tell them from a real
    // direction.
    if (!PortJoystick_Read(Which(argc, args), &state) || state.pov > 36000) {
        Result_Real(result, -1);
        return;
    }
    // The state holds hundredths, so 9000 becomes 90 and 4500 becomes 45.
    Result_Real(result, state.pov / 100.0);
}
