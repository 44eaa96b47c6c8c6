// A drawing device with the behaviour the graphics engine was written against (render and sampler
// states by their numeric codes, ARGB colour words, row-vector left-handed matrices with clip depth
// 0..1, render targets, clears confined to the viewport, read-back, present), over OpenGL 3.3 core.
// Every target, the back buffer included, is an offscreen framebuffer whose row 0 is the top row; at
// present the back buffer goes to an X window of its own size through memory shared with the X server, or
// else is blitted into the window. Fixed-function drawing (untextured, textured, lit, fogged,
// alpha-tested) runs on built-in shaders.
//
// The back-buffer size is independent of the window, and read-back always reads a known object. With no
// display, SDL's offscreen driver and Mesa's software renderer give a real OpenGL context, so tests draw and
// read back pixels.
//
// Colour is stored in B, G, R, A byte order so copies and reads move bytes as they are. Present only swaps under
// the offscreen driver. A whole copy of a target onto a back buffer of its size trades their colour storage; the
// pixels are copied only when either is read or changed in part before being wholly overwritten.
#pragma once
#include <cstdint>

#include "port/matrix.h"
#include "port/gl_codes.h"

struct PortWindow;
struct GLDevice;
struct GLTexture;
struct GLVertexBuffer;
struct GLVertexDecl;

struct GLDeviceParams {
    int32_t backBufferWidth = 640;
    int32_t backBufferHeight = 480;
    int32_t multisample = 0;   // 0 or 1: none; 2, 4, 8, 16 samples
    int32_t swapInterval = 0;  // 0 immediate, 1 wait for the vertical blank
};

struct GLViewport {
    int32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.0f, maxZ = 1.0f;
};

struct GLCaps {
    int32_t maxTextureWidth = 0;
    int32_t maxTextureHeight = 0;
    int32_t numSimultaneousRTs = 1;
    uint32_t vertexShaderVersion = 0;  // 0xFFFE0300 style: low 16 bits major.minor
    uint32_t pixelShaderVersion = 0;
    uint32_t multisampleMask = 0;      // OR of 2, 4, 8, 16 for the sample counts supported
    bool fogTable = true;
    bool fogVertex = true;
};

struct GLColourValue {
    float r = 0, g = 0, b = 0, a = 0;
};

struct GLLight {
    uint32_t type = gl_light::kDirectional;
    GLColourValue diffuse, specular, ambient;
    Vec3 position{0, 0, 0};
    Vec3 direction{0, 0, 1};
    float range = 0, falloff = 0;
    float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
    float theta = 0, phi = 0;
};

struct GLMaterial {
    GLColourValue diffuse{1, 1, 1, 1}, ambient{1, 1, 1, 1}, specular{1, 1, 1, 1}, emissive;
    float power = 1.0f;
};

// Texture stages 0 to 8 take textures and sampler states.
constexpr int kGLMaxStages = 9;

// Counts of what reached the device, for tests and the debug overlay.
struct GLDeviceStats {
    uint64_t drawCalls = 0;
    uint64_t quadListsIndexed = 0;  // triangle lists of quads drawn with their repeated corners shared
    uint64_t renderStateSets[gl_rs::kCount] = {};
    uint64_t samplerStateSets[kGLMaxStages][gl_samp::kCount] = {};
    uint64_t textureSets = 0;
};

// Vertex declarations: elements by semantic. Fixed-function drawing reads position, normal,
// colour 0 and texture coordinate 0.
enum class GLDeclType : uint8_t { Float1, Float2, Float3, Float4, Colour, UByte4 };
enum class GLDeclUsage : uint8_t { Position, Normal, Colour, TexCoord, BlendWeight, BlendIndices,
                                   Tangent, Binormal, PointSize, Depth, TessFactor, PositionT, Fog, Sample };
struct GLVertexElement {
    uint16_t offset;
    GLDeclType type;
    GLDeclUsage usage;
    uint8_t usageIndex;
};
// The attribute location a shader finds an element at (-1: none). Blend weights, blend indices, tangents and
// binormals of every index share one location; where elements of a declaration meet at one, the first is bound.
int32_t GLDecl_AttributeLocation(GLDeclUsage usage, uint8_t usageIndex);

