// Device creation, display modes, drawing size and viewport, and shut-down.
#include "graphics/device_state.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/batch.h"
#include "graphics/d3d_model.h"
#include "graphics/device_ops.h"
#include "graphics/display.h"
#include "graphics/overlay.h"
#include "graphics/shader.h"
#include "graphics/frame.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/surface.h"
#include "graphics/texture_table.h"
#include "graphics/render_state.h"
#include "platform/console.h"
#include "port/message_box.h"
#include "port/window.h"
#include "port/window_caption.h"


namespace {

// Null text becomes an empty string and longer text is cut to 511 characters, so the field always
// ends in a terminator. The array reference accepts only 512-byte fields, which keeps sizeof the
// true buffer size.
void CopyBounded(char (&out)[512], const char* text) {
    snprintf(out, sizeof(out), "%s", text ? text : "");
}

}  // namespace

void Display_ShowErrorBox(const char* text) {
    std::string caption = WindowCaption_Get();
    MessageBox_ShowOk(caption.c_str(), text);
}

void Graphics_Fatal(const char* text) {
    // The text is passed as an argument, not as the format, so a percent sign in it is printed as
    // it stands.
    DebugConsole->Output("%s", text);
    Display_ShowErrorBox(text);
    // std::_Exit runs no destructors or exit handlers and need not flush open streams, so buffered
    // log lines could be lost without this call.
    fflush(nullptr);
    std::_Exit(-1);
}

int32_t Graphics_SwapInterval() {
    return (g_Graphics.device.alternateSync || g_Graphics.device.vsync) ? 1 : 0;
}

// Rebuilds the table from nothing, which invalidates pointers that Display_FindMode returned
// earlier.
void Graphics_EnumerateModes() {
    g_Graphics.device.adapters.clear();
    int32_t count = PortDisplay_Count();
    // Only displays that answer are kept, so the table has no empty entries.
    for (int32_t i = 0; i < count; ++i) {
        PortRect bounds;
        if (!PortDisplay_GetBounds(i, bounds)) continue;
        SAdapterInfo info;
        // The ordinal is the place in this table, while monitor keeps the display index. If
        // display 1 of 0, 1 and 2 does not answer, display 2 gets ordinal 1 and monitor 2.
        info.ordinal = static_cast<int32_t>(g_Graphics.device.adapters.size());
        info.monitor = i;
        CopyBounded(info.description, PortDisplay_GetName(i));
        CopyBounded(info.deviceName, PortDisplay_GetName(i));
        PortDisplayMode desktop;
        // When the desktop mode cannot be read, the entry stays in the table with the defaults of
        // SAdapterInfo: 640 x 480, 8 bits, 60 Hz, at position 0, 0.
        if (PortDisplay_GetDesktopMode(i, desktop)) {
            info.desktopX = bounds.x;
            info.desktopY = bounds.y;
            info.desktopWidth = desktop.width;
            info.desktopHeight = desktop.height;
            info.desktopBits = desktop.bitsPerPixel;
            info.desktopFrequency = desktop.refreshRate > 0 ? desktop.refreshRate : 60;
        }
        std::vector<PortDisplayMode> modes = PortDisplay_GetModes(i);
        for (size_t n = 0; n < modes.size(); ++n) {
            const PortDisplayMode& m = modes[n];
            // 24-bit desktops are what X11 reports for 32-bit colour.
            if (m.bitsPerPixel != 16 && m.bitsPerPixel != 32 && m.bitsPerPixel != 24) continue;
            SDisplayModeInfo mode;
            mode.width = static_cast<int16_t>(m.width);
            mode.height = static_cast<int16_t>(m.height);
            mode.bitsPerPixel = static_cast<uint8_t>(m.bitsPerPixel == 24 ? 32 : m.bitsPerPixel);
            mode.refreshRate = static_cast<uint8_t>(m.refreshRate);
            // This is the index in the display's full list, counted before the colour-depth
            // filter, so it can differ from the entry's position in info.modes.
            mode.modeNumber = static_cast<int16_t>(n);
            mode.adapterOrdinal = static_cast<uint32_t>(info.ordinal);
            info.modes.push_back(mode);
        }
        if (info.desktopWidth < info.desktopHeight) info.flags |= 1;
        g_Graphics.device.adapters.push_back(std::move(info));
    }
}

