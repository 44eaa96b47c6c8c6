// The device layer's process-wide record: the device, the adapter table, the back-buffer and drawing
// sizes, the viewport and the presentation flags; device creation and shut-down.
#pragma once
#include <cstdint>
#include <vector>

#include "port/gl_device.h"

struct PortWindow;

// The general header's info flags as the graphics back end reads them.
namespace init_flag {
constexpr uint32_t kFullscreen = 0x1, kVSync = 0x2, kSoftwareVertices = 0x4, kInterpolate = 0x8,
                   kKeepAspect = 0x10, kShowWindowOnce = 0x4000;
}
using GraphicsInitFlags = uint32_t;

struct SDisplayModeInfo {
    int16_t width = 0, height = 0;
    uint8_t bitsPerPixel = 0;
    uint8_t refreshRate = 0;
    int16_t modeNumber = 0;
    uint32_t adapterOrdinal = 0;
};

struct SAdapterInfo {
    uint32_t flags = 0;  // bit 0: desktop taller than wide; bit 1: subordinate of a group
    uint32_t adaptersInGroup = 1;
    char description[512] = {};
    char deviceName[512] = {};
    std::vector<SDisplayModeInfo> modes;
    int32_t desktopX = 0, desktopY = 0;
    int32_t desktopWidth = 640, desktopHeight = 480;
    int32_t desktopBits = 8;
    int32_t desktopFrequency = 60;
    int32_t monitor = 0;  // the display index stands in for the monitor handle
    int32_t ordinal = 0;
};

struct SDeviceState {
    PortWindow* window = nullptr;
    bool plainInterface = false;  // resources survive resets here, as with the extended interface
    GLDevice* device = nullptr;
    GLDeviceParams present;
    GLCaps caps;
    std::vector<SAdapterInfo> adapters;  // only accepted adapters, no gaps
    int32_t multisampleType = 0;
    int32_t multisampleMask = 0;
    bool vsync = false, alternateSync = false, fullscreen = false, keepAspect = false;
    bool interpolate = false;  // texture interpolation as the game asked at start; every device reset goes back to it
    bool manualClears = false, intelWorkaround = false, noIntelCheck = false, software = false;
    int32_t sceneDepth = 0;
    int32_t backBufferWidth = 0, backBufferHeight = 0;
    int32_t maxRenderTargets = 1;
    int32_t drawingWidth = 0, drawingHeight = 0;
    int32_t viewportX = 0, viewportY = 0, viewportWidth = 0, viewportHeight = 0;
    int32_t clientWidth = 0, clientHeight = 0;
    int32_t pendingWidth = -1, pendingHeight = -1;
    int32_t windowedWidth = -1, windowedHeight = -1;
    int32_t fullscreenEntryWidth = -1, fullscreenEntryHeight = -1;
    bool keepPosition = false;
    bool windowShown = false;
    GraphicsInitFlags initFlags = 0;
    GLTexture* whiteTexture = nullptr;  // made with the device's context, in the texture table's entry whiteTextureId
    int32_t whiteTextureId = -1;
    // The device's context is made when something first needs it (see GLDevice_CreateOnDemand).
    bool onDemand = false;
    GLDevice* failedDevice = nullptr;  // a device whose context could not be made; released with the device
};

bool Graphics_Init(PortWindow* window, int32_t width, int32_t height, GraphicsInitFlags flags);
bool Graphics_CreateDevice(PortWindow* window, int32_t width, int32_t height, GraphicsInitFlags flags);
// Whether the next device is made on demand: its context, the window's OpenGL surface and the facts read from
// them come when a frame first draws or something else first needs the device.
void Graphics_SetDeviceOnDemand(bool onDemand);
// Makes the context of a device made on demand now; false when there is no device or it cannot be made.
bool Graphics_WakeDevice();
void Graphics_EnumerateModes();
const SDisplayModeInfo* Display_FindMode(int32_t width, int32_t height);
void Graphics_DetectIntel();
void Display_ShowErrorBox(const char* text);
void Graphics_SetMultisample(int32_t type);
// The sample counts the device can draw with, as the OR of 2, 4, 8 and 16; 0 without a device. A device made
// on demand is made now, since only it knows.
int32_t Graphics_MultisampleMask();
void Graphics_SetVSync(bool flag);
void Graphics_SetScreenSize(int32_t width, int32_t height);
void Graphics_GetDrawingSize(int32_t& width, int32_t& height);
void Graphics_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void Graphics_SetDeviceViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void Graphics_ApplyWindowSize();
void Graphics_ResizeWindow();
bool Graphics_ShaderModelSupported();
void Graphics_LogFpsStats();
void Graphics_Shutdown();
void Graphics_ReleaseDevice();
// The shared 1 x 1 opaque white texture (id 0), made with the device's context.
GLTexture* Graphics_GetWhiteTexture();
// The swap interval the flags ask for: 1 with alternate or vertical sync, else 0.
int32_t Graphics_SwapInterval();
// A device failure the game cannot go on from: message box, logs flushed, exit code -1.
[[noreturn]] void Graphics_Fatal(const char* text);
