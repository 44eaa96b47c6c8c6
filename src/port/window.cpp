// The game window and the displays over SDL2.
#include "port/window.h"

#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "port/display_reason.h"
#include "port/keep_loaded.h"
#include "port/keys.h"
#include "port/port_state.h"
#include "port/slots.h"

struct PortWindow {
    SDL_Window* sdl = nullptr;
    SDL_Cursor* cursors[15] = {};
    bool borderless = false;
    bool openGl = true;  // made with an OpenGL surface
    // The place and size full screen returns to, for a window made again while in full screen.
    int32_t windowedX = 0, windowedY = 0, windowedWidth = 0, windowedHeight = 0;
};

namespace {

bool g_videoStarted = false;
// The display the environment names could not be used: video runs on the offscreen driver for the rest of the
// process. Like g_videoStarted it is the process's, not a run's.
bool g_displayFailed = false;
bool g_offscreenAsked = false;  // PortVideo_PreferOffscreen: no display is wanted
int32_t g_windowCount = 0;

bool EnvironmentSet(const char* name) {
    const char* value = getenv(name);
    return value && *value;
}

// Drivers that draw where no one sees.
bool ShowsNothing(const char* driver) {
    return driver && (strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0 || strcmp(driver, "evdev") == 0);
}

// The display the environment names, as the player set it: "DISPLAY=:99", "SDL_VIDEODRIVER=wayland,
// WAYLAND_DISPLAY=nope".
std::string NamedDisplay() {
    std::string named;
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!EnvironmentSet(name)) continue;
        named += (named.empty() ? "" : ", ") + std::string(name) + "=" + getenv(name);
    }
    return named.empty() ? std::string("no display variable") : named;
}

// The window system's own reason why the display of a driver cannot be used; empty where it has none to give
// (the display opens, or the driver is neither X nor Wayland).
std::string WindowSystemReason(const char* driver) {
    if (!driver) return {};
    if (strcmp(driver, "x11") == 0) return PortDisplay_X11Reason();
    if (strcmp(driver, "wayland") == 0) return PortDisplay_WaylandReason();
    return {};
}

// Why each display the environment names does not start (only the driver SDL_VIDEODRIVER names, when it names
// one): in the window system's words, else in SDL's with its own driver tried alone. `sdlWords`, what SDL said
// of its own start, stands for a driver named that is neither.
std::string DisplayReasons(const std::string& sdlWords) {
    const char* named = getenv("SDL_VIDEODRIVER");
    const bool driverNamed = named && *named;
    const struct {
        const char* variable;
        const char* driver;
    } kDisplays[] = {{"DISPLAY", "x11"}, {"WAYLAND_DISPLAY", "wayland"}};
    std::vector<const char*> looked;  // the variables whose displays are looked at
    for (const auto& display : kDisplays) {
        if (EnvironmentSet(display.variable) && (!driverNamed || strcmp(named, display.driver) == 0)) {
            looked.push_back(display.variable);
        }
    }
    std::string reasons;
    for (const auto& display : kDisplays) {
        if (std::find(looked.begin(), looked.end(), display.variable) == looked.end()) continue;
        std::string reason = WindowSystemReason(display.driver);
        if (reason.empty()) {
            SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, display.driver, SDL_HINT_OVERRIDE);
            reason = "it starts only now";
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
            else reason = SDL_GetError();
            SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        }
        // With both names looked at, each reason says whose it is.
        reasons += (reasons.empty() ? "" : "; ") + (looked.size() > 1 ? std::string(display.variable) + ": " : std::string()) + reason;
    }
    return reasons.empty() ? sdlWords : reasons;
}

// Says on standard error which display failed and why, and sends video to the offscreen driver from now on.
void GiveUpDisplay(const std::string& what, const std::string& reason) {
    fprintf(stderr, "craftloom: %s (%s): %s; the game plays offscreen, where no window is shown\n", what.c_str(),
            NamedDisplay().c_str(), reason.c_str());
    fflush(stderr);
    g_displayFailed = true;
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
}

