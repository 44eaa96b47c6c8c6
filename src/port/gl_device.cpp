// The OpenGL device: context, states, transforms, clears, drawing and present.
#include <SDL.h>

#include <cstring>

#include "port/gl_device_impl.h"
#include "port/keep_loaded.h"
#include "port/window.h"

namespace {

// The stream of drawing from caller memory gets its storage at its first use: most games draw from
// vertex buffers only, and the driver fills a buffer's whole storage when it is made.
constexpr uint32_t kStreamBytes = 4u << 20;

Matrix4 Identity() {
    Matrix4 m{};
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
    return m;
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

void SetDefaultStates(GLDevice* d) {
    memset(d->renderStates, 0, sizeof(d->renderStates));
    uint32_t* rs = d->renderStates;
    rs[gl_rs::kZEnable] = 1;
    rs[gl_rs::kFillMode] = gl_fill::kSolid;
    rs[gl_rs::kShadeMode] = gl_shade::kGouraud;
    rs[gl_rs::kZWriteEnable] = 1;
    rs[gl_rs::kSrcBlend] = gl_blend::kOne;
    rs[gl_rs::kDestBlend] = gl_blend::kZero;
    rs[gl_rs::kCullMode] = gl_cull::kCCW;
    rs[gl_rs::kZFunc] = gl_cmp::kLessEqual;
    rs[gl_rs::kAlphaFunc] = gl_cmp::kAlways;
    rs[gl_rs::kFogStart] = FloatBits(0.0f);
    rs[gl_rs::kFogEnd] = FloatBits(1.0f);
    rs[gl_rs::kFogDensity] = FloatBits(1.0f);
    rs[gl_rs::kStencilFail] = gl_stencilop::kKeep;
    rs[gl_rs::kStencilZFail] = gl_stencilop::kKeep;
    rs[gl_rs::kStencilPass] = gl_stencilop::kKeep;
    rs[gl_rs::kStencilFunc] = gl_cmp::kAlways;
    rs[gl_rs::kStencilMask] = 0xFFFFFFFFu;
    rs[gl_rs::kStencilWriteMask] = 0xFFFFFFFFu;
    rs[gl_rs::kLighting] = 1;
    rs[gl_rs::kColorWriteEnable] = 0xF;
    rs[gl_rs::kBlendFactor] = 0xFFFFFFFFu;
    for (int s = 0; s < kGLMaxStages; ++s) {
        uint32_t* ss = d->samplerStates[s];
        memset(ss, 0, sizeof(d->samplerStates[s]));
        ss[gl_samp::kAddressU] = gl_address::kWrap;
        ss[gl_samp::kAddressV] = gl_address::kWrap;
        ss[gl_samp::kMagFilter] = gl_filter::kPoint;
        ss[gl_samp::kMinFilter] = gl_filter::kPoint;
    }
}

GLenum CompareFunc(uint32_t code) {
    switch (code) {
        case gl_cmp::kNever: return GL_NEVER;
        case gl_cmp::kLess: return GL_LESS;
        case gl_cmp::kEqual: return GL_EQUAL;
        case gl_cmp::kLessEqual: return GL_LEQUAL;
        case gl_cmp::kGreater: return GL_GREATER;
        case gl_cmp::kNotEqual: return GL_NOTEQUAL;
        case gl_cmp::kGreaterEqual: return GL_GEQUAL;
        default: return GL_ALWAYS;
    }
}

GLenum StencilOp(uint32_t code) {
    switch (code) {
        case gl_stencilop::kZero: return GL_ZERO;
        case gl_stencilop::kReplace: return GL_REPLACE;
        case gl_stencilop::kIncrSat: return GL_INCR;
        case gl_stencilop::kDecrSat: return GL_DECR;
        case gl_stencilop::kInvert: return GL_INVERT;
        case gl_stencilop::kIncr: return GL_INCR_WRAP;
        case gl_stencilop::kDecr: return GL_DECR_WRAP;
        default: return GL_KEEP;
    }
}

GLenum BlendFactor(uint32_t code) {
    switch (code) {
        case gl_blend::kZero: return GL_ZERO;
        case gl_blend::kOne: return GL_ONE;
        case gl_blend::kSrcColor: return GL_SRC_COLOR;
        case gl_blend::kInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case gl_blend::kSrcAlpha: return GL_SRC_ALPHA;
        case gl_blend::kInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case gl_blend::kDestAlpha: return GL_DST_ALPHA;
        case gl_blend::kInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case gl_blend::kDestColor: return GL_DST_COLOR;
        case gl_blend::kInvDestColor: return GL_ONE_MINUS_DST_COLOR;
        case gl_blend::kSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
        case gl_blend::kBlendFactor: return GL_CONSTANT_COLOR;
        case gl_blend::kInvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
        // No second colour output exists in fixed-function drawing: the first stands in.
        case gl_blend::kSrcColor2: return GL_SRC_COLOR;
        case gl_blend::kInvSrcColor2: return GL_ONE_MINUS_SRC_COLOR;
        default: return GL_ZERO;
    }
}

uint32_t DirtyGroupOf(uint32_t state) {
    switch (state) {
        case gl_rs::kAlphaBlendEnable:
        case gl_rs::kSrcBlend:
        case gl_rs::kDestBlend:
        case gl_rs::kBlendFactor: return gl_dirty::kBlend;
        case gl_rs::kZEnable:
        case gl_rs::kZWriteEnable:
        case gl_rs::kZFunc: return gl_dirty::kDepth;
        case gl_rs::kStencilEnable:
        case gl_rs::kStencilFail:
        case gl_rs::kStencilZFail:
        case gl_rs::kStencilPass:
        case gl_rs::kStencilFunc:
        case gl_rs::kStencilRef:
        case gl_rs::kStencilMask:
        case gl_rs::kStencilWriteMask: return gl_dirty::kStencil;
        case gl_rs::kCullMode: return gl_dirty::kCull;
        case gl_rs::kFillMode: return gl_dirty::kFill;
        case gl_rs::kColorWriteEnable: return gl_dirty::kColourMask;
        default: return gl_dirty::kUniforms;
    }
}

void ApplyStates(GLDevice* d) {
    const uint32_t* rs = d->renderStates;
    uint32_t dirty = d->dirty;
    if (dirty & gl_dirty::kTargets) GLTargets_Apply(d);
    if (dirty & gl_dirty::kViewport) {
        const GLViewport& v = d->viewport;
        // Row 0 of every target is the top row, so the viewport's y is the row as given.
        glViewport(v.x, v.y, v.width, v.height);
        glDepthRange(v.minZ, v.maxZ);
    }
    if (dirty & gl_dirty::kBlend) {
        if (rs[gl_rs::kAlphaBlendEnable]) glEnable(GL_BLEND);
        else glDisable(GL_BLEND);
        uint32_t src = rs[gl_rs::kSrcBlend], dst = rs[gl_rs::kDestBlend];
        GLenum s = BlendFactor(src), t = BlendFactor(dst);
        if (src == gl_blend::kBothSrcAlpha) s = GL_SRC_ALPHA, t = GL_ONE_MINUS_SRC_ALPHA;
        if (src == gl_blend::kBothInvSrcAlpha) s = GL_ONE_MINUS_SRC_ALPHA, t = GL_SRC_ALPHA;
        glBlendFunc(s, t);
        uint32_t f = rs[gl_rs::kBlendFactor];
        glBlendColor(static_cast<float>((f >> 16) & 0xFF) / 255.0f, static_cast<float>((f >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(f & 0xFF) / 255.0f, static_cast<float>(f >> 24) / 255.0f);
    }
    if (dirty & gl_dirty::kDepth) {
        if (rs[gl_rs::kZEnable]) glEnable(GL_DEPTH_TEST);
        else glDisable(GL_DEPTH_TEST);
        glDepthMask(rs[gl_rs::kZWriteEnable] ? GL_TRUE : GL_FALSE);
        glDepthFunc(CompareFunc(rs[gl_rs::kZFunc]));
    }
    if (dirty & gl_dirty::kStencil) {
        if (rs[gl_rs::kStencilEnable]) glEnable(GL_STENCIL_TEST);
        else glDisable(GL_STENCIL_TEST);
        glStencilFunc(CompareFunc(rs[gl_rs::kStencilFunc]), static_cast<GLint>(rs[gl_rs::kStencilRef]),
                      rs[gl_rs::kStencilMask]);
        glStencilOp(StencilOp(rs[gl_rs::kStencilFail]), StencilOp(rs[gl_rs::kStencilZFail]),
                    StencilOp(rs[gl_rs::kStencilPass]));
        glStencilMask(rs[gl_rs::kStencilWriteMask]);
    }
    if (dirty & gl_dirty::kCull) {
        // Rows run top-down in every target, so GL's window y points down as on the original
        // screen, and a face that looks clockwise there has GL's counter-clockwise (positive) area.
        uint32_t cull = rs[gl_rs::kCullMode];
        if (cull == gl_cull::kCW || cull == gl_cull::kCCW) {
            glEnable(GL_CULL_FACE);
            glCullFace(GL_BACK);
            glFrontFace(cull == gl_cull::kCCW ? GL_CCW : GL_CW);
        } else {
            glDisable(GL_CULL_FACE);
        }
    }
    if (dirty & gl_dirty::kFill) {
        uint32_t fill = rs[gl_rs::kFillMode];
        glPolygonMode(GL_FRONT_AND_BACK, fill == gl_fill::kPoint ? GL_POINT
                                         : fill == gl_fill::kWireframe ? GL_LINE : GL_FILL);
    }
    if (dirty & gl_dirty::kColourMask) {
        uint32_t mask = rs[gl_rs::kColorWriteEnable];
        glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    }
    if (dirty & gl_dirty::kSamplers) {
        for (int s = 0; s < kGLMaxStages; ++s) {
            const uint32_t* ss = d->samplerStates[s];
            auto wrap = [](uint32_t a) -> GLint {
                return a == gl_address::kClamp   ? GL_CLAMP_TO_EDGE
                       : a == gl_address::kMirror ? GL_MIRRORED_REPEAT
                       : a == gl_address::kBorder ? GL_CLAMP_TO_BORDER : GL_REPEAT;
            };
            glSamplerParameteri(d->samplers[s], GL_TEXTURE_WRAP_S, wrap(ss[gl_samp::kAddressU]));
            glSamplerParameteri(d->samplers[s], GL_TEXTURE_WRAP_T, wrap(ss[gl_samp::kAddressV]));
            glSamplerParameteri(d->samplers[s], GL_TEXTURE_MAG_FILTER,
                                ss[gl_samp::kMagFilter] == gl_filter::kLinear ? GL_LINEAR : GL_NEAREST);
            glSamplerParameteri(d->samplers[s], GL_TEXTURE_MIN_FILTER,
                                ss[gl_samp::kMinFilter] == gl_filter::kLinear ? GL_LINEAR : GL_NEAREST);
        }
    }
    if (dirty & gl_dirty::kTextures) {
        for (int s = 0; s < kGLMaxStages; ++s) {
            glActiveTexture(GL_TEXTURE0 + s);
            glBindTexture(GL_TEXTURE_2D, d->textures[s] ? d->textures[s]->texture : 0);
        }
        glActiveTexture(GL_TEXTURE0);
    }
    d->dirty &= gl_dirty::kUniforms | gl_dirty::kAttributes;
}

const GLVertexDecl* DeclarationFromFVF(GLDevice* d, uint32_t fvf) {
    if (d->fvfDeclarationCode == fvf) return &d->fvfDeclaration;
    GLVertexDecl& decl = d->fvfDeclaration;
    decl.count = 0;
    uint16_t offset = 0;
    if (fvf & gl_fvf::kXYZ) {
        decl.elements[decl.count++] = {offset, GLDeclType::Float3, GLDeclUsage::Position, 0};
        offset += 12;
    } else if (fvf & gl_fvf::kXYZRHW) {
        decl.elements[decl.count++] = {offset, GLDeclType::Float3, GLDeclUsage::Position, 0};
        offset += 16;
    }
    if (fvf & gl_fvf::kNormal) {
        decl.elements[decl.count++] = {offset, GLDeclType::Float3, GLDeclUsage::Normal, 0};
        offset += 12;
    }
    if (fvf & gl_fvf::kDiffuse) {
        decl.elements[decl.count++] = {offset, GLDeclType::Colour, GLDeclUsage::Colour, 0};
        offset += 4;
    }
    if (fvf & gl_fvf::kTex1) {
        decl.elements[decl.count++] = {offset, GLDeclType::Float2, GLDeclUsage::TexCoord, 0};
        offset += 8;
    }
    d->fvfDeclarationCode = fvf;
    ++d->declVersion;
    return &decl;
}

void ApplyAttributes(GLDevice* d, GLuint buffer, uintptr_t base, uint32_t stride) {
    const GLVertexDecl* decl = d->declaration ? d->declaration : DeclarationFromFVF(d, d->fvf);
    if (buffer == d->boundBuffer && base == d->boundBase && stride == d->boundStride && decl == d->boundDecl &&
        d->boundDeclVersion == d->declVersion && !(d->dirty & gl_dirty::kAttributes)) {
        return;
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    bool used[16] = {};
    for (int i = 0; i < decl->count; ++i) {
        const GLVertexElement& e = decl->elements[i];
        // Elements that meet at one input (one usage and index, or usages whose indices share an input) give
        // it the first of them.
        int32_t location = GLDecl_AttributeLocation(e.usage, e.usageIndex);
        if (location < 0 || location >= 16 || used[location]) continue;
        const void* pointer = reinterpret_cast<const void*>(base + e.offset);
        switch (e.type) {
            case GLDeclType::Float1: glVertexAttribPointer(location, 1, GL_FLOAT, GL_FALSE, stride, pointer); break;
            case GLDeclType::Float2: glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, stride, pointer); break;
            case GLDeclType::Float3: glVertexAttribPointer(location, 3, GL_FLOAT, GL_FALSE, stride, pointer); break;
            case GLDeclType::Float4: glVertexAttribPointer(location, 4, GL_FLOAT, GL_FALSE, stride, pointer); break;
            // Colour words are bytes B, G, R, A in memory.
            case GLDeclType::Colour:
                glVertexAttribPointer(location, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, pointer);
                break;
            case GLDeclType::UByte4:
                glVertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_FALSE, stride, pointer);
                break;
        }
        glEnableVertexAttribArray(location);
        used[location] = true;
    }
    for (int location = 0; location < 16; ++location) {
        if (!used[location]) glDisableVertexAttribArray(location);
    }
    // What a missing element reads: white colour, zero normal and coordinates.
    glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib3f(1, 0.0f, 0.0f, 0.0f);
    glVertexAttrib2f(3, 0.0f, 0.0f);
    d->boundBuffer = buffer;
    d->boundBase = base;
    d->boundStride = stride;
    d->boundDecl = decl;
    d->boundDeclVersion = d->declVersion;
    d->dirty &= ~gl_dirty::kAttributes;
}

// Sends the queued drawing on once enough has gathered: the device (a software rasterizer above all)
// starts filling pixels while the frame's later draws are still being set up, instead of taking the
// whole frame at its end.
void AfterDraw(GLDevice* d, uint32_t vertices) {
    ++d->stats.drawCalls;
    d->verticesSinceFlush += vertices;
    if (d->verticesSinceFlush >= kGLFlushVertices) {
        glFlush();
        d->verticesSinceFlush = 0;
    }
}

// Whether a draw reads or writes the target the back buffer holds, or writes the back buffer.
bool DrawMeetsTrade(const GLDevice* d) {
    const GLTexture* held = d->backHolds;
    if (!d->targets[0]) return true;
    for (const GLTexture* target : d->targets) {
        if (target == held) return true;
    }
    for (const GLTexture* stage : d->textures) {
        if (stage == held) return true;
    }
    return false;
}

void PrepareDraw(GLDevice* d) {
    if (d->backHolds && DrawMeetsTrade(d)) GLBackBuffer_Settle(d);
    if (d->renderStates[gl_rs::kZEnable] || d->renderStates[gl_rs::kStencilEnable]) d->depthStencilClean = false;
    if (d->dirty & ~(gl_dirty::kUniforms | gl_dirty::kAttributes)) ApplyStates(d);
    if (d->shader) {
        GLShader_PrepareDraw(d, d->shader);
        return;
    }
    // Every state that picks the program marks the uniforms dirty, so an unchanged draw skips this.
    if (d->currentProgram >= 0 && !(d->dirty & gl_dirty::kUniforms)) return;
    int which = GLFixed_Select(d, GLFixed_KeyFor(d));
    GLFixedProgram& program = GLFixed_Program(d, which);
    if (d->currentProgram != which) {
        glUseProgram(program.program);
        d->currentProgram = which;
    }
    GLFixed_Upload(d, program);
    d->dirty &= ~gl_dirty::kUniforms;
}

GLenum PrimitiveMode(int32_t kind) {
    switch (kind) {
        case gl_prim::kLineList: return GL_LINES;
        case gl_prim::kLineStrip: return GL_LINE_STRIP;
        case gl_prim::kTriangleList: return GL_TRIANGLES;
        case gl_prim::kTriangleStrip: return GL_TRIANGLE_STRIP;
        case gl_prim::kTriangleFan: return GL_TRIANGLE_FAN;
        default: return GL_POINTS;
    }
}

}  // namespace

int32_t GLDecl_AttributeLocation(GLDeclUsage usage, uint8_t usageIndex) {
    switch (usage) {
        case GLDeclUsage::Position: return usageIndex == 0 ? 0 : -1;
        case GLDeclUsage::Normal: return usageIndex == 0 ? 1 : -1;
        case GLDeclUsage::Colour: return usageIndex == 0 ? 2 : usageIndex == 1 ? 11 : -1;
        case GLDeclUsage::TexCoord: return usageIndex < 8 ? 3 + usageIndex : -1;
        case GLDeclUsage::BlendWeight: return 12;
        case GLDeclUsage::BlendIndices: return 13;
        case GLDeclUsage::Tangent: return 14;
        case GLDeclUsage::Binormal: return 15;
        default: return -1;
    }
}

uint32_t GLPrimitive_VertexCount(int32_t kind, uint32_t count) {
    switch (kind) {
        case gl_prim::kPointList: return count;
        case gl_prim::kLineList: return count * 2;
        case gl_prim::kLineStrip: return count + 1;
        case gl_prim::kTriangleList: return count * 3;
        case gl_prim::kTriangleStrip:
        case gl_prim::kTriangleFan: return count + 2;
        default: return 0;
    }
}

namespace {

// Makes the context and the device's own objects; the states the device holds reach the context with
// the first draw. The new back buffer starts as a clear to black, depth 1 and stencil 0 leaves it.
bool MakeContext(GLDevice* d, const char** error) {
    SDL_Window* sdl = PortWindow_OpenGl(d->window);
    if (!sdl) {
        if (error) *error = "no window";
        return false;
    }
    SDL_GLContext context = SDL_GL_CreateContext(sdl);
    if (!context) {
        if (error) *error = "no OpenGL 3.3 core context";
        return false;
    }
    SDL_GL_MakeCurrent(sdl, context);
    Port_KeepLoadedLibraries();
    d->sdlWindow = sdl;
    d->context = context;

    GLint value = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &value);
    d->caps.maxTextureWidth = d->caps.maxTextureHeight = value;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &value);
    d->caps.numSimultaneousRTs = value < kGLMaxTargets ? value : kGLMaxTargets;
    glGetIntegerv(GL_MAX_SAMPLES, &value);
    for (int samples = 2; samples <= 16; samples *= 2) {
        if (samples <= value) d->caps.multisampleMask |= static_cast<uint32_t>(samples);
    }

    glGenVertexArrays(1, &d->vao);
    glBindVertexArray(d->vao);
    glGenBuffers(1, &d->streamBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, d->streamBuffer);
    d->streamSize = 0;
    d->streamOffset = 0;
    glGenSamplers(kGLMaxStages, d->samplers);
    for (int s = 0; s < kGLMaxStages; ++s) glBindSampler(s, d->samplers[s]);
    glGenFramebuffers(1, &d->targetFbo);
    glGenFramebuffers(1, &d->readFbo);
    glGenFramebuffers(1, &d->drawFbo);
    // Flat colour comes from the first vertex of each primitive, as on the original device.
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    if (!GLBackBuffer_Build(d)) {
        if (error) *error = "the back buffer cannot be created";
        return false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, d->backFbo);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    SDL_GL_SetSwapInterval(d->params.swapInterval);
    d->currentProgram = -1;
    d->dirty = gl_dirty::kAll;
    return true;
}

// The objects a context holds, and the context itself.
void DropContext(GLDevice* d) {
    if (!d->context) return;
    SDL_GL_MakeCurrent(d->sdlWindow, d->context);
    GLWindowImage_Destroy(d);
    d->windowImageRefused = false;
    GLBackBuffer_Destroy(d);
    GLFixed_Destroy(d);
    if (d->frameFence) glDeleteSync(d->frameFence);
    d->frameFence = nullptr;
    glDeleteSamplers(kGLMaxStages, d->samplers);
    glDeleteFramebuffers(1, &d->targetFbo);
    glDeleteFramebuffers(1, &d->readFbo);
    glDeleteFramebuffers(1, &d->drawFbo);
    glDeleteBuffers(1, &d->streamBuffer);
    if (d->quadIndexBuffer) glDeleteBuffers(1, &d->quadIndexBuffer);
    glDeleteVertexArrays(1, &d->vao);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(d->context));
    d->context = nullptr;
    d->currentProgram = -1;
}

