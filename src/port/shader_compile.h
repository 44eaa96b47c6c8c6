// Game shaders are HLSL texts for shader model 2/3. They are compiled here to SPIR-V (glslang's HLSL
// front end in its DX9-compatible mode) and then to GLSL 330 (SPIRV-Cross) for the device, with the
// list of constants each stage reads. Vertex inputs take the attribute locations of their semantics
// (GLDecl_AttributeLocation), outputs and inputs between the stages are matched by semantic, and each
// stage's global constants live in one constant block whose bytes the device uploads. A sampler declared
// without a register takes the lowest one no other sampler of its stage claims, in declaration order.
//
// The compiler runs in a child process forked at the first compile, with requests and results over a socket:
// the HLSL front end crashes on some damaged texts, and such a text then fails its own stage alone. The next
// compile starts a new child.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Constant descriptions in the numbering of the original constant tables.
namespace shader_param {
// Classes.
constexpr int32_t kScalar = 0, kVector = 1, kMatrixRows = 2, kMatrixColumns = 3, kObject = 4, kStruct = 5;
// Types.
constexpr int32_t kVoid = 0, kBool = 1, kInt = 2, kFloat = 3, kSampler = 10, kSampler1D = 11, kSampler2D = 12,
                  kSampler3D = 13, kSamplerCube = 14;
}  // namespace shader_param

// How a constant's values are stored in its block.
enum class ShaderStorage : uint8_t { Float, Int, UInt, Sampler };

struct ShaderConstant {
    std::string name;
    // Register numbering: 16 bytes per register; a sampler's register is its texture stage.
    int32_t registerIndex = 0;
    int32_t registerCount = 0;
    int32_t paramClass = shader_param::kScalar;
    int32_t paramType = shader_param::kFloat;
    int32_t bytes = 0;
    int32_t columns = 1, rows = 1, elements = 1;
    // Where its values sit: the block offset of its first component, the component of a register
    // it starts at and how many components of each register it owns.
    uint32_t byteOffset = 0;
    int32_t firstComponent = 0;
    int32_t componentsPerRegister = 4;
    ShaderStorage storage = ShaderStorage::Float;
};

struct ShaderStageCompile {
    std::string glsl;
    // The compiler's messages (errors and warnings); empty when it had nothing to say.
    std::string messages;
    // The stage's constants in declaration order.
    std::vector<ShaderConstant> constants;
    // Size of the stage's constant block in bytes (0: none).
    uint32_t blockBytes = 0;
};

// Names the device binds the two stages' constant blocks by.
constexpr const char* kShaderVertexBlock = "cl_VertexConstants";
constexpr const char* kShaderFragmentBlock = "cl_FragmentConstants";
// The sampler uniform of texture stage n is named kShaderSamplerPrefix followed by n.
constexpr const char* kShaderSamplerPrefix = "cl_Sampler";

// Compiles one stage (entry point "main") in a child process, so a compiler fault on a damaged text
// fails the stage instead of ending the game. False with messages when the text does not compile (or
// the compiler failed on it); a compile that gives warnings returns true with the warnings in `messages`.
bool ShaderCompile_Stage(const char* text, size_t length, bool fragment, ShaderStageCompile& out);
