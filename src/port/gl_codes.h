// Numeric codes of the device layer: the render and sampler states, values and flags that the
// graphics engine passes, numbered as the original device interface numbered them.
#pragma once
#include <cstdint>

namespace gl_rs {  // render states
// Gives the device layer its own vocabulary, separate from OpenGL's. State codes index the
// device's renderStates and samplerStates arrays, and a changed value marks a group dirty. The
// next draw that applies the group turns the stored values into GL enums, so these numbers must
// not be handed to GL directly.
constexpr uint32_t kZEnable = 7;
constexpr uint32_t kFillMode = 8;
constexpr uint32_t kShadeMode = 9;
constexpr uint32_t kZWriteEnable = 14;
constexpr uint32_t kAlphaTestEnable = 15;
constexpr uint32_t kSrcBlend = 19;
constexpr uint32_t kDestBlend = 20;
constexpr uint32_t kCullMode = 22;
constexpr uint32_t kZFunc = 23;
constexpr uint32_t kAlphaRef = 24;
constexpr uint32_t kAlphaFunc = 25;
constexpr uint32_t kAlphaBlendEnable = 27;
constexpr uint32_t kFogEnable = 28;
constexpr uint32_t kFogColor = 34;
constexpr uint32_t kFogTableMode = 35;
// Fog start, end and density are stored as the bits of a float: 1.0 is held as 0x3F800000.
constexpr uint32_t kFogStart = 36;
constexpr uint32_t kFogEnd = 37;
constexpr uint32_t kFogDensity = 38;
constexpr uint32_t kRangeFogEnable = 48;
constexpr uint32_t kStencilEnable = 52;
constexpr uint32_t kStencilFail = 53;
constexpr uint32_t kStencilZFail = 54;
constexpr uint32_t kStencilPass = 55;
constexpr uint32_t kStencilFunc = 56;
constexpr uint32_t kStencilRef = 57;
constexpr uint32_t kStencilMask = 58;
constexpr uint32_t kStencilWriteMask = 59;
constexpr uint32_t kLighting = 137;
constexpr uint32_t kAmbient = 139;
constexpr uint32_t kFogVertexMode = 140;
// Bits 1, 2, 4 and 8 let red, green, blue and alpha through; the default 0xF writes all four.
constexpr uint32_t kColorWriteEnable = 168;
constexpr uint32_t kBlendFactor = 193;
constexpr uint32_t kCount = 256;  // codes are below this
}  // namespace gl_rs

namespace gl_samp {  // sampler states
constexpr uint32_t kAddressU = 1;
constexpr uint32_t kAddressV = 2;
constexpr uint32_t kMagFilter = 5;
constexpr uint32_t kMinFilter = 6;
constexpr uint32_t kCount = 14;
}  // namespace gl_samp

namespace gl_filter {
constexpr uint32_t kNone = 0, kPoint = 1, kLinear = 2;
}
namespace gl_address {
constexpr uint32_t kWrap = 1, kMirror = 2, kClamp = 3, kBorder = 4;
}
namespace gl_fill {
constexpr uint32_t kPoint = 1, kWireframe = 2, kSolid = 3;
}
namespace gl_shade {
constexpr uint32_t kFlat = 1, kGouraud = 2;
}
namespace gl_cull {
// Names the winding to discard: kCCW keeps GL's counter-clockwise faces, because rows run top-down
// in every target.
constexpr uint32_t kNone = 1, kCW = 2, kCCW = 3;
}
namespace gl_cmp {
constexpr uint32_t kNever = 1, kLess = 2, kEqual = 3, kLessEqual = 4, kGreater = 5, kNotEqual = 6,
                   kGreaterEqual = 7, kAlways = 8;
}
namespace gl_stencilop {
constexpr uint32_t kKeep = 1, kZero = 2, kReplace = 3, kIncrSat = 4, kDecrSat = 5, kInvert = 6,
                   kIncr = 7, kDecr = 8;
}
namespace gl_fog {
constexpr uint32_t kNone = 0, kExp = 1, kExp2 = 2, kLinear = 3;
}
namespace gl_blend {
// kBothSrcAlpha and kBothInvSrcAlpha, given as the source factor, set both factors and override
// the destination's.
constexpr uint32_t kZero = 1, kOne = 2, kSrcColor = 3, kInvSrcColor = 4, kSrcAlpha = 5,
                   kInvSrcAlpha = 6, kDestAlpha = 7, kInvDestAlpha = 8, kDestColor = 9,
                   kInvDestColor = 10, kSrcAlphaSat = 11, kBothSrcAlpha = 12, kBothInvSrcAlpha = 13,
                   kBlendFactor = 14, kInvBlendFactor = 15, kSrcColor2 = 16, kInvSrcColor2 = 17;
}

namespace gl_prim {  // primitive kinds
// Draw counts are in primitives: 10 triangles take 30 vertices as a list but 12 as a strip or fan.
constexpr int32_t kPointList = 1, kLineList = 2, kLineStrip = 3, kTriangleList = 4,
                  kTriangleStrip = 5, kTriangleFan = 6;
}

namespace gl_ts {  // transform kinds
constexpr uint32_t kView = 2, kProjection = 3, kWorld = 256;
}

namespace gl_clear {
constexpr uint32_t kTarget = 1, kZBuffer = 2, kStencil = 4;
}

namespace gl_fvf {
// Bits add up to a packed layout in a fixed order: 0x142 puts position at byte 0, colour at 12 and
// coordinates at 16. kXYZRHW takes 16 bytes instead of 12.
constexpr uint32_t kXYZ = 0x2, kXYZRHW = 0x4, kNormal = 0x10, kDiffuse = 0x40, kTex1 = 0x100;
}

namespace gl_lock {
constexpr uint32_t kReadOnly = 0x10, kNoOverwrite = 0x1000, kDiscard = 0x2000;
}

namespace gl_usage {
constexpr uint32_t kWriteOnly = 0x8, kDynamic = 0x200;
}

namespace gl_light {
constexpr uint32_t kPoint = 1, kSpot = 2, kDirectional = 3;
}