bool Wake(GLDevice* d, const char** error) {
    if (!d) return false;
    if (d->context) return true;
    if (d->wakeFailed) return false;
    if (!MakeContext(d, error)) {
        DropContext(d);
        d->wakeFailed = true;
        if (d->onWake) d->onWake(d, false);
        return false;
    }
    if (d->onWake) d->onWake(d, true);
    return true;
}

}  // namespace

GLDevice* GLDevice_CreateOnDemand(PortWindow* window, const GLDeviceParams& params) {
    if (!window) return nullptr;
    auto* d = new GLDevice;
    d->window = window;
    d->params = params;
    d->world = d->view = d->projection = Identity();
    d->currentProgram = -1;
    d->caps.vertexShaderVersion = 0xFFFE0300u;
    d->caps.pixelShaderVersion = 0xFFFF0300u;
    SetDefaultStates(d);
    d->viewport = {0, 0, params.backBufferWidth, params.backBufferHeight, 0.0f, 1.0f};
    d->dirty = gl_dirty::kAll;
    return d;
}

GLDevice* GLDevice_Create(PortWindow* window, const GLDeviceParams& params, const char** error) {
    if (!PortWindow_Sdl(window)) {
        if (error) *error = "no window";
        return nullptr;
    }
    GLDevice* d = GLDevice_CreateOnDemand(window, params);
    if (!Wake(d, error)) {
        delete d;
        return nullptr;
    }
    return d;
}

