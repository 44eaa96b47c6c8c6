// 3-D mode, the depth of 2-D drawing and the script-set views and projections.
#include "graphics/d3d_state.h"

#include <cmath>

#include "graphics/batch.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "graphics/render_state.h"
#include "platform/pi.h"

namespace {

// Degrees to radians as scripts' angles are converted (the float nearest pi/180).

// The look-at view of a room rectangle: centred on it, up tilted by the angle (radians).
void SetRectangleView(float cx, float cy, float eyeZ, float a) {
    Matrix4 view;
    const Vec3 eye{cx, cy, eyeZ};
    const Vec3 target{cx, cy, 0.0f};
    const Vec3 up{static_cast<float>(std::sin(static_cast<double>(a))), static_cast<float>(std::cos(static_cast<double>(a))),
                  0.0f};
    Matrix_BuildLookAt(view, eye, target, up);
    Graphics_SetMatrix(kMatrixView, view.m);
    Graphics_InvalidateViewBounds();
}

}  // namespace

bool Graphics3D_SetEnabled(bool enabled) {
    if (g_Graphics.view3D.mode3D == enabled) return true;
    Graphics_FlushBatch();
    g_Graphics.view3D.mode3D = enabled;
    Graphics_SetPerspective(enabled ? 1 : 0);
    Graphics_SetZTest(enabled ? 1 : 0);
    return true;
}

bool Graphics3D_IsEnabled() { return g_Graphics.view3D.mode3D; }

void Graphics3D_SetDepth(double depth) {
    if (!g_Graphics.view3D.mode3D) {
        g_Graphics.view3D.depth2D = 0.0f;
        return;
    }
    // NaN fails both tests and is stored as it is.
    if (depth < -16000.0) depth = -16000.0;
    if (depth > 16000.0) depth = 16000.0;
    g_Graphics.view3D.depth2D = static_cast<float>(depth);
}

float Graphics3D_GetDepth() { return g_Graphics.view3D.depth2D; }

void Graphics3D_SetLookAt(float eyeX, float eyeY, float eyeZ, float atX, float atY, float atZ, float upX, float upY,
                          float upZ) {
    Matrix4 view;
    Matrix_BuildLookAt(view, Vec3{eyeX, eyeY, eyeZ}, Vec3{atX, atY, atZ}, Vec3{upX, upY, upZ});
    Graphics_SetMatrix(kMatrixView, view.m);
    Graphics_InvalidateViewBounds();
}

void Graphics3D_SetProjectionExt(float eyeX, float eyeY, float eyeZ, float atX, float atY, float atZ, float upX,
                                 float upY, float upZ, float angle, float aspect, float zNear, float zFar) {
    Graphics3D_SetLookAt(eyeX, eyeY, eyeZ, atX, atY, atZ, upX, upY, upZ);
    g_Graphics.projection.nearZ = zNear;
    g_Graphics.projection.farZ = zFar;
    Matrix4 projection;
    Matrix_BuildPerspectiveFov(projection, angle * kDegToRadFloat, aspect, zNear, zFar);
    g_Graphics.projection.orthographic = 0;
    Graphics_SetMatrix(kMatrixProjection, projection.m);
    Graphics_InvalidateViewBounds();
    g_Graphics.view3D.viewCullingOff = false;
}

void Graphics3D_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
    const float a = -angle * kPiFloat / 180.0f;
    const float cx = x + w * 0.5f, cy = y + h * 0.5f;
    SetRectangleView(cx, cy, -16000.0f, a);
    g_Graphics.projection.nearZ = 1.0f;
    g_Graphics.projection.farZ = 32000.0f;
    // The negative height makes y grow downwards on screen, as in 2-D drawing.
    Matrix4 projection;
    Matrix_BuildOrtho(projection, w, -h, 1.0f, 32000.0f);
    g_Graphics.projection.orthographic = 1;
    Graphics_SetMatrix(kMatrixProjection, projection.m);
    Graphics_InvalidateViewBounds();
    g_Graphics.view3D.viewCullingOff = true;
}

void Graphics3D_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
    const float a = -angle * kDegToRadFloat;
    const float cx = x + w * 0.5f, cy = y + h * 0.5f;
    // At distance w from the plane z = 0 the rectangle fills the view exactly.
    SetRectangleView(cx, cy, -w, a);
    g_Graphics.projection.nearZ = 1.0f;
    g_Graphics.projection.farZ = 32000.0f;
    Matrix4 projection;
    Matrix_BuildPerspective(projection, 1.0f, h / w, 1.0f, 32000.0f);
    g_Graphics.projection.orthographic = 0;
    Graphics_SetMatrix(kMatrixProjection, projection.m);
    Graphics_InvalidateViewBounds();
    g_Graphics.view3D.viewCullingOff = false;
}
