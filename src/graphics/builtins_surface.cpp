// The surface built-ins: creating, targeting, drawing, copying, reading and saving surfaces.
#include <cstring>

#include "graphics/batch.h"
#include "graphics/builtins_graphics.h"
#include "graphics/device_ops.h"
#include "graphics/device_state.h"
#include "graphics/draw_colour.h"
#include "graphics/draw_textures.h"
#include "graphics/image_pixels.h"
#include "graphics/image_png_writer.h"
#include "graphics/slots.h"
#include "graphics/surface.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "platform/memory.h"
#include "platform/pi.h"
#include "script/runtime_error.h"
#include "script/builtin.h"
#include "script/value.h"
#include "graphics/graphics_state.h"

// Script-callable wrappers for surfaces, which turn a surface id into its table entry and then
// work on the entry's texture or pixels. Drawing goes through the general texture routines, saving
// and pixel queries read the pixels back into a buffer that is freed here, and copying works
// directly between device textures. A missing surface usually raises a non-fatal error and the
// call then does nothing more. The application surface is special when resizing: the wish is only
// recorded in shared graphics state.
static float F(int32_t argc, RValue* a, int i) { return Arg_Float(argc, a, i); }
static uint32_t Col(int32_t argc, RValue* a, int i) { return static_cast<uint32_t>(Arg_Int32(argc, a, i)); }

// The surface of an argument, or null after the missing-surface error.
static SurfaceEntry* Existing(int32_t argc, RValue* args, int i) {
    SurfaceEntry* e = Surface_Find(Arg_Int32(argc, args, i));
    // The error is raised as non-fatal, so control comes back here and callers must test for null
    // before using the entry.
    if (!e) Code_RuntimeError("Trying to use non-existing surface.", false);
    return e;
}

