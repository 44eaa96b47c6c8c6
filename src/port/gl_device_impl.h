// Internal records of the OpenGL device, shared by its source files.
#pragma once
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <vector>

#include "port/gl_device.h"

struct SDL_Window;

constexpr int kGLMaxTargets = 4;
constexpr int kGLMaxLights = 8;
constexpr int kGLMaxElements = 32;  // a script vertex format holds up to 32
// Vertices drawn between flushes of the queued drawing (about a thousand sprites).
constexpr uint32_t kGLFlushVertices = 6000;
// Most vertices of a quad list drawn through the shared index buffer (a list beyond draws as it is).
constexpr uint32_t kGLMaxQuadIndices = 6u << 16;

struct GLWindowImage;

// The storage of render targets and of the back buffer's colour: eight bits a channel, laid out as the
// pixels given with it (bytes B, G, R, A), so that the rasterizer copies between targets and reads them
// back in that order without converting.
constexpr GLenum kGLTargetFormat = GL_RGBA;

struct GLTexture {
    GLDevice* device = nullptr;
    GLuint texture = 0;
    int32_t width = 0, height = 0;
    bool renderTarget = false;
};

struct GLVertexBuffer {
    GLDevice* device = nullptr;
    GLuint buffer = 0;
    uint32_t length = 0;
    uint32_t usage = 0;
    uint32_t fvf = 0;
    std::vector<uint8_t> system;  // what locks write into
    bool locked = false;
    uint32_t lockOffset = 0, lockSize = 0, lockFlags = 0;
};

struct GLVertexDecl {
    GLDevice* device = nullptr;
    GLVertexElement elements[kGLMaxElements];
    int32_t count = 0;
};

// Locations of the fixed-function program's uniforms.
struct GLFixedProgram {
    GLuint program = 0;
    GLint wvp = -1, world = -1, pixelFix = -1, lighting = -1, ambient = -1;
    GLint matAmbient = -1, matEmissive = -1;
    GLint lightType = -1, lightDiffuse = -1, lightPos = -1, lightDir = -1, lightAtt = -1;
    GLint fogMode = -1, fogUseW = -1, fogStart = -1, fogEnd = -1, fogDensity = -1, fogColour = -1;
    GLint texMode = -1, alphaFunc = -1, alphaRef = -1, sampler = -1;
    bool failed = false;  // a state's own program that would not build: the reference one draws instead
};

// The states that decide what a fixed-function draw's vertices and fragments do.
struct GLFixedKey {
    uint8_t flat = 0, lighting = 0;
    uint8_t texMode = 0;    // 0 no texture, 1 texture times colour, 2 texture alone
    uint8_t alphaFunc = 0;  // 0 no test, else the comparison code (never ... greater-or-equal)
    uint8_t fogMode = 0;    // 0 none, 1 exponential, 2 squared exponential, 3 linear
};
constexpr int kGLFixedVariants = 2 * 2 * 3 * 8 * 4;

// A game shader program and its stages' constant blocks (bytes as the shader's blocks lay them out).
struct GLShader {
    GLDevice* device = nullptr;
    GLuint program = 0;
    GLint pixelFix = -1;
    GLuint blockBuffers[2] = {};  // vertex, fragment (0: the stage has no constants)
    std::vector<uint8_t> blocks[2];
    bool blockDirty[2] = {};
};

// Groups of GL state recomputed before the next draw.
namespace gl_dirty {
constexpr uint32_t kBlend = 1u << 0, kDepth = 1u << 1, kStencil = 1u << 2, kCull = 1u << 3, kFill = 1u << 4,
                   kColourMask = 1u << 5, kTargets = 1u << 6, kViewport = 1u << 7, kUniforms = 1u << 8,
                   kAttributes = 1u << 9, kSamplers = 1u << 10, kTextures = 1u << 11, kAll = 0xFFFu;
}

struct GLDevice {
    PortWindow* window = nullptr;
    SDL_Window* sdlWindow = nullptr;
    void* context = nullptr;
    GLDeviceParams params;
    GLCaps caps;
    GLDeviceStats stats;

    // Back buffer: a colour texture (backColourTexture) and a depth-stencil renderbuffer; multisampled, a
    // colour renderbuffer (backColour) and the depth-stencil with samples, resolved into `resolve*`.
    GLuint backFbo = 0, backColour = 0, backDepth = 0;
    GLuint backColourTexture = 0;
    GLuint resolveFbo = 0, resolveColour = 0;
    GLuint targetFbo = 0, readFbo = 0, drawFbo = 0;
    // A render target whose pixels the back buffer's colour holds: a whole copy of a target of the back
    // buffer's size onto it trades their colour storage in place of moving pixels (GLBackBuffer_Take). The
    // target's own storage (the back buffer's old one) is brought up to date (GLBackBuffer_Settle) only when
    // the target is read or changed in part, or the back buffer is changed, before either is next wholly
    // overwritten. Null: nothing is traded.
    GLTexture* backHolds = nullptr;
    GLTexture* targets[kGLMaxTargets] = {};
    bool depthStencilEnabled = true;
    // The whole depth-stencil buffer holds the cleared values (depth 1, stencil 0): set by a clear of all of
    // it, dropped by any draw that tests depth or stencil (only those write them) and by a rebuild. While it
    // holds, clearing depth and stencil to those values again changes nothing and is skipped.
    bool depthStencilClean = false;

