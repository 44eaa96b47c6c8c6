/*
 * Holds the one global graphics record, resets it by assigning a fresh value, and copies the
 * start-up switches into it; a reset also drops those switches, so they must be applied after it.
 */
#include "graphics/graphics_state.h"

#include "graphics/state_setters.h"
#include "platform/switches.h"

GraphicsState g_Graphics;

void Graphics_ResetState() { g_Graphics = GraphicsState{}; }

void Graphics_ApplySwitches(const RunnerSwitches& s) {
    SDeviceState& device = g_Graphics.device;
    device.software = s.softwareVertices;
    if (s.intelWorkarounds) {
        device.manualClears = true;
        device.intelWorkaround = true;
    }
    device.noIntelCheck = s.noIntelCheck;
    device.alternateSync = s.alternateSync;
    g_Graphics.vbSingle = s.vbSingle;
    g_Graphics.vbNone = s.vbNone;
    g_Graphics.textureDevice.onDemand = s.texturesOnDemand;
    g_Graphics.textureDevice.compress = s.compressTextures;
}
