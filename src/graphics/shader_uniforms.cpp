// Uniform setters of the applied shader: values become registers of four components, and registers
// go into the uniform's place in its stage's constant block, never past the uniform's own extent.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/graphics_state.h"
#include "graphics/shader.h"
#include "platform/crt.h"
#include "port/gl_shader.h"

namespace {

// The uniform the index names on the applied shader, or null.
const SShaderUniform* Target(int32_t uniform, const CShader** shader) {
    // Indices are resolved against the applied shader, not the requested one, so a uniform can be
    // set only after Shader_Apply has made the switch.
    const CShader* applied = g_Graphics.shaders.applied;
    if (uniform < 0 || !applied || !applied->compiled) return nullptr;
    const std::vector<SShaderUniform>& list = applied->compiled->uniforms;
    if (static_cast<size_t>(uniform) >= list.size()) return nullptr;
    *shader = applied;
    return &list[static_cast<size_t>(uniform)];
}

// Writes registers (four values each) from the uniform's first register; only the components the
// uniform owns inside its own bytes are written, in the uniform's storage type.
void WriteRegisters(const CShader* shader, const SShaderUniform& u, const double* registers, int32_t count) {
    // The program is null when the shader was compiled without a device, and a sampler has no
    // bytes in the constant block; neither case writes anything.
    GLShader* program = shader->compiled->program;
    if (!program || u.storage == ShaderStorage::Sampler) return;
    // The caller's buffer must hold four doubles for each register counted here, even if the
    // uniform uses fewer components.
    int32_t limit = std::min(count, u.registerCount);
    for (int32_t k = 0; k < limit; ++k) {
        for (int32_t c = 0; c < u.componentsPerRegister; ++c) {
            // Registers are 16 bytes apart and components 4. For a uniform of 12 bytes, component
            // 3 would start at 12 and end at 16, so the loop stops and whatever is packed behind
            // the uniform stays untouched.
            int64_t inside = static_cast<int64_t>(k) * 16 + c * 4;
            if (inside + 4 > u.bytes) break;
            double v = registers[k * 4 + c];
            uint8_t bytes[4];
            switch (u.storage) {
                case ShaderStorage::Int: {
                    int32_t i = Crt_DoubleToInt32(v);
                    memcpy(bytes, &i, 4);
                    break;
                }
                case ShaderStorage::UInt: {
                    // A bool: any integer but 0 is true.
                    uint32_t i = Crt_DoubleToInt32(v) != 0 ? 1u : 0u;
                    memcpy(bytes, &i, 4);
                    break;
                }
                default: {
                    auto f = static_cast<float>(v);
                    memcpy(bytes, &f, 4);
                    break;
                }
            }
            GLShader_WriteConstants(program, u.vertex != 0, u.byteOffset + static_cast<uint32_t>(inside), bytes, 4);
        }
    }
}

// Fills one register. Components past the count are written as 0 where the uniform owns them, so 2
// values on a four-component uniform give a, b, 0, 0. Truncation goes towards zero, 2.7 to 2 and
// -2.7 to -2, and applies even when the storage is float. True means the uniform was found.
bool SetSingle(int32_t uniform, int32_t count, const double* values, bool truncate) {
    const CShader* shader = nullptr;
    const SShaderUniform* u = Target(uniform, &shader);
    if (!u) return false;
    double reg[4] = {0, 0, 0, 0};
    count = std::clamp(count, 0, 4);
    for (int32_t i = 0; i < count; ++i) reg[i] = truncate ? std::trunc(values[i]) : values[i];
    WriteRegisters(shader, *u, reg, 1);
    return true;
}

// Spreads a flat list over registers in the uniform's own shape. Both int32 and float fit a double
// exactly, so one register writer serves both.
template <typename T>
bool SetArray(int32_t uniform, int32_t count, const T* values) {
    const CShader* shader = nullptr;
    const SShaderUniform* u = Target(uniform, &shader);
    if (!u || count < 0 || (count > 0 && !values)) return false;
    int32_t columns = std::max(u->columns, 1), rows = std::max(u->rows, 1);
    std::vector<double> regs;
    // Rows of four with a whole number of registers already have the register layout and are
    // copied straight: 32 values make 8 registers, cut to what the uniform has.
    if (columns == 4 && rows == 1 && count % 4 == 0) {
        int32_t registers = std::min(count / 4, u->registerCount);
        regs.resize(static_cast<size_t>(registers) * 4);
        for (size_t i = 0; i < regs.size(); ++i) regs[i] = static_cast<double>(values[i]);
        WriteRegisters(shader, *u, regs.data(), registers);
        return true;
    }
    int64_t perElement = static_cast<int64_t>(columns) * rows;
    // Rounds up so that a partly given last element still counts. With 3 columns, 1 row and 7
    // values there are (7 + 2) / 3 = 3 elements; the last register gets value 6 and keeps zeros in
    // the rest.
    int64_t elements = (count + perElement - 1) / perElement;
    int64_t registers = std::min<int64_t>(elements * rows, u->registerCount);
    regs.assign(static_cast<size_t>(registers) * 4, 0.0);
    bool transpose = rows > 1 && rows == columns && shader->kind == 1;
    for (int64_t r = 0; r < registers; ++r) {
        // With a 3 by 3 uniform, register 4 is row 1 of element 1. Its component 2 reads value 9 +
        // 3 + 2 = 14, or 9 + 6 + 1 = 16 when transposed.
        int64_t element = r / rows, row = r % rows;
        for (int32_t c = 0; c < columns && c < 4; ++c) {
            // Transposed: register (row) of the element takes the element's column `row`.
            int64_t from = element * perElement + (transpose ? c * columns + row : row * columns + c);
            if (from < count) regs[static_cast<size_t>(r * 4 + c)] = static_cast<double>(values[from]);
        }
    }
    WriteRegisters(shader, *u, regs.data(), static_cast<int32_t>(registers));
    return true;
}

}  // namespace

