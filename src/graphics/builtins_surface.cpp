// The surface built-ins: creating, targeting, drawing, copying, reading and saving surfaces.
#include <cstring>

#include "graphics/batch.h"
#include "graphics/builtins_graphics.h"
#include "graphics/device_ops.h"
#include "graphics/device_state.h"
#include "graphics/draw_colour.h"
#include "graphics/draw_textures.h"
#include "graphics/graphics_state.h"
#include "graphics/image_pixels.h"
#include "graphics/image_png_writer.h"
#include "graphics/surface.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "platform/memory.h"
#include "script/function_table.h"
#include "script/runtime_error.h"
#include "script/value.h"

namespace {

#define BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)

constexpr float kDegreesToRadians = 0.017453292f;

float F(RValue* a, int i) { return KXGetFloat(a, i); }
uint32_t Col(RValue* a, int i) { return static_cast<uint32_t>(KXGetInt32(a, i)); }

// The surface of an argument, or null after the missing-surface error.
SurfaceEntry* Existing(RValue* args, int i) {
    SurfaceEntry* e = Surface_Find(KXGetInt32(args, i));
    if (!e) Code_RuntimeError("Trying to use non-existing surface.", false);
    return e;
}

BUILTIN(F_SurfaceCreate) { RValue_InitReal(&result, Surface_Create(KXGetInt32(args, 0), KXGetInt32(args, 1), -1)); }
BUILTIN(F_SurfaceCreateExt) {
    (void)args;
    Code_RuntimeError("surface_create_ext() not supported", false);
    RValue_InitReal(&result, -1);
}
BUILTIN(F_SurfaceResize) {
    int32_t id = KXGetInt32(args, 0), w = KXGetInt32(args, 1), h = KXGetInt32(args, 2);
    if (w < 1 || w > 8192 || h < 1 || h > 8192) {
        Code_RuntimeError("Invalid surface dimensions", false);
        return;
    }
    if (id == g_Graphics.applicationSurface.id) {
        g_Graphics.applicationSurface.requestedWidth = w;
        g_Graphics.applicationSurface.requestedHeight = h;
        g_Graphics.applicationSurface.resizeRequested = true;
        RValue_InitReal(&result, 1);
        return;
    }
    if (!Surface_Exists(id)) {
        Code_RuntimeError("Surface does not exist", false);
        return;
    }
    if (Surface_Resize(id, w, h)) RValue_InitReal(&result, 1);
}
BUILTIN(F_SurfaceExists) { RValue_InitReal(&result, Surface_Exists(KXGetInt32(args, 0)) ? 1 : 0); }
BUILTIN(F_SurfaceFree) { (void)result; Surface_Free(KXGetInt32(args, 0), false); }
BUILTIN(F_SurfaceGetWidth) { RValue_InitReal(&result, Surface_GetWidth(KXGetInt32(args, 0))); }
BUILTIN(F_SurfaceGetHeight) { RValue_InitReal(&result, Surface_GetHeight(KXGetInt32(args, 0))); }
BUILTIN(F_SurfaceGetTexture) {
    // A texture id as a pointer-kind value: small, exact, and what the texture built-ins take.
    RValue_InitPointer(&result, reinterpret_cast<void*>(static_cast<intptr_t>(Surface_GetTexture(KXGetInt32(args, 0)))));
}
BUILTIN(F_SurfaceSetTarget) { RValue_InitReal(&result, Surface_SetTarget(0, KXGetInt32(args, 0)) ? 1 : 0); }
BUILTIN(F_SurfaceSetTargetExt) {
    RValue_InitReal(&result, Surface_SetTarget(KXGetInt32(args, 0), KXGetInt32(args, 1)) ? 1 : 0);
}
BUILTIN(F_SurfaceResetTarget) { (void)args; RValue_InitReal(&result, Surface_ResetTarget() ? 1 : 0); }

BUILTIN(F_DrawSurface) {
    (void)result;
    if (SurfaceEntry* e = Existing(args, 0)) Texture_DrawQuad(e->textureId, F(args, 1), F(args, 2));
}
BUILTIN(F_DrawSurfaceExt) {
    (void)result;
    if (SurfaceEntry* e = Existing(args, 0)) {
        Texture_DrawExt(e->textureId, 0, 0, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5) * kDegreesToRadians,
                        Col(args, 6), F(args, 7));
    }
}
BUILTIN(F_DrawSurfacePart) {
    (void)result;
    if (SurfaceEntry* e = Existing(args, 0)) {
        Texture_DrawPartExt(e->textureId, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), 1, 1, 0,
                            0xFFFFFF, Draw_GetAlpha());
    }
}
BUILTIN(F_DrawSurfacePartExt) {
    (void)result;
    if (SurfaceEntry* e = Existing(args, 0)) {
        Texture_DrawPartExt(e->textureId, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                            F(args, 7), F(args, 8), 0, Col(args, 9), F(args, 10));
    }
}
BUILTIN(F_DrawSurfaceGeneral) {
    (void)result;
    if (SurfaceEntry* e = Existing(args, 0)) {
        Texture_DrawGeneral(e->textureId, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                            F(args, 7), F(args, 8), F(args, 9) * kDegreesToRadians, Col(args, 10), Col(args, 11),
                            Col(args, 12), Col(args, 13), F(args, 14));
    }
}
BUILTIN(F_DrawSurfaceStretched) {
    (void)result;
    if (SurfaceEntry* e = Existing(args, 0)) {
        Surface_DrawStretched(e->id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), 0xFFFFFF, Draw_GetAlpha());
    }
}
BUILTIN(F_DrawSurfaceStretchedExt) {
    (void)result;
    if (SurfaceEntry* e = Existing(args, 0)) {
        Surface_DrawStretched(e->id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), Col(args, 5), F(args, 6));
    }
}
void Tiled(RValue* args, float xscale, float yscale, uint32_t colour, float alpha) {
    SurfaceEntry* e = Existing(args, 0);
    if (!e) return;
    int32_t w = g_Graphics.device.drawingWidth, h = g_Graphics.device.drawingHeight;
    if (g_SurfaceRoomHooks.roomSize) g_SurfaceRoomHooks.roomSize(&w, &h);
    Texture_DrawTiled(e->textureId, 0, 0, F(args, 1), F(args, 2), xscale, yscale, true, true, 0, 0,
                      static_cast<float>(w), static_cast<float>(h), colour, alpha);
}
BUILTIN(F_DrawSurfaceTiled) { (void)result; Tiled(args, 1, 1, 0xFFFFFF, Draw_GetAlpha()); }
BUILTIN(F_DrawSurfaceTiledExt) { (void)result; Tiled(args, F(args, 3), F(args, 4), Col(args, 5), F(args, 6)); }

