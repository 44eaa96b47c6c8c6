// The "Shaders.." family. Every failure is a non-fatal runtime error after which the built-in returns
// its preset result.
#include "graphics/builtins_shader.h"

#include <cmath>
#include <vector>

#include "graphics/batch.h"
#include "graphics/device_state.h"
#include "graphics/graphics_state.h"
#include "graphics/shader.h"
#include "graphics/texture_device.h"
#include "graphics/texture_table.h"
#include "graphics/tpage.h"
#include "platform/crt.h"
#include "script/array.h"
#include "script/function_table.h"
#include "script/runtime_error.h"
#include "script/value.h"

namespace {

// Script-callable wrappers that choose shaders, look up and set uniforms, and bind textures to
// stages. A wrapper presets its result, checks argument count and kinds, then acts. Choosing a
// shader records a request, and ApplyPending turns a pending request into the active shader. The
// uniform setters flush the batch, apply any pending shader and only then write, so earlier
// geometry keeps its old values and the new ones go to the requested shader. Texture arguments are
// resolved in one place, shared by stage binding and the texel-size queries.
uint32_t KindOf(const RValue& v) { return v.kind & RVALUE_KIND_MASK; }
bool IsReal(const RValue& v) { return KindOf(v) == VALUE_REAL; }
bool IsString(const RValue& v) { return KindOf(v) == VALUE_STRING; }
bool IsArray(const RValue& v) { return KindOf(v) == VALUE_ARRAY; }

// It returns nothing, so the void callers can write "return Fail(...)" to report and leave in one
// statement. The script continues afterwards, which is why results are preset before the checks.
void Fail(const char* message) { Code_RuntimeError(message, false); }

// A real as an index: truncated, anything outside int32 (NaN included) as -2, which names nothing.
int32_t Index(double v) {
    // NaN needs its own test because comparisons with it are false. The lower bound is one below
    // the int32 minimum since truncation moves towards zero: -2147483648.5 still becomes
    // -2147483648. The fallback is -2 and not -1 because -1 is a real request in F_ShaderSet.
    if (std::isnan(v) || v >= 2147483648.0 || v <= -2147483649.0) return -2;
    return static_cast<int32_t>(std::trunc(v));
}

// Called before uniforms are written, so that a shader requested but not yet applied becomes
// active first.
void ApplyPending() {
    if (g_Graphics.shaders.pending) Shader_Apply();
}

// The first row of an array argument (null: none or empty).
const RValueArrayRow* FirstRow(const RValue& v) {
    // The caller must have checked that the value is an array, since the union is read without a
    // test. Rows after the first are ignored.
    const RValueArray* a = v.val.array;
    if (!a || a->rowCount < 1 || !a->rows) return nullptr;
    return &a->rows[0];
}

// Array elements are converted leniently: a kind not listed, such as a string, counts as 0 and
// raises no error. A bool keeps its value in the real field, so it shares that case.
double ElementReal(const RValue& v) {
    switch (KindOf(v)) {
        case VALUE_REAL:
        case VALUE_BOOL: return v.val.real;
        case VALUE_INT32: return v.val.int32;
        case VALUE_INT64: return static_cast<double>(v.val.int64);
        default: return 0.0;
    }
}

// Sets one uniform from 1 to 4 separate numbers, hence 2 to 5 arguments with the uniform's index
// first. All arguments are checked before anything is flushed or applied, so a bad call leaves the
// drawing state alone.
void SetUniformValues(int32_t argc, RValue* args, const char* countMessage, bool ints) {
    if (argc < 2 || argc > 5) return Fail(countMessage);
    for (int32_t i = 0; i < argc; ++i) {
        if (!IsReal(*Arg_Value(argc, args, i))) return Fail("Illegal argument type");
    }
    // Geometry already batched has to be drawn with the old uniform values, so the flush comes
    // before both the shader change and the write.
    Graphics_FlushBatch();
    ApplyPending();
    double values[4] = {};
    // Argument 0 is the uniform, so the values shift down by one: with argc 4, arguments 1 to 3
    // land in values[0] to values[2] and the count passed on is 3.
    for (int32_t i = 1; i < argc; ++i) values[i - 1] = Arg_Value(argc, args, i)->val.real;
    int32_t uniform = Index(Arg_Value(argc, args, 0)->val.real);
    if (ints) Shader_SetUniformI(uniform, argc - 1, values);
    else Shader_SetUniformF(uniform, argc - 1, values);
}

void SetUniformArray(int32_t argc, RValue* args, bool ints) {
    if (argc < 2 || !IsReal(*Arg_Value(argc, args, 0)) || !IsArray(*Arg_Value(argc, args, 1))) return Fail("Illegal argument type");
    Graphics_FlushBatch();
    ApplyPending();
    const RValueArrayRow* row = FirstRow(*Arg_Value(argc, args, 1));
    int32_t count = row ? row->length : 0;
    // A null row gives a count of 0, so the first test stops the second from dereferencing it. By
    // this point the flush and any pending shader have already taken effect, and the error does
    // not undo them.
    if (count <= 0 || !row->values) return Fail("Illegal array count");
    int32_t uniform = Index(Arg_Value(argc, args, 0)->val.real);
    if (ints) {
        std::vector<int32_t> values(static_cast<size_t>(count));
        // Elements are converted by the runtime's own double-to-integer routine and not by Index,
        // so the -2 fallback does not apply to uniform data.
        for (int32_t i = 0; i < count; ++i) values[static_cast<size_t>(i)] = Crt_DoubleToInt32(ElementReal(row->values[i]));
        Shader_SetUniformIArray(uniform, count, values.data());
    } else {
        std::vector<float> values(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) values[static_cast<size_t>(i)] = static_cast<float>(ElementReal(row->values[i]));
        Shader_SetUniformFArray(uniform, count, values.data());
    }
}

// A texture argument: the texture record it names (an existing id, or a page entry holding one);
// *unbind is set for -1 and the other values up to the table's size.
GRTexture* ResolveTexture(int32_t argc, const RValue* args, int32_t index, bool* unbind) {
    *unbind = false;
    intptr_t v = Arg_PtrOrInt(argc, args, index);
    // The range test comes before the narrowing cast. Otherwise a 64-bit pointer could be cut down
    // to a small number that happens to match an existing texture id.
    if (v >= INT32_MIN && v <= INT32_MAX && Texture_Exists(static_cast<int32_t>(v))) {
        return Texture_GetHandle(static_cast<int32_t>(v));
    }
    if (const TPageEntry* entry = TextureHandle_PageEntry(static_cast<int64_t>(v))) {
        // If the page entry's texture does not exist, null is returned with *unbind still false,
        // so F_TextureSetStage leaves the stage as it was.
        return Texture_Exists(entry->texture) ? Texture_GetHandle(entry->texture) : nullptr;
    }
    // Existing ids have returned by now, so this catches -1 and unused numbers. With a table size
    // of 10, an unused id 4 or the value 10 asks for an unbind, while 11 or -2 does not.
    if (v >= -1 && v <= Texture_Count()) *unbind = true;
    return nullptr;
}

bool TextureKindOk(const RValue& v) {
    uint32_t k = KindOf(v);
    return k == VALUE_REAL || k == VALUE_PTR || k == VALUE_INT32 || k == VALUE_INT64;
}

// The result stays 1.0 when the argument is missing, of the wrong kind or names no texture, and no
// error is raised. A width of 256 gives 1 / 256 = 0.00390625. The size test also keeps the
// division away from zero.
void TexelSize(RValue& result, int32_t argc, RValue* args, bool width) {
    Result_Real(result, 1.0);
    if (argc < 1 || !TextureKindOk(*Arg_Value(argc, args, 0))) return;
    bool unbind = false;
    GRTexture* texture = ResolveTexture(argc, args, 0, &unbind);
    if (!texture) return;
    int32_t size = width ? GRTexture_Width(texture) : GRTexture_Height(texture);
    if (size > 0) Result_Real(result, 1.0 / size);
}

// The -1 rows take a varying number of arguments, and SetUniformValues checks that number itself.
// Row order matters to the users of the table, so a new row must not be slipped in between
// existing ones.
constexpr BuiltinEntry kShaderFunctions[] = {
    {"shader_set", F_ShaderSet, 1, 0},
    {"shader_reset", F_ShaderReset, 1, 0},
    {"shader_get_uniform", F_ShaderGetUniform, 2, 0},
    {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2, 0},
    {"shader_set_uniform_i", F_ShaderSetUniformI, -1, 0},
    {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2, 0},
    {"shader_set_uniform_f", F_ShaderSetUniformF, -1, 0},
    {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2, 0},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1, 0},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2, 0},
    {"shader_is_compiled", F_ShaderIsCompiled, 1, 0},
    {"shaders_are_supported", F_ShadersAreSupported, 0, 0},
    {"texture_set_stage", F_TextureSetStage, 2, 0},
    {"texture_get_texel_width", F_TextureGetTexelWidth, 1, 0},
    {"texture_get_texel_height", F_TextureGetTexelHeight, 1, 0},
};

}  // namespace