bool GLDevice_Wake(GLDevice* d) { return d && Wake(d, nullptr); }

bool GLDevice_IsAwake(const GLDevice* d) { return d && d->context; }

void GLDevice_SetWakeListener(GLDevice* d, void (*listener)(GLDevice* device, bool made)) {
    if (d) d->onWake = listener;
}

void GLDevice_Release(GLDevice* d) {
    if (!d) return;
    DropContext(d);
    delete d;
}

bool GLDevice_Reset(GLDevice* d, const GLDeviceParams& params) {
    if (!d) return false;
    if (!d->context && !d->wakeFailed) {
        // Not made yet: the back buffer it will make is new at the new size either way.
        d->params = params;
        for (GLTexture*& target : d->targets) target = nullptr;
        d->viewport = {0, 0, params.backBufferWidth, params.backBufferHeight, 0.0f, 1.0f};
        d->dirty = gl_dirty::kAll;
        return true;
    }
    if (!Wake(d, nullptr)) return false;
    GLBackBuffer_Destroy(d);
    d->params = params;
    for (GLTexture*& target : d->targets) target = nullptr;
    d->depthStencilClean = false;
    if (!GLBackBuffer_Build(d)) return false;
    d->viewport = {0, 0, params.backBufferWidth, params.backBufferHeight, 0.0f, 1.0f};
    SDL_GL_SetSwapInterval(params.swapInterval);
    d->dirty = gl_dirty::kAll;
    d->boundBuffer = 0;
    d->boundDecl = nullptr;
    return true;
}