// Reads a rectangle, swaps it to R, G, B, A and saves it as a PNG.
void Save(RValue* args, int32_t x, int32_t y, int32_t w, int32_t h) {
    SurfaceEntry* e = Existing(args, 0);
    const char* name = KXGetString(args, 1);
    if (!e || !name) return;
    uint8_t* pixels = Surface_ReadPixels(e->id, x, y, w, h);
    if (!pixels) return;
    Pixels_SwapRedBlue(pixels, w, h);
    Image_SavePNG(name, pixels, w, h);
    CL_FREE(pixels);
}
BUILTIN(F_SurfaceSave) {
    (void)result;
    if (SurfaceEntry* e = Surface_Find(KXGetInt32(args, 0))) Save(args, 0, 0, e->width, e->height);
    else Code_RuntimeError("Trying to use non-existing surface.", false);
}
BUILTIN(F_SurfaceSavePart) {
    (void)result;
    Save(args, KXGetInt32(args, 2), KXGetInt32(args, 3), KXGetInt32(args, 4), KXGetInt32(args, 5));
}

uint32_t PixelOf(RValue* args) {
    SurfaceEntry* e = Existing(args, 0);
    if (!e) return 0;
    uint8_t* p = Surface_ReadPixels(e->id, KXGetInt32(args, 1), KXGetInt32(args, 2), 1, 1);
    if (!p) return 0;
    uint32_t pixel = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                     static_cast<uint32_t>(p[1]) << 8 | p[2];
    CL_FREE(p);
    return pixel;
}
BUILTIN(F_SurfaceGetPixelExt) { RValue_InitReal(&result, PixelOf(args)); }
BUILTIN(F_SurfaceGetPixel) { RValue_InitReal(&result, PixelOf(args) & 0xFFFFFFu); }