CL_BUILTIN(F_ShaderSet) {
    Result_Real(result, -1.0);
    if (argc != 1) return Fail("shader_set: Illegal argument count");
    if (!IsReal(*Arg_Value(argc, args, 0))) return Fail("Illegal argument type");
    int32_t index = Index(Arg_Value(argc, args, 0)->val.real);
    // The comparison is made after truncation, so -1.5 also clears the shader. A number Index
    // cannot represent becomes -2 and goes on to the existence check.
    if (index == -1) {
        Shader_SetRequested(nullptr);
    } else if (Shader_Exists(index)) {
        Shader_SetRequested(Shader_Get(index));
    } else {
        return Fail("Illegal shader handle");
    }
    ApplyPending();
}

CL_BUILTIN(F_ShaderReset) {
    Result_Real(result, -1.0);
    if (argc != 0) return Fail("shader_set: Illegal argument count");
    // The flush comes first so that batched geometry is drawn while the old shader is still
    // active.
    Graphics_FlushBatch();
    Shader_SetRequested(nullptr);
    ApplyPending();
}

// Shared lookup for uniforms and samplers; the flag picks which one is searched. The shader is
// named by the first argument and need not be the active one. On any failure the preset -1
// remains.
static void FindIn(RValue& result, int32_t argc, RValue* args, const char* countMessage, bool sampler) {
    Result_Real(result, -1.0);
    if (argc != 2) return Fail(countMessage);
    if (!IsReal(*Arg_Value(argc, args, 0)) || !IsString(*Arg_Value(argc, args, 1))) return Fail("Illegal argument type");
    CShader* shader = Shader_Get(Index(Arg_Value(argc, args, 0)->val.real));
    if (!shader) return Fail("Illegal shader handle");
    const char* name = Arg_String(argc, args, 1);
    Result_Real(result, sampler ? Shader_FindSampler(shader, name) : Shader_FindUniform(shader, name));
}