const GLCaps& GLDevice_GetCaps(GLDevice* d) {
    Wake(d, nullptr);
    return d->caps;
}

const char* GLDevice_RendererName(GLDevice* d) {
    if (!d || !Wake(d, nullptr)) return "";
    const GLubyte* name = glGetString(GL_RENDERER);
    return name ? reinterpret_cast<const char*>(name) : "";
}
const GLDeviceParams& GLDevice_GetParams(GLDevice* d) { return d->params; }
GLDeviceStats& GLDevice_Stats(GLDevice* d) { return d->stats; }

void GLDevice_MakeCurrent(GLDevice* d) {
    if (!Wake(d, nullptr)) return;
    SDL_GL_MakeCurrent(d->sdlWindow, static_cast<SDL_GLContext>(d->context));
    d->currentProgram = -1;
    d->dirty = gl_dirty::kAll;
}

void GLDevice_SetRenderState(GLDevice* d, uint32_t state, uint32_t value) {
    if (!d || state >= gl_rs::kCount) return;
    ++d->stats.renderStateSets[state];
    if (d->renderStates[state] == value) return;
    d->renderStates[state] = value;
    d->dirty |= DirtyGroupOf(state);
}

uint32_t GLDevice_GetRenderState(GLDevice* d, uint32_t state) {
    return d && state < gl_rs::kCount ? d->renderStates[state] : 0;
}

