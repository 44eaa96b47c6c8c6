// The debug overlay's panel, menu and unlock clicks.
#include "shell/overlay_panel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/graphics_state.h"
#include "graphics/overlay.h"
#include "graphics/window_mapping.h"
#include "platform/overlay_switches.h"
#include "platform/state_setters.h"
#include "script/game_constants.h"
#include "shell/input.h"
#include "shell/modules.h"
#include "shell/shell_state.h"
#include "world/world_state.h"

// Corners and centre, in an order no one clicks by chance.
const OverlayPatternCell kOverlayPanelPattern[kOverlayPanelPatternLength] = {
    {0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1}, {5, 5, 1}, {0, 0, 1}, {9, 9, 1}};
// With tolerance 1 a neighbouring cell matches too: {9, 0, 1} takes columns 8 and 9 in rows 0 and
// 1.
const OverlayPatternCell kOverlayMenuPattern[kOverlayMenuPatternLength] = {
    {0, 0, 1}, {0, 9, 1}, {9, 9, 1}, {9, 0, 1}, {0, 0, 1}, {5, 5, 1}, {0, 0, 1}, {9, 9, 1}};

namespace {

uint32_t Flags() { return g_Platform.overlaySwitches; }

// Searches the constants by name and takes the first match; an unknown name or a null value counts
// as 0, so a game without the version constants shows v0.0.
int32_t ConstantNumber(const char* name) {
    for (int32_t i = 0; i < Options_ConstantCount(); ++i) {
        const char* n = Options_ConstantName(i);
        if (n && std::strcmp(n, name) == 0) {
            const char* v = Options_ConstantValue(i);
            return v ? std::atoi(v) : 0;
        }
    }
    return 0;
}

// Advances the active pattern by one release. The window is a 10 by 10 grid: in a 640 wide window
// x = 600 gives 600 / 640 * 10 = 9.375, column 9.
void FeedPattern(float x, float y) {
    auto w = static_cast<float>(Window_GetWindowedWidth()), h = static_cast<float>(Window_GetWindowedHeight());
    if (w <= 0 || h <= 0) return;
    // The cell is truncated toward zero: a release within a tenth of the window left of or above it is in
    // the first column or row.
    float column = std::trunc(x / w * 10), row = std::trunc(y / h * 10);
    // An x equal to the width gives column 10 and is ignored, as is a NaN, which fails the
    // comparisons; the progress stays as it was.
    if (!(column >= 0 && column <= 9 && row >= 0 && row <= 9)) return;
    bool panel = Flags() & kOverlayFlagPanel;
    const OverlayPatternCell* pattern = panel ? kOverlayMenuPattern : kOverlayPanelPattern;
    int32_t length = panel ? kOverlayMenuPatternLength : kOverlayPanelPatternLength;
    int32_t& progress = g_Shell.overlay.clickProgress;
    // Both patterns share one counter. Closing the panel after seven menu cells leaves 7, which
    // lies outside the panel pattern's 0 to 6.
    if (progress < 0 || progress >= length) progress = 0;
    const OverlayPatternCell& cell = pattern[progress];
    if (std::fabs(column - cell.column) <= cell.tolerance && std::fabs(row - cell.row) <= cell.tolerance) {
        if (++progress == length) {
            progress = 0;
            Platform_AddOverlaySwitches(panel ? kOverlayFlagMenu : kOverlayFlagPanel);
        }
    } else {
        // A wrong cell starts the pattern over and is not itself tried as the first cell.
        progress = 0;
    }
}

// The window mouse position in the room's (or first view's) pixels.
void ClickPosition(float& x, float& y) {
    x = static_cast<float>(g_Graphics.windowInputs.mouseX[0]);
    y = static_cast<float>(g_Graphics.windowInputs.mouseY[0]);
    const CRoom* room = g_World.room.current;
    int32_t bw = g_Graphics.device.backBufferWidth, bh = g_Graphics.device.backBufferHeight;
    // Without a room or a back buffer the window position is returned unscaled; the size test also
    // keeps the divisions below from dividing by zero.
    if (!room || bw <= 0 || bh <= 0) return;
    int32_t rw = room->width, rh = room->height;
    if (room->viewsEnabled && room->views[0].visible) {
        rw = room->views[0].portWidth;
        rh = room->views[0].portHeight;
    }
    // A mouse x of 640 on a 1280 wide back buffer with a 320 wide port becomes 640 * 320 / 1280 =
    // 160.
    x = x * static_cast<float>(rw) / static_cast<float>(bw);
    y = y * static_cast<float>(rh) / static_cast<float>(bh);
}

}  // namespace

