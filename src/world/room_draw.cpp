// The room drawer: the application surface's life, the views' viewports and projections, the draw-event
// passes, the contents merged by depth, the copy onto the window and the GUI layer.
#include "world/room_draw.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "assets/background.h"
#include "assets/particle.h"
#include "assets/sprite.h"
#include "assets/sprite_draw.h"
#include "assets/sprite_list.h"
#include "graphics/batch.h"
#include "graphics/d3d_state.h"
#include "graphics/device_ops.h"
#include "graphics/device_state.h"
#include "graphics/draw_shapes.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/slots.h"
#include "graphics/state_setters.h"
#include "graphics/surface.h"
#include "graphics/texture_device.h"
#include "graphics/window_mapping.h"
#include "script/instance.h"
#include "script/runtime_error.h"
#include "script/slots.h"
#include "script/script_state.h"
#include "world/event_perform.h"
#include "world/layer_draw.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/views.h"
#include "world/world_state.h"

namespace {

// Profiler marks of the two drawers.
constexpr int32_t kProfilerKind = 6;
constexpr int32_t kProfileDrawRoom = 12;
constexpr int32_t kProfileDrawTheRoom = 13;

WorldViewsState& Views() { return g_World.views; }

void SetViewRect(ViewRect rect) {
    Graphics_SetViewRect(rect.left, rect.top, rect.right, rect.bottom);
}

ViewRect CurrentViewRect() {
    const ViewBounds& b = g_Graphics.viewBounds;
    return {b.viewLeft, b.viewTop, b.viewRight, b.viewBottom};
}

// The 2-D drawing depth only counts in 3-D mode.
void SetDrawDepth(float depth) { Graphics3D_SetDepth(depth); }

// Draws the particle systems from depth *next downward while they lie deeper than `depth` (or at it,
// when `inclusive`), leaving *next at the first depth not drawn.
void DrawParticlesDownTo(float* next, float depth, bool inclusive) {
    while (*next != kParticleNoDepth && (*next > depth || (inclusive && *next == depth))) {
        SetDrawDepth(std::min(*next, 11000.0f));
        ParticleSystem_DrawAtDepth(*next);
        *next = ParticleSystem_NextDepthBelow(*next);
    }
}

// An image index toward zero as a frame number; 0 for NaN and values outside int32.
int32_t TruncatedFrame(float imageIndex) {
    double value = std::trunc(static_cast<double>(imageIndex));
    return value >= INT32_MIN && value <= INT32_MAX ? static_cast<int32_t>(value) : 0;
}

// The cursor sprite at the window mouse position, over everything, never culled.
void DrawCursor() {
    CSprite* sprite = Sprite_Get(g_World.variables.cursorSprite);
    if (!sprite) return;
    auto bw = static_cast<float>(g_Graphics.device.backBufferWidth);
    auto bh = static_cast<float>(g_Graphics.device.backBufferHeight);
    Matrix4 view{};
    view.m[0] = view.m[5] = view.m[10] = view.m[15] = 1.0f;
    view.m[12] = -bw / 2.0f;
    view.m[13] = -bh / 2.0f;
    view.m[14] = 16000.0f;
    Graphics_SetMatrix(kMatrixView, view.m);
    bool cullingOff = g_Graphics.view3D.viewCullingOff;
    Graphics_SetViewCullingOff(true);
    // The frame count wraps the frame, so the counter's low bits are enough.
    auto frame = static_cast<int32_t>(g_ScriptSlots.stepCounter() & 0x7FFFFFFF);
    sprite->Draw(frame, static_cast<float>(g_Graphics.windowInputs.mouseX[0]),
                 static_cast<float>(g_Graphics.windowInputs.mouseY[0]), 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    Graphics_SetViewCullingOff(cullingOff);
}

void ClearToWindowColour() { Draw_Clear(0xFF000000u | Window_GetColor()); }

bool HasDrawEvent(const CInstance* instance, int32_t number) {
    return instance->object && instance->object->HasEvent(EVENT_DRAW, number);
}

bool DrawsByLayers(const CRoom* room) { return room->layers.first && g_World.layers.enabled; }

// One draw-kind event pass over the current room: through its layers when it has them, else every drawable
// active instance from the deepest. With clearFirst the target is cleared to the window colour just before
// the first event runs. True when an instance's event ran (and so, with clearFirst, the target was cleared).
bool RunDrawEventPass(ViewRect rect, int32_t number, bool clearFirst) {
    SetViewRect(rect);
    CRoom* room = g_World.room.current;
    if (!room) return false;
    bool ran = false;
    auto perform = [&](CInstance* instance) {
        if (!Instance_IsDrawable(instance) || !HasDrawEvent(instance, number)) return;
        if (clearFirst && !ran) ClearToWindowColour();
        ran = true;
        PerformEvent_Instance(instance, instance, EVENT_DRAW, number);
    };
    if (DrawsByLayers(room)) {
        Layer_DrawEventPass(room, number, perform);
        return ran;
    }
    for (CInstance* instance = room->activeInstances.tail; instance;) {
        CInstance* previous = instance->previous;
        perform(instance);
        instance = previous;
    }
    return ran;
}

// The application surface made, resized or freed as its switches ask; true when drawing goes into it.
bool PrepareApplicationSurface() {
    const ApplicationSurface& app = g_Graphics.applicationSurface;
    WorldViewsState& s = Views();
    bool enabled = s.appSurfaceEnabled;
    if (enabled) {
        if (!s.appSurfaceWasEnabled && app.requestedWidth > 0 && app.requestedHeight > 0)
            Graphics_SetApplicationSurfaceSize(app.requestedWidth, app.requestedHeight);
        if (app.id < 0 || !Surface_Exists(app.id)) {
            // A header without a size draws at the back buffer's.
            int32_t width = app.width > 0 ? app.width : g_Graphics.device.backBufferWidth;
            int32_t height = app.height > 0 ? app.height : g_Graphics.device.backBufferHeight;
            int32_t id = Surface_Create(width, height, -1);
            Graphics_SetApplicationSurfaceId(id >= 0 ? id : kNoApplicationSurface);
            if (id >= 0) Graphics_SetApplicationSurfaceSize(width, height);
            g_World.variables.applicationSurface = id;
        }
        if (app.resizeRequested) {
            Graphics_ClearApplicationSurfaceResize();
            if (Surface_Exists(app.id) && app.requestedWidth > 0 && app.requestedHeight > 0)
                Surface_Resize(app.id, app.requestedWidth, app.requestedHeight);
        }
    } else if (Surface_Exists(app.id)) {
        Surface_Free(app.id, true);
        Graphics_SetApplicationSurfaceId(kNoApplicationSurface);
        g_World.variables.applicationSurface = kNoApplicationSurface;  // not the freed surface's old id
    }
    s.appSurfaceWasEnabled = enabled;
    return Views_AppSurfaceInUse();
}

void DrawViews(CRoom* room) {
    WorldViewsState& s = Views();
    if (room->clearWithWindowColour) ClearToWindowColour();
    for (int32_t i = 0; i < 8; ++i) {
        g_World.run.viewCurrent = i;
        const RoomView& view = room->views[i];
        if (!view.visible) continue;
        float fx = s.scaleX, fy = s.scaleY;
        SurfaceEntry* target = view.surfaceId != -1 ? Surface_Find(view.surfaceId) : nullptr;
        if (target) {
            Graphics_FlushBatch();
            // A surface that cannot be a target is drawn to as if the view had none.
            if (!Surface_SetTarget(0, view.surfaceId)) target = nullptr;
        }
        if (target) {
            g_World.run.viewTargetSurface = target->textureId;
            Graphics_SetViewport(0, 0, target->width, target->height);
        } else {
            Graphics_SetViewport(static_cast<int32_t>(static_cast<float>(view.portX) * fx),
                                 static_cast<int32_t>(static_cast<float>(view.portY) * fy),
                                 static_cast<int32_t>(static_cast<float>(view.portWidth) * fx),
                                 static_cast<int32_t>(static_cast<float>(view.portHeight) * fy));
        }
        Graphics_SetViewProjection(view.viewX, view.viewY, view.viewWidth, view.viewHeight, view.angle);
        DrawTheRoom(CurrentViewRect());
        if (target) {
            g_World.run.viewTargetSurface = 0;
            Surface_ResetTarget();
        }
        s.scaleX = fx;
        s.scaleY = fy;
    }
    Graphics_FlushBatch();
}

void DrawWholeRoom(CRoom* room, int32_t width, int32_t height) {
    g_World.run.viewCurrent = 0;
    Graphics_FlushBatch();
    Graphics_SetViewport(0, 0, width, height);
    // A room larger than the device draws (a damaged room) shows its top-left part of that size: tiling its
    // backgrounds over billions of pixels would keep one frame busy for minutes.
    const int32_t side = Graphics_GetDeviceMaxSide();
    Graphics_SetViewProjection(0, 0, static_cast<float>(std::min(room->width, side)),
                               static_cast<float>(std::min(room->height, side)), 0);
    DrawTheRoom(CurrentViewRect());
}

// The back buffer as the target of the whole window.
void CoverBackBuffer() {
    int32_t bw = g_Graphics.device.backBufferWidth, bh = g_Graphics.device.backBufferHeight;
    Graphics_SetViewport(0, 0, bw, bh);
    Graphics_SetViewProjection(0, 0, static_cast<float>(bw), static_cast<float>(bh), 0);
    Views().scaleX = Views().scaleY = 1.0f;
}

void DrawGuiLayer() {
    Graphics_SetMode3DFlag(false);
    SetDrawDepth(0.0f);
    Views().drawingGui = true;
    GUI_BeginDraw();
    ViewRect bounds = CurrentViewRect();
    Room_DrawEventPass(bounds, kDrawGuiBegin);
    Room_DrawEventPass(bounds, kDrawGui);
    Room_DrawEventPass(bounds, kDrawGuiEnd);
    Views().drawingGui = false;
}

// A tile's part of its background, when the background exists and the drawn rectangle meets the view
// (edges included).
void DrawTile(const RoomTile& tile, ViewRect rect) {
    CBackground* background = Background_Data(tile.background);
    if (!background) return;
    const double x1 = tile.x, x2 = tile.x + static_cast<double>(tile.width) * tile.xscale;
    const double y1 = tile.y, y2 = tile.y + static_cast<double>(tile.height) * tile.yscale;
    if (std::max(x1, x2) < rect.left || std::min(x1, x2) > rect.right || std::max(y1, y2) < rect.top ||
        std::min(y1, y2) > rect.bottom)
        return;
    background->DrawPartExt(static_cast<float>(tile.left), static_cast<float>(tile.top), static_cast<float>(tile.width),
                            static_cast<float>(tile.height), tile.x, tile.y, tile.xscale, tile.yscale, tile.blend,
                            tile.alpha);
}

// The visible background (or foreground) slots whose background exists, tiled over the view.
void DrawBackgroundSlots(const CRoom* room, ViewRect rect, bool foreground) {
    for (const RoomBackground& slot : room->backgrounds) {
        if (!slot.visible || slot.foreground != foreground) continue;
        CBackground* background = Background_Data(slot.index);
        if (!background) continue;
        background->DrawTiled(slot.x, slot.y, slot.xscale, slot.yscale, slot.tileHorizontal, slot.tileVertical,
                              static_cast<float>(rect.left), static_cast<float>(rect.top),
                              static_cast<float>(rect.right - rect.left), static_cast<float>(rect.bottom - rect.top),
                              static_cast<uint32_t>(slot.blend), slot.alpha);
    }
}

}  // namespace

bool Instance_IsDrawable(const CInstance* instance) {
    return !instance->i_marked && !instance->i_deactivated && instance->i_visible;
}

void DrawRoom() {
    CRoom* room = g_World.room.current;
    // Without a device (a headless run) nothing is drawn, but views still follow their targets. The first
    // frame drawn makes the device's context when it was left for its first use.
    if (!room || !Graphics_WakeDevice()) {
        Room_UpdateViews();
        return;
    }
    g_ScriptSlots.profilerBegin(kProfilerKind, kProfileDrawRoom);
    WorldViewsState& s = Views();
    bool useSurface = PrepareApplicationSurface();
    int32_t drawWidth = 0, drawHeight = 0;
    Views_GetDrawingTarget(drawWidth, drawHeight);
    int32_t bw = g_Graphics.device.backBufferWidth, bh = g_Graphics.device.backBufferHeight;
    ViewRect window{0, 0, bw, bh};

    CoverBackBuffer();
    bool clearFirst = room->clearDisplay && useSurface;
    bool preDrawCleared = Room_PreDrawEventPass(window, kDrawPre, clearFirst);
    bool needClear = clearFirst && !preDrawCleared;

    bool intoSurface = useSurface && Surface_SetTarget(0, g_Graphics.applicationSurface.id);
    Room_UpdateViews();
    if (room->viewsEnabled) DrawViews(room);
    else DrawWholeRoom(room, drawWidth, drawHeight);
    if (intoSurface) Surface_ResetTarget();

    bool mode3D = g_Graphics.view3D.mode3D;
    Graphics_SetMode3DFlag(false);
    CoverBackBuffer();
    // The window's clear waits for the first post-draw event, or after the pass for the application surface:
    // one that covers the whole window replaces every pixel the clear would set. Layer scripts of the pass
    // may draw before any event, so with them the clear comes first.
    const bool layerScripts = DrawsByLayers(room) && Layer_AnyDrawScripts(room);
    if (needClear && layerScripts) {
        ClearToWindowColour();
        needClear = false;
    }
    const bool postRan = RunDrawEventPass(window, kDrawPost, needClear);
    if (postRan) needClear = false;
    // Nothing ran since the back buffer was made the target: its drawing states are still the room drawer's.
    const bool untouched = !postRan && !layerScripts;

    Graphics_SetMappingSurface(useSurface, drawWidth, drawHeight);
    if (Surface_StackDepth() != 0) {
        if (needClear) ClearToWindowColour();
        Code_ShowError(kSurfaceUnbalancedMessage, false);
    } else {
        s.scaleX = s.viewScaleX;
        s.scaleY = s.viewScaleY;
        const bool autoDraw = g_World.run.appSurfaceAutoDraw && useSurface;
        const bool replaces =
            autoDraw && untouched &&
            ApplicationSurface_ReplacesWindow(g_Graphics.applicationSurface.id, g_Graphics.device.keepAspect);
        if (needClear && !replaces) ClearToWindowColour();
        if (autoDraw) {
            ApplicationSurface_DrawToWindow(g_Graphics.applicationSurface.id, 0, 0, bw, bh,
                                            g_Graphics.device.keepAspect, true, untouched);
        }
        DrawGuiLayer();
        DrawCursor();
    }
    Graphics_SetMappingPortScale(s.viewScaleX, s.viewScaleY);
    Graphics_SetMode3DFlag(mode3D);
    g_World.run.viewCurrent = 0;
    g_ScriptSlots.profilerEnd();
}

void DrawTheRoom(ViewRect rect) {
    CRoom* room = g_World.room.current;
    if (!room) return;
    g_ScriptSlots.profilerBegin(kProfilerKind, kProfileDrawTheRoom);
    SetViewRect(rect);
    uint32_t flags = g_Graphics.view3D.mode3D ? 2u | 4u : 0u;
    if (room->showColour) flags |= 1u;
    if (flags) {
        Graphics_FlushBatch();
        Graphics_Clear(0xFF000000u | (room->colour & 0xFFFFFFu), 1.0f, 0, flags | 2u | 4u);
    }
    if (DrawsByLayers(room)) {
        // Depth and layer changes made by any draw event of the room wait for the whole pass.
        Layer_BeginDrawPass();
        Room_DrawEventPass(rect, kDrawBegin);
        Room_DrawLayers(rect);
        SetDrawDepth(-13000.0f);
        Room_DrawEventPass(rect, kDrawEnd);
        Layer_EndDrawPass();
        g_ScriptSlots.profilerEnd();
        return;
    }
    Room_DrawEventPass(rect, kDrawBegin);
    SetDrawDepth(12000.0f);
    DrawBackgroundSlots(room, rect, false);
    if (!room->tiles.empty()) Room_DrawTilesAndInstances(rect);
    else Room_DrawInstances(rect);
    SetDrawDepth(-12000.0f);
    DrawBackgroundSlots(room, rect, true);
    SetDrawDepth(-13000.0f);
    Room_DrawEventPass(rect, kDrawEnd);
    g_ScriptSlots.profilerEnd();
}

void Room_DrawEventPass(ViewRect rect, int32_t number) { RunDrawEventPass(rect, number, false); }

bool Room_PreDrawEventPass(ViewRect rect, int32_t number, bool clearFirst) {
    return RunDrawEventPass(rect, number, clearFirst) && clearFirst;
}

void Room_DrawTilesAndInstances(ViewRect rect) {
    CRoom* room = g_World.room.current;
    if (!room) return;
    // Tiles run from the deepest; instances from the list's tail, which holds the deepest. A tile whose
    // depth changed is drawn at its new depth. Draw events may add or delete tiles, so the walk goes
    // by index and copies the tile it draws.
    room->SortTilesByDepth();
    size_t tileIndex = 0;
    CInstance* instance = room->activeInstances.tail;
    // At one depth an instance draws before particle systems, and both before a tile.
    float particles = ParticleSystem_MaxDepth();
    while (tileIndex < room->tiles.size() || instance) {
        if (tileIndex < room->tiles.size() && !room->tiles[tileIndex].visible) {
            ++tileIndex;
            continue;
        }
        if (instance && !Instance_IsDrawable(instance)) {
            instance = instance->previous;
            continue;
        }
        if (tileIndex < room->tiles.size() && (!instance || room->tiles[tileIndex].depth > instance->i_depth)) {
            const RoomTile tile = room->tiles[tileIndex];
            DrawParticlesDownTo(&particles, tile.depth, true);
            SetDrawDepth(std::min(tile.depth, 11000.0f));
            DrawTile(tile, rect);
            ++tileIndex;
            continue;
        }
        CInstance* previous = instance->previous;
        DrawParticlesDownTo(&particles, instance->i_depth, false);
        SetDrawDepth(std::min(instance->i_depth, 11000.0f));
        Instance_DrawDefault(instance, true);
        instance = previous;
    }
    DrawParticlesDownTo(&particles, kParticleNoDepth, false);
}

void Room_DrawInstances(ViewRect) {
    CRoom* room = g_World.room.current;
    if (!room) return;
    // At one depth an instance draws before particle systems. Merged with particle systems the image index
    // rounds down, as in the other merged drawers; alone it is cut toward zero.
    float particles = ParticleSystem_MaxDepth();
    const bool merged = particles != kParticleNoDepth;
    for (CInstance* instance = room->activeInstances.tail; instance;) {
        CInstance* previous = instance->previous;
        if (Instance_IsDrawable(instance)) {
            DrawParticlesDownTo(&particles, instance->i_depth, false);
            if (merged || g_Graphics.view3D.mode3D) SetDrawDepth(std::min(instance->i_depth, 11000.0f));
            Instance_DrawDefault(instance, merged);
        }
        instance = previous;
    }
    DrawParticlesDownTo(&particles, kParticleNoDepth, false);
}

void Instance_DrawDefault(CInstance* instance, bool floorFrame) {
    if (HasDrawEvent(instance, kDrawNormal)) {
        PerformEvent_Instance(instance, instance, EVENT_DRAW, kDrawNormal);
        return;
    }
    CSprite* sprite = Sprite_Get(instance->i_spriteindex);
    if (!sprite) return;
    Sprite_SetDrawnInstance(instance);
    int32_t frame = floorFrame ? Sprite_FrameOfImageIndex(instance->i_imageindex) : TruncatedFrame(instance->i_imageindex);
    if (instance->i_imagescalex == 1.0f && instance->i_imagescaley == 1.0f && instance->i_imageangle == 0.0f &&
        instance->i_imageblend == 0xFFFFFFu && instance->i_imagealpha == 1.0f) {
        sprite->DrawSimple(frame, instance->i_x, instance->i_y);
    } else {
        sprite->Draw(frame, instance->i_x, instance->i_y, instance->i_imagescalex, instance->i_imagescaley,
                     instance->i_imageangle, instance->i_imageblend, instance->i_imagealpha);
    }
    Sprite_SetDrawnInstance(nullptr);
}
