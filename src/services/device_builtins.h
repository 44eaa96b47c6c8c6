// The service family's device built-ins: the ten pointer devices' buttons and positions, the sensors a
// desktop does not have, the size of the GUI layer and the mapping of pointer positions into it, and
// the application surface and release-mode switches.
#pragma once
#include "script/builtin.h"
#include "services/service_positions.h"

// device_mouse_check_button[_pressed|_released](device, button): button 0 none held, -1 any, 1-3 that
// button; both arguments rounded to the nearest whole number.
CL_BUILTIN(F_DeviceMouseCheckButton);
CL_BUILTIN(F_DeviceMouseCheckButtonPressed);
CL_BUILTIN(F_DeviceMouseCheckButtonReleased);
// device_mouse_x / _y(device): the position in the room; device_mouse_raw_x / _y: in the window. 0
// for a device outside 0-9.
CL_BUILTIN(F_DeviceMouseX);
CL_BUILTIN(F_DeviceMouseY);
CL_BUILTIN(F_DeviceMouseRawX);
CL_BUILTIN(F_DeviceMouseRawY);
// device_mouse_x_to_gui / _y_to_gui(device): the window position in GUI-layer units.
CL_BUILTIN(F_DeviceMouseXToGui);
CL_BUILTIN(F_DeviceMouseYToGui);
// device_get_tilt_x/_y/_z and device_is_keypad_open: nothing on a desktop sets them.
CL_BUILTIN(F_DeviceGetTiltX);
CL_BUILTIN(F_DeviceGetTiltY);
CL_BUILTIN(F_DeviceGetTiltZ);
CL_BUILTIN(F_DeviceIsKeypadOpen);
// display_set_gui_size(w, h), display_set_gui_maximise([xscale, yscale, xoffset, yoffset]).
CL_BUILTIN(F_DisplaySetGuiSize);
CL_BUILTIN(F_DisplaySetGuiMaximise);
// display_get_gui_width / _height: the size set, else the window's.
CL_BUILTIN(F_DisplayGetGuiWidth);
CL_BUILTIN(F_DisplayGetGuiHeight);
// csl_release_mode(flag): below 0.5 the checked routines, else the unchecked ones.
CL_BUILTIN(F_CslReleaseMode);
CL_BUILTIN(F_ApplicationSurfaceDrawEnable);
CL_BUILTIN(F_ApplicationSurfaceEnable);
CL_BUILTIN(F_ApplicationSurfaceIsEnabled);
// application_get_position: [left, top, right, bottom] of the drawn picture in the window.
CL_BUILTIN(F_ApplicationGetPosition);

inline constexpr BuiltinEntry kDeviceGuiLayer[] = {
    {"display_set_gui_size", F_DisplaySetGuiSize, 2, 0},
    {"display_get_gui_width", F_DisplayGetGuiWidth, 0, 0},
    {"display_get_gui_height", F_DisplayGetGuiHeight, 0, 0},
    {"display_set_gui_maximise", F_DisplaySetGuiMaximise, 2, 0},
    // Entered again with one argument among the device rows; a lookup by name finds these first.
    {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 0, 0},
    {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 0, 0},
};
static_assert(std::size(kDeviceGuiLayer) == kuvo::kGuiLayerCount);

inline constexpr BuiltinEntry kDeviceMouse[] = {
    {"Kuvo_MouseCheckButton", F_DeviceMouseCheckButton, 2, 0},
    {"Kuvo_MouseCheckButtonPressed", F_DeviceMouseCheckButtonPressed, 2, 0},
    {"Kuvo_MouseCheckButtonReleased", F_DeviceMouseCheckButtonReleased, 2, 0},
    {"Kuvo_MouseX", F_DeviceMouseX, 1, 0},
    {"Kuvo_MouseY", F_DeviceMouseY, 1, 0},
    {"Kuvo_MouseXRaw", F_DeviceMouseRawX, 1, 0},
    {"Kuvo_MouseYRaw", F_DeviceMouseRawY, 1, 0},
    {"Kuvo_GetTiltX", F_DeviceGetTiltX, 0, 0},
    {"Kuvo_GetTiltY", F_DeviceGetTiltY, 0, 0},
    {"Kuvo_GetTiltZ", F_DeviceGetTiltZ, 0, 0},
    {"Kuvo_IsKeypadOpen", F_DeviceIsKeypadOpen, 0, 0},
    {"device_mouse_check_button", F_DeviceMouseCheckButton, 2, 0},
    {"device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2, 0},
    {"device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2, 0},
    {"device_mouse_x", F_DeviceMouseX, 1, 0},
    {"device_mouse_y", F_DeviceMouseY, 1, 0},
    {"device_mouse_raw_x", F_DeviceMouseRawX, 1, 0},
    {"device_mouse_raw_y", F_DeviceMouseRawY, 1, 0},
    {"device_mouse_x_to_gui", F_DeviceMouseXToGui, 1, 0},
    {"device_mouse_y_to_gui", F_DeviceMouseYToGui, 1, 0},
    {"device_get_tilt_x", F_DeviceGetTiltX, 0, 0},
    {"device_get_tilt_y", F_DeviceGetTiltY, 0, 0},
    {"device_get_tilt_z", F_DeviceGetTiltZ, 0, 0},
    {"device_is_keypad_open", F_DeviceIsKeypadOpen, 0, 0},
};
static_assert(std::size(kDeviceMouse) == kuvo::kDeviceMouseCount);

inline constexpr BuiltinEntry kDeviceSurfaces[] = {
    {"csl_release_mode", F_CslReleaseMode, 1, 1},
    {"application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1, 1},
    {"application_get_position", F_ApplicationGetPosition, 0, 0},
    {"application_surface_enable", F_ApplicationSurfaceEnable, 1, 1},
    {"application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0, 1},
};
static_assert(std::size(kDeviceSurfaces) == kuvo::kSurfacesCount);
