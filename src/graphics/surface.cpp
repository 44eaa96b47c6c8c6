// The surface table, surface targets with their stack of saved drawing states, and surface drawing.
#include "graphics/surface.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "graphics/batch.h"
#include "graphics/bitmap.h"
#include "graphics/device_ops.h"
#include "graphics/device_state.h"
#include "graphics/draw_textures.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/slots.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "platform/memory.h"
#include "script/runtime_error.h"


// Raised by Surface_SetTarget when RenderTarget_Push finds all kRenderTargetStackSize levels in
// use; the targets and the saved states are then left as they were.
const char* const kSurfaceStackFullMessage =
    "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
const char* const kSurfaceUnbalancedMessage =
    "Unbalanced surface stack. You MUST use surface_reset_target() for each set.";

namespace {

// Looks through the current ids of all four slots, so a surface bound beside slot 0 counts as
// bound too; ids held in saved states do not.
bool BoundToSlot(int32_t id) {
    for (int32_t s : g_Graphics.surfaces.slots) {
        if (s == id) return true;
    }
    return false;
}

// Unbinds the surface from the targets (once) and frees its texture.
void ReleaseTexture(SurfaceEntry& e) {
    // The target is popped while the texture still exists, because the pop flushes the batch into
    // it first.
    if (BoundToSlot(e.id)) Surface_ResetTarget();
    Texture_Free(e.textureId);
    // -1 keeps Surface_FreeAll from freeing the same texture a second time.
    e.textureId = -1;
}

}  // namespace

namespace {

// A saved drawing state belongs to the target level pushed with it. When levels are unwound without
// surface_reset_target (the frame end, a new frame, a device reset), their states go with them, so a
// game that once left a target set gets one warning and its next frames draw normally again. The slot
// ids come back as the oldest dropped state saved them; the frame sets its own viewport.
void DropStatesOfUnwoundTargets() {
    std::vector<SavedSurfaceState>& stack = g_Graphics.surfaces.stack;
    const size_t depth = static_cast<size_t>(std::max(RenderTarget_Depth(), 0));
    if (stack.size() <= depth) return;
    // stack[depth] was saved just before the level after the surviving ones was pushed, so it
    // holds the ids that belong to the level now current. With 3 states and depth 1, stack[1]
    // gives the ids and stack[1] and stack[2] are dropped.
    for (int i = 0; i < 4; ++i) g_Graphics.surfaces.slots[i] = stack[depth].slots[i];
    stack.resize(depth);
}

}  // namespace

// Every target popped; drawing goes to the back buffer even when a target was set without a push.
void Surface_PopAllTargets() {
    RenderTarget_PopAll();
    // This test comes after the pops: a texture still on device slot 0 was there before the first
    // push and came back with the last pop.
    if (g_Graphics.device.device && GLDevice_GetRenderTarget(g_Graphics.device.device, 0)) RenderTarget_Set(0, nullptr);
    DropStatesOfUnwoundTargets();
}

void Surface_UnwindTargets() {
    // Pops a single outstanding level; a deeper stack keeps its levels. The saved states are then
    // cut to whatever depth remains.
    if (RenderTarget_Depth() == 1) RenderTarget_Pop();
    DropStatesOfUnwoundTargets();
}

GLTexture* Surface_CreateWhiteTexture() { return Texture_InitWhite(); }

void Surface_ReleaseTextures() {
    // The white texture is recognised by its device pointer, so it is looked for before
    // Texture_ReleaseAllDevice sets those pointers to null.
    for (int32_t id = 0; id < Texture_Count(); ++id) {
        GRTexture* t = Texture_GetHandle(id);
        if (t && t->device && t->device == g_Graphics.device.whiteTexture) {
            Texture_Free(id);
            break;
        }
    }
    Texture_ReleaseAllDevice();
}

// A negative id asks for a new surface. An id of 0 or more must already be in the table and gets a
// new texture, which is how Surface_Resize keeps the id. Returns the id, or -1 on failure.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id) {
    if (id < 0) {
        while (g_Graphics.surfaces.entries.count(g_Graphics.surfaces.nextId)) ++g_Graphics.surfaces.nextId;
        id = g_Graphics.surfaces.nextId++;
        // The entry goes in without a texture, so the rest of the function serves new and resized
        // surfaces alike.
        g_Graphics.surfaces.entries[id] = SurfaceEntry{id, -1, 0, 0};
    } else if (!g_Graphics.surfaces.entries.count(id)) {
        return -1;
    }
    SurfaceEntry& e = g_Graphics.surfaces.entries[id];
    int32_t textureId = Texture_CreateRenderTarget(width, height, true);
    if (!Texture_GetHandle(textureId)) {
        // The table keeps a live id without texture: give it back.
        Texture_Free(textureId);
        if (id == g_Graphics.applicationSurface.id) g_Graphics.applicationSurface.width = g_Graphics.applicationSurface.height = 1;
        // This also removes an entry that existed before the call, so a failed resize ends the
        // surface and its id.
        g_Graphics.surfaces.entries.erase(id);
        return -1;
    }
    e.textureId = textureId;
    e.width = width;
    e.height = height;
    // The application surface's size is held twice; Surface_GetWidth and Surface_GetHeight answer
    // from this copy and not from the entry.
    if (id == g_Graphics.applicationSurface.id) {
        g_Graphics.applicationSurface.width = width;
        g_Graphics.applicationSurface.height = height;
    }
    return id;
}

