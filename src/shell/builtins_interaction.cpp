// The "Interaction.." family: what scripts ask of the keyboard and the mouse. Each query reads the
// frame side, so every event of one step sees the same input.
#include "shell/builtins_interaction.h"

#include <cmath>

#include "port/keys.h"
#include "shell/input.h"
#include "shell/startup.h"

namespace {

// Key 0: no key held; key 1: any key; 2-255: that key.
template <uint8_t (*State)(int32_t)>
bool KeyRule(int32_t key) {
    if (key == 0 || key == 1) {
        bool any = false;
        for (int32_t k = 0; k <= 255 && !any; ++k) any = State(k) != 0;
        return key == 1 ? any : !any;
    }
    return State(key) != 0;
}

// Button 0: none held; -1: any; 1-3: that button of device 0.
template <bool (*State)(int32_t, int32_t)>
bool ButtonRule(int32_t button) {
    if (button == 0 || button == -1) {
        bool any = State(1, 0) || State(2, 0) || State(3, 0);
        return button == -1 ? any : !any;
    }
    return State(button, 0);
}

int32_t RoundArg(int32_t argc, RValue* args, int32_t i) {
    double value = Arg_Real(argc, args, i);
    if (!std::isfinite(value) || std::fabs(value) > 2147483647.0) return -2;  // matches no key or button
    return static_cast<int32_t>(std::lround(value));
}

CL_BUILTIN(F_KeyboardSetMap) {
    IO_SetKeyMap(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1));
    Result_Real(result, 0);
}
CL_BUILTIN(F_KeyboardGetMap) { Result_Real(result, IO_GetKeyMap(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_KeyboardUnsetMap) {
    IO_ResetKeyMap();
    Result_Real(result, 0);
}
CL_BUILTIN(F_KeyboardCheck) { Result_Real(result, KeyRule<IO_KeyDown>(Arg_Int32(argc, args, 0)) ? 1 : 0); }
CL_BUILTIN(F_KeyboardCheckPressed) {
    Result_Real(result, KeyRule<IO_KeyPressed>(Arg_Int32(argc, args, 0)) ? 1 : 0);
}
CL_BUILTIN(F_KeyboardCheckReleased) {
    Result_Real(result, KeyRule<IO_KeyReleased>(Arg_Int32(argc, args, 0)) ? 1 : 0);
}
CL_BUILTIN(F_KeyboardCheckDirect) { Result_Real(result, PortKey_IsDown(Arg_Int32(argc, args, 0)) ? 1 : 0); }
CL_BUILTIN(F_MouseCheckButton) {
    Result_Real(result, ButtonRule<IO_MouseButtonDown>(Arg_Int32(argc, args, 0)) ? 1 : 0);
}
CL_BUILTIN(F_MouseCheckButtonPressed) {
    Result_Real(result, ButtonRule<IO_MouseButtonPressed>(Arg_Int32(argc, args, 0)) ? 1 : 0);
}
CL_BUILTIN(F_MouseCheckButtonReleased) {
    Result_Real(result, ButtonRule<IO_MouseButtonReleased>(RoundArg(argc, args, 0)) ? 1 : 0);
}
CL_BUILTIN(F_MouseWheelUp) { Result_Real(result, IO_WheelUp(0) ? 1 : 0); }
CL_BUILTIN(F_MouseWheelDown) { Result_Real(result, IO_WheelDown(0) ? 1 : 0); }
CL_BUILTIN(F_KeyboardClear) {
    Runner_ProcessMessages();
    IO_ClearKey(Arg_Int32(argc, args, 0));
    Result_Real(result, 0);
}
CL_BUILTIN(F_MouseClear) {
    IO_ClearMouseButton(Arg_Int32(argc, args, 0), 0);
    Result_Real(result, 0);
}
CL_BUILTIN(F_IoClear) {
    Runner_ProcessMessages();
    IO_Clear();
    Result_Real(result, 0);
}

constexpr BuiltinEntry kInteractionFunctions[] = {
    // The splash, message, high-score, menu and file dialogs, keyboard_get_numlock (0),
    // keyboard_set_numlock (1), keyboard_key_press (1), keyboard_key_release (1),
    {"keyboard_set_map", F_KeyboardSetMap, 2, 0},
    {"keyboard_get_map", F_KeyboardGetMap, 1, 0},
    {"keyboard_unset_map", F_KeyboardUnsetMap, 0, 0},
    {"keyboard_check", F_KeyboardCheck, 1, 0},
    {"keyboard_check_pressed", F_KeyboardCheckPressed, 1, 0},
    {"keyboard_check_released", F_KeyboardCheckReleased, 1, 0},
    {"keyboard_check_direct", F_KeyboardCheckDirect, 1, 0},
    {"mouse_check_button", F_MouseCheckButton, 1, 0},
    {"mouse_check_button_pressed", F_MouseCheckButtonPressed, 1, 0},
    {"mouse_check_button_released", F_MouseCheckButtonReleased, 1, 0},
    {"mouse_wheel_up", F_MouseWheelUp, 0, 0},
    {"mouse_wheel_down", F_MouseWheelDown, 0, 0},
    // the joystick queries,
    {"keyboard_clear", F_KeyboardClear, 1, 0},
    {"mouse_clear", F_MouseClear, 1, 0},
    {"io_clear", F_IoClear, 0, 0},
    // io_handle (0), device_mouse_dbclick_enable (1), keyboard_wait (0), mouse_wait (0),
    // browser_input_capture (1).
};

}  // namespace

void InteractionFunctions_Init() { Builtin_Register(kInteractionFunctions); }