// --- device ---
// Opens an OpenGL 3.3 core context on the window and a back buffer of the given size. Null with
// a reason in *error when it cannot.
GLDevice* GLDevice_Create(PortWindow* window, const GLDeviceParams& params, const char** error = nullptr);
// The same device without its context yet: it holds states, viewport and transforms, and makes the context
// (and the window's OpenGL surface) the first time something needs one: a texture, a vertex buffer, a
// shader, a draw, a clear that changes a pixel, a read-back, the caps or the renderer's name.
// Until then the back buffer is as new, black with depth 1 and stencil 0. Null without a window.
GLDevice* GLDevice_CreateOnDemand(PortWindow* window, const GLDeviceParams& params);
// Makes the context of a device made on demand; true when it is there (also when it already was). A
// context that cannot be made is not tried again: the device then draws nothing and makes no objects.
bool GLDevice_Wake(GLDevice* device);
bool GLDevice_IsAwake(const GLDevice* device);
// Told once when the context of a device made on demand is made (true) or cannot be (false).
void GLDevice_SetWakeListener(GLDevice* device, void (*listener)(GLDevice* device, bool made));
void GLDevice_Release(GLDevice* device);
// Rebuilds the back buffer with new parameters and puts every state back on the context.
bool GLDevice_Reset(GLDevice* device, const GLDeviceParams& params);
const GLCaps& GLDevice_GetCaps(GLDevice* device);
// The renderer's name as the driver reports it.
const char* GLDevice_RendererName(GLDevice* device);
const GLDeviceParams& GLDevice_GetParams(GLDevice* device);
GLDeviceStats& GLDevice_Stats(GLDevice* device);
// Makes the device's context current on this thread (tests with several devices).
void GLDevice_MakeCurrent(GLDevice* device);

void GLDevice_SetRenderState(GLDevice* device, uint32_t state, uint32_t value);
uint32_t GLDevice_GetRenderState(GLDevice* device, uint32_t state);
void GLDevice_SetSamplerState(GLDevice* device, uint32_t stage, uint32_t state, uint32_t value);
uint32_t GLDevice_GetSamplerState(GLDevice* device, uint32_t stage, uint32_t state);
void GLDevice_SetTransform(GLDevice* device, uint32_t kind, const Matrix4& matrix);
void GLDevice_GetTransform(GLDevice* device, uint32_t kind, Matrix4& matrix);
void GLDevice_SetViewport(GLDevice* device, const GLViewport& viewport);
GLViewport GLDevice_GetViewport(GLDevice* device);
// Texture stage 0's combiner: true multiplies texture and vertex colour (colour and alpha),
// false takes the texture alone.
void GLDevice_SetStageModulate(GLDevice* device, bool modulate);
void GLDevice_SetMaterial(GLDevice* device, const GLMaterial& material);
// Fixed-function drawing runs a program built for the states in force (the default), or with true one
// program that decides texture mode, alpha test and fog per fragment (tests compare the two).
void GLDevice_SetFixedPerFragment(GLDevice* device, bool perFragment);
void GLDevice_SetLight(GLDevice* device, uint32_t index, const GLLight& light);
void GLDevice_LightEnable(GLDevice* device, uint32_t index, bool enable);

// Clears the viewport's rectangle of the current targets; flags gl_clear::*.
void GLDevice_Clear(GLDevice* device, uint32_t flags, uint32_t argb, float z, uint32_t stencil);

// --- drawing ---
void GLDevice_SetFVF(GLDevice* device, uint32_t fvf);
void GLDevice_SetVertexDeclaration(GLDevice* device, GLVertexDecl* declaration);
void GLDevice_SetStreamSource(GLDevice* device, GLVertexBuffer* buffer, uint32_t offsetBytes, uint32_t stride);
void GLDevice_DrawPrimitive(GLDevice* device, int32_t kind, uint32_t startVertex, uint32_t primitiveCount);
void GLDevice_DrawPrimitiveUP(GLDevice* device, int32_t kind, uint32_t primitiveCount, const void* vertices,
                              uint32_t stride);
// Vertices a primitive count covers for a kind (0 for an unknown kind).
uint32_t GLPrimitive_VertexCount(int32_t kind, uint32_t primitiveCount);