// The X library's connection to its server, seen only through its address.
struct XConnection;
using XIOErrorHandler = int (*)(XConnection*);
char* (*g_xDisplayString)(XConnection*) = nullptr;
bool g_displayWatched = false;  // OnDisplayLost is in place, for the rest of the process

// The X library calls this when the connection to the display breaks (its server ended or went away) and ends
// the process itself once it returns: the player is told which display was lost, and the run ends at once with
// the files the game holds written, since nothing can be shown or asked there any more. It never returns.
int OnDisplayLost(XConnection* display) {
    const char* name = display && g_xDisplayString ? g_xDisplayString(display) : nullptr;
    fprintf(stderr,
            "craftloom: the display %s went away (its X server ended or the connection to it broke): the game ends "
            "at once, with its open files written\n",
            name && *name ? name : "(unnamed)");
    fflush(stderr);
    g_PortSlots.displayLost();
    _exit(1);
}

// Puts OnDisplayLost in place of the X library's own ending, once the X driver has loaded the library. The
// library stays loaded from then on, so the handler outlives a video driver that lets it go.
void WatchTheDisplayConnection() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (g_displayWatched || !driver || strcmp(driver, "x11") != 0) return;
    void* x11 = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (!x11) return;
    auto setHandler = reinterpret_cast<XIOErrorHandler (*)(XIOErrorHandler)>(dlsym(x11, "XSetIOErrorHandler"));
    g_xDisplayString = reinterpret_cast<char* (*)(XConnection*)>(dlsym(x11, "XDisplayString"));
    if (!setHandler) {
        dlclose(x11);
        return;
    }
    setHandler(OnDisplayLost);
    g_displayWatched = true;
}

int32_t MouseButton(uint8_t sdlButton) {
    switch (sdlButton) {
        case SDL_BUTTON_LEFT: return 1;
        case SDL_BUTTON_RIGHT: return 2;
        case SDL_BUTTON_MIDDLE: return 3;
        default: return 0;
    }
}

// Typed text arrives as UTF-8; scripts get it as UTF-16 units, a character beyond the basic plane
// as its surrogate pair.
void ForwardText(const char* text, PortInputSink sink) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    for (size_t i = 0; bytes[i];) {
        uint32_t c = bytes[i];
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) c &= 0x3Fu >> extra;
        ++i;
        bool valid = true;
        for (int n = 0; n < extra; ++n, ++i) {
            if ((bytes[i] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            c = (c << 6) | (bytes[i] & 0x3F);
        }
        if (!valid || c > 0x10FFFF) continue;
        PortInputEvent out;
        out.kind = PortInputEvent::Char;
        if (c >= 0x10000) {
            c -= 0x10000;
            out.unit = static_cast<char16_t>(0xD800 + (c >> 10));
            sink(out);
            out.unit = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out.unit = static_cast<char16_t>(c);
        }
        sink(out);
    }
}