void GLDevice_SetSamplerState(GLDevice* d, uint32_t stage, uint32_t state, uint32_t value) {
    if (!d || stage >= kGLMaxStages || state >= gl_samp::kCount) return;
    ++d->stats.samplerStateSets[stage][state];
    if (d->samplerStates[stage][state] == value) return;
    d->samplerStates[stage][state] = value;
    d->dirty |= gl_dirty::kSamplers;
}

uint32_t GLDevice_GetSamplerState(GLDevice* d, uint32_t stage, uint32_t state) {
    return d && stage < kGLMaxStages && state < gl_samp::kCount ? d->samplerStates[stage][state] : 0;
}

void GLDevice_SetTransform(GLDevice* d, uint32_t kind, const Matrix4& m) {
    if (!d) return;
    if (kind == gl_ts::kWorld) d->world = m;
    else if (kind == gl_ts::kView) d->view = m;
    else if (kind == gl_ts::kProjection) d->projection = m;
    else return;
    d->dirty |= gl_dirty::kUniforms;
}

void GLDevice_GetTransform(GLDevice* d, uint32_t kind, Matrix4& m) {
    if (!d) return;
    if (kind == gl_ts::kWorld) m = d->world;
    else if (kind == gl_ts::kView) m = d->view;
    else if (kind == gl_ts::kProjection) m = d->projection;
}

