// 3-D mode, the depth of 2-D drawing, projections, the world transform and its stack of saved
// matrices, the frustum planes, and the light values the shader uniforms read.
//
// Every matrix goes through Graphics_SetMatrix, so projections get the half-pixel offset; the 2-D drawers take
// their depth from g_Graphics.view3D.
#pragma once
#include <cstdint>

#include "platform/maths.h"

// 3-D mode state that several device operations and the 2-D drawers read.
struct Graphics3DState {
    bool mode3D = false;
    // The z every vertex of 2-D drawing gets: 0 outside 3-D mode.
    float depth2D = 0.0f;
    // While set, sprite drawing skips its test against the view bounds.
    bool viewCullingOff = false;
};

constexpr int32_t kTransformStackSlots = 51;

struct TransformStack {
    Matrix4 slots[kTransformStackSlots] = {};
    int32_t top = -1;  // slot of the most recent push; -1 when empty
};

// Planes a x + b y + c z + d = 0 in the order left, right, top, bottom, near, far.
enum FrustumPlane : int32_t {
    kFrustumLeft = 0,
    kFrustumRight,
    kFrustumTop,
    kFrustumBottom,
    kFrustumNear,
    kFrustumFar,
    kFrustumPlaneCount,
};

struct FrustumPlanes {
    // Before the first build every plane is (-99999, -99999, -99999, 0).
    float plane[kFrustumPlaneCount][4] = {{-99999.0f, -99999.0f, -99999.0f, 0.0f}, {-99999.0f, -99999.0f, -99999.0f, 0.0f},
                                          {-99999.0f, -99999.0f, -99999.0f, 0.0f}, {-99999.0f, -99999.0f, -99999.0f, 0.0f},
                                          {-99999.0f, -99999.0f, -99999.0f, 0.0f}, {-99999.0f, -99999.0f, -99999.0f, 0.0f}};
};

constexpr int32_t kLightCount = 8;

// One light as the shader uniforms read it.
struct D3DLight {
    float direction[4] = {};      // directional: the negated unit direction and w = 1; point: 0
    float positionRange[4] = {};  // point: x, y, z, range; directional: 0
    float colour[4] = {};         // red, green, blue, alpha, each 0..1
    float enabled = 0.0f;         // 1 or 0
};

struct LightingState {
    int32_t ambientColour = -1;  // colour word (red in the low byte)
    bool shaderLighting = false;  // the last d3d_set_lighting
    D3DLight lights[kLightCount];
};

// The 3-D module's record inside g_Graphics (the mode itself is g_Graphics.view3D).
struct D3DState {
    TransformStack stack;
    FrustumPlanes frustum;
    LightingState lighting;
};

// ---- mode and depth ----
// Flushes the batch and sets the perspective and hidden-surface flags with the mode; always true.
bool Graphics3D_SetEnabled(bool enabled);
bool Graphics3D_IsEnabled();
// 0 outside 3-D mode; inside it the value clamped to -16000..16000 (NaN kept).
void Graphics3D_SetDepth(double depth);
float Graphics3D_GetDepth();

// ---- view and projection ----
void Graphics3D_SetLookAt(float eyeX, float eyeY, float eyeZ, float atX, float atY, float atZ, float upX, float upY,
                          float upZ);
// angle: vertical field of view in degrees.
void Graphics3D_SetProjectionExt(float eyeX, float eyeY, float eyeZ, float atX, float atY, float atZ, float upX,
                                 float upY, float upZ, float angle, float aspect, float zNear, float zFar);
void Graphics3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void Graphics3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

// ---- the world transform (angles in degrees) ----
void Transform_SetIdentity();
void Transform_SetTranslation(float x, float y, float z);
void Transform_SetScaling(float x, float y, float z);
void Transform_SetRotationX(float angle);
void Transform_SetRotationY(float angle);
void Transform_SetRotationZ(float angle);
void Transform_SetRotationAxis(float x, float y, float z, float angle);
// The Add forms apply the new transform after the current world.
void Transform_AddTranslation(float x, float y, float z);
void Transform_AddScaling(float x, float y, float z);
void Transform_AddRotationX(float angle);
void Transform_AddRotationY(float angle);
void Transform_AddRotationZ(float angle);
void Transform_AddRotationAxis(float x, float y, float z, float angle);
// (x, y, z, 1) x world, first three components.
void Transform_Vertex(float& x, float& y, float& z);

void TransformStack_Clear();
bool TransformStack_Empty();
bool TransformStack_Push();
bool TransformStack_Pop();
bool TransformStack_Top();
bool TransformStack_Discard();

// ---- frustum ----
void Frustum_Build(const Matrix4& m);
bool Frustum_TestSphere(float x, float y, float z, float radius);

// ---- matrices as scripts see them ----
// The rotations of the transform built-ins, for a script's matrix_build.
void Matrix_BuildScript(Matrix4& out, float x, float y, float z, float xRotation, float yRotation, float zRotation,
                        float xScale, float yScale, float zScale);

// ---- lights kept for the shader uniforms and handed to the device ----
// Light indices are 0..7; the definers and Lighting_Enable answer false for any other index and
// change nothing. Colours are colour words (red in the low byte); the top byte is forced to 255.
void Lighting_SetShaderFlag(bool lighting);
void Lighting_DefineAmbient(int32_t colour);
bool Lighting_DefineDirection(int32_t index, float dx, float dy, float dz, int32_t colour);
bool Lighting_DefinePoint(int32_t index, float x, float y, float z, float range, int32_t colour);
bool Lighting_Enable(int32_t index, bool enable);
