// The 3-D primitive, shape and model built-ins of the "3D.." family (its table registers them).
#pragma once
#include "script/builtin.h"

CL_BUILTIN(F_D3dPrimitiveBegin);
CL_BUILTIN(F_D3dPrimitiveBeginTexture);
CL_BUILTIN(F_D3dPrimitiveEnd);
CL_BUILTIN(F_D3dVertex);
CL_BUILTIN(F_D3dVertexColour);
CL_BUILTIN(F_D3dVertexTexture);
CL_BUILTIN(F_D3dVertexTextureColour);
CL_BUILTIN(F_D3dVertexNormal);
CL_BUILTIN(F_D3dVertexNormalColour);
CL_BUILTIN(F_D3dVertexNormalTexture);
CL_BUILTIN(F_D3dVertexNormalTextureColour);
CL_BUILTIN(F_D3dDrawBlock);
CL_BUILTIN(F_D3dDrawCylinder);
CL_BUILTIN(F_D3dDrawCone);
CL_BUILTIN(F_D3dDrawEllipsoid);
CL_BUILTIN(F_D3dDrawWall);
CL_BUILTIN(F_D3dDrawFloor);

CL_BUILTIN(F_D3dModelCreate);
CL_BUILTIN(F_D3dModelDestroy);
CL_BUILTIN(F_D3dModelClear);
CL_BUILTIN(F_D3dModelLoad);
CL_BUILTIN(F_D3dModelSave);
CL_BUILTIN(F_D3dModelDraw);
CL_BUILTIN(F_D3dModelPrimitiveBegin);
CL_BUILTIN(F_D3dModelPrimitiveEnd);
CL_BUILTIN(F_D3dModelVertex);
CL_BUILTIN(F_D3dModelVertexColour);
CL_BUILTIN(F_D3dModelVertexTexture);
CL_BUILTIN(F_D3dModelVertexTextureColour);
CL_BUILTIN(F_D3dModelVertexNormal);
CL_BUILTIN(F_D3dModelVertexNormalColour);
CL_BUILTIN(F_D3dModelVertexNormalTexture);
CL_BUILTIN(F_D3dModelVertexNormalTextureColour);
CL_BUILTIN(F_D3dModelBlock);
CL_BUILTIN(F_D3dModelCylinder);
CL_BUILTIN(F_D3dModelCone);
CL_BUILTIN(F_D3dModelEllipsoid);
CL_BUILTIN(F_D3dModelWall);
CL_BUILTIN(F_D3dModelFloor);

// The arguments as the 3-D built-ins read them. Numbers: reals, bools and integers by value; other
// kinds read as 0 instead of reinterpreting their payload.
namespace d3d_args {
double Number(int32_t argc, const RValue* args, int32_t i);
// Single precision; beyond its range an infinity, never an undefined conversion.
float Float(int32_t argc, const RValue* args, int32_t i);
// Nearest integer, ties to even (indices, kinds, colours, step counts).
int32_t Int(int32_t argc, const RValue* args, int32_t i);
bool Flag(int32_t argc, const RValue* args, int32_t i);
// A texture handle: -1 for a missing argument.
int64_t Texture(int32_t argc, RValue* args, int32_t i);
}  // namespace d3d_args