// Looks only at the first adapter and returns a pointer into its mode list, valid until the table
// is rebuilt; null when there is nothing to choose from. Modes that cover the request in both
// directions come first, and the nearest pixel count decides only when none does.
const SDisplayModeInfo* Display_FindMode(int32_t width, int32_t height) {
    if (g_Graphics.device.adapters.empty()) return nullptr;
    const std::vector<SDisplayModeInfo>& modes = g_Graphics.device.adapters[0].modes;
    const SDisplayModeInfo* choice = nullptr;
    int32_t bestH = 999999999, bestW = 999999999;
    for (const SDisplayModeInfo& m : modes) {
        // A later mode wins only if it cuts the spare width and the spare height at once. For 1000
        // x 700, 1280 x 720 (spare 280 and 20) replaces 1920 x 1080 (920 and 380), but 1024 x 768
        // (24 and 68) does not replace 1280 x 720, because its spare height is larger. The result
        // therefore depends on the list's order.
        if (m.height >= height && m.width >= width && m.height - height < bestH && m.width - width < bestW) {
            choice = &m;
            bestH = m.height - height;
            bestW = m.width - width;
        }
    }
    if (choice) return choice;
    double best = 99999999.0;
    for (const SDisplayModeInfo& m : modes) {
        // Compares pixel counts, not shapes. For 4000 x 2000, 1920 x 1080 scores about 0.74 and
        // 2560 x 1440 about 0.54, so the second is taken.
        double d = std::fabs(1.0 - (static_cast<double>(m.width) * m.height) / (static_cast<double>(width) * height));
        if (d < best) {
            best = d;
            choice = &m;
        } else if (d == best && choice && m.bitsPerPixel == 32 &&
                   (choice->bitsPerPixel != 32 || std::abs(60 - choice->refreshRate) > std::abs(60 - m.refreshRate))) {
            // Modes of one size at several refresh rates tie exactly. A 32-bit mode then replaces
            // one of another depth, and between two 32-bit modes the rate nearer 60 wins: 59 Hz (1
            // away) replaces 75 Hz (15 away).
            choice = &m;
        }
    }
    return choice;
}

// Sets the two workaround flags but never clears them, so a match lasts through later device
// creations. It must run after ReadAdapterName has put the renderer's name in the description,
// since enumeration fills in the display's name there.
void Graphics_DetectIntel() {
    if (g_Graphics.device.noIntelCheck || g_Graphics.device.adapters.empty()) return;
    std::string description = g_Graphics.device.adapters[0].description;
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast to unsigned char first.
    for (char& c : description) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    if (description.find("intel") != std::string::npos) {
        g_Graphics.device.manualClears = true;
        g_Graphics.device.intelWorkaround = true;
        DebugConsole->Output("Switching to manual clears\n");
    }
}

namespace {

// The adapter's description is the renderer's name, which the device knows once its context exists; the
// Intel check reads it.
void ReadAdapterName(GLDevice* device) {
    const char* renderer = GLDevice_RendererName(device);
    for (SAdapterInfo& adapter : g_Graphics.device.adapters) CopyBounded(adapter.description, renderer);
    Graphics_DetectIntel();
}

// What the device tells of itself once its context exists.
void ReadDeviceFacts(GLDevice* device) {
    SDeviceState& s = g_Graphics.device;
    s.caps = GLDevice_GetCaps(device);
    // 0x1E is 2 + 4 + 8 + 16, so only those sample counts stay; a mask of 0x3F becomes 0x1E.
    s.multisampleMask = static_cast<int32_t>(s.caps.multisampleMask & 0x1E);
    s.maxRenderTargets = std::min(s.caps.numSimultaneousRTs, 4);
}

// The wake listener for a device made on demand. On success it does the reads that
// Graphics_CreateDevice does itself for a device made at once, then makes the white texture, whose
// id was reserved earlier.
void OnDeviceMade(GLDevice* device, bool made) {
    if (made) {
        ReadAdapterName(device);
        ReadDeviceFacts(device);
        // The white texture exists from the device's start (its entry was kept for it).
        Graphics_GetWhiteTexture();
        return;
    }
    // The game goes on as one without a device: from here on nothing is drawn. A caller still holding the
    // device finds it inert until the shut-down releases it.
    SDeviceState& s = g_Graphics.device;
    s.failedDevice = device;
    // The null pointer is what stops the drawing: Graphics_SetViewport, Graphics_WakeDevice and
    // the others that test it return early from now on.
    s.device = nullptr;
    DebugConsole->Output("Device creation failed: no OpenGL 3.3 core context\n");
    OutputConsole->Output("No graphics device could be made: the game runs without drawing\n");
}

}  // namespace