    uint32_t renderStates[gl_rs::kCount] = {};
    uint32_t samplerStates[kGLMaxStages][gl_samp::kCount] = {};
    GLuint samplers[kGLMaxStages] = {};
    GLTexture* textures[kGLMaxStages] = {};
    bool stageModulate = true;

    Matrix4 world, view, projection;
    GLViewport viewport;
    GLMaterial material;
    GLLight lights[kGLMaxLights];
    bool lightEnabled[kGLMaxLights] = {};

    GLFixedProgram programs[4];  // the reference programs: smooth, flat; then the same with lighting
    GLFixedProgram variants[kGLFixedVariants];  // by GLFixed_Index; built when first needed
    bool fixedPerFragment = false;              // draw with the reference programs only
    GLuint vao = 0;
    GLuint streamBuffer = 0;
    uint32_t streamSize = 0, streamOffset = 0;
    // Indices that draw quad lists with their repeated corners shared (see DrawQuadsIndexed), bound to `vao`.
    GLuint quadIndexBuffer = 0;
    uint32_t quadIndexCount = 0;

    uint32_t fvf = 0;
    GLVertexDecl* declaration = nullptr;
    GLVertexDecl fvfDeclaration;
    uint32_t fvfDeclarationCode = 0xFFFFFFFFu;
    GLVertexBuffer* streamSource = nullptr;
    uint32_t streamSourceOffset = 0, streamSourceStride = 0;
    // Attribute set-up last given to GL: buffer, base offset, stride, declaration contents.
    GLuint boundBuffer = 0;
    uintptr_t boundBase = 0;
    uint32_t boundStride = 0;
    const GLVertexDecl* boundDecl = nullptr;
    uint32_t boundDeclVersion = 0;
    // The fixed-function program last put in use on this context (a variant's index, or
    // kGLFixedVariants + n for reference program n; -1: unknown, bind again; -2: the game shader).
    int currentProgram = -1;
    GLShader* shader = nullptr;
    uint32_t declVersion = 1;

    uint32_t verticesSinceFlush = 0;
    // Passed when the rasterizer has finished the last presented frame (see GLDevice_Present).
    GLsync frameFence = nullptr;
    uint32_t dirty = gl_dirty::kAll;

    // The window's pixels through memory shared with the X server (see GLWindowImage_Present); refused for
    // good once the window turns out unable to take them.
    GLWindowImage* windowImage = nullptr;
    bool windowImageRefused = false;

    // A device made on demand has no context until something first needs one (context null).
    bool wakeFailed = false;
    void (*onWake)(GLDevice* device, bool made) = nullptr;
};

void GLFixed_Destroy(GLDevice* device);
GLFixedKey GLFixed_KeyFor(const GLDevice* device);
int GLFixed_Index(const GLFixedKey& key);
// The program index for a key (see currentProgram): the state's own program, built on first use, or
// the reference program (also built on first use) when variants are off or the build failed.
int GLFixed_Select(GLDevice* device, const GLFixedKey& key);
GLFixedProgram& GLFixed_Program(GLDevice* device, int index);
void GLFixed_Upload(GLDevice* device, GLFixedProgram& program);

bool GLBackBuffer_Build(GLDevice* device);
void GLBackBuffer_Destroy(GLDevice* device);
// The framebuffer that reading the back buffer uses (resolved first when multisampled).
GLuint GLBackBuffer_ReadFramebuffer(GLDevice* device);
void GLTargets_Apply(GLDevice* device);
// Whether targets beside the back buffer draw together with it (target 0 is the back buffer, one of targets 1 to
// 3 is set, and the back buffer is not multisampled).
bool GLTargets_BesideBackBuffer(const GLDevice* device);
// The back buffer takes the pixels of a render target of its size by trading colour storage with it (see
// backHolds); false when it cannot (a multisampled back buffer) and the pixels have to be copied.
bool GLBackBuffer_Take(GLDevice* device, GLTexture* target);
// Copies the back buffer's pixels into the target it holds, which ends the trade.
void GLBackBuffer_Settle(GLDevice* device);
// Ends the trade by trading back, for a change that will cover the whole back buffer: no pixel is copied.
void GLBackBuffer_GiveBack(GLDevice* device);
// Shows the back buffer (read through `readFramebuffer`, at its own size) in the device's X window through
// shared memory, without OpenGL's swap; false when the window cannot take it that way, and from then on.
bool GLWindowImage_Present(GLDevice* device, GLuint readFramebuffer);
void GLWindowImage_Destroy(GLDevice* device);
// Puts the game shader in use and sends its changed constants and the pixel-centre fix.
void GLShader_PrepareDraw(GLDevice* device, GLShader* shader);
