// What the OS, display and device built-ins keep between calls: the sensor values and keypad flag a
// device would report, and the last power-save and orientation requests.
#pragma once
#include <string>

// os_platform.cpp, os_builtins.cpp, device_builtins.cpp
struct ServicesOsState {
    // Nothing on a desktop reports tilt or an on-screen keypad; they stay at their start.
    double tiltX = 0.0, tiltY = 0.0, tiltZ = 0.0;
    bool keypadOpen = false;
    // The last request of os_powersave_enable and how many arrived (a desktop ignores them).
    bool powerSave = false;
    int32_t powerSaveRequests = 0;
    // The orientations last allowed (landscape, portrait, landscape flipped, portrait flipped) and how
    // many times they were set; a desktop window does not rotate.
    bool allowedOrientations[4] = {true, true, true, true};
    int32_t orientationRequests = 0;
    // The folder the machine-id files are read under: "" is the system's root. Tests point it at a
    // folder of their own.
    std::string systemRoot;
};