void ForwardInput(const SDL_Event& event, PortInputSink sink) {
    PortInputEvent out;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            out.kind = event.type == SDL_KEYDOWN ? PortInputEvent::KeyDown : PortInputEvent::KeyUp;
            out.key = PortKey_VirtualKey(event.key.keysym.scancode);
            out.sideKey = PortKey_SideKey(event.key.keysym.scancode);
            out.repeat = event.key.repeat != 0;
            out.alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            if (out.key == 0) return;
            sink(out);
            // Text input carries no control characters; these keys type them, and so does a letter with Ctrl
            // (A gives 1 .. Z 26; with Alt too it is the AltGr of a layout, which types its own text).
            if (out.kind != PortInputEvent::KeyDown) return;
            const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
            PortInputEvent typed;
            typed.kind = PortInputEvent::Char;
            if (out.key == 8 || out.key == 9 || out.key == 13 || out.key == 27) typed.unit = static_cast<char16_t>(out.key);
            else if (ctrl && !out.alt && out.key >= 'A' && out.key <= 'Z') typed.unit = static_cast<char16_t>(out.key - 0x40);
            else return;
            sink(typed);
            return;
        }
        case SDL_TEXTINPUT: ForwardText(event.text.text, sink); return;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            out.kind = event.type == SDL_MOUSEBUTTONDOWN ? PortInputEvent::MouseDown : PortInputEvent::MouseUp;
            out.button = MouseButton(event.button.button);
            if (out.button == 0) return;
            out.x = event.button.x;
            out.y = event.button.y;
            sink(out);
            return;
        case SDL_MOUSEMOTION:
            out.kind = PortInputEvent::MouseMove;
            out.x = event.motion.x;
            out.y = event.motion.y;
            sink(out);
            return;
        case SDL_MOUSEWHEEL:
            if (event.wheel.y == 0) return;
            out.kind = event.wheel.y > 0 ? PortInputEvent::WheelUp : PortInputEvent::WheelDown;
            sink(out);
            return;
        case SDL_WINDOWEVENT:
            switch (event.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = PortInputEvent::FocusGained; break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    out.kind = PortInputEvent::FocusLost;
                    out.ownDialog = g_Port.dialogTakesFocus.exchange(false);
                    break;
                case SDL_WINDOWEVENT_RESIZED:
                    out.kind = PortInputEvent::Resized;
                    out.x = event.window.data1;
                    out.y = event.window.data2;
                    break;
                default: return;
            }
            sink(out);
            return;
        default: return;
    }
}

}  // namespace

bool PortVideo_Start() {
    if (g_videoStarted && SDL_WasInit(SDL_INIT_VIDEO)) return true;
    const bool display = EnvironmentSet("DISPLAY") || EnvironmentSet("WAYLAND_DISPLAY");
    const bool driverNamed = EnvironmentSet("SDL_VIDEODRIVER");
    // With no display the offscreen driver still gives an EGL context on Mesa's software renderer.
    if (!display && !driverNamed) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    // A display that cannot be used (a stale DISPLAY over ssh, a Wayland name with no server) is named with
    // SDL's reason, and the game plays offscreen rather than where no one sees it without a word: SDL itself
    // either fails or settles for a driver that shows nothing.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (g_displayFailed || g_offscreenAsked) return false;
        const char* named = getenv("SDL_VIDEODRIVER");
        const std::string reason = SDL_GetError();
        if (named && ShowsNothing(named)) return false;  // the driver asked for shows nothing and did not start
        GiveUpDisplay("the display cannot be used", DisplayReasons(reason));
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    } else if (display && !driverNamed && !g_offscreenAsked && !g_displayFailed &&
               ShowsNothing(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        GiveUpDisplay("the display cannot be used", DisplayReasons("it shows nothing"));
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    }
    g_videoStarted = true;
    WatchTheDisplayConnection();
    return true;
}

bool PortVideo_DisplayFailed() { return g_displayFailed; }

bool PortVideo_CheckDisplay(std::string& verdict) {
    const char* named = getenv("SDL_VIDEODRIVER");
    if (!EnvironmentSet("DISPLAY") && !EnvironmentSet("WAYLAND_DISPLAY") && !(named && *named)) {
        verdict = "no display is named (neither DISPLAY nor WAYLAND_DISPLAY is set): the game plays offscreen";
        return false;
    }
    // Started as a game starts it: a display that cannot be used is named on standard error there.
    if (!PortVideo_Start()) {
        verdict = std::string("no video driver starts: ") + SDL_GetError();
        return false;
    }
    if (g_displayFailed) return false;
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (ShowsNothing(driver.c_str())) {
        verdict = "the video driver " + driver + " (" + NamedDisplay() + ") shows nothing: the game plays offscreen";
        return false;
    }
    // The game's window carries an OpenGL 3.3 context; one that cannot be made on this display ends the game.
    PortWindowDesc desc;
    desc.clientWidth = desc.clientHeight = 16;
    PortWindow* window = PortWindow_Create(desc);
    if (!window || g_displayFailed) {
        PortWindow_Destroy(window);
        return false;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window->sdl);
    const bool drawn = context != nullptr;
    if (drawn) {
        verdict = "the display (" + NamedDisplay() + ") shows the game's window (" + driver + ", OpenGL 3.3)";
        SDL_GL_DeleteContext(context);
    } else {
        verdict = "the display (" + NamedDisplay() + ") makes no OpenGL 3.3 context (" + driver + ": " + SDL_GetError() +
                  "): a game cannot start on it";
    }
    PortWindow_Destroy(window);
    return drawn;
}