void GLDevice_SetViewport(GLDevice* d, const GLViewport& viewport) {
    if (!d) return;
    d->viewport = viewport;
    d->dirty |= gl_dirty::kViewport | gl_dirty::kUniforms;
}

GLViewport GLDevice_GetViewport(GLDevice* d) { return d ? d->viewport : GLViewport{}; }

void GLDevice_SetFixedPerFragment(GLDevice* d, bool perFragment) {
    if (!d || d->fixedPerFragment == perFragment) return;
    d->fixedPerFragment = perFragment;
    d->dirty |= gl_dirty::kUniforms;
}

void GLDevice_SetStageModulate(GLDevice* d, bool modulate) {
    if (!d || d->stageModulate == modulate) return;
    d->stageModulate = modulate;
    d->dirty |= gl_dirty::kUniforms;
}

void GLDevice_SetMaterial(GLDevice* d, const GLMaterial& material) {
    if (!d) return;
    d->material = material;
    d->dirty |= gl_dirty::kUniforms;
}

void GLDevice_SetLight(GLDevice* d, uint32_t index, const GLLight& light) {
    if (!d || index >= kGLMaxLights) return;
    d->lights[index] = light;
    d->dirty |= gl_dirty::kUniforms;
}

void GLDevice_LightEnable(GLDevice* d, uint32_t index, bool enable) {
    if (!d || index >= kGLMaxLights) return;
    d->lightEnabled[index] = enable;
    d->dirty |= gl_dirty::kUniforms;
}

