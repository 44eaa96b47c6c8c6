// Drawing the visible virtual keys over the frame, after the step and before the frame is presented.
#include <cstdint>

#include "graphics/batch.h"
#include "graphics/graphics_state.h"
#include "graphics/overlay.h"
#include "graphics/window_mapping.h"
#include "shell/input.h"
#include "shell/shell_state.h"
#include "world/world_state.h"

namespace {

// Tested as a mask, so other bits set in a key's flags do not matter.
constexpr uint16_t kVisible = 2;
constexpr uint32_t kKeyColour = 0xFFFFFFFFu;

// Written straight into the block allocated with kLayoutColour, so field order and size must match
// that layout.
struct KeyVertex {
    float x, y, z;
    uint32_t colour;
};

}  // namespace

// Counts the visible keys first, so that one allocation holds them all, then writes six vertices
// for each.
void IO_DrawVirtualKeys() {
    const std::vector<VirtualKey>& keys = g_Shell.input.virtualKeys;
    int32_t visible = 0;
    // This test must stay the same as the fill loop's, or the loop writes past the allocated
    // vertices.
    for (const VirtualKey& key : keys) visible += (key.flags & kVisible) ? 1 : 0;
    if (visible == 0 || !g_Graphics.device.device) return;
    const int32_t backWidth = g_Graphics.device.backBufferWidth, backHeight = g_Graphics.device.backBufferHeight;
    // Keys are placed in GUI coordinates: the GUI size the game set, else the back buffer's.
    const int32_t guiWidth = g_World.views.guiWidth > 0 ? g_World.views.guiWidth : backWidth;
    const int32_t guiHeight = g_World.views.guiHeight > 0 ? g_World.views.guiHeight : backHeight;
    // Both sizes are divisors in the mapping below.
    if (guiWidth <= 0 || guiHeight <= 0) return;
    Overlay_BeginDraw();
    auto* v = static_cast<KeyVertex*>(Graphics_AllocVerts(4, nullptr, kLayoutColour, visible * 6));
    // A failed allocation skips only the fill; Overlay_EndDraw still pairs with the begin.
    if (v) {
        int32_t ox = 0, oy = 0, right = 0, bottom = 0;
        Window_MapMouse(ox, oy, right, bottom);
        // The offsets are taken off both sides: back buffer width 1000 with ox 100 leaves 800, so
        // in a GUI 400 wide x 200 lands at 0.5 * 800 + 100 = 500.
        const float spanX = static_cast<float>(backWidth - 2 * ox), spanY = static_cast<float>(backHeight - 2 * oy);
        auto screenX = [&](int32_t gx) { return static_cast<float>(gx) / static_cast<float>(guiWidth) * spanX + ox; };
        auto screenY = [&](int32_t gy) { return static_cast<float>(gy) / static_cast<float>(guiHeight) * spanY + oy; };
        for (const VirtualKey& key : keys) {
            if (!(key.flags & kVisible)) continue;
            const float left = screenX(key.x), top = screenY(key.y);
            const float keyRight = screenX(key.right), keyBottom = screenY(key.bottom);
            // Two triangles sharing the diagonal from top left to bottom right.
            v[0] = {left, top, 0.5f, kKeyColour};
            v[1] = {keyRight, top, 0.5f, kKeyColour};
            v[2] = {keyRight, keyBottom, 0.5f, kKeyColour};
            v[3] = {keyRight, keyBottom, 0.5f, kKeyColour};
            v[4] = {left, keyBottom, 0.5f, kKeyColour};
            v[5] = {left, top, 0.5f, kKeyColour};
            v += 6;
        }
    }
    Overlay_EndDraw();
}
