// Frame cycle and device reset.
#include "graphics/frame.h"

#include "graphics/batch.h"
#include "graphics/device_ops.h"
#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/overlay.h"
#include "graphics/slots.h"
#include "graphics/render_state.h"
#include "graphics/surface.h"
#include "graphics/window_mapping.h"
#include "platform/console.h"
#include "platform/timing.h"
#include "port/slots.h"
#include "port/window.h"
#include "script/slots.h"

namespace {

void PopAllTargets() {
    Surface_PopAllTargets();
}

// Goes through the script slot table; each call here is paired with a ProfilerEnd before the
// caller returns, so the sections stay balanced.
void ProfilerBegin(int32_t id) {
    g_ScriptSlots.profilerBegin(6, id);
}

void ProfilerEnd() {
    g_ScriptSlots.profilerEnd();
}

}  // namespace

// False only when there is no device. With a scene already open Graphics_BeginScene does nothing,
// and the result is still true.
bool Graphics_StartFrame() {
    if (!g_Graphics.device.device) return false;
    ProfilerBegin(25);
    Graphics_BeginScene();
    ProfilerEnd();
    return true;
}

// With present false the scene is closed without a swap, which is how the full-screen exit for
// dialogs ends a half-drawn frame.
bool Graphics_EndFrame(bool present) {
    if (!g_Graphics.device.device) return false;
    ProfilerBegin(26);
    Graphics_EndScene();
    // Only the present is timed, not the end of the scene; the first frame's figure also includes
    // showing the window.
    int64_t before = Timing_Microseconds();
    if (present) Graphics_Present();
    g_Graphics.lastPresentTime = Timing_Microseconds() - before;
    ProfilerEnd();
    return true;
}

// Opens the scene by taking sceneDepth from 0 to 1; a call while it is already open changes
// nothing.
void Graphics_BeginScene() {
    // The OpenGL context is never lost: there is no cooperative-level test before the scene.
    if (!g_Graphics.device.device || g_Graphics.device.sceneDepth != 0) return;
    PopAllTargets();
    // The client size is read again each frame; if the query fails, the previous size stays in
    // place.
    int32_t w = 0, h = 0;
    if (PortWindow_GetClientSize(g_Graphics.device.window, w, h)) {
        g_Graphics.device.clientWidth = w;
        g_Graphics.device.clientHeight = h;
    }
    Overlay_BeginFrame();
    ++g_Graphics.device.sceneDepth;
}

// Counterpart of Graphics_BeginScene: it acts only at a depth of exactly 1, so a second call in a
// row does nothing.
void Graphics_EndScene() {
    if (!g_Graphics.device.device || g_Graphics.device.sceneDepth != 1) return;
    // The game's batched drawing is flushed before the overlay is drawn. The flush after the
    // overlay sends out what that queued before the targets are unwound, and the third covers
    // anything the unwinding left.
    Graphics_FlushBatch();
    g_GraphicsSlots.overlayEndFrame();
    --g_Graphics.device.sceneDepth;
    Graphics_FlushBatch();
    Surface_UnwindTargets();
    Graphics_FlushBatch();
    Graphics_EndFrameBatches();
    PopAllTargets();
}

void Graphics_ShowWindowOnce() {
    if (g_Graphics.device.windowShown) return;
    // One pass with the flag set, otherwise ten, each showing the window and then handling the
    // messages that causes.
    int passes = (g_Graphics.device.initFlags & init_flag::kShowWindowOnce) ? 1 : 10;
    for (int i = 0; i < passes; ++i) {
        PortWindow_Show(g_Graphics.device.window);
        ProcessMessages();
    }
    g_Graphics.device.windowShown = true;
}

bool Graphics_Present() {
    Graphics_ShowWindowOnce();
    // The swap interval waits for the vertical blank; OpenGL has no raster-status poll, so the
    // alternate sync's busy wait is the swap's own wait.
    return GLDevice_Present(g_Graphics.device.device);
}