GLVertexDecl* GLDevice_CreateVertexDeclaration(GLDevice* device, const GLVertexElement* elements, int32_t count);
void GLVertexDecl_Release(GLVertexDecl* declaration);

// --- vertex buffers ---
// usage gl_usage::*; the buffer keeps a system copy that locks write into.
GLVertexBuffer* GLDevice_CreateVertexBuffer(GLDevice* device, uint32_t lengthBytes, uint32_t usage, uint32_t fvf);
void GLVertexBuffer_Release(GLVertexBuffer* buffer);
uint32_t GLVertexBuffer_Length(const GLVertexBuffer* buffer);
// size 0 locks to the end. flags gl_lock::*: discard gives fresh storage, no-overwrite promises
// not to touch what earlier draws use.
void* GLVertexBuffer_Lock(GLVertexBuffer* buffer, uint32_t offset, uint32_t size, uint32_t flags);
// Sends the whole locked range.
void GLVertexBuffer_Unlock(GLVertexBuffer* buffer);
// Sends only the first `written` bytes of the locked range (the batch knows how much it wrote).
void GLVertexBuffer_UnlockWritten(GLVertexBuffer* buffer, uint32_t written);
bool GLVertexBuffer_IsLocked(const GLVertexBuffer* buffer);

// --- textures and targets ---
// 32-bit textures, pixels as bytes B, G, R, A, row 0 at the top. Null when the size is out of range.
GLTexture* GLDevice_CreateTexture(GLDevice* device, int32_t width, int32_t height, bool renderTarget);
void GLTexture_Release(GLTexture* texture);
int32_t GLTexture_Width(const GLTexture* texture);
int32_t GLTexture_Height(const GLTexture* texture);
bool GLTexture_IsRenderTarget(const GLTexture* texture);
// Writes rows of width x 4 bytes, pitch bytes apart, into the rectangle.
bool GLTexture_Write(GLTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height, const void* pixels,
                     int32_t pitch);
void GLDevice_SetTexture(GLDevice* device, uint32_t stage, GLTexture* texture);
GLTexture* GLDevice_GetTexture(GLDevice* device, uint32_t stage);
// Target index 0..3; null for index 0 means the back buffer and lets go of targets 1 to 3. Targets 1 to 3 can
// be set beside the back buffer too: they are drawn into with it, or, beside a multisampled back buffer, only
// once target 0 is a texture. The viewport becomes the whole target when target 0 changes, as the original
// device did.
bool GLDevice_SetRenderTarget(GLDevice* device, uint32_t index, GLTexture* texture);
GLTexture* GLDevice_GetRenderTarget(GLDevice* device, uint32_t index);
// Whether the back buffer's depth-stencil is bound with the targets.
void GLDevice_SetDepthStencilEnabled(GLDevice* device, bool enabled);
// Size of the target now drawn into.
void GLDevice_GetTargetSize(GLDevice* device, int32_t& width, int32_t& height);

// Reads a rectangle of a texture (null: the back buffer) into rows of width x 4 bytes, top row
// first. False when the rectangle leaves the source.
bool GLDevice_ReadPixels(GLDevice* device, GLTexture* source, int32_t x, int32_t y, int32_t width, int32_t height,
                         void* out);
// Copies a rectangle between targets (null: the back buffer), scaling with linear or point filter.
bool GLDevice_StretchRect(GLDevice* device, GLTexture* source, const int32_t sourceRect[4], GLTexture* dest,
                          const int32_t destRect[4], bool linear);

// Shows the back buffer in the window, scaled to its client area, and swaps. An X window of the back buffer's
// size without a wait for the vertical blank gets the pixels through shared memory instead, with no swap.
// Under the offscreen driver, whose window is never shown, it only swaps, then waits until the frame before this
// one is drawn, as a window's swap would: the game never runs more than a frame ahead of the rasterizer. A device
// made on demand whose context is not made yet presents nothing and makes none (a frame that drew nothing).
bool GLDevice_Present(GLDevice* device);
// Video memory in kilobytes from the vendor memory extensions of the current context (a made device's) (dedicated, else
// free texture memory); 0 when the driver reports neither (Mesa's software renderer has none).
int32_t GLDevice_QueryMemoryKb();
