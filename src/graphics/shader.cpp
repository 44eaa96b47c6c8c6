// Game shaders: the SHDR reader, compiling each record's two stages, the constant lists, lookups and
// the current shader.
#include "graphics/shader.h"

#include <cstring>

#include "data/game_file.h"
#include "graphics/batch.h"
#include "graphics/graphics_state.h"
#include "graphics/render_state.h"
#include "platform/console.h"
#include "platform/little_endian.h"
#include "port/gl_shader.h"
#include "script/runtime_error.h"
#include "script/slots.h"
#include "script/state_setters.h"

namespace {

// Flag in a record's kind word meaning that an extension block follows the attribute names. It is
// masked off before the kind is stored, so CShader::kind never carries it.
constexpr uint32_t kExtensionBit = 0x80000000u;
constexpr uint32_t kRecordWords = 11;        // name, kind, sources 1-8, attribute count
constexpr uint32_t kMaxAttributes = 1u << 16;  // far more than any stage has inputs
constexpr uint32_t kMaxShaders = 1u << 16;

ShaderState& S() { return g_Graphics.shaders; }

// A text at a file offset: 0 gives null; an offset outside the file, or a text with no end, fails.
bool TextAt(uint32_t offset, const char** text) {
    *text = nullptr;
    // A zero offset counts as success, so a record without a source still loads; Shader_Compile is
    // what turns the null text down.
    if (offset == 0) return true;
    return GameFile_Text(offset, text) && *text;
}

void ShaderObject_Release(ShaderObject* object) {
    if (!object) return;
    GLShader_Release(object->program);
    delete object;
}

// The pointers refer to text inside the loaded game file, and nothing here owns or frees them.
struct RecordFields {
    const char* name = nullptr;
    uint32_t kindWord = 0;
    const char* vertex = nullptr;
    const char* fragment = nullptr;
};

// Reads one record and steps over its attribute names and extension block; false when any part of it
// lies outside the file.
bool ReadRecord(uint32_t offset, RecordFields& out, const char** why) {
    const uint8_t* record = GameFile_Bytes(offset, kRecordWords * 4);
    if (!record) {
        *why = "record outside the file";
        return false;
    }
    // Only words 0, 1, 6, 7 and 10 are used below: name, kind, vertex source, fragment source and
    // attribute count.
    uint32_t words[kRecordWords];
    for (uint32_t i = 0; i < kRecordWords; ++i) words[i] = LE_ReadU32(record + i * 4);
    if (!TextAt(words[0], &out.name)) {
        *why = "name outside the file";
        return false;
    }
    out.kindWord = words[1];
    if (!TextAt(words[6], &out.vertex) || !TextAt(words[7], &out.fragment)) {
        *why = "source text outside the file";
        return false;
    }
    uint32_t attributes = words[10];
    // Widened to 64 bits because a damaged count times 4 can overflow 32. The count limit is
    // tested before the narrowing cast is used, so at most 262144 bytes reach GameFile_Bytes.
    uint64_t attributeBytes = static_cast<uint64_t>(attributes) * 4;
    if (attributes > kMaxAttributes || !GameFile_Bytes(offset + kRecordWords * 4,
                                                                static_cast<uint32_t>(attributeBytes))) {
        *why = "attribute count does not fit the file";
        return false;
    }
    if (out.kindWord & kExtensionBit) {
        // The block starts after the 44-byte record and the attribute words: a record at 1000 with
        // 3 attributes has it at 1000 + 44 + 12 = 1056. The sum is kept in 64 bits so that it
        // cannot wrap round to a low offset that looks valid.
        uint64_t at = static_cast<uint64_t>(offset) + kRecordWords * 4 + attributeBytes;
        const uint8_t* version = at <= UINT32_MAX ? GameFile_Bytes(static_cast<uint32_t>(at), 4) : nullptr;
        if (!version) {
            *why = "extension block outside the file";
            return false;
        }
        auto v = static_cast<int32_t>(LE_ReadU32(version));
        // The blobs belong to other targets: only their fields are stepped over.
        uint32_t fields = v >= 2 ? 12 : v >= 1 ? 9 : 1;
        // The field count includes the version word just read, so version 2 needs 48 bytes from
        // the start of the block and version 1 needs 36.
        if (!GameFile_Bytes(static_cast<uint32_t>(at), fields * 4)) {
            *why = "extension block outside the file";
            return false;
        }
    }
    return true;
}

// Sets the flag, text and stage together, since Shader_Bind reads all three for its report. A null
// text becomes an empty string.
void StoreError(CShader* shader, const char* text, uint8_t stage) {
    shader->hasError = true;
    shader->errorText = text ? text : "";
    shader->errorStage = stage;
}

// Appends one stage's constants to the joined list. The handle restarts at 0 for each stage, while
// the setters take the position in the joined list: after 3 vertex constants the first fragment
// constant has handle 0 but index 3.
void CopyUniforms(const std::vector<ShaderConstant>& constants, bool vertex, std::vector<SShaderUniform>& out) {
    int32_t handle = 0;
    for (const ShaderConstant& c : constants) {
        SShaderUniform u;
        u.name = c.name;
        u.handle = handle++;
        u.vertex = vertex ? 1 : 0;
        u.registerIndex = c.registerIndex;
        u.registerCount = c.registerCount;
        u.paramClass = c.paramClass;
        u.paramType = c.paramType;
        u.bytes = c.bytes;
        u.columns = c.columns;
        u.rows = c.rows;
        u.columnsTimesRows = c.columns * c.rows;
        u.elements = c.elements;
        u.byteOffset = c.byteOffset;
        u.firstComponent = c.firstComponent;
        u.componentsPerRegister = c.componentsPerRegister;
        u.storage = c.storage;
        out.push_back(std::move(u));
    }
}

// Gives the position in the joined uniform list, or -1 for no shader, no compiled form, no name or
// no match. The name with a leading underscore is searched through both stages first, and the
// plain name is tried only if that finds nothing. Vertex constants come first in the list, so they
// win when both stages share a name.
int32_t FindEntry(const CShader* shader, const char* name) {
    if (!shader || !shader->compiled || !name) return -1;
    const std::vector<SShaderUniform>& list = shader->compiled->uniforms;
    std::string underscored = std::string("_") + name;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == underscored) return static_cast<int32_t>(i);
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == name) return static_cast<int32_t>(i);
    }
    return -1;
}