void Graphics_ApplyDisplayChange() {
    // With a count of 10, nine calls apply the size and bring it down to 1, and the tenth rebuilds
    // the device. At 0 nothing happens.
    int32_t& countdown = g_Graphics.window.displayResetCountdown;
    if (countdown > 1) {
        Graphics_ApplyWindowSize();
        --countdown;
    } else if (countdown == 1) {
        Graphics_ResetDevice();
        // Cleared whatever the reset returned, so a failed rebuild is not tried again on the next
        // frame.
        countdown = 0;
    }
}

// The surfaces go before the device is rebuilt. Graphics_D3DReset called directly, as before a
// dialog, skips this step.
bool Graphics_ResetDevice() {
    Surface_FreeAll();
    return Graphics_D3DReset();
}

// Chooses the size, resets the device with up to two fallbacks, then brings the window, screen
// size and cached state into line. On failure it returns before the pending size is cleared, so a
// later call can still use it.
bool Graphics_D3DReset() {
    SDeviceState& s = g_Graphics.device;
    // Back in a window after full screen: the size kept on entry becomes the pending size, unless
    // a newer one is already waiting. In all these fields -1 means none.
    if (!s.fullscreen && s.fullscreenEntryWidth != -1) {
        if (s.pendingWidth == -1) {
            s.pendingWidth = s.fullscreenEntryWidth;
            s.pendingHeight = s.fullscreenEntryHeight;
        }
        s.fullscreenEntryWidth = s.fullscreenEntryHeight = -1;
    }
    PopAllTargets();
    if (!s.device) return false;
    Graphics_WakeDevice();  // the sample counts are known once the device is made
    // The type is tested as bits against the device's mask: with a mask of 6, type 4 is kept and
    // type 8 falls back to 0.
    if (s.multisampleType && !(s.caps.multisampleMask & static_cast<uint32_t>(s.multisampleType))) {
        s.multisampleType = 0;
    }
    bool pending = s.pendingWidth != -1 && s.pendingHeight != -1;
    int32_t width = pending ? s.pendingWidth : s.backBufferWidth;
    int32_t height = pending ? s.pendingHeight : s.backBufferHeight;
    if (!s.fullscreen) {
        g_Graphics.keyboardHookFullscreen = 0;
        PortWindow_SetFullscreen(s.window, false);
        // With no new size asked for, a window returns to its last windowed size.
        if (!pending && s.windowedWidth > 0) {
            width = s.windowedWidth;
            height = s.windowedHeight;
            s.clientWidth = width;
            s.clientHeight = height;
        }
    } else {
        g_Graphics.keyboardHookFullscreen = 1;
        PortWindow_SetFullscreen(s.window, true);
        // Full screen takes the first adapter's desktop size even when a size is pending; that
        // size is kept further down for the return to a window.
        if (!s.adapters.empty()) {
            width = s.adapters[0].desktopWidth;
            height = s.adapters[0].desktopHeight;
        }
        s.backBufferWidth = width;
        s.backBufferHeight = height;
    }
    s.present.backBufferWidth = width;
    s.present.backBufferHeight = height;
    s.present.multisample = s.multisampleType;
    s.present.swapInterval = Graphics_SwapInterval();
    bool ok = GLDevice_Reset(s.device, s.present);
    if (!ok) {
        DebugConsole->Output("Reset() Failed: %X\n", 0x8876086Cu);
        // First fallback: drop the alternate sync and work out the swap interval again before
        // retrying.
        if (s.alternateSync) {
            s.alternateSync = false;
            s.present.swapInterval = Graphics_SwapInterval();
            ok = GLDevice_Reset(s.device, s.present);
        }
    }
    // Second fallback: no multisampling. Both changes are stored in the device state, so they
    // outlast this call.
    if (!ok) {
        s.multisampleType = 0;
        s.present.multisample = 0;
        DebugConsole->Output("Change SWAP+Multisample type effect, try Reset() again\n");
        ok = GLDevice_Reset(s.device, s.present);
        if (!ok) return false;
    }
    if (pending) {
        if (!s.fullscreen) {
            s.backBufferWidth = s.pendingWidth;
            s.backBufferHeight = s.pendingHeight;
        }
        Graphics_SetScreenSize(s.backBufferWidth, s.backBufferHeight);
    }
    if (!s.fullscreen) {
        if (pending) {
            s.windowedWidth = s.pendingWidth;
            s.windowedHeight = s.pendingHeight;
        } else if (s.windowedWidth > 0) {
            width = s.windowedWidth;
            height = s.windowedHeight;
        }
        // In a window the client area, the back buffer and the window itself all get the same
        // size.
        s.clientWidth = s.backBufferWidth = width;
        s.clientHeight = s.backBufferHeight = height;
        PortWindow_SetClientSize(s.window, width, height);
        // Centres the window on the desktop: 640 x 480 on 1920 x 1080 lands at (640, 300).
        // keepPosition skips this for one successful reset, as it is cleared below.
        if (!s.keepPosition) {
            PortDisplayMode desktop;
            if (PortDisplay_GetDesktopMode(0, desktop)) {
                PortWindow_SetClientPosition(s.window, (desktop.width - width) / 2, (desktop.height - height) / 2);
            }
        }
        Graphics_SetScreenSize(width, height);
    } else if (pending) {
        s.windowedWidth = s.pendingWidth;
        s.windowedHeight = s.pendingHeight;
    }
    s.keepPosition = false;
    // The rebuilt back buffer starts cleared (the scene may not be open here).
    GLDevice_Clear(s.device, gl_clear::kTarget | gl_clear::kZBuffer | gl_clear::kStencil, 0, 1.0f, 0);
    s.pendingWidth = s.pendingHeight = -1;
    Graphics_RestoreState();
    return true;
}