// The map does not move its entries, so the pointer holds until this id is erased or the table is
// cleared.
SurfaceEntry* Surface_Find(int32_t id) {
    auto it = g_Graphics.surfaces.entries.find(id);
    return it == g_Graphics.surfaces.entries.end() ? nullptr : &it->second;
}

bool Surface_Exists(int32_t id) { return Surface_Find(id) != nullptr; }

// Without force the application surface is refused. With force its entry goes, but
// applicationSurface.id keeps the old value until someone sets it.
bool Surface_Free(int32_t id, bool force) {
    if (!force && id == g_Graphics.applicationSurface.id) return false;
    SurfaceEntry* e = Surface_Find(id);
    if (!e) return false;
    Graphics_FlushBatch();
    ReleaseTexture(*e);
    g_Graphics.surfaces.entries.erase(id);
    return true;
}

// Keeps the id but replaces the texture, so the old picture is lost, and a surface bound as a
// target is unbound first. False means either an unknown id or a failed creation, after which the
// id is gone.
bool Surface_Resize(int32_t id, int32_t width, int32_t height) {
    SurfaceEntry* e = Surface_Find(id);
    if (!e) return false;
    Graphics_FlushBatch();
    ReleaseTexture(*e);
    e->width = e->height = 0;
    if (id == g_Graphics.applicationSurface.id) g_Graphics.applicationSurface.width = g_Graphics.applicationSurface.height = 1;
    return Surface_Create(width, height, id) >= 0;
}

int32_t Surface_GetWidth(int32_t id) {
    SurfaceEntry* e = Surface_Find(id);
    if (!e) return -1;
    // Graphics_SetApplicationSurfaceSize can change this value without touching the entry, so the
    // two may differ.
    return id == g_Graphics.applicationSurface.id ? g_Graphics.applicationSurface.width : e->width;
}

int32_t Surface_GetHeight(int32_t id) {
    SurfaceEntry* e = Surface_Find(id);
    if (!e) return -1;
    return id == g_Graphics.applicationSurface.id ? g_Graphics.applicationSurface.height : e->height;
}

int32_t Surface_GetTexture(int32_t id) {
    SurfaceEntry* e = Surface_Find(id);
    return e ? e->textureId : -1;
}

// Slot 0 saves the drawing state and pushes a target level. Slots 1 to 3 just bind into the
// current level and are put back by the next Surface_ResetTarget.
bool Surface_SetTarget(int32_t slot, int32_t id) {
    if (slot < 0 || slot > 3 || !g_Graphics.device.device) return false;
    Graphics_FlushBatch();
    SurfaceEntry* e = Surface_Find(id);
    GRTexture* texture = e ? Texture_GetHandle(e->textureId) : nullptr;
    if (!texture) return false;
    if (slot > 0) {
        g_Graphics.surfaces.slots[slot] = id;
        return RenderTarget_Set(slot, texture);
    }
    SavedSurfaceState saved{};
    saved.viewport[0] = g_Graphics.device.viewportX;
    saved.viewport[1] = g_Graphics.device.viewportY;
    saved.viewport[2] = g_Graphics.device.viewportWidth;
    saved.viewport[3] = g_Graphics.device.viewportHeight;
    // The view is saved in whole numbers: an x of 10.75 comes back as 10.
    saved.view[0] = static_cast<int32_t>(g_Graphics.currentView.x);
    saved.view[1] = static_cast<int32_t>(g_Graphics.currentView.y);
    saved.view[2] = static_cast<int32_t>(g_Graphics.currentView.width);
    saved.view[3] = static_cast<int32_t>(g_Graphics.currentView.height);
    saved.angle = g_Graphics.currentView.angle;
    saved.orthographic = g_Graphics.projection.orthographic ? 1 : 0;
    // Copied before slot 0 takes the new id, so the reset brings back the ids of the outer level.
    for (int i = 0; i < 4; ++i) saved.slots[i] = g_Graphics.surfaces.slots[i];
    if (!RenderTarget_Push()) {
        Code_ShowError(kSurfaceStackFullMessage, false);
        return false;
    }
    // Pushed right after the target level, so both stacks have the same depth and
    // DropStatesOfUnwoundTargets can match them by index.
    g_Graphics.surfaces.stack.push_back(saved);
    if (!RenderTarget_Set(0, texture)) return false;
    Graphics_SetViewport(0, 0, e->width, e->height);
    Graphics_SetViewProjection(0, 0, static_cast<float>(e->width), static_cast<float>(e->height), 0);
    g_Graphics.surfaces.slots[0] = id;
    Graphics_InvalidateViewBounds();
    return true;
}

