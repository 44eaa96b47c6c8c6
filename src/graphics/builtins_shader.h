// The "Shaders.." family: choosing shaders, finding and setting uniforms, texture stages.
#pragma once
#include <span>
#include <cstddef>

#include "script/builtin.h"

CL_BUILTIN(F_ShaderSet);
CL_BUILTIN(F_ShaderReset);
CL_BUILTIN(F_ShaderGetUniform);
CL_BUILTIN(F_ShaderGetSamplerIndex);
CL_BUILTIN(F_ShaderSetUniformI);
CL_BUILTIN(F_ShaderSetUniformIArray);
CL_BUILTIN(F_ShaderSetUniformF);
CL_BUILTIN(F_ShaderSetUniformFArray);
CL_BUILTIN(F_ShaderSetUniformMatrix);
CL_BUILTIN(F_ShaderSetUniformMatrixArray);
CL_BUILTIN(F_ShaderIsCompiled);
CL_BUILTIN(F_ShadersAreSupported);
CL_BUILTIN(F_TextureSetStage);
CL_BUILTIN(F_TextureGetTexelWidth);
CL_BUILTIN(F_TextureGetTexelHeight);

// The fifteen rows in their order (the start of the shader family).
std::span<const BuiltinEntry> Shader_BuiltinRows();
// The family's table, for tests of its order.
const BuiltinEntry* ShaderFunctions_Table(size_t* count);