// The setters called here write to the applied shader, not to the argument, so Shader_Apply has to
// store the new applied shader before calling this. A slot of -1 means the shader lacks that
// uniform, and its upload is left out.
void UploadBuiltins(CShader* shader) {
    const int32_t* slot = shader->builtinSlots;
    Shader_UploadMatrices(g_Graphics.matrices.m);
    const LightingState& lighting = g_Graphics.d3d.lighting;
    if (slot[kShaderSlotAmbientColour] >= 0) {
        auto word = static_cast<uint32_t>(lighting.ambientColour);
        double ambient[4];
        // The lowest byte becomes the first component: 0x00FF8000 gives 0, 128/255 (about 0.502),
        // 1 and 0.
        for (int i = 0; i < 4; ++i) ambient[i] = static_cast<double>((word >> (8 * i)) & 0xFF) / 255.0;
        Shader_SetUniformF(slot[kShaderSlotAmbientColour], 4, ambient);
    }
    float direction[kLightCount * 4], colour[kLightCount * 4], posRange[kLightCount * 4];
    for (int32_t i = 0; i < kLightCount; ++i) {
        const D3DLight& light = lighting.lights[i];
        for (int j = 0; j < 4; ++j) {
            direction[i * 4 + j] = light.direction[j];
            // Multiplying by the enabled value sends a light that is off as black, so the shader
            // needs no separate switch per light.
            colour[i * 4 + j] = light.colour[j] * light.enabled;
            posRange[i * 4 + j] = light.positionRange[j];
        }
    }
    // The literal 32 is the length of these arrays and must stay equal to kLightCount * 4.
    if (slot[kShaderSlotLightsDirection] >= 0) Shader_SetUniformFArray(slot[kShaderSlotLightsDirection], 32, direction);
    if (slot[kShaderSlotLightsColour] >= 0) Shader_SetUniformFArray(slot[kShaderSlotLightsColour], 32, colour);
    if (slot[kShaderSlotLightsPosRange] >= 0) Shader_SetUniformFArray(slot[kShaderSlotLightsPosRange], 32, posRange);
    if (slot[kShaderSlotLightingEnabled] >= 0) {
        double on = lighting.shaderLighting ? 1.0 : 0.0;
        Shader_SetUniformB(slot[kShaderSlotLightingEnabled], 1, &on);
    }
}

}  // namespace