// Takes one of two paths. On demand, it returns with a device that has no context yet, and
// OnDeviceMade reads the facts later. Otherwise the context is made here, and failure ends the
// process through Graphics_Fatal, so false can come only from the on-demand path.
bool Graphics_CreateDevice(PortWindow* window, int32_t width, int32_t height, GraphicsInitFlags flags) {
    SDeviceState& s = g_Graphics.device;
    s.window = window;
    s.initFlags = flags;
    s.vsync = (flags & init_flag::kVSync) != 0;
    s.interpolate = (flags & init_flag::kInterpolate) != 0;
    for (int stage = 0; stage < kSamplerStageCount; ++stage) {
        g_Graphics.renderFlags.interpolation[stage] = s.interpolate ? 1 : 0;
    }
    s.keepAspect = (flags & init_flag::kKeepAspect) != 0;
    // The log names the extended interface, whose resources outlive a reset as this device's do.
    DebugConsole->Output("Enable DwmEnableMMCSS\n");
    DebugConsole->Output("Create D3D9Ex interface\n");
    DebugConsole->Output("Enumerate Adapters\n");
    Graphics_EnumerateModes();
    // Full screen ignores the size passed in and takes the first adapter's desktop size, so the
    // enumeration has to come before this. With an empty table the caller's size stays.
    if ((flags & init_flag::kFullscreen) && !s.adapters.empty()) {
        width = s.adapters[0].desktopWidth;
        height = s.adapters[0].desktopHeight;
    }
    s.present = GLDeviceParams{};
    s.present.backBufferWidth = width;
    s.present.backBufferHeight = height;
    s.present.multisample = 0;
    // Reads s.vsync, so it must follow the flag assignments above.
    s.present.swapInterval = Graphics_SwapInterval();
    s.multisampleType = 0;
    s.fullscreen = (flags & init_flag::kFullscreen) != 0;
    g_Graphics.keyboardHookFullscreen = s.fullscreen ? 1 : 0;
    if (s.fullscreen) PortWindow_SetFullscreen(window, true);
    const bool software = (flags & init_flag::kSoftwareVertices) || s.software;
    auto logCreation = [&] {
        DebugConsole->Output("Selected Resolution: %dx%d\n", width, height);
        DebugConsole->Output("Prepare to create device\n");
        DebugConsole->Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                             software ? "Software vertex processing" : "Hardware vertex processing");
        DebugConsole->Output("Creating screen render target\n");
    };
    s.backBufferWidth = width;
    s.backBufferHeight = height;
    // -1 marks no pending size; Graphics_ResizeWindow does nothing until both values are set
    // again.
    s.pendingWidth = s.pendingHeight = -1;
    if (s.onDemand) {
        // The facts below are read when the context is made; the start-up log keeps its order.
        logCreation();
        DebugConsole->Output("Get Device Caps\n");
        s.device = GLDevice_CreateOnDemand(window, s.present);
        GLDevice_SetWakeListener(s.device, OnDeviceMade);
        DebugConsole->Output("Graphics initialisation end...\n");
        return s.device != nullptr;
    }
    // The adapter's description comes from the context, and the Intel check that reads it is logged right
    // after the adapters: the context is made first and the creation's lines follow the check.
    const char* error = nullptr;
    s.device = GLDevice_Create(window, s.present, &error);
    // One more attempt without alternate sync. With vsync off as well, the interval drops from 1
    // to 0. The flag stays off afterwards, so later calls to Graphics_SwapInterval agree with the
    // device that was made.
    if (!s.device && s.alternateSync) {
        s.alternateSync = false;
        s.present.swapInterval = Graphics_SwapInterval();
        s.device = GLDevice_Create(window, s.present, &error);
    }
    if (s.device) ReadAdapterName(s.device);
    logCreation();
    if (!s.device) {
        DebugConsole->Output("Device creation failed: %s\n", error ? error : "unknown");
        Graphics_Fatal(
            "Failed to create Direct3D Device. Please check that your drivers are up-to-date. Alternatively try "
            "switching your computer to a lower resolution to reduce graphics memory requirements.");
    }
    DebugConsole->Output("Get Device Caps\n");
    ReadDeviceFacts(s.device);
    DebugConsole->Output("Graphics initialisation end...\n");
    return true;
}

void Graphics_SetDeviceOnDemand(bool onDemand) { g_Graphics.device.onDemand = onDemand; }

