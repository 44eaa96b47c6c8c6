// The device matrices (view, projection, world and their products), the view projection of a room
// view, and the culling rectangle that sprite drawing tests against.
#pragma once
#include <cstdint>

#include "graphics/d3d_state.h"
#include "platform/maths.h"

enum MatrixKind : int32_t {
    kMatrixView = 0,
    kMatrixProjection = 1,
    kMatrixWorld = 2,
    kMatrixWorldView = 3,
    kMatrixWorldViewProjection = 4,
};

struct DeviceMatrices {
    Matrix4 m[5];
};

struct ProjectionState {
    uint8_t orthographic = 1;
    float nearZ = 1.0f;
    float farZ = 32000.0f;
};

struct CurrentView {
    float x = 0, y = 0, width = 0, height = 0, angle = 0;
};

struct ViewBounds {
    int32_t viewLeft = 0, viewTop = 0, viewRight = 0, viewBottom = 0;
    int32_t cullLeft = 0, cullTop = 0, cullRight = 0, cullBottom = 0;
    bool outOfDate = true;
};

void Graphics_GetMatrix(int32_t kind, float out[16]);
void Graphics_SetMatrix(int32_t kind, const float m[16]);
void Graphics_SetViewProjection(float x, float y, float w, float h, float angle);
void Graphics_InvalidateViewBounds();
void Graphics_UpdateViewBounds();
void Graphics_ComputeViewRect(float x, float y, float w, float h, float angle);
bool Matrix_Invert(Matrix4& m);
void Matrix_BuildTransform(Matrix4& out, float x, float y, float z, float ax, float ay, float az, float sx, float sy,
                           float sz);
// v := v / |v| in single precision (division, not multiplication by the reciprocal).
void Vec3_NormaliseInPlace(Vec3& v);
float Tilemap_FloorPixel(float f);
float View_FloorPixel(float f);
// Start-up values: identity matrices, half-pixel on, orthographic projection state.
void Matrices_Reset();
