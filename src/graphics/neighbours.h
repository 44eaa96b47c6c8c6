// Services of other parts of the runtime that the device layer calls: surfaces, the render-target
// stack, shaders, the debug overlay and the profiler. Each part installs its own on start-up; an
// empty slot means that part is absent and the device layer does what it would do without it.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct GLTexture;

struct GraphicsNeighbours {
    void (*freeAllSurfaces)() = nullptr;
    // Every render target popped: drawing goes to the back buffer.
    void (*popAllRenderTargets)() = nullptr;
    // End of scene: the stack unwound so the next frame starts on the back buffer.
    void (*unwindRenderTargets)() = nullptr;
    // The 1 x 1 white texture of start-up, made through the texture table.
    GLTexture* (*createWhiteTexture)() = nullptr;
    // Shut-down, before the device goes: the white texture freed and every texture's device objects
    // released (the texture records stay until the texture table frees them).
    void (*releaseTextures)() = nullptr;
    // The stage the batch texture binds to (0 without a shader; -1 for none).
    int32_t (*baseTextureStage)() = nullptr;
    // The five matrices for the applied shader's "cl_Matrices".
    void (*uploadMatrices)(const Matrix4 matrices[5]) = nullptr;
    // Manual clears run without the applied shader and put it back afterwards.
    void (*suspendShader)() = nullptr;
    void (*resumeShader)() = nullptr;
    void (*overlayInit)() = nullptr;
    void (*overlayBeginFrame)() = nullptr;
    void (*overlayEndFrame)() = nullptr;
    void (*overlayLogFpsStats)() = nullptr;
    void (*profilerBegin)(int32_t kind, int32_t id) = nullptr;
    void (*profilerEnd)() = nullptr;
    // Messages from the window: drain the queue once.
    void (*pumpMessages)() = nullptr;
};
extern GraphicsNeighbours g_GraphicsNeighbours;
