// Window state and the view-to-window mapping.
#include "graphics/window_mapping.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "platform/console.h"
#include "platform/pi.h"
#include "port/window.h"
#include "port/window_caption.h"

namespace {

// Float to integer as the original's conversions gave it: toward zero, INT32_MIN when out of range.
int32_t Truncate(double value) {
    // The test is written as a negation so that NaN, which fails both comparisons, also gives
    // INT32_MIN. The lower bound lies one below INT32_MIN because -2147483648.5 still truncates
    // into range. Casting a value outside the range would be undefined.
    if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t RoundNearest(double value) { return Truncate(std::round(value)); }

}  // namespace

void Window_SetViewMapping(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int32_t surface) {
    if (index < 0 || index >= kViewMappingCount) return;
    ViewMapping& m = g_Graphics.viewMappings[index];
    // Counted only when the slot was free, so setting a mapping again does not count it twice.
    if (!m.inUse) ++g_Graphics.viewMappingCount;
    // The values follow the member order of the struct, with the view rectangle before the port,
    // while the parameters put the port first.
    m = {true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, surface};
}

void Window_ClearViewMapping(int32_t index) {
    if (index < 0 || index >= kViewMappingCount) return;
    // The flag is read before it is cleared, so clearing a free slot leaves the count alone.
    if (g_Graphics.viewMappings[index].inUse) --g_Graphics.viewMappingCount;
    // The old rectangle stays in the slot, so readers have to test inUse before using its other
    // members.
    g_Graphics.viewMappings[index].inUse = false;
}

void Window_ClearAllViewMappings() {
    for (ViewMapping& m : g_Graphics.viewMappings) m = ViewMapping{};
    g_Graphics.viewMappingCount = 0;
}

// Finds where the application surface lies in the back buffer when its aspect ratio is kept. The
// offsets are the width of one band, and right and bottom are edges, not sizes.
void Window_MapMouse(int32_t& offsetX, int32_t& offsetY, int32_t& right, int32_t& bottom) {
    offsetX = offsetY = 0;
    int32_t bw = g_Graphics.device.backBufferWidth, bh = g_Graphics.device.backBufferHeight;
    const WindowMappingInputs& in = g_Graphics.windowInputs;
    // Without aspect keeping or a usable surface the picture fills the back buffer. The size tests
    // also protect the divisions below.
    if (!g_Graphics.device.keepAspect || !in.appSurfaceInUse || in.appSurfaceWidth <= 0 || in.appSurfaceHeight <= 0) {
        right = bw;
        bottom = bh;
        return;
    }
    double aw = in.appSurfaceWidth, ah = in.appSurfaceHeight;
    double r = aw / ah;
    // The buffer is taller than the surface's shape, so the bands go above and below. A 1600 x 900
    // surface in a 1000 x 1000 buffer is drawn 562.5 high, giving offsetY 218 and bottom 780 after
    // truncation.
    if (bh > bw / r) {
        double drawnHeight = (ah / aw) * bw;
        offsetY = Truncate((bh - drawnHeight) * 0.5);
        bottom = Truncate(offsetY + drawnHeight);
        right = bw;
    } else {
        // The buffer is wider, so the bands go left and right. A 500 x 500 surface in a 1920 x
        // 1080 buffer is drawn 1080 wide, from 420 to 1500.
        double drawnWidth = bh * r;
        offsetX = Truncate((bw - drawnWidth) * 0.5);
        right = Truncate(offsetX + drawnWidth);
        bottom = bh;
    }
}

// Takes a position from which the letterbox offset has already been removed, and carries it from
// client area to surface, to port, to view. An unusable mapping leaves roomX and roomY untouched,
// so the caller has to set them beforehand.
void Window_MapToRoom(int32_t index, int32_t x, int32_t y, int32_t& roomX, int32_t& roomY) {
    if (index < 0 || index >= kViewMappingCount) return;
    const ViewMapping& m = g_Graphics.viewMappings[index];
    if (!m.inUse || m.portWidth == 0.0f || m.portHeight == 0.0f) return;
    int32_t ox, oy, right, bottom;
    Window_MapMouse(ox, oy, right, bottom);
    const WindowMappingInputs& in = g_Graphics.windowInputs;
    // There is a band on both sides, so its width comes off twice.
    double spanX = static_cast<double>(g_Graphics.device.clientWidth) - 2.0 * ox;
    double spanY = static_cast<double>(g_Graphics.device.clientHeight) - 2.0 * oy;
    // A minimised or not yet sized window has no area to scale from: leave the position alone.
    if (spanX <= 0.0 || spanY <= 0.0 || in.portScaleX == 0.0f || in.portScaleY == 0.0f) return;
    // With a surface 1280 wide, a span of 640 and a port scale of 1, x = 100 becomes 200. A port
    // starting at 40 then leaves 160, and a 320 wide view shown in a 640 wide port makes that 80.
    int32_t px = Truncate(in.appSurfaceWidth / spanX / in.portScaleX * x);
    int32_t py = Truncate(in.appSurfaceHeight / spanY / in.portScaleY * y);
    px -= static_cast<int32_t>(m.portX);
    py -= static_cast<int32_t>(m.portY);
    double fx = static_cast<double>(px) * m.viewWidth / m.portWidth;
    double fy = static_cast<double>(py) * m.viewHeight / m.portHeight;
    // Almost unrotated views skip the trigonometry and only add the view's corner.
    if (std::fabs(m.angle) < 0.01f) {
        roomX = RoundNearest(m.viewX + fx);
        roomY = RoundNearest(m.viewY + fy);
        return;
    }
    // The negated angle undoes the turn that Window_MapToPort applies. For a 200 x 200 view at 0,
    // 0 turned by 90 degrees, the scaled point (200, 100) becomes room position (100, 200).
    double a = -m.angle * kPiDouble / 180.0;
    double dx = fx - m.viewWidth / 2.0, dy = fy - m.viewHeight / 2.0;
    double cx = m.viewX + m.viewWidth / 2.0, cy = m.viewY + m.viewHeight / 2.0;
    roomX = RoundNearest(cx + std::cos(a) * dx + std::sin(a) * dy);
    roomY = RoundNearest(cy - std::sin(a) * dx + std::cos(a) * dy);
}

void Window_MapToPort(int32_t index, float roomX, float roomY, int32_t& portX, int32_t& portY) {
    // The outputs are set first, so a bad index or an unused mapping still returns the rounded
    // room position.
    portX = RoundNearest(roomX);
    portY = RoundNearest(roomY);
    if (index < 0 || index >= kViewMappingCount) return;
    const ViewMapping& m = g_Graphics.viewMappings[index];
    if (!m.inUse || m.viewWidth == 0.0f || m.viewHeight == 0.0f) return;
    // The reverse of the scaling in Window_MapToRoom: room x 580 in a 320 wide view at 500, shown
    // in a 640 wide port at 40, gives 160 and then port x 200.
    double fx = (static_cast<double>(roomX) - m.viewX) * m.portWidth / m.viewWidth;
    double fy = (static_cast<double>(roomY) - m.viewY) * m.portHeight / m.viewHeight;
    if (std::fabs(m.angle) < 0.01f) {
        portX = RoundNearest(m.portX + fx);
        portY = RoundNearest(m.portY + fy);
        return;
    }
    // The turn is made about the port's centre, after scaling, so the distances are in port units.
    double t = m.angle * kPiDouble / 180.0;
    double dx = fx - m.portWidth / 2.0, dy = fy - m.portHeight / 2.0;
    portX = RoundNearest(m.portX + m.portWidth / 2.0 + std::cos(t) * dx + std::sin(t) * dy);
    portY = RoundNearest(m.portY + m.portHeight / 2.0 - std::sin(t) * dx + std::cos(t) * dy);
}

void Window_MouseToRoom(int32_t x, int32_t y, int32_t& roomX, int32_t& roomY) {
    int32_t ox, oy, right, bottom;
    Window_MapMouse(ox, oy, right, bottom);
    const WindowMappingInputs& in = g_Graphics.windowInputs;
    if (in.roomExists) {
        auto applies = [&](int32_t index) {
            const ViewMapping& m = g_Graphics.viewMappings[index];
            // The index test stands before the viewVisible lookup, which keeps the lookup to the
            // first 8 entries. Mappings from 8 up never take part here.
            return m.inUse && index < 8 && in.viewVisible[index] && m.surface == -1;
        };
        // Counted beforehand because having no applicable view and having none under the pointer
        // lead to different results: only the first goes on to the room ratio below.
        int32_t count = 0;
        for (int32_t i = 0; i < kViewMappingCount; ++i) count += applies(i) ? 1 : 0;
        if (count != 0) {
            // Higher indices are tried first, so where views overlap the highest one wins.
            for (int32_t i = kViewMappingCount - 1; i >= 0; --i) {
                if (!applies(i)) continue;
                // Window_MapToRoom does not remove the letterbox offset from the point, so it is
                // taken off here.
                Window_MapToRoom(i, x - ox, y - oy, roomX, roomY);
                const ViewMapping& m = g_Graphics.viewMappings[i];
                // The right and bottom edges are excluded, so two views side by side do not both
                // claim the shared edge. A rotated view is tested correctly too, because the point
                // has already been turned back into room space.
                if (m.viewX <= roomX && roomX < m.viewX + m.viewWidth && m.viewY <= roomY &&
                    roomY < m.viewY + m.viewHeight) {
                    return;
                }
            }
            // The pointer is outside the applicable views, and the position written last stands,
            // normally that of the lowest index tried.
            return;
        }
    }
    // Window to room by the ratio of room size to the letterboxed client size; without a room, or
    // with a client area of no size (minimised), the ratio is 1.
    double spanX = static_cast<double>(g_Graphics.device.clientWidth) - 2.0 * ox;
    double spanY = static_cast<double>(g_Graphics.device.clientHeight) - 2.0 * oy;
    // Multiply before dividing: the ratio taken first loses a unit at exact multiples (105 x 720 / 700).
    bool scaleX = in.roomExists && spanX > 0.0, scaleY = in.roomExists && spanY > 0.0;
    // With a client width of 1000, bands of 100 and a room 400 wide, x = 300 becomes 200 x 400 /
    // 800 = 100.
    roomX = Truncate(scaleX ? static_cast<double>(x - ox) * in.roomWidth / spanX : x - ox);
    roomY = Truncate(scaleY ? static_cast<double>(y - oy) * in.roomHeight / spanY : y - oy);
}

void Mouse_GetRoomPosition(int32_t device, int32_t& roomX, int32_t& roomY) {
    // Devices run from 0 to 9, and the check keeps the index off the ends of the mouse arrays.
    if (device < 0 || device >= 10) {
        roomX = roomY = 0;
        return;
    }
    int32_t x = g_Graphics.windowInputs.mouseX[device], y = g_Graphics.windowInputs.mouseY[device];
    if (g_Graphics.windowInputs.roomExists) {
        // The raw position is stored first because Window_MouseToRoom can leave its outputs alone
        // when a view has no port size or the client area is empty.
        roomX = x;
        roomY = y;
        Window_MouseToRoom(x, y, roomX, roomY);
    } else {
        roomX = x;
        roomY = y;
    }
}

// The whole mapping runs for a single coordinate, since in a rotated view room x depends on both
// mouse x and y.
int32_t Mouse_GetRoomX(int32_t device) {
    int32_t x, y;
    Mouse_GetRoomPosition(device, x, y);
    return x;
}

int32_t Mouse_GetRoomY(int32_t device) {
    int32_t x, y;
    Mouse_GetRoomPosition(device, x, y);
    return y;
}

int32_t Window_GetWindowedWidth() { return g_Graphics.device.windowedWidth; }
int32_t Window_GetWindowedHeight() { return g_Graphics.device.windowedHeight; }

// The alpha byte is forced to full in the stored colour and masked off again by Window_GetColor:
// 0x123456 is held as 0xFF123456 and read back as 0x123456.
void Window_SetColor(uint32_t colour) { g_Graphics.window.colour = colour | 0xFF000000u; }
uint32_t Window_GetColor() { return g_Graphics.window.colour & 0xFFFFFFu; }

void Window_SetCaption(const char* text) {
    // A null text becomes an empty caption, which still counts as having one.
    g_Graphics.window.caption = text ? text : "";
    g_Graphics.window.hasCaption = true;
    WindowCaption_Set(g_Graphics.window.caption.c_str());
    PortWindow_SetCaption(g_Graphics.device.window, g_Graphics.window.caption.c_str());
}

// Returns a reference to the stored string, so its contents change with the next
// Window_SetCaption.
const std::string& Window_GetCaption() { return g_Graphics.window.caption; }

void Window_SetFullscreen(bool full) {
    // Without this return a repeated call with true would overwrite the saved entry size with the
    // current back buffer size.
    if (full == g_Graphics.device.fullscreen) return;
    if (full) {
        g_Graphics.device.fullscreenEntryWidth = g_Graphics.device.backBufferWidth;
        g_Graphics.device.fullscreenEntryHeight = g_Graphics.device.backBufferHeight;
    }
    g_Graphics.device.fullscreen = full;
    // Only the flag and the countdown change here; the mode switch itself is left to the display
    // reset. The value 1 asks for it sooner than the 10 used for size changes.
    g_Graphics.window.displayResetCountdown = 1;
}

bool Window_GetFullscreen() { return g_Graphics.device.fullscreen; }

int32_t Window_GetClientWidth() {
    int32_t w = 0, h = 0;
    if (!PortWindow_GetClientSize(g_Graphics.device.window, w, h)) {
        DebugConsole->Output("GetClientRect failed\n");
        return 0;
    }
    return w;
}

int32_t Window_GetClientHeight() {
    int32_t w = 0, h = 0;
    return PortWindow_GetClientSize(g_Graphics.device.window, w, h) ? h : 0;
}

int32_t Window_GetX() {
    // The position call's result is not checked, so the zeros are what the caller gets if it
    // writes nothing.
    int32_t x = 0, y = 0;
    PortWindow_GetClientPosition(g_Graphics.device.window, x, y);
    return x;
}

int32_t Window_GetY() {
    int32_t x = 0, y = 0;
    PortWindow_GetClientPosition(g_Graphics.device.window, x, y);
    return y;
}

void Window_SetCursor(int32_t constant) {
    // Stored before the range check, so Window_GetCursor gives back whatever was set, even a
    // constant with no system cursor.
    g_Graphics.window.cursor = constant;
    if (constant > 0 || constant < -22) return;
    int32_t index;
    // Turns the script constants into the window layer's indices 0 to 14. Some constants share a
    // cursor: 0 with -2, -1 with -5, and -12 with -21.
    switch (constant) {
        case 0: case -2: index = 0; break;
        case -1: case -5: index = 1; break;
        case -3: index = 2; break;
        case -4: index = 3; break;
        case -6: index = 4; break;
        case -7: index = 5; break;
        case -8: index = 6; break;
        case -9: index = 7; break;
        case -10: index = 8; break;
        case -11: index = 9; break;
        case -12: case -21: index = 10; break;
        case -19: index = 12; break;
        case -20: index = 13; break;
        case -22: index = 14; break;
        default: index = 11; break;  // -13 to -18
    }
    // With the option off the choice is only remembered, and the window keeps its present cursor.
    if (g_Graphics.window.showCursorOption) PortWindow_SetCursor(g_Graphics.device.window, index);
}

int32_t Window_GetCursor() { return g_Graphics.window.cursor; }

void Window_SetSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    // The wanted size is recorded even in fullscreen, where no reset is scheduled for it.
    g_Graphics.device.pendingWidth = width;
    g_Graphics.device.pendingHeight = height;
    int32_t cw = 0, ch = 0;
    PortWindow_GetClientSize(g_Graphics.device.window, cw, ch);
    if ((cw == width && ch == height) || g_Graphics.device.fullscreen) return;
    int32_t& countdown = g_Graphics.window.displayResetCountdown;
    // A value of 1 is left alone so that a fullscreen switch already waiting is not delayed, and
    // anything above 10 is kept too. Otherwise the count restarts: both 0 and 4 become 10.
    if (countdown <= 10 && countdown != 1) countdown = 10;
}

