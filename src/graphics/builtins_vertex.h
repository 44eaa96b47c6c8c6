// The vertex-buffer and vertex-format built-ins, and the buffer built-ins that copy vertex data.
#pragma once
#include <span>
#include "script/builtin.h"

// Vertex buffers (the vertex family, registered right after the buffer family).
CL_BUILTIN(F_VertexCreateBuffer);
CL_BUILTIN(F_VertexCreateBufferExt);
CL_BUILTIN(F_VertexDeleteBuffer);
CL_BUILTIN(F_VertexBegin);
CL_BUILTIN(F_VertexEnd);
CL_BUILTIN(F_VertexPosition);
CL_BUILTIN(F_VertexPosition3d);
CL_BUILTIN(F_VertexColour);
CL_BUILTIN(F_VertexArgb);
CL_BUILTIN(F_VertexTexcoord);
CL_BUILTIN(F_VertexNormal);
CL_BUILTIN(F_VertexFloat1);
CL_BUILTIN(F_VertexFloat2);
CL_BUILTIN(F_VertexFloat3);
CL_BUILTIN(F_VertexFloat4);
CL_BUILTIN(F_VertexUbyte4);
CL_BUILTIN(F_VertexSubmit);
CL_BUILTIN(F_VertexFreeze);
CL_BUILTIN(F_VertexGetNumber);
CL_BUILTIN(F_VertexGetBufferSize);
CL_BUILTIN(F_VertexCreateBufferFromBuffer);
CL_BUILTIN(F_VertexCreateBufferFromBufferExt);

// The unchecked writers, submit and freeze of release mode.
CL_BUILTIN(F_VertexPositionFast);
CL_BUILTIN(F_VertexPosition3dFast);
CL_BUILTIN(F_VertexColourFast);
CL_BUILTIN(F_VertexArgbFast);
CL_BUILTIN(F_VertexTexcoordFast);
CL_BUILTIN(F_VertexNormalFast);
CL_BUILTIN(F_VertexFloat1Fast);
CL_BUILTIN(F_VertexFloat2Fast);
CL_BUILTIN(F_VertexFloat3Fast);
CL_BUILTIN(F_VertexFloat4Fast);
CL_BUILTIN(F_VertexUbyte4Fast);
CL_BUILTIN(F_VertexSubmitFast);
CL_BUILTIN(F_VertexFreezeFast);

// Vertex formats.
CL_BUILTIN(F_VertexFormatBegin);
CL_BUILTIN(F_VertexFormatDelete);
CL_BUILTIN(F_VertexFormatEnd);
CL_BUILTIN(F_VertexFormatAddPosition);
CL_BUILTIN(F_VertexFormatAddPosition3d);
CL_BUILTIN(F_VertexFormatAddColour);
CL_BUILTIN(F_VertexFormatAddNormal);
CL_BUILTIN(F_VertexFormatAddTextcoord);
CL_BUILTIN(F_VertexFormatAddCustom);

// Rows of the buffer family.
CL_BUILTIN(F_BufferCreateFromVertexBuffer);
CL_BUILTIN(F_BufferCreateFromVertexBufferExt);
CL_BUILTIN(F_BufferCopyFromVertexBuffer);

// The vertex-buffer rows in their order (the end of the buffer family).
std::span<const BuiltinEntry> VertexBuffer_BuiltinRows();
// The vertex-format rows in their order (the end of the shader family).
std::span<const BuiltinEntry> VertexFormat_BuiltinRows();
// Installs the checked writers, submit and freeze, or the unchecked ones of release mode.
void VertexBuilder_SelectRoutines(bool checked);