// The close area is tested first, then the menu's entries; a click reaches the unlock pattern only
// while the menu flag is off.
void OverlayPanel_Click(float x, float y) {
    auto w = static_cast<float>(Window_GetWindowedWidth());
    if (Flags() & kOverlayFlagPanel) {
        if (x > w - 80 && x < w - 16 && y >= 81 && y <= 95) {
            Platform_RemoveOverlaySwitches(kOverlayFlagPanel | kOverlayFlagMenu);
            return;
        }
    }
    if (Flags() & kOverlayFlagMenu) {
        // The exclusive or flips one flag and hands the other flags back unchanged.
        if (x >= 11 && x <= 73 && y >= 11 && y <= 25) Platform_SetOverlaySwitches(Flags() ^ kOverlayFlagTiming);
        else if (x > 10 && x < 74 && y > 30 && y < 46) Platform_SetOverlaySwitches(Flags() ^ kOverlayFlagAudio);
        return;
    }
    FeedPattern(x, y);
}

// Called between Overlay_BeginDraw and Overlay_EndDraw. The places of CLOSE, FPS and AUDIO must
// stay in step with the areas tested in OverlayPanel_Click.
void OverlayPanel_Draw() {
    auto w = static_cast<float>(Window_GetWindowedWidth());
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    Overlay_FillRect(0, 0, w, 100, 0xC0000000u);
    char line[256];
    const char mark = (Flags() & kOverlayFlagObjectMark) ? '*' : ' ';
    snprintf(line, sizeof line, "Kuvo Works Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908", mark);
    Overlay_DrawTextCentred(40, 0, kWhite, line);
    const char* name = g_Shell.datafile.generalInfo.name;
    if (name) {
        snprintf(line, sizeof line, "Game : %s v%d.%d", name, ConstantNumber("VersionMajor"),
                 ConstantNumber("VersionMinor"));
        Overlay_DrawTextCentred(54, 0, kWhite, line);
    }
    Overlay_Printf(w - 80, 80, kWhite, "CLOSE");
    if (Flags() & kOverlayFlagMenu) {
        Overlay_Printf(10, 10, kWhite, "FPS : %s", (Flags() & kOverlayFlagTiming) ? "ON" : "OFF");
        Overlay_Printf(10, 30, kWhite, "AUDIO : %s", (Flags() & kOverlayFlagAudio) ? "ON" : "OFF");
    }
}

void OverlayPanel_EndFrame() {
    int32_t fps = Overlay_CloseFrame();
    if (IO_MouseButtonReleased(1, 0)) {
        float x = 0, y = 0;
        ClickPosition(x, y);
        OverlayPanel_Click(x, y);
    }
    // Taken after the click is handled, so a panel it opens or closes is right in this same frame.
    uint32_t flags = Flags();
    // The drawing state is set up and taken down whatever is shown: every frame ends with alpha blending
    // on, so a game that switched it off has it back at the next frame.
    Overlay_BeginDraw();
    if (flags & kOverlayFlagTiming) {
        if (!g_Shell.run.debuggerPaused) Overlay_DrawTimingBars();
        Overlay_DrawFrameRate(fps);
    }
    if (flags & kOverlayFlagPanel) OverlayPanel_Draw();
    Modules_DrawOverlay(flags);
    Overlay_EndDraw();
    Overlay_FinishFrame();
}
