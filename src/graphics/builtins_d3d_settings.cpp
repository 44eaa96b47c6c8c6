// The 3-D render settings, the lights and the draw switches of the "3D.." family.
#include <cmath>

#include "graphics/batch.h"
#include "graphics/builtins_d3d.h"
#include "graphics/d3d_state.h"
#include "graphics/render_state.h"
#include "graphics/texture_device.h"
#include "script/builtin.h"
#include "script/runtime_error.h"

namespace {

// A real argument's payload as it is (NaN included); other kinds through the helpers.
double Payload(int32_t argc, RValue* args, int32_t i) {
    if (i < argc && RValue_Kind(Arg_Value(argc, args, i)) == VALUE_REAL) return Arg_Value(argc, args, i)->val.real;
    return Arg_Real(argc, args, i);
}

bool Flag(int32_t argc, RValue* args, int32_t i) { return Payload(argc, args, i) >= 0.5; }

// Truncated toward zero and kept to its low 32 bits; values beyond 64 bits (and NaN) give 0.
int32_t TruncatedWord(double value) {
    if (!(std::fabs(value) < 9.2e18)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(value)));
}

// A light index: the argument truncated toward zero, -1 outside 0..7 (after the report).
int32_t LightIndex(int32_t argc, RValue* args) {
    const double t = std::trunc(Payload(argc, args, 0));
    if (t >= 0.0 && t < kLightCount) return static_cast<int32_t>(t);
    Code_RuntimeError("Light index out of range - must be between 0 and 7 (inclusive)", false);
    return -1;
}

}  // namespace

CL_BUILTIN(F_D3dSetHidden) { Graphics_SetZTest(Flag(argc, args, 0) ? 1 : 0); }
CL_BUILTIN(F_D3dSetCulling) { Graphics_SetCulling(Flag(argc, args, 0) ? 1 : 0); }
CL_BUILTIN(F_D3dSetZwriteenable) { Graphics_SetZWrite(Flag(argc, args, 0) ? 1 : 0); }
CL_BUILTIN(F_D3dSetShading) { Graphics_SetShading(Flag(argc, args, 0) ? 1 : 0); }
CL_BUILTIN(F_D3dSetLighting) {
    const bool lighting = Flag(argc, args, 0);
    Lighting_SetShaderFlag(lighting);
    Graphics_SetLighting(lighting ? 1 : 0);
}

CL_BUILTIN(F_D3dSetFog) {
    const bool enable = Flag(argc, args, 0);
    // Halves go to the even neighbour under the default rounding mode.
    const uint32_t colour = static_cast<uint32_t>(TruncatedWord(std::nearbyint(Arg_Real(argc, args, 1))));
    // Start and end keep their low 16 bits; the device reads them as signed.
    const int32_t start = TruncatedWord(Arg_Real(argc, args, 2)) & 0xFFFF;
    const int32_t end = TruncatedWord(Arg_Real(argc, args, 3)) & 0xFFFF;
    Graphics_SetFog(enable ? 1 : 0, colour, start, end);
}

CL_BUILTIN(F_D3dLightDefineAmbient) {
    if (argc < 1 || RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_REAL) return;
    Lighting_DefineAmbient(TruncatedWord(Arg_Value(argc, args, 0)->val.real));
}

CL_BUILTIN(F_D3dLightDefineDirection) {
    Result_Real(result, -1);
    const int32_t index = LightIndex(argc, args);
    if (index < 0) return;
    Lighting_DefineDirection(index, Arg_Float(argc, args, 1), Arg_Float(argc, args, 2), Arg_Float(argc, args, 3),
                             TruncatedWord(Arg_Real(argc, args, 4)));
}

CL_BUILTIN(F_D3dLightDefinePoint) {
    Result_Real(result, -1);
    const int32_t index = LightIndex(argc, args);
    if (index < 0) return;
    Lighting_DefinePoint(index, Arg_Float(argc, args, 1), Arg_Float(argc, args, 2), Arg_Float(argc, args, 3),
                         Arg_Float(argc, args, 4), TruncatedWord(Arg_Real(argc, args, 5)));
}

CL_BUILTIN(F_D3dLightEnable) {
    Result_Real(result, -1);
    const int32_t index = LightIndex(argc, args);
    if (index < 0) return;
    Lighting_Enable(index, Flag(argc, args, 1));
}

CL_BUILTIN(F_DrawEnableAlphablend) {
    Result_Real(result, 0);
    if (argc != 1) return Code_RuntimeError("Illegal argument count", false);
    if (RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_REAL) return Code_RuntimeError("Illegal argument type: true/false expected", false);
    // Truncated: 0.5 switches blending off, any non-zero whole number on.
    RenderState_Set(rs_id::kAlphaBlendEnable, TruncatedWord(Arg_Value(argc, args, 0)->val.real));
}

CL_BUILTIN(F_DrawFlush) {
    Graphics_FlushBatch();
    Result_Real(result, 0);
}

CL_BUILTIN(F_DrawTextureFlush) {
    Graphics_FlushBatch();
    Texture_FlushAll();
    Result_Real(result, 0);
}
