// Game shader programs: linking, constant blocks as uniform buffers, and their use at draw time.
#include "port/gl_shader.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "port/gl_device_impl.h"
#include "port/shader_compile.h"

namespace {

// Turns a pair of GLSL stages into one linked program, keeps a byte copy of each stage's
// constants, and sends the copies to uniform buffers at draw time. Index 0 is the vertex stage and
// 1 the fragment stage in the byte copies, the buffers, the dirty flags and the binding points
// alike. Setting a shader just records it; GLShader_PrepareDraw binds it. The device's
// currentProgram ties this together: -2 means a game program is bound, and -1 forces the next draw
// to bind again.
std::string g_LastError;  // the text GLDevice_CreateShader hands out

// Returns 0 on failure, with the driver's log left in g_LastError and the shader object already
// deleted.
GLuint CompileStage(GLenum kind, const char* text) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(shader, sizeof(log) - 1, nullptr, log);
        g_LastError = log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GLShader* GLDevice_CreateShader(GLDevice* device, const char* vertexGlsl, const char* fragmentGlsl,
                                uint32_t vertexBlockBytes, uint32_t fragmentBlockBytes, const char** error) {
    g_LastError.clear();
    if (error) *error = "";
    if (!device || !vertexGlsl || !fragmentGlsl || !GLDevice_Wake(device)) return nullptr;
    GLuint v = CompileStage(GL_VERTEX_SHADER, vertexGlsl);
    // The fragment stage is compiled only after the vertex stage succeeds, so the log handed out
    // belongs to the first stage that failed.
    GLuint f = v ? CompileStage(GL_FRAGMENT_SHADER, fragmentGlsl) : 0;
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (error) *error = g_LastError.c_str();
        return nullptr;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, v);
    glAttachShader(program, f);
    // Output locations take effect at link time, so this has to come before glLinkProgram.
    glBindFragDataLocation(program, 0, "_entryPointOutput");
    glLinkProgram(program);
    // An attached shader is only marked for deletion here; GL frees it when the program goes.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof(log) - 1, nullptr, log);
        g_LastError = log;
        if (error) *error = g_LastError.c_str();
        glDeleteProgram(program);
        return nullptr;
    }
    auto* s = new GLShader;
    s->device = device;
    s->program = program;
    s->pixelFix = glGetUniformLocation(program, "cl_PixelFix");
    // glUniform1i writes to the program in use, so it is bound here, and the device's record of
    // the bound program no longer holds.
    glUseProgram(program);
    device->currentProgram = -1;
    // Each sampler reads the texture stage its name gives; one past the last stage reads a unit that never
    // holds a texture, as an unbound sampler does.
    GLint uniforms = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    size_t prefix = strlen(kShaderSamplerPrefix);
    for (GLint i = 0; i < uniforms; ++i) {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof(name) - 1, nullptr, &size, &type, name);
        if (strncmp(name, kShaderSamplerPrefix, prefix) != 0) continue;
        int stage = atoi(name + prefix);
        glUniform1i(glGetUniformLocation(program, name), stage >= 0 && stage < kGLMaxStages ? stage : kGLMaxStages);
    }
    const char* blockNames[2] = {kShaderVertexBlock, kShaderFragmentBlock};
    uint32_t blockBytes[2] = {vertexBlockBytes, fragmentBlockBytes};
    for (int b = 0; b < 2; ++b) {
        GLuint index = glGetUniformBlockIndex(program, blockNames[b]);
        if (index == GL_INVALID_INDEX) continue;
        GLint size = 0;
        glGetActiveUniformBlockiv(program, index, GL_UNIFORM_BLOCK_DATA_SIZE, &size);
        // The larger size wins: 64 from the caller and 80 from the driver give 80, since GL needs
        // the whole block backed; 256 against 80 keeps 256, so the caller's writes still fit.
        uint32_t bytes = std::max<uint32_t>(blockBytes[b], static_cast<uint32_t>(std::max(size, 0)));
        s->blocks[b].assign(bytes, 0);
        glUniformBlockBinding(program, index, static_cast<GLuint>(b));
        glGenBuffers(1, &s->blockBuffers[b]);
        glBindBuffer(GL_UNIFORM_BUFFER, s->blockBuffers[b]);
        // The buffer starts with the same zeros as the byte copy, so nothing has to be marked
        // dirty yet.
        glBufferData(GL_UNIFORM_BUFFER, bytes, s->blocks[b].data(), GL_DYNAMIC_DRAW);
        glBindBuffer(GL_UNIFORM_BUFFER, 0);
    }
    return s;
}

