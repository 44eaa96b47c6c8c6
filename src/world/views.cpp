// Views following their targets, the view mappings and scale, the window fit, the application surface's
// copy onto the window and the GUI transform.
#include "world/views.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/display.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/render_state.h"
#include "graphics/shader.h"
#include "graphics/state_setters.h"
#include "graphics/surface.h"
#include "graphics/texture_table.h"
#include "graphics/window_mapping.h"
#include "script/instance.h"
#include "script/instance_map.h"
#include "world/instance_geometry.h"
#include "world/object_type.h"
#include "world/room.h"
#include "world/world_state.h"

namespace {

constexpr float kOffsetNotSet = 2147483648.0f;

WorldViewsState& Views() { return g_World.views; }

Matrix4 Identity() {
    Matrix4 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

bool Followable(const CInstance* instance) { return instance && !instance->i_marked && !instance->i_deactivated; }

// The instance a view follows: an instance id above 99999, else the first live instance of the object.
CInstance* FollowTarget(int32_t follow) {
    if (follow > 99999) {
        CInstance* instance = InstanceIdMap_Find(follow);
        return Followable(instance) ? instance : nullptr;
    }
    CObject* object = follow >= 0 ? ObjectTypeTable_Find(follow) : nullptr;
    if (!object) return nullptr;
    for (ObjectInstanceNode* node = object->allInstances.head; node; node = node->next) {
        if (Followable(node->instance)) return node->instance;
    }
    return nullptr;
}

// One axis of a follow move: position, size, border, speed, room size and the target's position.
float FollowAxis(float position, float size, int32_t border, int32_t speed, int32_t roomSize, float target) {
    float t = std::floor(target);
    float moved = position;
    if (2.0f * static_cast<float>(border) >= size) {
        moved = t - size / 2.0f;
    } else if (position > t - static_cast<float>(border)) {
        moved = t - static_cast<float>(border);
    } else if (t + static_cast<float>(border) > position + size) {
        moved = t + static_cast<float>(border) - size;
    }
    if (moved < 0.0f) moved = 0.0f;
    if (moved + size > static_cast<float>(roomSize)) moved = static_cast<float>(roomSize) - size;
    if (speed >= 0) {
        auto limit = static_cast<float>(speed);
        if (position - moved > limit) moved = position - limit;
        else if (moved - position > limit) moved = position + limit;
    }
    return moved;
}

void FollowTargets(CRoom* room) {
    for (RoomView& view : room->views) {
        if (!view.visible) continue;
        CInstance* target = FollowTarget(view.followObject);
        if (!target) continue;
        if (target->boxDirty) Instance_ComputeBoundingBox(target);
        view.viewX = FollowAxis(view.viewX, view.viewWidth, view.borderHorizontal, view.speedHorizontal, room->width,
                                target->i_x);
        view.viewY = FollowAxis(view.viewY, view.viewHeight, view.borderVertical, view.speedVertical, room->height,
                                target->i_y);
    }
}

}  // namespace

void Views_PublishRoom() {
    const CRoom* room = g_World.room.current;
    bool visible[8];
    for (int32_t i = 0; i < 8; ++i) visible[i] = room && room->viewsEnabled && room->views[i].visible;
    Graphics_SetMappingRoom(room != nullptr, room ? room->width : 0, room ? room->height : 0, visible);
}

bool Views_AppSurfaceInUse() {
    return Views().appSurfaceEnabled && Surface_Exists(g_Graphics.applicationSurface.id);
}

void Views_GetDrawingTarget(int32_t& width, int32_t& height) {
    if (Views_AppSurfaceInUse()) {
        width = g_Graphics.applicationSurface.width;
        height = g_Graphics.applicationSurface.height;
    } else {
        width = g_Graphics.device.backBufferWidth;
        height = g_Graphics.device.backBufferHeight;
    }
}

void Room_UpdateViews() {
    CRoom* room = g_World.room.current;
    Views_PublishRoom();
    if (!room || !room->viewsEnabled) {
        for (int32_t j = 0; j < 8; ++j) Window_ClearViewMapping(j);
        Views().viewScaleX = Views().viewScaleY = 1.0f;
        return;
    }
    FollowTargets(room);

    // Port fields are whatever 32-bit values the room holds: their ends are worked out in 64 bits.
    int64_t left = 999999, top = 999999, right = -999999, bottom = -999999;
    for (int32_t j = 0; j < 8; ++j) {
        Window_ClearViewMapping(j);
        const RoomView& v = room->views[j];
        if (!v.visible) continue;
        Window_SetViewMapping(j, static_cast<float>(v.portX), static_cast<float>(v.portY),
                              static_cast<float>(v.portWidth), static_cast<float>(v.portHeight), v.viewX, v.viewY,
                              v.viewWidth, v.viewHeight, v.angle, v.surfaceId);
        left = std::min<int64_t>(left, v.portX);
        top = std::min<int64_t>(top, v.portY);
        right = std::max(right, int64_t{v.portX} + v.portWidth);
        bottom = std::max(bottom, int64_t{v.portY} + v.portHeight);
    }
    // No visible port, or ports of no extent, leave the scale as it was rather than dividing by nothing.
    if (right <= left || bottom <= top) return;
    int32_t width = 0, height = 0;
    Views_GetDrawingTarget(width, height);
    Views().viewScaleX = static_cast<float>(width) / static_cast<float>(right - left);
    Views().viewScaleY = static_cast<float>(height) / static_cast<float>(bottom - top);
    Views().scaleX = Views().viewScaleX;
    Views().scaleY = Views().viewScaleY;
}

void Room_FitWindow() {
    CRoom* room = g_World.room.current;
    if (!room) return;
    int32_t width = room->width, height = room->height;
    if (room->viewsEnabled) {
        // The ports' far edges, worked out in 64 bits and held to the largest window size.
        int64_t right = 8, bottom = 8;
        for (const RoomView& v : room->views) {
            if (!v.visible) continue;
            right = std::max(right, int64_t{v.portX} + v.portWidth);
            bottom = std::max(bottom, int64_t{v.portY} + v.portHeight);
        }
        width = static_cast<int32_t>(std::min<int64_t>(right, INT32_MAX));
        height = static_cast<int32_t>(std::min<int64_t>(bottom, INT32_MAX));
    }
    // A screen that cannot be read (no display yet) does not limit the size.
    int32_t screenWidth = Display_GetWidth(), screenHeight = Display_GetHeight();
    if (screenWidth > 0) width = std::min(width, screenWidth);
    if (screenHeight > 0) height = std::min(height, screenHeight);
    if (width == Window_GetWindowedWidth() && height == Window_GetWindowedHeight()) return;
    Graphics_SetScreenSize(width, height);
}

namespace {

// Where a sw x sh surface lands in a window area of w x h: all of it, or with keepAspect the largest
// rectangle of the surface's shape, centred.
struct SurfaceArea {
    float left = 0.0f, top = 0.0f, width = 0.0f, height = 0.0f;
};

SurfaceArea SurfaceAreaInWindow(int32_t sw, int32_t sh, float w, float h, bool keepAspect) {
    SurfaceArea area{0.0f, 0.0f, w, h};
    if (keepAspect) {
        float aspect = static_cast<float>(sw) / static_cast<float>(sh);
        float fullWidthHeight = w / aspect;
        if (h > fullWidthHeight) {
            area.height = static_cast<float>(sh) / static_cast<float>(sw) * w;
            area.top = (h - area.height) / 2.0f;
        } else if (h < fullWidthHeight) {
            area.width = h * aspect;
            area.left = (w - area.width) / 2.0f;
        }
    }
    return area;
}

// A GUI bound as an integer. A scale of 0 (or one that is not finite) leaves no finite bound: those hold
// at the ends of the range, and one that is not a number reads 0.
int32_t GuiBound(float value) {
    if (std::isnan(value)) return 0;
    if (value <= -2147483648.0f) return INT32_MIN;
    if (value >= 2147483648.0f) return INT32_MAX;
    return static_cast<int32_t>(value);
}

bool IsIdentity(const Matrix4& m) {
    for (int i = 0; i < 16; ++i) {
        if (m.m[i] != (i % 5 == 0 ? 1.0f : 0.0f)) return false;
    }
    return true;
}

// The surface's size when it can be drawn (it exists, has a texture and a size), else false.
bool DrawableSurfaceSize(int32_t surface, int32_t& sw, int32_t& sh) {
    SurfaceEntry* entry = Surface_Find(surface);
    if (!entry || !Texture_GetHandle(entry->textureId)) return false;
    sw = Surface_GetWidth(surface);
    sh = Surface_GetHeight(surface);
    return sw > 0 && sh > 0;
}

}  // namespace

bool ApplicationSurface_ReplacesWindow(int32_t surface, bool keepAspect) {
    int32_t sw = 0, sh = 0;
    if (!DrawableSurfaceSize(surface, sw, sh)) return false;
    const SDeviceState& device = g_Graphics.device;
    const auto w = static_cast<float>(device.backBufferWidth), h = static_cast<float>(device.backBufferHeight);
    const SurfaceArea area = SurfaceAreaInWindow(sw, sh, w, h, keepAspect);
    return area.left == 0.0f && area.top == 0.0f && area.width == w && area.height == h && device.viewportX == 0 &&
           device.viewportY == 0 && device.viewportWidth == device.backBufferWidth &&
           device.viewportHeight == device.backBufferHeight && IsIdentity(g_Graphics.matrices.m[kMatrixWorld]) &&
           RenderState_Get(rs_id::kColourWriteEnable) == 15 && !Shader_IsApplied();
}

void ApplicationSurface_DrawToWindow(int32_t surface, int32_t x, int32_t y, int32_t width, int32_t height,
                                     bool keepAspect, bool setup, bool mayCopy) {
    Graphics_FlushBatch();
    int32_t sw = 0, sh = 0;
    if (!DrawableSurfaceSize(surface, sw, sh)) return;
    if (setup) {
        for (int id : {rs_id::kCullMode, rs_id::kZEnable, rs_id::kLighting, rs_id::kFogEnable,
                       rs_id::kAlphaBlendEnable, rs_id::kAlphaTestEnable, rs_id::kStencilEnable}) {
            Graphics_SetDeviceRenderState(id, 0);
        }
    }
    // At one to one over the whole back buffer, with nothing blended, every pixel centre samples its own
    // texel whatever the filter: the copy writes what the drawing would.
    const bool whole = x == 0 && y == 0 && width == g_Graphics.device.backBufferWidth &&
                       height == g_Graphics.device.backBufferHeight && sw == width && sh == height;
    const bool copied = setup && mayCopy && whole && ApplicationSurface_ReplacesWindow(surface, keepAspect) &&
                        Surface_CopyOntoBackBuffer(surface);
    if (!copied) {
        const SurfaceArea area =
            SurfaceAreaInWindow(sw, sh, static_cast<float>(width), static_cast<float>(height), keepAspect);
        Surface_DrawStretched(surface, static_cast<float>(x) + area.left, static_cast<float>(y) + area.top, area.width,
                              area.height, 0xFFFFFF, 1.0f);
        Graphics_FlushBatch();
    }
    if (setup) {
        // The mouse mapping works out the letterbox from the surface's size and the keep-aspect option.
        Graphics_SetMappingSurface(true, sw, sh);
        RenderState_InvalidateAll();
    }
}

void GUI_ComputeTransform(Matrix4& view, Matrix4& viewInverse, float& scaleX, float& scaleY, float& translateX,
                          float& translateY) {
    const WorldViewsState& s = Views();
    auto bw = static_cast<float>(g_Graphics.device.backBufferWidth);
    auto bh = static_cast<float>(g_Graphics.device.backBufferHeight);
    if (!s.guiMaximise) {
        int32_t x1, y1, x2, y2;
        Window_MapMouse(x1, y1, x2, y2);
        auto w = static_cast<float>(x2 - x1), h = static_cast<float>(y2 - y1);
        // Only an unset size (negative) leaves the scale at 1: a size of 0 is a size, and its scale is not finite.
        scaleX = s.guiWidth < 0 ? 1.0f : w / static_cast<float>(s.guiWidth);
        scaleY = s.guiHeight < 0 ? 1.0f : h / static_cast<float>(s.guiHeight);
        translateX = -std::floor(w / 2.0f);
        translateY = -std::floor(h / 2.0f);
    } else {
        scaleX = s.guiScaleX;
        scaleY = s.guiScaleY;
        translateX = (s.guiOffsetX == kOffsetNotSet ? 0.0f : s.guiOffsetX) - std::floor(bw / 2.0f);
        translateY = (s.guiOffsetY == kOffsetNotSet ? 0.0f : s.guiOffsetY) - std::floor(bh / 2.0f);
    }
    view = Identity();
    view.m[0] = scaleX;
    view.m[5] = scaleY;
    view.m[12] += translateX;
    view.m[13] += translateY;
    view.m[14] += 1.0f;
    viewInverse = Identity();
    viewInverse.m[0] = 1.0f / scaleX;
    viewInverse.m[5] = 1.0f / scaleY;
    viewInverse.m[12] += -(bw / 2.0f + translateX) / scaleX;
    viewInverse.m[13] += -(bh / 2.0f + translateY) / scaleY;
    viewInverse.m[14] += -1.0f;
}

void GUI_UpdateTransform() {
    WorldViewsState& s = Views();
    float sx, sy, tx, ty;
    GUI_ComputeTransform(s.guiView, s.guiViewInverse, sx, sy, tx, ty);
    Graphics_SetMatrix(kMatrixView, s.guiView.m);
    auto bw = static_cast<float>(g_Graphics.device.backBufferWidth);
    auto bh = static_cast<float>(g_Graphics.device.backBufferHeight);
    Graphics_SetViewRect(GuiBound(std::floor((-bw / 2.0f - tx) / sx)), GuiBound(std::floor((-bh / 2.0f - ty) / sy)),
                         GuiBound(std::ceil((bw / 2.0f - tx) / sx)), GuiBound(std::ceil((bh / 2.0f - ty) / sy)));
}

void GUI_BeginDraw() {
    int32_t bw = g_Graphics.device.backBufferWidth, bh = g_Graphics.device.backBufferHeight;
    Graphics_SetViewport(0, 0, bw, bh);
    Matrix4 projection;
    // 2-D drawing has y growing downwards.
    Matrix_BuildOrtho(projection, static_cast<float>(bw), -static_cast<float>(bh), 1.0f, 32000.0f);
    Graphics_SetMatrix(kMatrixProjection, projection.m);
    GUI_UpdateTransform();
}

void GUI_ResetSettings() {
    WorldViewsState& s = Views();
    s.guiWidth = s.guiHeight = -1;
    s.guiMaximise = false;
    s.guiScaleX = s.guiScaleY = 1.0f;
    s.guiOffsetX = s.guiOffsetY = kOffsetNotSet;
}

void GUI_SetSize(int32_t width, int32_t height) {
    WorldViewsState& s = Views();
    s.guiWidth = width;
    s.guiHeight = height;
    s.guiOffsetX = s.guiOffsetY = kOffsetNotSet;
    s.guiScaleX = s.guiScaleY = 1.0f;
    s.guiMaximise = false;
    if (s.drawingGui) GUI_UpdateTransform();
}

void GUI_SetMaximise(int32_t count, const float values[4]) {
    WorldViewsState& s = Views();
    s.guiOffsetX = s.guiOffsetY = kOffsetNotSet;
    s.guiMaximise = true;
    s.guiScaleX = s.guiScaleY = 1.0f;
    s.guiWidth = s.guiHeight = -1;
    float* targets[4] = {&s.guiScaleX, &s.guiScaleY, &s.guiOffsetX, &s.guiOffsetY};
    for (int32_t i = 0; i < std::min(count, 4); ++i) *targets[i] = values[i];
    if (s.drawingGui) GUI_UpdateTransform();
}

bool Views_DrawingGui() { return g_World.views.drawingGui; }

int32_t Views_Current() { return g_World.run.viewCurrent; }

Matrix4 Room_WindowToGui() {
    Matrix4 toWindow, toGui;
    float scaleX = 1.0f, scaleY = 1.0f, offsetX = 0.0f, offsetY = 0.0f;
    GUI_ComputeTransform(toWindow, toGui, scaleX, scaleY, offsetX, offsetY);
    return toGui;
}
