// Drawing the current room once per step: the pre-draw pass on the window, the room's contents through
// each visible view into the application surface, the post-draw pass, the application surface onto the
// window, the GUI passes and the cursor sprite.
//
// The application surface is made at the header's size and made again when lost; it is copied onto the back
// buffer letterboxed under keep-aspect, which the mouse mapping follows. Without a device only the views move.
// Background and foreground slots draw tiled over the view at depths 12000 and -12000, legacy tiles draw their
// background's part, and each depth's particle systems draw after its instances and before its tiles. Rooms of
// newer files draw layer by layer (world/layer_draw.h). A room drawn whole without views is held to the largest
// side the device draws.
#pragma once
#include <cstdint>

class CInstance;

// Draw-event numbers.
enum DrawEventNumber : int32_t {
    kDrawNormal = 0,
    kDrawGui = 64,
    kDrawBegin = 72,
    kDrawEnd = 73,
    kDrawGuiBegin = 74,
    kDrawGuiEnd = 75,
    kDrawPre = 76,
    kDrawPost = 77,
};

// A view rectangle in room coordinates.
struct ViewRect {
    int32_t left, top, right, bottom;
};

void DrawRoom();
// The room's contents for one view.
void DrawTheRoom(ViewRect rect);
// One draw-kind event pass over the drawable instances, from the deepest.
void Room_DrawEventPass(ViewRect rect, int32_t number);
// The pre-draw pass; with clearFirst the target is cleared to the window colour just before the first
// event runs. True when it cleared.
bool Room_PreDrawEventPass(ViewRect rect, int32_t number, bool clearFirst);
// The contents drawers: tiles merged with instances by depth, and instances alone.
void Room_DrawTilesAndInstances(ViewRect rect);
void Room_DrawInstances(ViewRect rect);
// The instance's draw event, or its sprite at its place when it has none. floorFrame rounds the image
// index down first.
void Instance_DrawDefault(CInstance* instance, bool floorFrame);
// Not marked for destruction, not deactivated, visible.
bool Instance_IsDrawable(const CInstance* instance);