// The device lets go of its shader before the programs are released, so it is not left holding a
// freed one. The state pointers are cleared as well, because they refer to the deleted table
// entries.
void Shader_FreeAll() {
    ShaderState& s = S();
    if (g_Graphics.device.device) GLDevice_SetShader(g_Graphics.device.device, nullptr);
    for (CShader* shader : s.table) {
        ShaderObject_Release(shader->compiled);
        delete shader;
    }
    s.table.clear();
    s.requested = s.applied = s.suspended = nullptr;
    s.pending = s.isSuspended = false;
    s.baseTextureStage = 0;
}

// The old table is dropped before any check, so a refused chunk leaves no shaders at all. A shader
// that fails to compile does not fail the load: it keeps its place in the table with its error
// stored.
bool Shader_Load(const uint8_t* body, uint32_t length, const uint8_t* /*base*/) {
    Shader_FreeAll();
    if (length < 4) {
        DebugConsole->Output("SHDR chunk damaged: no entry count\n");
        return false;
    }
    uint32_t count = LE_ReadU32(body);
    // The chunk must hold the count word and one offset per entry: a length of 12 allows at most 2
    // entries. The product is taken in 64 bits so that a huge count cannot wrap.
    if (count > kMaxShaders || static_cast<uint64_t>(count) * 4 + 4 > length) {
        DebugConsole->Output("SHDR chunk damaged: %u entries do not fit its %u bytes\n", count, length);
        return false;
    }
    // Every record is read before any is kept, so a damaged chunk adds nothing.
    std::vector<RecordFields> records;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = LE_ReadU32(body + 4 + i * 4);
        // An empty entry adds nothing to the table, so later shaders take lower indices: offsets
        // A, 0, B put B at index 1.
        if (offset == 0) continue;
        RecordFields fields;
        const char* why = "";
        if (!ReadRecord(offset, fields, &why)) {
            DebugConsole->Output("SHDR chunk damaged: entry %u: %s\n", i, why);
            return false;
        }
        records.push_back(fields);
    }
    for (const RecordFields& r : records) {
        CShader* shader = Shader_Add(r.name, static_cast<int32_t>(r.kindWord & ~kExtensionBit), r.vertex, r.fragment);
        // Shader_Compile returns false without storing an error only when a source is missing or
        // empty. That case gets a general error here, so that binding the shader still reports
        // something.
        if (!Shader_Compile(shader) && !shader->hasError) {
            DebugConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                                 shader->name.c_str());
            StoreError(shader, "Invalid shader", 0);
        }
    }
    return true;
}

// The index is the table size before the push, so it equals the shader's position. The name is
// copied, but the source pointers are kept as given and must stay valid until compiling is done.
CShader* Shader_Add(const char* name, int32_t kind, const char* vertexSource, const char* fragmentSource) {
    auto* shader = new CShader;
    shader->index = static_cast<int32_t>(S().table.size());
    shader->name = name ? name : "";
    shader->kind = kind;
    shader->vertexSource = vertexSource;
    shader->fragmentSource = fragmentSource;
    S().table.push_back(shader);
    return shader;
}