// Puts back what the engine last asked for from g_Graphics, since a rebuilt device can't be relied
// on to hold it. Graphics_D3DReset runs it last, once the sizes are settled.
void Graphics_RestoreState() {
    if (!g_Graphics.device.device) return;
    RenderState_Set(rs_id::kAlphaBlendEnable, 1);
    // Depth testing needs both 3D mode and hidden-surface removal to be on.
    RenderState_Set(rs_id::kZEnable, g_Graphics.view3D.mode3D && g_Graphics.renderFlags.hidden ? 1 : 0);
    Graphics_SetFogDeviceColour(g_Graphics.renderFlags.fogEnable, g_Graphics.renderFlags.fogColour,
                                static_cast<int32_t>(g_Graphics.renderFlags.fogStart), static_cast<int32_t>(g_Graphics.renderFlags.fogEnd));
    GLDevice_SetTexture(g_Graphics.device.device, 0, nullptr);
    // Interpolation goes back to the game's start-up choice on every stage, whatever was set since.
    Graphics_SetInterpolation(g_Graphics.device.interpolate ? 1 : 0);
    Graphics_FlushBatch();
    GLDevice_SetStageModulate(g_Graphics.device.device, true);
    Graphics_SetRepeat(g_Graphics.renderFlags.repeat[0]);
    // Device viewport and matrices back as the engine last set them.
    Graphics_SetDeviceViewport(g_Graphics.device.viewportX, g_Graphics.device.viewportY, g_Graphics.device.viewportWidth, g_Graphics.device.viewportHeight);
    GLDevice_SetTransform(g_Graphics.device.device, gl_ts::kView, g_Graphics.matrices.m[kMatrixView]);
    GLDevice_SetTransform(g_Graphics.device.device, gl_ts::kProjection, g_Graphics.matrices.m[kMatrixProjection]);
    GLDevice_SetTransform(g_Graphics.device.device, gl_ts::kWorld, g_Graphics.matrices.m[kMatrixWorld]);
    RenderState_InvalidateAll();
}