bool Graphics_WakeDevice() { return g_Graphics.device.device && GLDevice_Wake(g_Graphics.device.device); }

bool Graphics_Init(PortWindow* window, int32_t width, int32_t height, GraphicsInitFlags flags) {
    // Starting from the requested size gives both variables a defined value before the query.
    int32_t cw = width, ch = height;
    PortWindow_GetClientSize(window, cw, ch);
    g_Graphics.device.clientWidth = cw;
    g_Graphics.device.clientHeight = ch;
    // Each direction takes the smaller of request and client area: 1024 x 768 asked for in an 800
    // x 600 window draws at 800 x 600.
    g_Graphics.device.drawingWidth = std::min(width, cw);
    g_Graphics.device.drawingHeight = std::min(height, ch);
    int32_t depth = Display_GetColourDepth();
    // A 24-bit desktop arrives here as 32 and passes. A failed query gives -1 and is refused too,
    // before any device is made.
    if (depth != 16 && depth != 32) {
        ShowMessageBox(
            "This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change this in your "
            "display properties and run again.");
        return false;
    }
    // Recorded once per device lifetime: Graphics_ReleaseDevice puts -1 back, so the next start
    // records the size again.
    if (g_Graphics.device.windowedWidth < 0) {
        g_Graphics.device.windowedWidth = cw;
        g_Graphics.device.windowedHeight = ch;
    }
    bool ok = Graphics_CreateDevice(window, g_Graphics.device.drawingWidth, g_Graphics.device.drawingHeight, flags);
    Matrices_Reset();
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Graphics_SetMatrix(kMatrixWorld, identity);
    RenderState_InitDefaults();
    Graphics_RestoreState();
    if (g_Graphics.device.device) {
        // Graphics_Clear needs an open scene; the first clear goes to the device directly so that
        // the new back buffer starts black.
        GLDevice_Clear(g_Graphics.device.device, gl_clear::kTarget | gl_clear::kZBuffer | gl_clear::kStencil, 0, 1.0f, 0);
        Graphics_FlushBatch();
        Graphics_SetViewport(0, 0, g_Graphics.device.backBufferWidth, g_Graphics.device.backBufferHeight);
    }
    // Uses the back-buffer size, which in full screen is the desktop's and can differ from the
    // drawing size set above.
    Graphics_SetViewProjection(0, 0, static_cast<float>(g_Graphics.device.backBufferWidth),
                               static_cast<float>(g_Graphics.device.backBufferHeight), 0);
    Graphics_InitOverlayFrame();
    // The id is reserved even while the context is missing, so it is fixed before other textures
    // can take it. The texture itself is made here only for an awake device; otherwise
    // OnDeviceMade makes it.
    if (g_Graphics.device.whiteTextureId < 0 && g_Graphics.device.device) {
        // Id 0, made now, or when a device made on demand gets its context.
        g_Graphics.device.whiteTextureId = Texture_ReserveWhite();
        if (GLDevice_IsAwake(g_Graphics.device.device)) Graphics_GetWhiteTexture();
    }
    return ok;
}

void Graphics_SetMultisample(int32_t type) {
    // Only the low byte counts, so 0x104 is read as 4, and an unsupported count such as 3 turns
    // multisampling off.
    type &= 0xFF;
    g_Graphics.device.multisampleType = (type == 2 || type == 4 || type == 8 || type == 16) ? type : 0;
}

int32_t Graphics_MultisampleMask() {
    if (!Graphics_WakeDevice()) return 0;
    return g_Graphics.device.multisampleMask;
}

// Only records the flag. Nothing is sent to the device here, and Graphics_CreateDevice overwrites
// it from its own flags.
void Graphics_SetVSync(bool flag) { g_Graphics.device.vsync = flag; }

void Graphics_SetScreenSize(int32_t width, int32_t height) {
    PortDisplayMode desktop;
    if (PortDisplay_GetDesktopMode(0, desktop)) {
        // Width and height are limited separately, so the shape can change: 2560 x 1080 on a 1920
        // x 1080 desktop becomes 1920 x 1080.
        width = std::min(width, desktop.width);
        height = std::min(height, desktop.height);
    }
    if (width == g_Graphics.device.drawingWidth && height == g_Graphics.device.drawingHeight) return;
    // Stored before the device test, so Graphics_GetDrawingSize reports the new size even when
    // nothing can be drawn.
    g_Graphics.device.drawingWidth = width;
    g_Graphics.device.drawingHeight = height;
    if (!g_Graphics.device.device) return;
    Graphics_FlushBatch();
    Graphics_SetViewport(0, 0, width, height);
    Graphics_SetViewProjection(0, 0, static_cast<float>(width), static_cast<float>(height), 0);
}