CL_BUILTIN(F_SurfaceCreate) { Result_Real(result, Surface_Create(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1), -1)); }
CL_BUILTIN(F_SurfaceCreateExt) {
   
    // The arguments are not looked at: every call reports the error and then gives -1.
    Code_RuntimeError("surface_create_ext() not supported", false);
    Result_Real(result, -1);
}
CL_BUILTIN(F_SurfaceResize) {
    int32_t id = Arg_Int32(argc, args, 0), w = Arg_Int32(argc, args, 1), h = Arg_Int32(argc, args, 2);
    // Both sides must lie within 1 to 8192. The size is checked before the id, so a bad size on a
    // missing surface reports the size. The error paths return without writing a result.
    if (w < 1 || w > 8192 || h < 1 || h > 8192) {
        Code_RuntimeError("Invalid surface dimensions", false);
        return;
    }
    // The application surface is not resized here; the new size and a flag are stored for other
    // code to act on. The result 1 therefore means that the request was noted, and a second
    // request made before that replaces the first.
    if (id == g_Graphics.applicationSurface.id) {
        g_Graphics.applicationSurface.requestedWidth = w;
        g_Graphics.applicationSurface.requestedHeight = h;
        g_Graphics.applicationSurface.resizeRequested = true;
        Result_Real(result, 1);
        return;
    }
    if (!Surface_Exists(id)) {
        Code_RuntimeError("Surface does not exist", false);
        return;
    }
    // A failed resize writes no result and raises no error from here.
    if (Surface_Resize(id, w, h)) Result_Real(result, 1);
}
CL_BUILTIN(F_SurfaceExists) { Result_Real(result, Surface_Exists(Arg_Int32(argc, args, 0)) ? 1 : 0); }
CL_BUILTIN(F_SurfaceFree) { Surface_Free(Arg_Int32(argc, args, 0), false); }
CL_BUILTIN(F_SurfaceGetWidth) { Result_Real(result, Surface_GetWidth(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_SurfaceGetHeight) { Result_Real(result, Surface_GetHeight(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_SurfaceGetTexture) {
    // A texture id as a pointer-kind value: small, exact, and what the texture built-ins take.
    Result_Pointer(result, reinterpret_cast<void*>(static_cast<intptr_t>(Surface_GetTexture(Arg_Int32(argc, args, 0)))));
}
// The plain form uses target slot 0. In the Ext form the slot comes first and the surface moves to
// argument 1.
CL_BUILTIN(F_SurfaceSetTarget) { Result_Real(result, Surface_SetTarget(0, Arg_Int32(argc, args, 0)) ? 1 : 0); }
CL_BUILTIN(F_SurfaceSetTargetExt) {
    Result_Real(result, Surface_SetTarget(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1)) ? 1 : 0);
}
CL_BUILTIN(F_SurfaceResetTarget) { Result_Real(result, Surface_ResetTarget() ? 1 : 0); }

CL_BUILTIN(F_DrawSurface) {
    if (SurfaceEntry* e = Existing(argc, args, 0)) Texture_DrawQuad(e->textureId, F(argc, args, 1), F(argc, args, 2));
}
CL_BUILTIN(F_DrawSurfaceExt) {
    if (SurfaceEntry* e = Existing(argc, args, 0)) {
        // Scripts give the angle in degrees and the drawing routine takes radians, so 90 becomes
        // about 1.5708.
        Texture_DrawExt(e->textureId, 0, 0, F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5) * kDegToRadFloat,
                        Col(argc, args, 6), F(argc, args, 7));
    }
}
CL_BUILTIN(F_DrawSurfacePart) {
    if (SurfaceEntry* e = Existing(argc, args, 0)) {
        // The plain form fills in what the Ext form takes from the script: scale 1 both ways,
        // white as the colour and the current draw alpha. The angle is 0 in both.
        Texture_DrawPartExt(e->textureId, F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6), 1, 1, 0,
                            0xFFFFFF, Draw_GetAlpha());
    }
}
CL_BUILTIN(F_DrawSurfacePartExt) {
    if (SurfaceEntry* e = Existing(argc, args, 0)) {
        Texture_DrawPartExt(e->textureId, F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6),
                            F(argc, args, 7), F(argc, args, 8), 0, Col(argc, args, 9), F(argc, args, 10));
    }
}
CL_BUILTIN(F_DrawSurfaceGeneral) {
    if (SurfaceEntry* e = Existing(argc, args, 0)) {
        // Arguments 10 to 13 are four separate colours and argument 14 is one alpha for them all.
        // The angle in argument 9 is converted to radians, as in F_DrawSurfaceExt.
        Texture_DrawGeneral(e->textureId, F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), F(argc, args, 5), F(argc, args, 6),
                            F(argc, args, 7), F(argc, args, 8), F(argc, args, 9) * kDegToRadFloat, Col(argc, args, 10), Col(argc, args, 11),
                            Col(argc, args, 12), Col(argc, args, 13), F(argc, args, 14));
    }
}
CL_BUILTIN(F_DrawSurfaceStretched) {
    if (SurfaceEntry* e = Existing(argc, args, 0)) {
        // The stretched forms pass the surface's own id, while the other drawing calls pass its
        // texture id. The two numbers must not be swapped.
        Surface_DrawStretched(e->id, F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), 0xFFFFFF, Draw_GetAlpha());
    }
}
CL_BUILTIN(F_DrawSurfaceStretchedExt) {
    if (SurfaceEntry* e = Existing(argc, args, 0)) {
        Surface_DrawStretched(e->id, F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4), Col(argc, args, 5), F(argc, args, 6));
    }
}
// Shared by both tiled forms; they differ in where scale, colour and alpha come from.
static void Tiled(int32_t argc, RValue* args, float xscale, float yscale, uint32_t colour, float alpha) {
    SurfaceEntry* e = Existing(argc, args, 0);
    if (!e) return;
    // The drawing size is a starting value, and the room-size hook receives pointers to both
    // numbers so that it can replace them. The result is the area handed to the tiling routine.
    int32_t w = g_Graphics.device.drawingWidth, h = g_Graphics.device.drawingHeight;
    g_GraphicsSlots.room.roomSize(&w, &h);
    Texture_DrawTiled(e->textureId, 0, 0, F(argc, args, 1), F(argc, args, 2), xscale, yscale, true, true, 0, 0,
                      static_cast<float>(w), static_cast<float>(h), colour, alpha);
}
CL_BUILTIN(F_DrawSurfaceTiled) { Tiled(argc, args, 1, 1, 0xFFFFFF, Draw_GetAlpha()); }
CL_BUILTIN(F_DrawSurfaceTiledExt) { Tiled(argc, args, F(argc, args, 3), F(argc, args, 4), Col(argc, args, 5), F(argc, args, 6)); }