void GLDevice_Clear(GLDevice* d, uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
    if (!d) return;
    constexpr uint32_t kDepthStencil = gl_clear::kZBuffer | gl_clear::kStencil;
    const bool toClearedValues = z == 1.0f && stencil == 0;
    if (d->depthStencilClean && toClearedValues) flags &= ~kDepthStencil;
    if ((flags & 7) == 0) return;
    if (!d->context) {
        // A device not made yet has only its new back buffer, which already holds what a clear of all of
        // it to black, depth 1 and stencil 0 would leave; an empty viewport clears nothing.
        const GLViewport& v = d->viewport;
        if (v.width <= 0 || v.height <= 0) return;
        const bool whole = !d->targets[0] && v.x <= 0 && v.y <= 0 && v.x + v.width >= d->params.backBufferWidth &&
                           v.y + v.height >= d->params.backBufferHeight;
        const bool birth = (!(flags & gl_clear::kTarget) || argb == 0) && (!(flags & gl_clear::kZBuffer) || z == 1.0f) &&
                           (!(flags & gl_clear::kStencil) || stencil == 0);
        if (whole && birth) return;
        if (!Wake(d, nullptr)) return;
    }
    // A clear covers the viewport only and ignores the write masks of drawing.
    const GLViewport& v = d->viewport;
    if (d->backHolds && (flags & gl_clear::kTarget)) {
        const GLTexture* held = d->backHolds;
        auto covers = [&](int32_t w, int32_t h) { return v.x <= 0 && v.y <= 0 && v.x + v.width >= w && v.y + v.height >= h; };
        bool clearsHeld = false;
        for (const GLTexture* target : d->targets) clearsHeld = clearsHeld || target == held;
        if (!d->targets[0]) {
            if (covers(d->params.backBufferWidth, d->params.backBufferHeight)) GLBackBuffer_GiveBack(d);
            else GLBackBuffer_Settle(d);
        } else if (clearsHeld) {
            // A clear of all of the held target leaves nothing of what its storage held.
            if (covers(held->width, held->height)) d->backHolds = nullptr;
            else GLBackBuffer_Settle(d);
        }
    }
    if (d->dirty & gl_dirty::kTargets) GLTargets_Apply(d);
    // The depth-stencil is bound with the back buffer, and with a first target no larger than it (as
    // GLTargets_Apply binds it); a clear of all of it leaves it clean.
    const int32_t bw = d->params.backBufferWidth, bh = d->params.backBufferHeight;
    const GLTexture* first = d->targets[0];
    const bool depthBound = !first || (d->depthStencilEnabled && !d->resolveFbo && first->width <= bw &&
                                       first->height <= bh);
    if ((flags & kDepthStencil) == kDepthStencil && toClearedValues && depthBound && v.x <= 0 && v.y <= 0 &&
        v.x + v.width >= bw && v.y + v.height >= bh) {
        d->depthStencilClean = true;
    }
    glEnable(GL_SCISSOR_TEST);
    glScissor(v.x, v.y, v.width, v.height);
    GLbitfield mask = 0;
    if (flags & gl_clear::kTarget) {
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(static_cast<float>((argb >> 16) & 0xFF) / 255.0f, static_cast<float>((argb >> 8) & 0xFF) / 255.0f,
                     static_cast<float>(argb & 0xFF) / 255.0f, static_cast<float>(argb >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & gl_clear::kZBuffer) {
        glDepthMask(GL_TRUE);
        glClearDepth(z);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & gl_clear::kStencil) {
        glStencilMask(0xFFFFFFFFu);
        glClearStencil(static_cast<GLint>(stencil));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    glDisable(GL_SCISSOR_TEST);
    d->dirty |= gl_dirty::kColourMask | gl_dirty::kDepth | gl_dirty::kStencil;
}

void GLDevice_SetFVF(GLDevice* d, uint32_t fvf) {
    if (!d) return;
    d->fvf = fvf;
    d->declaration = nullptr;
}

void GLDevice_SetVertexDeclaration(GLDevice* d, GLVertexDecl* declaration) {
    if (!d) return;
    d->declaration = declaration;
}

void GLDevice_SetStreamSource(GLDevice* d, GLVertexBuffer* buffer, uint32_t offsetBytes, uint32_t stride) {
    if (!d) return;
    d->streamSource = buffer;
    d->streamSourceOffset = offsetBytes;
    d->streamSourceStride = stride;
}

namespace {

// Quads come as two triangles that repeat two corners (a b c, c d a). Drawn through indices, each
// repeated corner is transformed once instead of twice. Only when every group of six repeats those
// corners byte for byte, and only for the built-in programs (a game shader may tell vertices apart by
// their number), so the pictures are the same. `vertices` starts at `first` vertex of `data`.
bool DrawQuadsIndexed(GLDevice* d, int32_t kind, const uint8_t* data, uint32_t first, uint32_t vertices,
                      uint32_t stride) {
    if (kind != gl_prim::kTriangleList || d->shader || vertices < 12 || vertices % 6 != 0 ||
        vertices > kGLMaxQuadIndices) {
        return false;
    }
    const uint8_t* group = data + static_cast<size_t>(first) * stride;
    for (uint32_t i = 0; i < vertices; i += 6, group += 6 * static_cast<size_t>(stride)) {
        if (memcmp(group + 3 * stride, group + 2 * stride, stride) != 0 ||
            memcmp(group + 5 * stride, group, stride) != 0) {
            return false;
        }
    }
    if (vertices > d->quadIndexCount) {
        std::vector<uint32_t> indices(vertices);
        for (uint32_t i = 0; i < vertices; i += 6) {
            const uint32_t pattern[6] = {i, i + 1, i + 2, i + 2, i + 4, i};
            memcpy(&indices[i], pattern, sizeof pattern);
        }
        if (!d->quadIndexBuffer) glGenBuffers(1, &d->quadIndexBuffer);
        glBindVertexArray(d->vao);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d->quadIndexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices * sizeof(uint32_t)), indices.data(),
                     GL_STATIC_DRAW);
        d->quadIndexCount = vertices;
    }
    glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(vertices), GL_UNSIGNED_INT, nullptr,
                             static_cast<GLint>(first));
    ++d->stats.quadListsIndexed;
    return true;
}

}  // namespace

void GLDevice_DrawPrimitive(GLDevice* d, int32_t kind, uint32_t startVertex, uint32_t count) {
    // A stream source is a vertex buffer, which only a made device has.
    if (!d || !d->streamSource || count == 0 || !d->context) return;
    uint32_t vertices = GLPrimitive_VertexCount(kind, count);
    if (vertices == 0) return;
    PrepareDraw(d);
    const GLVertexBuffer* source = d->streamSource;
    uint32_t stride = d->streamSourceStride;
    ApplyAttributes(d, source->buffer, d->streamSourceOffset, stride);
    uint64_t end = d->streamSourceOffset + (static_cast<uint64_t>(startVertex) + vertices) * stride;
    if (stride == 0 || end > source->system.size() ||
        !DrawQuadsIndexed(d, kind, source->system.data() + d->streamSourceOffset, startVertex, vertices, stride)) {
        glDrawArrays(PrimitiveMode(kind), static_cast<GLint>(startVertex), static_cast<GLsizei>(vertices));
    }
    AfterDraw(d, vertices);
}

