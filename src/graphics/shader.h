// Game shaders: the SHDR chunk's records, their compiled form and constant lists, the shader table,
// and the requested and applied shader with the built-in uniforms applying uploads.
//
// A uniform's register is its offset / 16 in its stage's constant block, and the setters write only inside a
// uniform's own bytes, matrix arrays included. Any compiler message fails a shader, which keeps its entry and
// error text; a damaged SHDR chunk is refused whole. Applying a shader uploads cl_Matrices, the ambient colour,
// the lights and the lighting switch, and publishes its cl_BaseTexture stage as the batch's texture stage.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/maths.h"
#include "port/shader_compile.h"

struct GLShader;

struct SShaderUniform {
    std::string name;
    int32_t handle = 0;  // position in its stage's constant list
    uint8_t vertex = 0;  // 1: the vertex stage's constant, 0: the fragment stage's
    int32_t registerIndex = 0;
    int32_t registerCount = 0;
    int32_t paramClass = 0;
    int32_t paramType = 0;
    int32_t bytes = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t columnsTimesRows = 0;
    int32_t elements = 0;
    // Where the values sit in the stage's constant block.
    uint32_t byteOffset = 0;
    int32_t firstComponent = 0;
    int32_t componentsPerRegister = 4;
    ShaderStorage storage = ShaderStorage::Float;
};

struct ShaderObject {
    GLShader* program = nullptr;
    std::vector<SShaderUniform> uniforms;
};

enum ShaderBuiltinSlot : int32_t {
    kShaderSlotBaseTexture,
    kShaderSlotMatrices,
    kShaderSlotLightsDirection,
    kShaderSlotLightsPosRange,
    kShaderSlotLightsColour,
    kShaderSlotAmbientColour,
    kShaderSlotLightingEnabled,
    kShaderSlotCount
};

struct CShader {
    int32_t index = 0;
    std::string name;
    int32_t kind = 0;  // 1: square matrix uniforms are written transposed
    const char* vertexSource = nullptr;    // in the game data file; null: none
    const char* fragmentSource = nullptr;
    bool hasError = false;
    std::string errorText;
    uint8_t errorStage = 0;  // 0 vertex, 1 fragment
    ShaderObject* compiled = nullptr;
    int32_t builtinSlots[kShaderSlotCount] = {-1, -1, -1, -1, -1, -1, -1};
};

struct ShaderState {
    std::vector<CShader*> table;
    CShader* requested = nullptr;
    CShader* applied = nullptr;
    bool pending = false;
    int32_t baseTextureStage = 0;
    // While a manual clear runs without it, the shader applied before.
    CShader* suspended = nullptr;
    bool isSuspended = false;
};

// The SHDR reader over the loaded game file: the previous table discarded, then every record added
// and compiled. A damaged table or record (an offset or count outside the file) is refused whole with
// a console line.
bool Shader_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
CShader* Shader_Add(const char* name, int32_t kind, const char* vertexSource, const char* fragmentSource);
bool Shader_Compile(CShader* shader);
void Shader_FindBuiltinUniforms(CShader* shader);
int32_t Shader_FindUniform(const CShader* shader, const char* name);
int32_t Shader_FindSampler(const CShader* shader, const char* name);
CShader* Shader_Get(int32_t index);
bool Shader_Exists(int32_t index);
int32_t Shader_Count();
int32_t Shader_TableFindByName(const char* name);
void Shader_SetRequested(CShader* shader);
void Shader_Apply();
void Shader_Bind(CShader* shader);
// Frees every shader (before the device goes, and before a new load).
void Shader_FreeAll();

// What the graphics slots give the rest of the layer.
int32_t Shader_BaseTextureStage();
void Shader_UploadMatrices(const Matrix4 matrices[5]);
bool Shader_IsApplied();
void Shader_Suspend();
void Shader_Resume();

// Uniform setters on the applied shader; true when they wrote.
bool Shader_SetUniformB(int32_t uniform, int32_t count, const double* values);
bool Shader_SetUniformI(int32_t uniform, int32_t count, const double* values);
bool Shader_SetUniformF(int32_t uniform, int32_t count, const double* values);
bool Shader_SetUniformIArray(int32_t uniform, int32_t count, const int32_t* values);
bool Shader_SetUniformFArray(int32_t uniform, int32_t count, const float* values);
bool Shader_SetUniformMatrixArray(int32_t uniform, int32_t matrices, const float* values);
