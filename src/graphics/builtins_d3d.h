// The "3D.." family: 3-D mode, render settings, projections, the world transform, matrices, the
// frustum, lights and the draw switches, in table order.
#pragma once
#include <span>

#include "script/builtin.h"

// The handlers below are split over two sources: settings, lights and draw switches in one; the
// 3-D mode, projections, world transform, matrices and frustum in the other.
std::span<const BuiltinEntry> D3D_BuiltinRows();
// The family's rows in registration order.
std::span<const BuiltinEntry> D3D_Functions();

CL_BUILTIN(F_D3dEnd);
CL_BUILTIN(F_D3dLightDefineAmbient);
// The light index is truncated before its range check, so 7.9 names light 7, while 8 is reported
// and nothing is defined.
CL_BUILTIN(F_D3dLightDefineDirection);
CL_BUILTIN(F_D3dLightDefinePoint);
CL_BUILTIN(F_D3dLightEnable);
CL_BUILTIN(F_D3dSetCulling);
CL_BUILTIN(F_D3dSetDepth);
// The distances wrap at 16 bits: a start of 40000 is read by the device as -25536.
CL_BUILTIN(F_D3dSetFog);
CL_BUILTIN(F_D3dSetHidden);
CL_BUILTIN(F_D3dSetLighting);
CL_BUILTIN(F_D3dSetPerspective);
CL_BUILTIN(F_D3dSetProjection);
CL_BUILTIN(F_D3dSetProjectionExt);
CL_BUILTIN(F_D3dSetProjectionOrtho);
CL_BUILTIN(F_D3dSetProjectionPerspective);
CL_BUILTIN(F_D3dSetShading);
CL_BUILTIN(F_D3dSetZwriteenable);
CL_BUILTIN(F_D3dStart);
CL_BUILTIN(F_D3dTransformAddRotationAxis);
CL_BUILTIN(F_D3dTransformAddRotationX);
CL_BUILTIN(F_D3dTransformAddRotationY);
CL_BUILTIN(F_D3dTransformAddRotationZ);
CL_BUILTIN(F_D3dTransformAddScaling);
CL_BUILTIN(F_D3dTransformAddTranslation);
CL_BUILTIN(F_D3dTransformSetIdentity);
CL_BUILTIN(F_D3dTransformSetRotationAxis);
CL_BUILTIN(F_D3dTransformSetRotationX);
CL_BUILTIN(F_D3dTransformSetRotationY);
CL_BUILTIN(F_D3dTransformSetRotationZ);
CL_BUILTIN(F_D3dTransformSetScaling);
CL_BUILTIN(F_D3dTransformSetTranslation);
CL_BUILTIN(F_D3dTransformStackClear);
CL_BUILTIN(F_D3dTransformStackDiscard);
CL_BUILTIN(F_D3dTransformStackEmpty);
CL_BUILTIN(F_D3dTransformStackPop);
CL_BUILTIN(F_D3dTransformStackPush);
CL_BUILTIN(F_D3dTransformStackTop);
CL_BUILTIN(F_D3dTransformVertex);
CL_BUILTIN(F_DrawEnableAlphablend);
CL_BUILTIN(F_DrawFlush);
// Draws the open batch before flushing the textures, since batched vertices may still refer to
// them.
CL_BUILTIN(F_DrawTextureFlush);
CL_BUILTIN(F_FrustumBuild);
CL_BUILTIN(F_FrustumTestSphere);
CL_BUILTIN(F_MatrixBuild);
CL_BUILTIN(F_MatrixGet);
CL_BUILTIN(F_MatrixMultiply);
// Takes a kind from 0 to 2 and an array whose first row has exactly 16 elements.
CL_BUILTIN(F_MatrixSet);
