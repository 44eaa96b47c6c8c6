// The 3-D primitive and shape built-ins. None of them writes its result.
#include "graphics/builtins_d3d_shapes.h"

#include "graphics/d3d_primitive.h"
#include "graphics/d3d_shapes.h"
#include "platform/crt.h"

namespace d3d_args {

double Number(int32_t argc, const RValue* args, int32_t i) { return Arg_Number(argc, args, i); }

float Float(int32_t argc, const RValue* args, int32_t i) { return Arg_NumberFloat(argc, args, i); }

// Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t Int(int32_t argc, const RValue* args, int32_t i) { return Crt_RoundToInt32(Number(argc, args, i)); }

// NaN compares false and so reads as off; exactly 0.5 is on.
bool Flag(int32_t argc, const RValue* args, int32_t i) { return Number(argc, args, i) >= 0.5; }

int64_t Texture(int32_t argc, RValue* args, int32_t i) {
    return i < argc && args ? static_cast<int64_t>(Arg_PtrOrInt(argc, args, i)) : -1;
}

}  // namespace d3d_args

using d3d_args::Flag;
using d3d_args::Float;
using d3d_args::Int;
using d3d_args::Texture;

// Relies on the parameter names argc and args of the built-in it is used in, and is undefined
// again after the last one.
#define F(i) Float(argc, args, i)

// -1 is also what Texture gives for a missing argument, so the textured variant called with the
// kind alone makes this same call.
CL_BUILTIN(F_D3dPrimitiveBegin) { D3D_PrimitiveBegin(Int(argc, args, 0), -1); }
CL_BUILTIN(F_D3dPrimitiveBeginTexture) { D3D_PrimitiveBegin(Int(argc, args, 0), Texture(argc, args, 1)); }
CL_BUILTIN(F_D3dPrimitiveEnd) { D3D_PrimitiveEnd(); }
CL_BUILTIN(F_D3dVertex) { D3D_Vertex(F(0), F(1), F(2)); }
// The colour goes through Int, not F: a float holds 24 significant bits, so 16777217 would arrive
// as 16777216.
CL_BUILTIN(F_D3dVertexColour) { D3D_VertexColour(F(0), F(1), F(2), Int(argc, args, 3), F(4)); }
CL_BUILTIN(F_D3dVertexTexture) { D3D_VertexTexture(F(0), F(1), F(2), F(3), F(4)); }
CL_BUILTIN(F_D3dVertexTextureColour) {
    D3D_VertexTextureColour(F(0), F(1), F(2), F(3), F(4), Int(argc, args, 5), F(6));
}
CL_BUILTIN(F_D3dVertexNormal) { D3D_VertexNormal(F(0), F(1), F(2), F(3), F(4), F(5)); }
CL_BUILTIN(F_D3dVertexNormalColour) {
    D3D_VertexNormalColour(F(0), F(1), F(2), F(3), F(4), F(5), Int(argc, args, 6), F(7));
}
CL_BUILTIN(F_D3dVertexNormalTexture) { D3D_VertexNormalTexture(F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7)); }
CL_BUILTIN(F_D3dVertexNormalTextureColour) {
    D3D_VertexNormalTextureColour(F(0), F(1), F(2), F(3), F(4), F(5), F(6), F(7), Int(argc, args, 8),
                                  F(9));
}
// The shapes share one argument layout: six floats, the texture handle at 6, two more floats at 7
// and 8. The model versions have no texture among these arguments, as theirs is given when the
// model is drawn.
CL_BUILTIN(F_D3dDrawBlock) { D3D_DrawBlock(F(0), F(1), F(2), F(3), F(4), F(5), Texture(argc, args, 6), F(7), F(8)); }
CL_BUILTIN(F_D3dDrawCylinder) {
    D3D_DrawCylinder(F(0), F(1), F(2), F(3), F(4), F(5), Texture(argc, args, 6), F(7), F(8), Flag(argc, args, 9),
                     Int(argc, args, 10));
}
CL_BUILTIN(F_D3dDrawCone) {
    D3D_DrawCone(F(0), F(1), F(2), F(3), F(4), F(5), Texture(argc, args, 6), F(7), F(8), Flag(argc, args, 9),
                 Int(argc, args, 10));
}
// There is no closed flag here, so the step count sits at 9 instead of 10 as for cylinders and
// cones.
CL_BUILTIN(F_D3dDrawEllipsoid) {
    D3D_DrawEllipsoid(F(0), F(1), F(2), F(3), F(4), F(5), Texture(argc, args, 6), F(7), F(8), Int(argc, args, 9));
}
CL_BUILTIN(F_D3dDrawWall) { D3D_DrawWall(F(0), F(1), F(2), F(3), F(4), F(5), Texture(argc, args, 6), F(7), F(8)); }
CL_BUILTIN(F_D3dDrawFloor) { D3D_DrawFloor(F(0), F(1), F(2), F(3), F(4), F(5), Texture(argc, args, 6), F(7), F(8)); }

#undef F