void Copy(RValue* args, int32_t left, int32_t top, int32_t width, int32_t height, bool whole) {
    SurfaceEntry* destination = Surface_Find(KXGetInt32(args, 0));
    SurfaceEntry* source = Surface_Find(KXGetInt32(args, 3));
    if (!destination || !source) {
        Code_RuntimeError("Trying to use non-existing surface.", false);
        return;
    }
    if (whole) {
        width = source->width;
        height = source->height;
    }
    Graphics_FlushBatch();
    GLTexture* to = GRTexture_DeviceTexture(Texture_GetHandle(destination->textureId));
    GLTexture* from = GRTexture_DeviceTexture(Texture_GetHandle(source->textureId));
    if (to && from) Graphics_CopySurfaceRect(to, KXGetInt32(args, 1), KXGetInt32(args, 2), from, left, top, width, height);
}
BUILTIN(F_SurfaceCopy) { (void)result; Copy(args, 0, 0, 0, 0, true); }
BUILTIN(F_SurfaceCopyPart) {
    (void)result;
    Copy(args, KXGetInt32(args, 4), KXGetInt32(args, 5), KXGetInt32(args, 6), KXGetInt32(args, 7), false);
}

#undef BUILTIN

const struct {
    const char* name;
    BuiltinRoutine routine;
    int32_t args;
} kEntries[] = {
    {"surface_create", F_SurfaceCreate, 2},
    {"surface_create_ext", F_SurfaceCreateExt, 3},
    {"surface_resize", F_SurfaceResize, 3},
    {"surface_free", F_SurfaceFree, 1},
    {"surface_exists", F_SurfaceExists, 1},
    {"surface_get_width", F_SurfaceGetWidth, 1},
    {"surface_get_height", F_SurfaceGetHeight, 1},
    {"surface_get_texture", F_SurfaceGetTexture, 1},
    {"surface_set_target", F_SurfaceSetTarget, 1},
    {"surface_set_target_ext", F_SurfaceSetTargetExt, 2},
    {"surface_reset_target", F_SurfaceResetTarget, 0},
    {"draw_surface", F_DrawSurface, 3},
    {"draw_surface_ext", F_DrawSurfaceExt, 8},
    {"draw_surface_stretched", F_DrawSurfaceStretched, 5},
    {"draw_surface_stretched_ext", F_DrawSurfaceStretchedExt, 7},
    {"draw_surface_part", F_DrawSurfacePart, 7},
    {"draw_surface_part_ext", F_DrawSurfacePartExt, 11},
    {"draw_surface_general", F_DrawSurfaceGeneral, 15},
    {"draw_surface_tiled", F_DrawSurfaceTiled, 3},
    {"draw_surface_tiled_ext", F_DrawSurfaceTiledExt, 7},
    {"surface_save", F_SurfaceSave, 2},
    {"surface_save_part", F_SurfaceSavePart, 6},
    {"surface_getpixel", F_SurfaceGetPixel, 3},
    {"surface_getpixel_ext", F_SurfaceGetPixelExt, 3},
    {"surface_copy", F_SurfaceCopy, 4},
    {"surface_copy_part", F_SurfaceCopyPart, 8},
};

}  // namespace

// Every surface built-in carries flag 1.
void Function_Surface_Init() {
    for (const auto& e : kEntries) Code_Function_Add(e.name, e.routine, e.args, 1);
}
