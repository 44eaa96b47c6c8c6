// Services of other parts of the runtime that the graphics layer calls: surfaces, the render-target
// stack, shaders, vertex formats, the room drawer, the debug overlay and the profiler. Each slot starts
// with a working default, the behaviour without that part; the composition root
// (shell/composition_root.cpp) installs the real routines at start-up. Call sites call through the
// slots without testing them.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct GLTexture;
struct GLVertexDecl;

// Defaults that need the device state.
void GraphicsSlots_BindBackBuffer();
void GraphicsSlots_ReleaseWhiteTexture();

struct GraphicsSlots {
    void (*freeAllSurfaces)() = [] {};
    // Every render target popped: drawing goes to the back buffer.
    void (*popAllRenderTargets)() = GraphicsSlots_BindBackBuffer;
    // End of scene: the stack unwound so the next frame starts on the back buffer.
    void (*unwindRenderTargets)() = [] {};
    // The 1 x 1 white texture of start-up, made through the texture table (null: none).
    GLTexture* (*createWhiteTexture)() = [] { return static_cast<GLTexture*>(nullptr); };
    // Shut-down, before the device goes: the white texture freed and every texture's device objects
    // released (the texture records stay until the texture table frees them).
    void (*releaseTextures)() = GraphicsSlots_ReleaseWhiteTexture;
    // The stage the batch texture binds to (0 without a shader; -1 for none).
    int32_t (*baseTextureStage)() = [] { return int32_t{0}; };
    // The five matrices for the applied shader's "cl_Matrices".
    void (*uploadMatrices)(const Matrix4 matrices[5]) = [](const Matrix4*) {};
    // Whether a script shader is applied (drawing that has no texture then binds the white one).
    bool (*shaderApplied)() = [] { return false; };
    // Manual clears run without the applied shader and put it back afterwards.
    void (*suspendShader)() = [] {};
    void (*resumeShader)() = [] {};
    void (*overlayInit)() = [] {};
    void (*overlayBeginFrame)() = [] {};
    void (*overlayEndFrame)() = [] {};
    void (*overlayLogFpsStats)() = [] {};
    void (*profilerBegin)(int32_t kind, int32_t id) = [](int32_t, int32_t) {};
    void (*profilerEnd)() = [] {};
    // Vertex-format ids: their stride and declaration come from the vertex-format table (none: 0, null).
    struct VertexFormats {
        int32_t (*stride)(int32_t formatId) = [](int32_t) { return int32_t{0}; };
        GLVertexDecl* (*declaration)(int32_t formatId) = [](int32_t) { return static_cast<GLVertexDecl*>(nullptr); };
    } vertexFormat;
    // What the room drawer tells the surface layer about drawing the GUI layer.
    struct Room {
        bool (*drawingGui)() = [] { return false; };
        void (*guiBeginDraw)() = [] {};
        // The current room's size, which the tiled surface drawers cover (left as given: the drawing size).
        void (*roomSize)(int32_t* width, int32_t* height) = [](int32_t*, int32_t*) {};
        // The view being drawn (view_current), whose mapping draw_getpixel_ext reads through.
        int32_t (*viewCurrent)() = [] { return int32_t{0}; };
    } room;
};
extern GraphicsSlots g_GraphicsSlots;
