// The graphics layer's mutable state in one record: the device, the batch, the matrices, the
// window, surfaces, textures and pages. Start-up, relaunch and tests put it back with one call.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/batch.h"
#include "graphics/builtins_display.h"
#include "graphics/d3d_model.h"
#include "graphics/d3d_state.h"
#include "graphics/device_state.h"
#include "graphics/draw_colour.h"
#include "graphics/embedded_images.h"
#include "graphics/image_png.h"
#include "graphics/matrices.h"
#include "graphics/overlay.h"
#include "graphics/primitive_builder.h"
#include "graphics/render_state.h"
#include "graphics/shader.h"
#include "graphics/surface.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "graphics/vertex_buffer.h"
#include "graphics/window_mapping.h"

struct GraphicsState {
    SDeviceState device;
    uint8_t keyboardHookFullscreen = 0;  // shared with the keyboard hook: 1 in full screen
    Graphics3DState view3D;
    D3DState d3d;  // the transform stack, the frustum planes and the lights
    PrimitiveBatch batch;
    bool vbSingle = true;
    bool vbNone = false;
    DisplaySwitches displaySwitches;
    DrawColourState drawColour;
    // While set, the drawers mark each corner in the lowest bits of red and blue (a shader can tell
    // the corners apart).
    bool drawCornerIds = false;
    int64_t lastPresentTime = 0;  // microseconds spent presenting in the last frame (debug overlay)
    DeviceMatrices matrices;
    bool halfPixel = true;  // while set, projections given to Graphics_SetMatrix get the half-pixel offset
    ProjectionState projection;
    CurrentView currentView;
    ViewBounds viewBounds;
    PrimitiveBuilder primitiveBuilder;
    D3DShapesState d3dShapes;
    RenderStateCache renderStates;
    RenderStateFlags renderFlags;
    ApplicationSurface applicationSurface;
    SurfaceTable surfaces;
    TextureDeviceState textureDevice;
    std::vector<TextureEntry*> textureTable;
    PageTable pages;
    std::vector<int32_t> pageTextures;  // chunk_txtr.cpp: the texture id of each TXTR page
    PNGDecoder* pngDecoder = nullptr;
    EmbeddedImageRegistry embeddedImages;
    ViewMapping viewMappings[kViewMappingCount];
    int32_t viewMappingCount = 0;
    WindowState window;
    WindowMappingInputs windowInputs;
    OverlayState overlay;
    VertexState vertex;  // vertex formats and script vertex buffers
    ShaderState shaders;
};
extern GraphicsState g_Graphics;

// Every field back to its start. It frees nothing: it assumes shut-down already released the
// device, the textures, the surfaces, the pages and the held PNG image (the records it drops
// would otherwise leak).
void Graphics_ResetState();