void Graphics_GetDrawingSize(int32_t& width, int32_t& height) {
    width = g_Graphics.device.drawingWidth;
    height = g_Graphics.device.drawingHeight;
}

void Graphics_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!g_Graphics.device.device) return;
    // Batched drawing belongs to the old viewport, so it has to go out before the new one is set.
    Graphics_FlushBatch();
    g_Graphics.device.viewportX = x;
    g_Graphics.device.viewportY = y;
    g_Graphics.device.viewportWidth = width;
    g_Graphics.device.viewportHeight = height;
    Graphics_SetDeviceViewport(x, y, width, height);
}

// Sends the rectangle to the device with the full 0 to 1 depth range, but neither flushes the
// batch nor updates the recorded viewport. Callers that need either use Graphics_SetViewport.
void Graphics_SetDeviceViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!g_Graphics.device.device) return;
    GLDevice_SetViewport(g_Graphics.device.device, {x, y, width, height, 0.0f, 1.0f});
}

void Graphics_ApplyWindowSize() { Graphics_ResizeWindow(); }

void Graphics_ResizeWindow() {
    SDeviceState& s = g_Graphics.device;
    if (s.fullscreen || s.pendingWidth == -1 || s.pendingHeight == -1 || !s.window) return;
    // The window takes the full pending size, while Graphics_SetScreenSize may limit the drawing
    // size to the desktop. The pending size is not cleared, so a second call asks for the same
    // size again.
    PortWindow_SetClientSize(s.window, s.pendingWidth, s.pendingHeight);
    Graphics_SetScreenSize(s.pendingWidth, s.pendingHeight);
}

bool Graphics_ShaderModelSupported() {
    if (!Graphics_WakeDevice()) return false;  // the shader versions are known once the device is made
    // The low 16 bits hold the version, major number in the upper byte: 0x0300 passes and 0x0104
    // fails.
    return (g_Graphics.device.caps.vertexShaderVersion & 0xFFFF) >= 0x200 && (g_Graphics.device.caps.pixelShaderVersion & 0xFFFF) >= 0x200;
}

void Graphics_LogFpsStats() {
    Overlay_LogFpsStats();
}

GLTexture* Graphics_GetWhiteTexture() {
    SDeviceState& s = g_Graphics.device;
    // Made at most once, and only when both the reserved id and the device exist; until then
    // callers get null.
    if (!s.whiteTexture && s.whiteTextureId >= 0 && s.device) s.whiteTexture = Texture_MakeWhite(s.whiteTextureId);
    return s.whiteTexture;
}

void Graphics_Shutdown() {
    // The frame-rate statistics of the whole run go to the debug console while the device still exists.
    if (g_Graphics.device.device) Graphics_LogFpsStats();
    // Models hold device buffers: they go first.
    Model_FreeAll();
    Surface_ReleaseTextures();
    // Texture_FreeAll below destroys the texture, so the shared pointer is dropped first. The id
    // of -1 makes the next Graphics_Init reserve the entry again.
    g_Graphics.device.whiteTexture = nullptr;
    g_Graphics.device.whiteTextureId = -1;
    Surface_FreeAll();
    // Script vertex buffers and formats hold device objects: they go before the device.
    VertexBuffer_ReleaseDeviceBuffers();
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    // The texture table's entries (the white texture's among them) go with the device.
    Texture_FreeAll();
    VertexBuffer_FreePool();
    Shader_FreeAll();  // their programs live on the device
    Graphics_ReleaseDevice();
    // The window goes next; a later run in this process makes its own.
    g_Graphics.device.window = nullptr;
}

void Graphics_ReleaseDevice() {
    // Targets still on the stack are popped while the device exists.
    Surface_PopAllTargets();
    GLDevice_Release(g_Graphics.device.device);
    g_Graphics.device.device = nullptr;
    // After a failed on-demand creation the device is held here and not in the device field. Both
    // pointers are nulled after release, so a second call cannot release the same device twice.
    GLDevice_Release(g_Graphics.device.failedDevice);
    g_Graphics.device.failedDevice = nullptr;
    g_Graphics.device.sceneDepth = 0;
    g_Graphics.device.windowedWidth = g_Graphics.device.windowedHeight = -1;
}
