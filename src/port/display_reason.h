// Why a display cannot be used, asked of the window system's own client library: the video layer above it says
// only that a driver is "not available". The libraries are opened here only once a display has failed, and
// closed again.
#pragma once
#include <string>

// Why the X display DISPLAY names cannot show an OpenGL window: "cannot open display :87: no X server answers
// there (Connection refused)", or "the X server at :77 has no GLX extension, so it offers no OpenGL". Empty when
// DISPLAY is not set, when the display opens and offers GLX, or when the X library is not installed.
std::string PortDisplay_X11Reason();

// Why the Wayland display WAYLAND_DISPLAY names cannot be reached: "cannot connect to the Wayland display nope
// at /run/user/1000/nope: No such file or directory". Empty when WAYLAND_DISPLAY is not set, when a compositor
// answers there, or when the Wayland library is not installed.
std::string PortDisplay_WaylandReason();
