// What the debugger link shows of the world: its game-structure sections, what the instance view adds to
// an instance's own fields, and the instance picked with the mouse while the game is paused.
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

// The objects (after the code), and the rooms' creation code and the time lines (after the scripts and
// names).
void Debugger_WriteObjectSection(DebugWriter& out);
void Debugger_WriteRoomAndTimeLineSections(DebugWriter& out);
// Brings the instance's bounding box up to date and fills the extras.
void Debugger_InstanceExtras(CInstance* instance, DebuggerInstanceExtras* out);
// The id of the first active instance of the current room whose mask holds the room point under the
// mouse when the left button went down since the last call; -1 when none does, -2 when the button did
// not go down.
int32_t Debugger_PickInstance();