// Both stages must pass before anything is attached, so a failure leaves the compiled form as it
// was.
bool Shader_Compile(CShader* shader) {
    if (!shader) return false;
    if (!shader->vertexSource || !*shader->vertexSource || !shader->fragmentSource || !*shader->fragmentSource) {
        return false;
    }
    ShaderStageCompile stages[2];
    const char* sources[2] = {shader->vertexSource, shader->fragmentSource};
    for (int stage = 0; stage < 2; ++stage) {
        bool ok = ShaderCompile_Stage(sources[stage], strlen(sources[stage]), stage == 1, stages[stage]);
        // Any message, a warning included, fails the shader.
        if (!stages[stage].messages.empty()) {
            StoreError(shader, stages[stage].messages.c_str(), static_cast<uint8_t>(stage));
            DebugConsole->Output(stage == 0 ? "Error in vertex shader \"%s\":\n\n %s\n" : "Error in fragment shader \"%s\"\n\n %s\n",
                                 shader->name.c_str(), stages[stage].messages.c_str());
            return false;
        }
        if (!ok) {
            StoreError(shader, "D3DXCompile failed - result\n", static_cast<uint8_t>(stage));
            return false;
        }
    }
    // Without a device the program stays null, but the uniform list is still built, so lookups by
    // name work while WriteRegisters writes nothing.
    auto* object = new ShaderObject;
    if (g_Graphics.device.device) {
        const char* error = "";
        object->program = GLDevice_CreateShader(g_Graphics.device.device, stages[0].glsl.c_str(), stages[1].glsl.c_str(),
                                                stages[0].blockBytes, stages[1].blockBytes, &error);
        if (!object->program) {
            // This failure comes from creating the program out of both stages, and it is recorded
            // against the fragment stage.
            StoreError(shader, error, 1);
            DebugConsole->Output("Error in fragment shader \"%s\"\n\n %s\n", shader->name.c_str(), error);
            ShaderObject_Release(object);
            return false;
        }
    }
    // Vertex constants go in first; FindEntry's preference and the uniform indices handed out
    // depend on this order.
    CopyUniforms(stages[0].constants, true, object->uniforms);
    CopyUniforms(stages[1].constants, false, object->uniforms);
    shader->compiled = object;
    shader->hasError = false;
    shader->errorText.clear();
    // Must come after the compiled form is attached, since the lookups search its uniform list.
    Shader_FindBuiltinUniforms(shader);
    return true;
}

void Shader_FindBuiltinUniforms(CShader* shader) {
    if (!shader) return;
    int32_t* slot = shader->builtinSlots;
    // This slot holds a sampler register, used as the texture stage, while the other slots hold
    // positions in the uniform list for the setters.
    slot[kShaderSlotBaseTexture] = Shader_FindSampler(shader, "cl_BaseTexture");
    slot[kShaderSlotMatrices] = Shader_FindUniform(shader, "cl_Matrices");
    slot[kShaderSlotLightsDirection] = Shader_FindUniform(shader, "cl_Lights_Direction");
    slot[kShaderSlotLightsPosRange] = Shader_FindUniform(shader, "cl_Lights_PosRange");
    slot[kShaderSlotLightsColour] = Shader_FindUniform(shader, "cl_Lights_Colour");
    slot[kShaderSlotAmbientColour] = Shader_FindUniform(shader, "cl_AmbientColour");
    slot[kShaderSlotLightingEnabled] = Shader_FindUniform(shader, "cl_LightingEnabled");
}

int32_t Shader_FindUniform(const CShader* shader, const char* name) { return FindEntry(shader, name); }