CL_BUILTIN(F_ShaderGetUniform) { FindIn(result, argc, args, "shader_get_uniform: Illegal argument count", false); }
CL_BUILTIN(F_ShaderGetSamplerIndex) {
    FindIn(result, argc, args, "shader_get_sampler_index: Illegal argument count", true);
}

CL_BUILTIN(F_ShaderSetUniformI) {
    Result_Real(result, -1.0);
    SetUniformValues(argc, args, "shader_set_uniform_i: Illegal argument count", true);
}
CL_BUILTIN(F_ShaderSetUniformF) {
    Result_Real(result, -1.0);
    SetUniformValues(argc, args, "shader_set_uniform_f: Illegal argument count", false);
}
CL_BUILTIN(F_ShaderSetUniformIArray) {
    Result_Real(result, -1.0);
    SetUniformArray(argc, args, true);
}
CL_BUILTIN(F_ShaderSetUniformFArray) {
    Result_Real(result, -1.0);
    SetUniformArray(argc, args, false);
}

CL_BUILTIN(F_ShaderSetUniformMatrix) {
    Result_Real(result, -1.0);
    if (argc < 1 || !IsReal(*Arg_Value(argc, args, 0))) return Fail("Illegal argument type");
    Graphics_FlushBatch();
    ApplyPending();
    // The script supplies only the uniform; the data is the current world matrix, sent as an array
    // of one.
    Shader_SetUniformMatrixArray(Index(Arg_Value(argc, args, 0)->val.real), 1, g_Graphics.matrices.m[kMatrixWorld].m);
}