void GLShader_Release(GLShader* s) {
    if (!s) return;
    if (s->device && s->device->shader == s) s->device->shader = nullptr;
    if (s->device) s->device->currentProgram = -1;
    glDeleteBuffers(2, s->blockBuffers);
    glDeleteProgram(s->program);
    delete s;
}

void GLDevice_SetShader(GLDevice* d, GLShader* s) {
    if (!d || d->shader == s) return;
    d->shader = s;
    // The value -2 does not say which game program is bound, so without this reset a switch from
    // one shader to another would go on drawing with the first.
    d->currentProgram = -1;
    d->dirty |= gl_dirty::kUniforms;
}

GLShader* GLDevice_GetShader(GLDevice* d) { return d ? d->shader : nullptr; }

// Changes the byte copy alone. With a 64-byte block, 32 bytes at offset 48 are cut to 16 and 16 is
// returned. The offset test comes first so that the subtraction cannot wrap.
uint32_t GLShader_WriteConstants(GLShader* s, bool vertex, uint32_t offset, const void* data, uint32_t bytes) {
    if (!s || !data) return 0;
    std::vector<uint8_t>& block = s->blocks[vertex ? 0 : 1];
    if (offset >= block.size()) return 0;
    uint32_t n = std::min<uint32_t>(bytes, static_cast<uint32_t>(block.size()) - offset);
    memcpy(block.data() + offset, data, n);
    if (n) s->blockDirty[vertex ? 0 : 1] = true;
    return n;
}

// Reads the byte copy, so it also sees writes that no draw has sent yet.
uint32_t GLShader_ReadConstants(const GLShader* s, bool vertex, uint32_t offset, void* out, uint32_t bytes) {
    if (!s || !out) return 0;
    const std::vector<uint8_t>& block = s->blocks[vertex ? 0 : 1];
    if (offset >= block.size()) return 0;
    uint32_t n = std::min<uint32_t>(bytes, static_cast<uint32_t>(block.size()) - offset);
    memcpy(out, block.data() + offset, n);
    return n;
}

uint32_t GLShader_BlockBytes(const GLShader* s, bool vertex) {
    return s ? static_cast<uint32_t>(s->blocks[vertex ? 0 : 1].size()) : 0;
}

void GLShader_PrepareDraw(GLDevice* d, GLShader* s) {
    if (d->currentProgram != -2) {
        glUseProgram(s->program);
        d->currentProgram = -2;
    }
    // An empty viewport counts as one pixel, which avoids a division by zero; 800 wide gives
    // 0.00125.
    float vw = d->viewport.width > 0 ? static_cast<float>(d->viewport.width) : 1.0f;
    float vh = d->viewport.height > 0 ? static_cast<float>(d->viewport.height) : 1.0f;
    glUniform2f(s->pixelFix, 1.0f / vw, 1.0f / vh);
    for (int b = 0; b < 2; ++b) {
        if (!s->blockBuffers[b]) continue;
        // However many writes came since the last draw, the block is sent once, whole.
        if (s->blockDirty[b]) {
            glBindBuffer(GL_UNIFORM_BUFFER, s->blockBuffers[b]);
            glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(s->blocks[b].size()), s->blocks[b].data());
            s->blockDirty[b] = false;
        }
        // Binding points belong to the context, not the program, so another shader's buffers may
        // sit there and each draw binds its own.
        glBindBufferBase(GL_UNIFORM_BUFFER, static_cast<GLuint>(b), s->blockBuffers[b]);
    }
}