int32_t Shader_FindSampler(const CShader* shader, const char* name) {
    int32_t entry = FindEntry(shader, name);
    return entry < 0 ? -1 : shader->compiled->uniforms[static_cast<size_t>(entry)].registerIndex;
}

CShader* Shader_Get(int32_t index) { return Shader_Exists(index) ? S().table[static_cast<size_t>(index)] : nullptr; }
bool Shader_Exists(int32_t index) { return index >= 0 && index < Shader_Count(); }
int32_t Shader_Count() { return static_cast<int32_t>(S().table.size()); }

int32_t Shader_TableFindByName(const char* name) {
    if (!name) return -1;
    for (const CShader* shader : S().table) {
        if (shader->name == name) return shader->index;
    }
    return -1;
}

// Only records the wish; the switch happens in Shader_Apply. Asking for B and then for the applied
// A again clears the pending mark, so no switch is made.
void Shader_SetRequested(CShader* shader) {
    ShaderState& s = S();
    if (shader == s.requested) return;
    s.requested = shader;
    s.pending = shader != s.applied;
}

// The batch is flushed first so that geometry already queued is drawn with the old shader. The
// applied pointer is then set before the upload, because the uniform setters write through it.
void Shader_Apply() {
    ShaderState& s = S();
    Graphics_FlushBatch();
    s.applied = s.requested;
    s.pending = false;
    Shader_Bind(s.applied);
    if (!s.applied) {
        s.baseTextureStage = 0;
        return;
    }
    // This is -1 when the shader has no cl_BaseTexture sampler, whereas having no shader gives
    // stage 0.
    s.baseTextureStage = s.applied->builtinSlots[kShaderSlotBaseTexture];
    if (s.applied->compiled) UploadBuiltins(s.applied);
}

void Shader_Bind(CShader* shader) {
    GLDevice* device = g_Graphics.device.device;
    if (!shader) {
        if (device) GLDevice_SetShader(device, nullptr);
        return;
    }
    // A shader with a stored error is reported and never handed to the device. The event type is
    // saved and put back around the report.
    if (shader->hasError) {
        // The report takes the shader's own heading.
        int32_t eventType = g_Script.run.eventType;
        Script_SetEventType(-1);
        Script_SetShaderError(shader->name.c_str(), shader->errorStage == 1);
        Code_RuntimeError(shader->errorText.c_str(), true);
        Script_SetEventType(eventType);
        Script_SetShaderError(nullptr, false);
        return;
    }
    if (device && shader->compiled) GLDevice_SetShader(device, shader->compiled->program);
}

int32_t Shader_BaseTextureStage() { return S().baseTextureStage; }

// Does nothing unless a compiled shader with cl_Matrices is applied. The five matrices are packed
// end to end, matrix i starting at float i * 16, which fills the 80 values.
void Shader_UploadMatrices(const Matrix4 matrices[5]) {
    CShader* applied = S().applied;
    if (!applied || !applied->compiled) return;
    int32_t slot = applied->builtinSlots[kShaderSlotMatrices];
    if (slot < 0) return;
    float values[80];
    for (int i = 0; i < 5; ++i) memcpy(values + i * 16, matrices[i].m, sizeof(float) * 16);
    Shader_SetUniformMatrixArray(slot, 5, values);
}

bool Shader_IsApplied() { return S().applied != nullptr; }

// Switches to no shader at once instead of waiting for the next apply, and remembers the applied
// one for Shader_Resume.
void Shader_Suspend() {
    ShaderState& s = S();
    s.suspended = s.applied;
    s.isSuspended = true;
    Shader_SetRequested(nullptr);
    if (s.pending) Shader_Apply();
}

void Shader_Resume() {
    ShaderState& s = S();
    // The flag is tested rather than the pointer, because a null suspended shader is a normal
    // state: none was applied when the suspension began.
    if (!s.isSuspended) return;
    s.isSuspended = false;
    Shader_SetRequested(s.suspended);
    s.suspended = nullptr;
    if (s.pending) Shader_Apply();
}
