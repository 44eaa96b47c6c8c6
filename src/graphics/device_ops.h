// Clears (by the device, or by drawing a quad on adapters that need it), pixel transfers between
// the GPU and memory, and the fixed-function lights.
#pragma once
#include <cstdint>

#include "port/gl_device.h"

// colour: engine colour (red in the low byte) with alpha on top; flags 1 target, 2 depth, 4 stencil.
void Graphics_Clear(uint32_t colour, float depth, uint32_t stencil, uint32_t flags);

// Pixel blocks are rows of 32-bit pixels, bytes B, G, R, A, allocated through the memory manager;
// the caller frees them with MemoryManager::Free.
uint8_t* Graphics_ReadScreenPixels(int32_t limitWidth, int32_t limitHeight, int32_t x, int32_t y, int32_t& width,
                                   int32_t& height);
uint8_t* Graphics_ReadTexturePixels(GLTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
uint8_t* Graphics_GetTexturePixels(GLTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// True when pixels reached the texture (the caller marks it rendered to).
bool Graphics_WriteTexturePixels(const uint8_t* pixels, GLTexture* texture, int32_t x, int32_t y, int32_t width,
                                 int32_t height);
bool Graphics_CopySurfaceRect(GLTexture* destination, int32_t dx, int32_t dy, GLTexture* source, int32_t sx,
                              int32_t sy, int32_t width, int32_t height);
// The pixel in the engine's colour order (red low, alpha on top); 0 on failure.
uint32_t Graphics_ReadPixel(int32_t x, int32_t y);

void Graphics_SetAmbientLight(uint32_t colour);
void Graphics_SetDirectionalLight(int32_t index, float dx, float dy, float dz, uint32_t colour);
void Graphics_SetPointLight(int32_t index, float x, float y, float z, float range, uint32_t colour);
void Graphics_EnableLight(int32_t index, int32_t flag);

void Graphics_InitOverlayFrame();