void Window_OnResized(int32_t clientWidth, int32_t clientHeight) {
    SDeviceState& device = g_Graphics.device;
    if (device.fullscreen) return;
    if (clientWidth <= 0) {
        // A client width of zero or less has no usable size, and -1 in both members marks that.
        device.pendingWidth = device.pendingHeight = -1;
    } else {
        device.pendingWidth = clientWidth;
        // A height of zero is raised to 1, so the pending size is never empty.
        device.pendingHeight = std::max(clientHeight, 1);
    }
    // Set again on every call that gets here, so a run of resize events keeps pushing the reset
    // back until the size settles.
    g_Graphics.window.displayResetCountdown = 10;
}

void Window_SetPosition(int32_t x, int32_t y) {
    // The window layer places the client area itself, borders and caption outside it.
    PortWindow_SetClientPosition(g_Graphics.device.window, x, y);
}

void Window_Center() {
    PortRect outer = PortWindow_GetOuterRect(g_Graphics.device.window);
    int32_t cx = 0, cy = 0;
    PortWindow_GetClientPosition(g_Graphics.device.window, cx, cy);
    // Without adapters the desktop counts as 0 x 0, which centres the window on the origin.
    // Otherwise the first adapter's size is used, whichever display the window is on.
    int32_t desktopWidth = g_Graphics.device.adapters.empty() ? 0 : g_Graphics.device.adapters[0].desktopWidth;
    int32_t desktopHeight = g_Graphics.device.adapters.empty() ? 0 : g_Graphics.device.adapters[0].desktopHeight;
    int32_t left = (desktopWidth - outer.width) / 2, top = (desktopHeight - outer.height) / 2;
    // The outer frame is centred but the call places the client area, so the client's offset
    // inside the frame is added. On a 1920 x 1080 desktop, an 816 x 639 frame with its client at
    // 8, 31 gives a frame corner of 552, 220 and a client position of 560, 251.
    PortWindow_SetClientPosition(g_Graphics.device.window, left + (cx - outer.x), top + (cy - outer.y));
}

