// The graphics layer's slot record and the defaults that need the device state.
#include "graphics/slots.h"

#include "graphics/device_state.h"
#include "graphics/graphics_state.h"

GraphicsSlots g_GraphicsSlots;

void GraphicsSlots_BindBackBuffer() {
    if (g_Graphics.device.device) GLDevice_SetRenderTarget(g_Graphics.device.device, 0, nullptr);
}

void GraphicsSlots_ReleaseWhiteTexture() {
    if (g_Graphics.device.whiteTexture) GLTexture_Release(g_Graphics.device.whiteTexture);
}