CL_BUILTIN(F_ShaderSetUniformMatrixArray) {
    Result_Real(result, -1.0);
    if (argc != 2) return Fail("shader_set_uniform_matrix: Illegal argument count");
    if (!IsReal(*Arg_Value(argc, args, 0)) || !IsArray(*Arg_Value(argc, args, 1))) return Fail("Illegal argument type");
    Graphics_FlushBatch();
    ApplyPending();
    const RValueArrayRow* row = FirstRow(*Arg_Value(argc, args, 1));
    int32_t count = row && row->values ? row->length : 0;
    if (count < 16) return Fail("Illegal array count");
    // A matrix takes 16 numbers and an incomplete one at the end is dropped: 40 elements become
    // 32, or two matrices. The check above ensures that at least one is left.
    count -= count % 16;
    std::vector<float> values(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) values[static_cast<size_t>(i)] = static_cast<float>(ElementReal(row->values[i]));
    Shader_SetUniformMatrixArray(Index(Arg_Value(argc, args, 0)->val.real), count / 16, values.data());
}

CL_BUILTIN(F_ShaderIsCompiled) {
    Result_Real(result, 0.0);
    if (argc != 1) return Fail("shader_set: Illegal argument count");
    if (!IsReal(*Arg_Value(argc, args, 0))) return Fail("Illegal argument type");
    CShader* shader = Shader_Get(Index(Arg_Value(argc, args, 0)->val.real));
    if (!shader) return Fail("Illegal shader handle");
    // The preset 0 also covers the error paths, so a script sees 0 both for a bad handle and for a
    // shader that has an error.
    Result_Real(result, shader->hasError ? 0.0 : 1.0);
}

CL_BUILTIN(F_ShadersAreSupported) {
    Result_Real(result, 0.0);
    if (argc != 0) return Fail("shaders_are_supported: Illegal argument count");
    Result_Real(result, Graphics_ShaderModelSupported() ? 1.0 : 0.0);
}

CL_BUILTIN(F_TextureSetStage) {
    Result_Real(result, -1.0);
    if (argc != 2) return Fail("texture_set_stage: Illegal argument count");
    if (!IsReal(*Arg_Value(argc, args, 0)) || !TextureKindOk(*Arg_Value(argc, args, 1))) return Fail("Illegal argument type");
    // The range is checked on the number as given (-0.5 and 8.5 are outside); only then is it truncated.
    const double stageValue = Arg_Value(argc, args, 0)->val.real;
    // A stage out of range is ignored without an error, and the result stays -1.
    if (stageValue < 0.0 || stageValue > 8.0) return;
    const int32_t stage = Index(stageValue);
    Graphics_FlushBatch();
    bool unbind = false;
    GRTexture* texture = ResolveTexture(argc, args, 1, &unbind);
    // There are three outcomes: a resolved texture is bound, an unbind request clears the stage,
    // and anything else leaves the current binding in place.
    if (texture) GRTexture_Bind(stage, texture);
    else if (unbind) GRTexture_Bind(stage, nullptr);
}

CL_BUILTIN(F_TextureGetTexelWidth) { TexelSize(result, argc, args, true); }
CL_BUILTIN(F_TextureGetTexelHeight) { TexelSize(result, argc, args, false); }

const BuiltinEntry* ShaderFunctions_Table(size_t* count) {
    *count = sizeof(kShaderFunctions) / sizeof(kShaderFunctions[0]);
    return kShaderFunctions;
}

// The span refers to the static table, so it stays valid for the whole run and nothing has to be
// freed.
std::span<const BuiltinEntry> Shader_BuiltinRows() { return kShaderFunctions; }
