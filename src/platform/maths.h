// Single-precision 3-vectors and 4x4 matrices with the conventions of the graphics back end:
// row vectors multiplied on the left (p x M), left-handed coordinates, projected depth 0..1.
// Every routine is straight-line code with no allocation.
#pragma once

#include "port/matrix.h"  // Vec3, Matrix4 and Matrix_Multiply

void Vec3_Subtract(Vec3& out, const Vec3& a, const Vec3& b);
float Vec3_Dot(const Vec3& a, const Vec3& b);
void Vec3_Cross(Vec3& out, const Vec3& a, const Vec3& b);
// out = v * (1 / |v|), the reciprocal rounded to float; out may be v. A zero vector gives
// non-finite components.
void Vec3_Normalise(const Vec3& v, Vec3& out);

void Matrix_Transpose(Matrix4& out, const Matrix4& a);

// Rotation by degrees about an axis; the caller's axis is normalised in place (Vec3_Normalise).
void Matrix_BuildRotationAxis(Matrix4& out, Vec3& axis, float degrees);
// The single-axis builders are the transposes of the axis rotation about the same axis: for one
// angle they turn the other way. The transform built-ins rely on both directions.
void Matrix_BuildRotationX(Matrix4& out, float degrees);
void Matrix_BuildRotationY(Matrix4& out, float degrees);
void Matrix_BuildRotationZ(Matrix4& out, float degrees);

// Left-handed view matrix looking from eye towards at. A target equal to the eye, or an up
// vector parallel to the view direction, gives non-finite elements.
void Matrix_BuildLookAt(Matrix4& out, const Vec3& eye, const Vec3& at, const Vec3& up);
// Left-handed perspective with a vertical field of view in radians; depth near..far maps to 0..1.
void Matrix_BuildPerspectiveFov(Matrix4& out, float fovY, float aspect, float zNear, float zFar);
// Left-handed perspective from the view size at the near plane.
void Matrix_BuildPerspective(Matrix4& out, float width, float height, float zNear, float zFar);
// Left-handed orthographic projection centred on the origin; a negative height flips y.
void Matrix_BuildOrtho(Matrix4& out, float width, float height, float zNear, float zFar);