bool Shader_SetUniformB(int32_t uniform, int32_t count, const double* values) {
    return SetSingle(uniform, count, values, true);
}
bool Shader_SetUniformI(int32_t uniform, int32_t count, const double* values) {
    return SetSingle(uniform, count, values, true);
}
bool Shader_SetUniformF(int32_t uniform, int32_t count, const double* values) {
    return SetSingle(uniform, count, values, false);
}
bool Shader_SetUniformIArray(int32_t uniform, int32_t count, const int32_t* values) {
    return SetArray(uniform, count, values);
}
bool Shader_SetUniformFArray(int32_t uniform, int32_t count, const float* values) {
    return SetArray(uniform, count, values);
}

// Expects 16 floats per matrix and gives each four registers, whatever the uniform's shape.
// Registers beyond the uniform's are dropped: 5 matrices on a uniform of 16 registers write the
// first 4.
bool Shader_SetUniformMatrixArray(int32_t uniform, int32_t matrices, const float* values) {
    const CShader* shader = nullptr;
    const SShaderUniform* u = Target(uniform, &shader);
    if (!u || matrices < 0 || (matrices > 0 && !values)) return false;
    bool transpose = u->rows == 4 && u->columns == 4 && shader->kind == 1;
    int64_t registers = std::min<int64_t>(static_cast<int64_t>(matrices) * 4, u->registerCount);
    std::vector<double> regs(static_cast<size_t>(registers) * 4);
    for (int64_t r = 0; r < registers; ++r) {
        const float* m = values + (r / 4) * 16;
        int64_t k = r % 4;
        // Register 1 of a matrix takes floats 4 to 7, or floats 1, 5, 9 and 13 when transposed.
        for (int64_t j = 0; j < 4; ++j) regs[static_cast<size_t>(r * 4 + j)] = m[transpose ? k + 4 * j : 4 * k + j];
    }
    WriteRegisters(shader, *u, regs.data(), static_cast<int32_t>(registers));
    return true;
}