void PortVideo_Stop() {
    if (!g_videoStarted) return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_videoStarted = false;
}

void PortVideo_PreferOffscreen() {
    if (g_videoStarted) return;
    g_offscreenAsked = true;
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
}

bool PortVideo_Headless() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && strcmp(driver, "offscreen") == 0;
}

bool PortEvents_Drain(PortInputSink sink) {
    if (!g_videoStarted || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
    bool quit = false;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) quit = true;
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
        if (sink) ForwardInput(event, sink);
    }
    // The events a closed dialog left behind have been read: a later loss of the focus is the player's.
    if (g_Port.dialogClosed.exchange(false)) g_Port.dialogTakesFocus = false;
    return quit;
}

namespace {

void SetOpenGlAttributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // The device draws into its own back buffer; the window's buffer only receives the blit.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

void RememberWindowed(PortWindow* window) {
    SDL_GetWindowPosition(window->sdl, &window->windowedX, &window->windowedY);
    SDL_GetWindowSize(window->sdl, &window->windowedWidth, &window->windowedHeight);
}

bool IsFullscreen(SDL_Window* sdl) { return (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) != 0; }

}  // namespace

PortWindow* PortWindow_Create(const PortWindowDesc& desc) {
    if (!PortVideo_Start()) return nullptr;
    const bool openGl = !(desc.openGlOnDemand && PortVideo_Headless());
    Uint32 flags = openGl ? SDL_WINDOW_OPENGL : 0;
    if (desc.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (desc.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (desc.sizeable) flags |= SDL_WINDOW_RESIZABLE;
    if (desc.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (openGl) SetOpenGlAttributes();
    int32_t width = desc.clientWidth > 0 ? desc.clientWidth : 1;
    int32_t height = desc.clientHeight > 0 ? desc.clientHeight : 1;
    SDL_Window* sdl = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    // A display that starts but cannot make the window (an X server without OpenGL) is given up as one that does
    // not start, while no other window lives on it.
    if (!sdl && g_windowCount == 0 && !g_offscreenAsked && !PortVideo_Headless()) {
        const char* driver = SDL_GetCurrentVideoDriver();
        std::string reason = WindowSystemReason(driver);
        if (reason.empty()) reason = std::string(driver) + ": " + SDL_GetError();
        PortVideo_Stop();
        GiveUpDisplay("the display cannot make the game's window", reason);
        if (!PortVideo_Start()) return nullptr;
        if (openGl) SetOpenGlAttributes();
        sdl = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    }
    if (!sdl) return nullptr;
    if (openGl) Port_KeepLoadedLibraries();
    ++g_windowCount;
    auto* window = new PortWindow;
    window->sdl = sdl;
    window->borderless = desc.borderless;
    window->openGl = openGl;
    SDL_GetWindowPosition(sdl, &window->windowedX, &window->windowedY);
    window->windowedWidth = width;
    window->windowedHeight = height;
    static const SDL_SystemCursor kCursors[15] = {
        SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR,
        SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_SIZENESW, SDL_SYSTEM_CURSOR_SIZENS,
        SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_SIZEWE,   SDL_SYSTEM_CURSOR_ARROW,
        SDL_SYSTEM_CURSOR_WAIT,     SDL_SYSTEM_CURSOR_HAND,     SDL_SYSTEM_CURSOR_NO,
        SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,   SDL_SYSTEM_CURSOR_SIZEALL};
    for (int i = 0; i < 15; ++i) {
        if (i != 1) window->cursors[i] = SDL_CreateSystemCursor(kCursors[i]);
    }
    return window;
}

void PortWindow_Destroy(PortWindow* window) {
    if (!window) return;
    for (SDL_Cursor* cursor : window->cursors) {
        if (cursor) SDL_FreeCursor(cursor);
    }
    SDL_DestroyWindow(window->sdl);
    delete window;
    --g_windowCount;
}

SDL_Window* PortWindow_Sdl(PortWindow* window) { return window ? window->sdl : nullptr; }

SDL_Window* PortWindow_OpenGl(PortWindow* window) {
    if (!window) return nullptr;
    if (window->openGl) return window->sdl;
    SDL_Window* old = window->sdl;
    const Uint32 oldFlags = SDL_GetWindowFlags(old);
    const bool fullscreen = IsFullscreen(old);
    if (!fullscreen) RememberWindowed(window);
    Uint32 flags = SDL_WINDOW_OPENGL | (oldFlags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE));
    SetOpenGlAttributes();
    SDL_Window* sdl = SDL_CreateWindow(SDL_GetWindowTitle(old), window->windowedX, window->windowedY,
                                       window->windowedWidth, window->windowedHeight, flags);
    if (!sdl) return nullptr;
    Port_KeepLoadedLibraries();
    int minW = 0, minH = 0, maxW = 0, maxH = 0;
    SDL_GetWindowMinimumSize(old, &minW, &minH);
    SDL_GetWindowMaximumSize(old, &maxW, &maxH);
    if (maxW > 0 && maxH > 0) SDL_SetWindowMaximumSize(sdl, maxW, maxH);
    if (minW > 0 && minH > 0) SDL_SetWindowMinimumSize(sdl, minW, minH);
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(old, &mode) == 0) SDL_SetWindowDisplayMode(sdl, &mode);
    if (fullscreen) SDL_SetWindowFullscreen(sdl, oldFlags & SDL_WINDOW_FULLSCREEN_DESKTOP);
    // The new window's own start (shown, sized) is no news to the game: the window it replaces already was.
    Uint32 newId = SDL_GetWindowID(sdl);
    SDL_FilterEvents(
        [](void* id, SDL_Event* event) -> int {
            return event->type == SDL_WINDOWEVENT && event->window.windowID == *static_cast<Uint32*>(id) ? 0 : 1;
        },
        &newId);
    SDL_DestroyWindow(old);
    window->sdl = sdl;
    window->openGl = true;
    return sdl;
}

bool PortWindow_GetClientSize(PortWindow* window, int32_t& width, int32_t& height) {
    if (!window) return false;
    int w = 0, h = 0;
    SDL_GetWindowSize(window->sdl, &w, &h);
    width = w;
    height = h;
    return true;
}

void PortWindow_SetClientSize(PortWindow* window, int32_t width, int32_t height) {
    if (!window || width <= 0 || height <= 0) return;
    SDL_SetWindowSize(window->sdl, width, height);
    // In full screen the size given is the one the window returns to.
    if (IsFullscreen(window->sdl)) {
        window->windowedWidth = width;
        window->windowedHeight = height;
    }
}

void PortWindow_GetClientPosition(PortWindow* window, int32_t& x, int32_t& y) {
    int px = 0, py = 0;
    if (window) SDL_GetWindowPosition(window->sdl, &px, &py);
    x = px;
    y = py;
}

void PortWindow_SetClientPosition(PortWindow* window, int32_t x, int32_t y) {
    if (!window) return;
    SDL_SetWindowPosition(window->sdl, x, y);
    if (IsFullscreen(window->sdl)) {
        window->windowedX = x;
        window->windowedY = y;
    }
}

PortRect PortWindow_GetOuterRect(PortWindow* window) {
    PortRect rect;
    if (!window) return rect;
    int x = 0, y = 0, w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(window->sdl, &x, &y);
    SDL_GetWindowSize(window->sdl, &w, &h);
    if (SDL_GetWindowBordersSize(window->sdl, &top, &left, &bottom, &right) != 0) {
        top = left = bottom = right = 0;
    }
    rect.x = x - left;
    rect.y = y - top;
    rect.width = w + left + right;
    rect.height = h + top + bottom;
    return rect;
}

void PortWindow_Show(PortWindow* window) {
    if (window) SDL_ShowWindow(window->sdl);
}

void PortWindow_SetCaption(PortWindow* window, const char* utf8) {
    if (window) SDL_SetWindowTitle(window->sdl, utf8 ? utf8 : "");
}

void PortWindow_SetFullscreen(PortWindow* window, bool fullscreen) {
    if (!window) return;
    if (fullscreen && !IsFullscreen(window->sdl)) RememberWindowed(window);
    SDL_SetWindowFullscreen(window->sdl, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void PortWindow_SetSizeLimits(PortWindow* window, int32_t minWidth, int32_t minHeight, int32_t maxWidth,
                              int32_t maxHeight) {
    if (!window) return;
    // SDL takes no "none": 1 and a size no screen reaches stand in. It refuses a minimum above the
    // maximum in force, so the minimum is lowered first and set last.
    constexpr int32_t kNoMaximum = 16384;
    SDL_SetWindowMinimumSize(window->sdl, 1, 1);
    SDL_SetWindowMaximumSize(window->sdl, maxWidth > 0 ? maxWidth : kNoMaximum, maxHeight > 0 ? maxHeight : kNoMaximum);
    SDL_SetWindowMinimumSize(window->sdl, minWidth > 0 ? minWidth : 1, minHeight > 0 ? minHeight : 1);
}

void PortWindow_Raise(PortWindow* window) {
    if (!window) return;
    SDL_ShowWindow(window->sdl);
    SDL_RaiseWindow(window->sdl);
}

bool PortWindow_HasFocus(PortWindow* window) {
    return window && (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool PortWindow_IsActive(PortWindow* window) {
    if (!window || PortVideo_Headless()) return true;
    const Uint32 flags = SDL_GetWindowFlags(window->sdl);
    return (flags & SDL_WINDOW_HIDDEN) != 0 || (flags & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void PortWindow_SetCursor(PortWindow* window, int32_t index) {
    if (!window || index < 0 || index >= 15) return;
    if (index == 1 || !window->cursors[index]) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    SDL_SetCursor(window->cursors[index]);
    SDL_ShowCursor(SDL_ENABLE);
}

int32_t PortDisplay_Count() {
    if (!PortVideo_Start()) return 0;
    int count = SDL_GetNumVideoDisplays();
    return count > 0 ? count : 0;
}

namespace {

PortDisplayMode FromSdl(const SDL_DisplayMode& mode) {
    PortDisplayMode out;
    out.width = mode.w;
    out.height = mode.h;
    out.bitsPerPixel = static_cast<int32_t>(SDL_BITSPERPIXEL(mode.format));
    out.refreshRate = mode.refresh_rate;
    return out;
}

}  // namespace

bool PortDisplay_GetDesktopMode(int32_t display, PortDisplayMode& mode) {
    if (display < 0 || display >= PortDisplay_Count()) return false;
    SDL_DisplayMode sdl;
    if (SDL_GetDesktopDisplayMode(display, &sdl) != 0) return false;
    mode = FromSdl(sdl);
    return true;
}

bool PortDisplay_GetBounds(int32_t display, PortRect& bounds) {
    if (display < 0 || display >= PortDisplay_Count()) return false;
    SDL_Rect rect;
    if (SDL_GetDisplayBounds(display, &rect) != 0) return false;
    bounds = {rect.x, rect.y, rect.w, rect.h};
    return true;
}

bool PortDisplay_GetWorkArea(int32_t display, PortRect& area) {
    if (display < 0 || display >= PortDisplay_Count()) return false;
    SDL_Rect rect;
    if (SDL_GetDisplayUsableBounds(display, &rect) != 0) return false;
    area = {rect.x, rect.y, rect.w, rect.h};
    return true;
}

const char* PortDisplay_GetName(int32_t display) {
    if (display < 0 || display >= PortDisplay_Count()) return "";
    const char* name = SDL_GetDisplayName(display);
    return name ? name : "";
}

std::vector<PortDisplayMode> PortDisplay_GetModes(int32_t display) {
    std::vector<PortDisplayMode> modes;
    if (display < 0 || display >= PortDisplay_Count()) return modes;
    int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode sdl;
        if (SDL_GetDisplayMode(display, i, &sdl) == 0 && sdl.w > 0 && sdl.h > 0) modes.push_back(FromSdl(sdl));
    }
    // Drivers without a real mode list (the offscreen one lists a 0 x 0 mode) offer the desktop's.
    PortDisplayMode desktop;
    if (modes.empty() && PortDisplay_GetDesktopMode(display, desktop)) modes.push_back(desktop);
    return modes;
}

bool PortDisplay_SetMode(PortWindow* window, const PortDisplayMode& wanted, bool testOnly) {
    // Only a full-screen window can change the mode; the request is kept for it.
    PortDisplayMode target;
    if (!PortDisplay_GetDesktopMode(0, target)) return false;
    if (wanted.width > 0) target.width = wanted.width;
    if (wanted.height > 0) target.height = wanted.height;
    if (wanted.refreshRate > 0) target.refreshRate = wanted.refreshRate;
    if (wanted.bitsPerPixel > 0) target.bitsPerPixel = wanted.bitsPerPixel;
    auto matches = [&](const PortDisplayMode& m) {
        // X11 reports 24 bits for what the game calls 32-bit colour.
        bool bitsOk = m.bitsPerPixel == target.bitsPerPixel || (target.bitsPerPixel == 32 && m.bitsPerPixel == 24) ||
                      (target.bitsPerPixel == 24 && m.bitsPerPixel == 32);
        bool rateOk = target.refreshRate == 0 || m.refreshRate == 0 || m.refreshRate == target.refreshRate;
        return m.width == target.width && m.height == target.height && bitsOk && rateOk;
    };
    bool found = false;
    for (const PortDisplayMode& m : PortDisplay_GetModes(0)) found = found || matches(m);
    if (!found) return false;
    if (testOnly || !window) return true;
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && matches(FromSdl(mode))) {
            return SDL_SetWindowDisplayMode(PortWindow_Sdl(window), &mode) == 0;
        }
    }
    // The desktop mode itself: nothing to change.
    return true;
}

void PortMouse_GetGlobal(int32_t& x, int32_t& y) {
    if (g_Port.standInPointer) {
        x = g_Port.standInPointerX;
        y = g_Port.standInPointerY;
        return;
    }
    int px = 0, py = 0;
    SDL_GetGlobalMouseState(&px, &py);
    x = px;
    y = py;
}

void PortMouse_WarpGlobal(PortWindow* window, int32_t x, int32_t y) {
    if (SDL_WarpMouseGlobal(x, y) == 0) {
        g_Port.standInPointer = false;
        return;
    }
    // A driver with no screen pointer to move (offscreen): the pointer is where it was put, and a window
    // under that point sees the pointer move onto it, as it would on a screen.
    g_Port.standInPointer = true;
    g_Port.standInPointerX = x;
    g_Port.standInPointerY = y;
    if (!window) return;
    int wx = 0, wy = 0, ww = 0, wh = 0;
    SDL_GetWindowPosition(window->sdl, &wx, &wy);
    SDL_GetWindowSize(window->sdl, &ww, &wh);
    if (x >= wx && x < wx + ww && y >= wy && y < wy + wh) SDL_WarpMouseInWindow(window->sdl, x - wx, y - wy);
}