bool Surface_ResetTarget() {
    if (!g_Graphics.device.device) return false;
    Graphics_FlushBatch();
    // False here means there is no pushed level or the device refused a target; the saved state is
    // then not taken off.
    if (!RenderTarget_Pop()) return false;
    // A level pushed through RenderTarget_Push directly has no saved state, so there is no
    // viewport or view to restore.
    if (g_Graphics.surfaces.stack.empty()) {
        g_Graphics.surfaces.slots[0] = -1;
        return false;
    }
    SavedSurfaceState saved = g_Graphics.surfaces.stack.back();
    g_Graphics.surfaces.stack.pop_back();
    for (int i = 0; i < 4; ++i) g_Graphics.surfaces.slots[i] = saved.slots[i];
    g_Graphics.projection.orthographic = static_cast<uint8_t>(saved.orthographic);
    // While the GUI layer is drawn, the room drawer sets up its own view, which replaces the saved
    // viewport and projection.
    if (g_GraphicsSlots.room.drawingGui()) {
        g_GraphicsSlots.room.guiBeginDraw();
        Graphics_InvalidateViewBounds();
        return true;
    }
    Graphics_SetViewport(saved.viewport[0], saved.viewport[1], saved.viewport[2], saved.viewport[3]);
    Graphics_SetViewProjection(static_cast<float>(saved.view[0]), static_cast<float>(saved.view[1]),
                               static_cast<float>(saved.view[2]), static_cast<float>(saved.view[3]), saved.angle);
    Graphics_InvalidateViewBounds();
    return true;
}

void Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha) {
    SurfaceEntry* e = Surface_Find(id);
    // The entry's size is the divisor below, so zero sizes leave here. A surface 320 wide drawn
    // 640 wide gets a horizontal scale of 2.
    if (!e || width <= 0 || height <= 0 || e->width <= 0 || e->height <= 0) return;
    Texture_DrawExt(e->textureId, 0, 0, x, y, width / static_cast<float>(e->width),
                    height / static_cast<float>(e->height), 0, colour, alpha);
}

// Copies pixel for pixel and so requires a texture of exactly the back buffer's size and fewer
// than 2 samples. When a requirement fails it returns false with nothing copied.
bool Surface_CopyOntoBackBuffer(int32_t id) {
    GLDevice* device = g_Graphics.device.device;
    SurfaceEntry* e = Surface_Find(id);
    if (!device || !e) return false;
    GLTexture* texture = GRTexture_DeviceTexture(Texture_GetHandle(e->textureId));
    const int32_t bw = g_Graphics.device.backBufferWidth, bh = g_Graphics.device.backBufferHeight;
    if (!texture || GLTexture_Width(texture) != bw || GLTexture_Height(texture) != bh ||
        GLDevice_GetParams(device).multisample >= 2) {
        return false;
    }
    Graphics_FlushBatch();
    const int32_t whole[4] = {0, 0, bw, bh};
    return GLDevice_StretchRect(device, texture, whole, nullptr, whole, false);
}

uint8_t* Surface_ReadPixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!g_Graphics.device.device) return nullptr;
    // Drawing still waiting in the batch has to reach the texture before it is read.
    Graphics_FlushBatch();
    SurfaceEntry* e = Surface_Find(id);
    GRTexture* texture = e ? Texture_GetHandle(e->textureId) : nullptr;
    GLTexture* device = GRTexture_DeviceTexture(texture);
    if (!device) return nullptr;
    return Graphics_ReadTexturePixels(device, x, y, width, height);
}

TBitmap* Surface_ToBitmap(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    uint8_t* pixels = Surface_ReadPixels(id, x, y, width, height);
    if (!pixels) return nullptr;
    TBitmap* bitmap = Bitmap_FromPixelRows(pixels, width, height);
    CL_FREE(pixels);
    return bitmap;
}

void Surface_FreeAll() {
    for (auto& [id, e] : g_Graphics.surfaces.entries) {
        // ReleaseTexture leaves the map alone, so the loop stays valid; the entries are cleared
        // together afterwards.
        if (e.textureId >= 0 || BoundToSlot(id)) ReleaseTexture(e);
    }
    g_Graphics.surfaces.entries.clear();
    g_Graphics.applicationSurface.id = kNoApplicationSurface;
}

int32_t Surface_StackDepth() { return static_cast<int32_t>(g_Graphics.surfaces.stack.size()); }

int32_t Surface_SlotSurface(int32_t slot) { return slot >= 0 && slot < 4 ? g_Graphics.surfaces.slots[slot] : -1; }

// Replaces the records without freeing a texture; Surface_FreeAll is the one that releases them.
void Surface_ResetAll() {
    g_Graphics.surfaces = SurfaceTable{};
    g_Graphics.applicationSurface = ApplicationSurface{};
}