void Window_SetMousePosition(int32_t x, int32_t y) {
    // An inactive window does not move the pointer, which may be in use in another program.
    if (!PortWindow_IsActive(g_Graphics.device.window)) return;
    int32_t cx = 0, cy = 0;
    PortWindow_GetClientPosition(g_Graphics.device.window, cx, cy);
    // The arguments are relative to the client area, while the warp takes desktop coordinates.
    PortMouse_WarpGlobal(g_Graphics.device.window, cx + x, cy + y);
}

// Returns eight values per adapter: the part of the rectangle visible in its work area, then the
// work area itself, both as left, top, right, bottom.
std::vector<double> Window_GetVisibleRects(double x1, double y1, double x2, double y2) {
    std::vector<double> values;
    for (const SAdapterInfo& adapter : g_Graphics.device.adapters) {
        PortRect area;
        if (!PortDisplay_GetWorkArea(adapter.monitor, area)) {
            // Zeros fill the place of an adapter whose work area is unavailable, so the values of
            // adapter n still begin at 8 x n.
            values.insert(values.end(), 8, 0.0);
            continue;
        }
        double left = area.x, top = area.y, right = area.x + area.width, bottom = area.y + area.height;
        // The comparisons are strict, so a rectangle that only touches an edge is not visible. The
        // rectangle 100, 100 to 900, 700 on a work area of 0, 0 to 800, 600 gives 100, 100, 800,
        // 600.
        if (x2 > left && x1 < right && y2 > top && y1 < bottom) {
            values.push_back(std::max(x1, left));
            values.push_back(std::max(y1, top));
            values.push_back(std::min(x2, right));
            values.push_back(std::min(y2, bottom));
        } else {
            // Only the visible part is zero here; the work area still follows.
            values.insert(values.end(), 4, 0.0);
        }
        values.push_back(left);
        values.push_back(top);
        values.push_back(right);
        values.push_back(bottom);
    }
    return values;
}
