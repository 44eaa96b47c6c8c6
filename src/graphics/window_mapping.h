// The graphics side of the game window: its colour, caption, size, position, full-screen request
// and cursor, and the mapping between window positions and room positions through the views.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kViewMappingCount = 32;

struct ViewMapping {
    bool inUse = false;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
    float angle = 0;
    int32_t surface = -1;
};

// Window state kept here; the shell's window procedure and the room drawer write parts of it.
struct WindowState {
    uint32_t colour = 0xFF000000u;
    std::string caption;
    bool hasCaption = false;
    int32_t minWidth = -1, maxWidth = -1, minHeight = -1, maxHeight = -1;
    int32_t cursor = 0;
    int32_t displayResetCountdown = 0;
    bool showCursorOption = true;
};

// What the room drawer and the input layer tell the mapping each frame.
struct WindowMappingInputs {
    bool appSurfaceInUse = false;
    int32_t appSurfaceWidth = 0, appSurfaceHeight = 0;
    float portScaleX = 1.0f, portScaleY = 1.0f;
    bool roomExists = false;
    int32_t roomWidth = 0, roomHeight = 0;
    bool viewVisible[8] = {};
    int32_t mouseX[10] = {}, mouseY[10] = {};
};

void Window_SetViewMapping(int32_t index, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int32_t surface);
void Window_ClearViewMapping(int32_t index);
void Window_ClearAllViewMappings();
void Window_MapMouse(int32_t& offsetX, int32_t& offsetY, int32_t& right, int32_t& bottom);
void Window_MapToRoom(int32_t index, int32_t x, int32_t y, int32_t& roomX, int32_t& roomY);
void Window_MapToPort(int32_t index, float roomX, float roomY, int32_t& portX, int32_t& portY);
void Window_MouseToRoom(int32_t x, int32_t y, int32_t& roomX, int32_t& roomY);
void Mouse_GetRoomPosition(int32_t device, int32_t& roomX, int32_t& roomY);
int32_t Mouse_GetRoomX(int32_t device);
int32_t Mouse_GetRoomY(int32_t device);
int32_t Window_GetWindowedWidth();
int32_t Window_GetWindowedHeight();
void Window_SetColor(uint32_t colour);
uint32_t Window_GetColor();
void Window_SetCaption(const char* text);
const std::string& Window_GetCaption();
void Window_SetFullscreen(bool full);
bool Window_GetFullscreen();
int32_t Window_GetClientWidth();
int32_t Window_GetClientHeight();
int32_t Window_GetX();
int32_t Window_GetY();
void Window_SetCursor(int32_t constant);
int32_t Window_GetCursor();
void Window_SetSize(int32_t width, int32_t height);
// The player (or the window manager) gave the window a new client size: it becomes the pending size
// (none for a window with no client width) and the device follows ten frames later. Ignored in full
// screen, where the size is the display's.
void Window_OnResized(int32_t clientWidth, int32_t clientHeight);
void Window_SetPosition(int32_t x, int32_t y);
void Window_Center();
void Window_SetMousePosition(int32_t x, int32_t y);
// Eight values per adapter: the part of the rectangle inside its work area (or four zeros), then
// the work area's left, top, right and bottom.
std::vector<double> Window_GetVisibleRects(double x1, double y1, double x2, double y2);