// Reads a rectangle, swaps it to R, G, B, A and saves it as a PNG.
static void Save(int32_t argc, RValue* args, int32_t x, int32_t y, int32_t w, int32_t h) {
    SurfaceEntry* e = Existing(argc, args, 0);
    const char* name = Arg_StringOrNull(argc, args, 1);
    // The surface is looked up first, so a missing one is reported even when the name is not text.
    // A name that is not text ends the call silently.
    if (!e || !name) return;
    uint8_t* pixels = Surface_ReadPixels(e->id, x, y, w, h);
    if (!pixels) return;
    // Surface pixels are read back with blue first, so red and blue change places in the buffer
    // before it goes to the PNG writer. The buffer belongs to this function and is freed after
    // saving.
    Pixels_SwapRedBlue(pixels, w, h);
    Image_SavePNG(name, pixels, w, h);
    CL_FREE(pixels);
}
CL_BUILTIN(F_SurfaceSave) {
    // The entry is needed here for its size, before Save looks it up again. Because a missing
    // surface never reaches Save, the error is raised once and not twice.
    if (SurfaceEntry* e = Surface_Find(Arg_Int32(argc, args, 0))) Save(argc, args, 0, 0, e->width, e->height);
    else Code_RuntimeError("Trying to use non-existing surface.", false);
}
CL_BUILTIN(F_SurfaceSavePart) {
    // Arguments 2 to 5 give the rectangle, which is passed on without being clipped to the surface
    // here.
    Save(argc, args, Arg_Int32(argc, args, 2), Arg_Int32(argc, args, 3), Arg_Int32(argc, args, 4), Arg_Int32(argc, args, 5));
}

// Returns 0 when the surface is missing or the read fails, which a script cannot tell apart from a
// fully transparent black pixel.
static uint32_t PixelOf(int32_t argc, RValue* args) {
    SurfaceEntry* e = Existing(argc, args, 0);
    if (!e) return 0;
    uint8_t* p = Surface_ReadPixels(e->id, Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2), 1, 1);
    if (!p) return 0;
    // The bytes come as blue, green, red, alpha and are packed with alpha on top and red lowest.
    // Bytes 10, 20, 30, 255 give 0xFF0A141E. The casts matter: an uncast byte would be shifted as
    // a signed int, and 255 << 24 does not fit in one.
    uint32_t pixel = static_cast<uint32_t>(p[3]) << 24 | static_cast<uint32_t>(p[0]) << 16 |
                     static_cast<uint32_t>(p[1]) << 8 | p[2];
    CL_FREE(p);
    return pixel;
}
CL_BUILTIN(F_SurfaceGetPixelExt) { Result_Real(result, PixelOf(argc, args)); }
// The mask removes the alpha byte, so 0xFF0A141E is returned as 0x0A141E.
CL_BUILTIN(F_SurfaceGetPixel) { Result_Real(result, PixelOf(argc, args) & 0xFFFFFFu); }

// Argument 0 is the destination, 1 and 2 the position in it, and 3 the source. With whole set, the
// width and height passed in are replaced by the source's size.
static void Copy(int32_t argc, RValue* args, int32_t left, int32_t top, int32_t width, int32_t height, bool whole) {
    SurfaceEntry* destination = Surface_Find(Arg_Int32(argc, args, 0));
    SurfaceEntry* source = Surface_Find(Arg_Int32(argc, args, 3));
    // Both surfaces are looked up before the test, so one error is raised even if both are
    // missing.
    if (!destination || !source) {
        Code_RuntimeError("Trying to use non-existing surface.", false);
        return;
    }
    if (whole) {
        width = source->width;
        height = source->height;
    }
    // Batched drawing may still use or target these surfaces, so it has to be carried out before
    // the copy reads and writes them.
    Graphics_FlushBatch();
    GLTexture* to = GRTexture_DeviceTexture(Texture_GetHandle(destination->textureId));
    GLTexture* from = GRTexture_DeviceTexture(Texture_GetHandle(source->textureId));
    // If either texture has no device texture, nothing is copied and no error is raised.
    if (to && from) Graphics_CopySurfaceRect(to, Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2), from, left, top, width, height);
}
CL_BUILTIN(F_SurfaceCopy) { Copy(argc, args, 0, 0, 0, 0, true); }
// Arguments 4 to 7 are the left, top, width and height of the part within the source.
CL_BUILTIN(F_SurfaceCopyPart) {
    Copy(argc, args, Arg_Int32(argc, args, 4), Arg_Int32(argc, args, 5), Arg_Int32(argc, args, 6), Arg_Int32(argc, args, 7), false);
}
