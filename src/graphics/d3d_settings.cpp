// The light values the shader uniforms read, kept beside the device's own lights.
#include <cmath>

#include "graphics/d3d_state.h"
#include "graphics/device_ops.h"
#include "graphics/graphics_state.h"

namespace {

// Stores every light setting twice: in g_Graphics.d3d.lighting for the shader uniforms, and in the
// device through the matching Graphics_ call. The two light definers check the index before
// touching either copy, then fill the whole slot except its enabled value. Switching a light on or
// off is a separate step, so redefining a lit slot leaves it lit.
constexpr float kByteToUnit = 0.003921568859368563f;  // 1 / 255 as a float

bool ValidIndex(int32_t index) { return index >= 0 && index < kLightCount; }

// Red sits in the low byte: 0xFF0080FF gives red 1, green about 0.502 and blue 0. Alpha is fixed
// at 1 whatever the top byte holds.
void SetColour(D3DLight& light, uint32_t colour) {
    light.colour[0] = static_cast<float>(colour & 0xFF) * kByteToUnit;
    light.colour[1] = static_cast<float>((colour >> 8) & 0xFF) * kByteToUnit;
    light.colour[2] = static_cast<float>((colour >> 16) & 0xFF) * kByteToUnit;
    light.colour[3] = 1.0f;
}

}  // namespace

void Lighting_SetShaderFlag(bool lighting) { g_Graphics.d3d.lighting.shaderLighting = lighting; }

void Lighting_DefineAmbient(int32_t colour) {
    g_Graphics.d3d.lighting.ambientColour = colour;
    Graphics_SetAmbientLight(static_cast<uint32_t>(colour));
}

bool Lighting_DefineDirection(int32_t index, float dx, float dy, float dz, int32_t colour) {
    if (!ValidIndex(index)) return false;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float nx = dx / length, ny = dy / length, nz = dz / length;
    const uint32_t c = static_cast<uint32_t>(colour) | 0xFF000000u;
    D3DLight& light = g_Graphics.d3d.lighting.lights[index];
    SetColour(light, c);
    // The shader copy points back towards the light, while the device gets the direction of
    // travel: (0, 0, -5) is stored as (0, 0, 1) and handed on as (0, 0, -1).
    light.direction[0] = -nx;
    light.direction[1] = -ny;
    light.direction[2] = -nz;
    light.direction[3] = 1.0f;
    for (float& v : light.positionRange) v = 0.0f;
    Graphics_SetDirectionalLight(index, nx, ny, nz, c);
    return true;
}

bool Lighting_DefinePoint(int32_t index, float x, float y, float z, float range, int32_t colour) {
    if (!ValidIndex(index)) return false;
    const uint32_t c = static_cast<uint32_t>(colour) | 0xFF000000u;
    D3DLight& light = g_Graphics.d3d.lighting.lights[index];
    // The slot may have held a directional light before, so its direction has to be wiped.
    for (float& v : light.direction) v = 0.0f;
    light.positionRange[0] = x;
    light.positionRange[1] = y;
    light.positionRange[2] = z;
    light.positionRange[3] = range;
    SetColour(light, c);
    Graphics_SetPointLight(index, x, y, z, range, c);
    return true;
}

bool Lighting_Enable(int32_t index, bool enable) {
    if (!ValidIndex(index)) return false;
    g_Graphics.d3d.lighting.lights[index].enabled = enable ? 1.0f : 0.0f;
    Graphics_EnableLight(index, enable ? 1 : 0);
    return true;
}
