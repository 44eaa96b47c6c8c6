// Services of upper layers that the debugger link calls: what it shows of the world and how it steers the
// run. Each slot starts with a working default (a game without a world); the world and the shell fill
// them in their installs. Call sites call through the slots without testing them.
#pragma once
#include <cstdint>

class CInstance;
class DebugWriter;

// What the instance view shows beyond the instance's own fields.
struct DebuggerInstanceExtras {
    float spriteWidth = 0, spriteHeight = 0, originX = 0, originY = 0;  // scaled by the image scale
    int32_t imageNumber = 0;
    // The 18 physics fields; all zero without a body.
    uint32_t phyActive = 0, phyFixedRotation = 0;
    float angularVelocity = 0, linearVelocityX = 0, linearVelocityY = 0, speedX = 0, speedY = 0;
    float positionX = 0, positionY = 0, rotation = 0;
    uint32_t bullet = 0;
    float comX = 0, comY = 0;
    uint32_t dynamic = 0, kinematic = 0;
    float inertia = 0, mass = 0;
    uint32_t sleeping = 0;
};

// Without a world: an empty object section, and empty room and time-line sections.
void DebuggerSlots_EmptyObjectSection(DebugWriter& out);
void DebuggerSlots_EmptyRoomAndTimeLineSections(DebugWriter& out);

struct DebuggerSlots {
    // Brings the instance's bounding box up to date and fills the extras.
    void (*instanceExtras)(CInstance* instance, DebuggerInstanceExtras* out) = [](CInstance*, DebuggerInstanceExtras*) {};
    // The game-structure sections of the world: the objects (after the code), and the rooms' creation
    // code and the time lines (after the scripts and names).
    void (*writeObjectSection)(DebugWriter& out) = DebuggerSlots_EmptyObjectSection;
    void (*writeRoomAndTimeLineSections)(DebugWriter& out) = DebuggerSlots_EmptyRoomAndTimeLineSections;
    // The measured frame rate of the last frame (fps_real).
    float (*fpsReal)() = [] { return 0.0f; };
    // The id of the first active instance of the current room whose mask holds the room point under the
    // mouse when the left button went down since the last call; -2 when the button did not go down.
    int32_t (*pickInstance)() = [] { return int32_t{-2}; };
    // The game waited for a debugger: enter the first room now.
    void (*startFirstRoom)() = [] {};
    // Reads and answers the debugger's packets waiting on its connection (the debug server's poll).
    void (*pollServer)() = [] {};
    // The debugger let the game go on: the main window comes to the front.
    void (*bringToFront)() = [] {};
};
extern DebuggerSlots g_DebuggerSlots;
