// The "Gamepad.." family and the joystick rows of the "Interaction.." family.
#pragma once
#include <span>
#include "script/builtin.h"

// The family's rows in order; the pads start (Gamepad_Init) before they register.
std::span<const BuiltinEntry> Gamepad_BuiltinRows();

CL_BUILTIN(F_JoystickExists);
CL_BUILTIN(F_JoystickDirection);
CL_BUILTIN(F_JoystickName);
CL_BUILTIN(F_JoystickAxes);
CL_BUILTIN(F_JoystickButtons);
CL_BUILTIN(F_JoystickHasPov);
CL_BUILTIN(F_JoystickCheckButton);
CL_BUILTIN(F_JoystickXpos);
CL_BUILTIN(F_JoystickYpos);
CL_BUILTIN(F_JoystickZpos);
CL_BUILTIN(F_JoystickRpos);
CL_BUILTIN(F_JoystickUpos);
CL_BUILTIN(F_JoystickVpos);
CL_BUILTIN(F_JoystickPov);