void GLDevice_DrawPrimitiveUP(GLDevice* d, int32_t kind, uint32_t count, const void* data, uint32_t stride) {
    if (!d || !data || count == 0 || stride == 0 || !Wake(d, nullptr)) return;
    uint32_t vertices = GLPrimitive_VertexCount(kind, count);
    if (vertices == 0) return;
    uint32_t bytes = vertices * stride;
    glBindBuffer(GL_ARRAY_BUFFER, d->streamBuffer);
    if (bytes > d->streamSize) {
        d->streamSize = bytes > kStreamBytes ? bytes : kStreamBytes;
        glBufferData(GL_ARRAY_BUFFER, d->streamSize, nullptr, GL_STREAM_DRAW);
        d->streamOffset = 0;
    }
    // A stream written front to back; fresh storage when it wraps, so no draw waits.
    uint32_t offset = (d->streamOffset + stride - 1) / stride * stride;
    if (offset + bytes > d->streamSize) {
        glBufferData(GL_ARRAY_BUFFER, d->streamSize, nullptr, GL_STREAM_DRAW);
        offset = 0;
    }
    void* target = glMapBufferRange(GL_ARRAY_BUFFER, offset, bytes,
                                    GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (target) {
        memcpy(target, data, bytes);
        glUnmapBuffer(GL_ARRAY_BUFFER);
    } else {
        glBufferSubData(GL_ARRAY_BUFFER, offset, bytes, data);
    }
    d->streamOffset = offset + bytes;
    PrepareDraw(d);
    ApplyAttributes(d, d->streamBuffer, offset, stride);
    if (!DrawQuadsIndexed(d, kind, static_cast<const uint8_t*>(data), 0, vertices, stride)) {
        glDrawArrays(PrimitiveMode(kind), 0, static_cast<GLsizei>(vertices));
    }
    AfterDraw(d, vertices);
}

namespace {

// A window's swap holds the game back until the driver has caught up with the frames before; the offscreen
// driver's swap of a window nothing is drawn into holds nothing back. There the game would run ahead of the
// software rasterizer by as many frames as the driver lets queue, each frame's binned drawing held in memory
// (about 20 MB a frame of 10,000 sprites), for no frame shown sooner. So the present waits until the frame
// before this one is drawn: while the game builds the next frame the rasterizer fills the one just presented,
// and no more is queued than that.
void KeepOneFrameQueued(GLDevice* d) {
    constexpr GLuint64 kWaitNs = 2'000'000'000;  // a stalled driver costs at most this, then runs on
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (d->frameFence) {
        glClientWaitSync(d->frameFence, GL_SYNC_FLUSH_COMMANDS_BIT, kWaitNs);
        glDeleteSync(d->frameFence);
    }
    d->frameFence = fence;
}

}  // namespace

bool GLDevice_Present(GLDevice* d) {
    if (!d) return false;
    // A device made on demand that has not made its context has drawn nothing, and its window (a headless
    // run's) is never shown: there is nothing to present, and no context is made for it.
    if (!d->context && !d->wakeFailed) return true;
    if (!Wake(d, nullptr)) return false;
    // The offscreen driver's window is never shown and nothing reads it back (every read-back reads the back
    // buffer), so the back buffer is not copied into it.
    if (PortVideo_Headless()) {
        SDL_GL_SwapWindow(d->sdlWindow);
        KeepOneFrameQueued(d);
        return glGetError() == GL_NO_ERROR;
    }
    int32_t w = 0, h = 0;
    PortWindow_GetClientSize(d->window, w, h);
    GLuint source = GLBackBuffer_ReadFramebuffer(d);
    // At one to one the back buffer's rows go to an X window as they are; a wait for the vertical blank
    // needs OpenGL's swap.
    const bool oneToOne = w == d->params.backBufferWidth && h == d->params.backBufferHeight;
    if (oneToOne && d->params.swapInterval == 0 && GLWindowImage_Present(d, source)) {
        return glGetError() == GL_NO_ERROR;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The window's row 0 is its bottom row: turn the image over on the way. At one to one every pixel centre
    // falls on a texel centre, where filtering changes nothing and only costs.
    glBlitFramebuffer(0, 0, d->params.backBufferWidth, d->params.backBufferHeight, 0, h, w, 0, GL_COLOR_BUFFER_BIT,
                      oneToOne ? GL_NEAREST : GL_LINEAR);
    SDL_GL_SwapWindow(d->sdlWindow);
    d->dirty |= gl_dirty::kTargets | gl_dirty::kColourMask;
    return glGetError() == GL_NO_ERROR;
}

namespace {

bool HasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && strcmp(e, name) == 0) return true;
    }
    return false;
}

}  // namespace

int32_t GLDevice_QueryMemoryKb() {
    // Both extensions report kilobytes; the first value is the one wanted.
    constexpr GLenum kNvxDedicatedKb = 0x9047;
    constexpr GLenum kAtiTextureFreeKb = 0x87FC;
    GLint kb[4] = {};
    if (HasExtension("GL_NVX_gpu_memory_info")) {
        glGetIntegerv(kNvxDedicatedKb, kb);
    } else if (HasExtension("GL_ATI_meminfo")) {
        glGetIntegerv(kAtiTextureFreeKb, kb);
    }
    return kb[0];
}
