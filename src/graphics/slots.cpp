// The graphics layer's slot record and the defaults that need the device state.
#include "graphics/slots.h"

#include "graphics/device_state.h"

GraphicsSlots g_GraphicsSlots;

void GraphicsSlots_BindBackBuffer() {
    if (g_Device.device) GLDevice_SetRenderTarget(g_Device.device, 0, nullptr);
}

void GraphicsSlots_ReleaseWhiteTexture() {
    if (g_Device.whiteTexture) GLTexture_Release(g_Device.whiteTexture);
}
