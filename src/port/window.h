// The game window and the displays, over SDL2. The shell creates and drives the window; the
// graphics engine opens its device on it and queries the displays through here. Without a display
// SDL's offscreen video driver is chosen, which still gives a real OpenGL context.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct PortWindow;
struct SDL_Window;

struct PortWindowDesc {
    int32_t clientWidth = 640;
    int32_t clientHeight = 480;
    bool borderless = false;
    bool sizeable = false;
    bool fullscreen = false;
    bool hidden = true;  // shown by the first present
    // On the offscreen driver the window is made without an OpenGL surface, which loads the driver's
    // libraries, and gains one when a device first needs it (PortWindow_OpenGl).
    bool openGlOnDemand = false;
};

struct PortRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

struct PortDisplayMode {
    int32_t width = 0, height = 0;
    int32_t bitsPerPixel = 0;
    int32_t refreshRate = 0;  // 0 when the driver does not say
};

// Starts SDL's video subsystem once (offscreen driver when neither DISPLAY nor WAYLAND_DISPLAY is
// set). A display the environment names that cannot be used (no server answers, or SDL settles for a driver that
// shows nothing, or the driver SDL_VIDEODRIVER names does not start) is named on standard error with the window
// system's reason where it gives one (port/display_reason.h), else SDL's ("craftloom: the display cannot be used
// (DISPLAY=:99): cannot open display :99: no X server answers there (Connection refused); the game plays
// offscreen, where no window is shown"), and video runs on the offscreen driver from then on; so too when the
// display starts but cannot make the first window (an X server without GLX). False when no video driver starts.
bool PortVideo_Start();
// True once the display the environment names was given up for the offscreen driver.
bool PortVideo_DisplayFailed();
// Whether the display the environment names shows a game: video starts on it as for a game (a display that cannot
// be used is named on standard error then), not on a driver that shows nothing, and a hidden window with an
// OpenGL 3.3 context is made on it. `verdict` says what was found, empty where the line on standard error said it.
bool PortVideo_CheckDisplay(std::string& verdict);
// Closes the video subsystem if it was started (every window destroyed first).
void PortVideo_Stop();
// True when the offscreen driver runs (no display).
bool PortVideo_Headless();
// Video started after this call runs on the offscreen driver whatever the environment names: windows
// are never shown, yet OpenGL contexts draw on them (Mesa's EGL).
void PortVideo_PreferOffscreen();
// One keyboard, text, mouse, focus or size event of the window, in the codes scripts see.
struct PortInputEvent {
    // FocusLost: the window lost the keyboard focus to another window (ownDialog: to a dialog the game
    // opened). Resized: the player or the window
    // manager gave the window a new client size (x, y); sizes the program sets itself raise no event.
    enum Kind { KeyDown, KeyUp, Char, MouseDown, MouseUp, MouseMove, WheelUp, WheelDown, FocusGained, FocusLost, Resized };
    Kind kind = KeyDown;
    int32_t key = 0;      // virtual-key code (KeyDown, KeyUp)
    int32_t sideKey = 0;  // left/right code of a modifier, else 0
    bool repeat = false;  // KeyDown held down by auto-repeat
    bool alt = false;     // KeyDown, KeyUp: an Alt key was held
    char16_t unit = 0;    // Char: one UTF-16 unit of typed text
    int32_t button = 0;   // 1 left, 2 right, 3 middle
    int32_t x = 0, y = 0; // client pixels (mouse events), the new client size (Resized)
    bool ownDialog = false;  // FocusLost: the focus went to a dialog of the game's own
};
using PortInputSink = void (*)(const PortInputEvent& event);

// Drains the pending window events; true when the player closed a window or the system asked the
// program to end. Keyboard, text and mouse events go to the sink when one is given. Nothing while
// video has not started.
bool PortEvents_Drain(PortInputSink sink = nullptr);

// Creates the window centred on the first display, with an OpenGL surface (or, on demand, without one
// until a device needs it). Null on failure.
PortWindow* PortWindow_Create(const PortWindowDesc& desc);
void PortWindow_Destroy(PortWindow* window);
SDL_Window* PortWindow_Sdl(PortWindow* window);
// The window with an OpenGL surface: one made without it is replaced, unseen, by one with it that keeps
// its title, place, size, limits and flags. Null when no such window can be made.
SDL_Window* PortWindow_OpenGl(PortWindow* window);

bool PortWindow_GetClientSize(PortWindow* window, int32_t& width, int32_t& height);
void PortWindow_SetClientSize(PortWindow* window, int32_t width, int32_t height);
// The client area's top-left corner in screen coordinates.
void PortWindow_GetClientPosition(PortWindow* window, int32_t& x, int32_t& y);
void PortWindow_SetClientPosition(PortWindow* window, int32_t x, int32_t y);
// Outer rectangle including the frame (equal to the client rectangle when borderless).
PortRect PortWindow_GetOuterRect(PortWindow* window);
void PortWindow_Show(PortWindow* window);
void PortWindow_SetCaption(PortWindow* window, const char* utf8);
// Full screen at the desktop's size (or back to the window).
void PortWindow_SetFullscreen(PortWindow* window, bool fullscreen);
bool PortWindow_HasFocus(PortWindow* window);
// Whether the window is the one the player acts on, as a game asks it (window_has_focus, the option that
// freezes a game while another window is active): it has the input focus; a window no player can see or
// focus (none at all, one kept hidden, any on the offscreen driver) counts as active, since no other window
// can be.
bool PortWindow_IsActive(PortWindow* window);
// Limits of the client size the user may drag the window to; a value of 0 or less sets no limit.
void PortWindow_SetSizeLimits(PortWindow* window, int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                              int32_t maxHeight);
// Shows the window, raises it above the others and gives it the input focus.
void PortWindow_Raise(PortWindow* window);
// Cursor by the window layer's table index: 0 arrow, 1 none, 2 cross, 3 I-beam, 4 size NE/SW,
// 5 size N/S, 6 size NW/SE, 7 size W/E, 8 up arrow, 9 wait, 10 hand, 11 no, 12 starting, 13 help,
// 14 size all.
void PortWindow_SetCursor(PortWindow* window, int32_t index);

// Displays ("adapters"), in SDL's order; display 0 is the primary one.
int32_t PortDisplay_Count();
bool PortDisplay_GetDesktopMode(int32_t display, PortDisplayMode& mode);
bool PortDisplay_GetBounds(int32_t display, PortRect& bounds);
bool PortDisplay_GetWorkArea(int32_t display, PortRect& area);
const char* PortDisplay_GetName(int32_t display);
std::vector<PortDisplayMode> PortDisplay_GetModes(int32_t display);
// The mode a full-screen window uses; false when the display has no such mode. Test only checks.
bool PortDisplay_SetMode(PortWindow* window, const PortDisplayMode& wanted, bool testOnly);

// The pointer in screen coordinates. Where the video driver has no pointer to move, the warp keeps the
// position for the reads and moves the pointer over the window when the point lies on it.
void PortMouse_GetGlobal(int32_t& x, int32_t& y);
void PortMouse_WarpGlobal(PortWindow* window, int32_t x, int32_t y);
