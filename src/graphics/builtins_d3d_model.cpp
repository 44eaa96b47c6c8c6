// The 3-D model built-ins. Model indices that name no model are ignored.
#include "graphics/builtins_d3d_shapes.h"
#include "graphics/d3d_model.h"
#include "platform/console.h"

using d3d_args::Flag;
using d3d_args::Float;
using d3d_args::Int;
using d3d_args::Number;
using d3d_args::Texture;

namespace {

bool IsNumber(int32_t argc, const RValue* args, int32_t i) {
    if (i >= argc || !args) return false;
    uint32_t kind = RValue_Kind(Arg_Value(argc, args, i));
    return kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

bool IsString(int32_t argc, const RValue* args, int32_t i) {
    return i < argc && args && RValue_Kind(Arg_Value(argc, args, i)) == VALUE_STRING;
}

// A command of the type from the arguments after the index: floats, except the integer fields of
// the type (rounded), and the closed flag of cylinders and cones (0 or 1).
void Add(int32_t argc, RValue* args, int32_t type, int32_t values) {
    ModelCommand c;
    c.type = type;
    for (int32_t k = 0; k < values; ++k) {
        const int32_t arg = k + 1;
        if ((type == kModelCylinder || type == kModelCone) && k == 8) c.value[k].i = Flag(argc, args, arg) ? 1 : 0;
        else if (ModelCommand_IsInteger(type, k)) c.value[k].i = Int(argc, args, arg);
        else c.value[k].f = Float(argc, args, arg);
    }
    Model_AddCommand(Int(argc, args, 0), c);
}

}  // namespace

CL_BUILTIN(F_D3dModelCreate) { Result_Real(result, Model_Create()); }
CL_BUILTIN(F_D3dModelDestroy) { Model_Destroy(Int(argc, args, 0)); }
CL_BUILTIN(F_D3dModelClear) { Model_Clear(Int(argc, args, 0)); }

CL_BUILTIN(F_D3dModelLoad) {
    Result_Real(result, -1);
    if (!IsNumber(argc, args, 0) || !IsString(argc, args, 1)) return;
    const char* name = Arg_String(argc, args, 1);
    // A file that is there answers 1 even when it is damaged and loads nothing.
    if (Model_Load(Int(argc, args, 0), name) == ModelLoadResult::kNotFound) {
        DebugConsole->Output("d3d_model_load - unable to find file %s\n", name);
        Result_Real(result, 0);
        return;
    }
    Result_Real(result, 1);
}

CL_BUILTIN(F_D3dModelSave) {
    Result_Real(result, -1);
    if (!IsNumber(argc, args, 0) || !IsString(argc, args, 1)) return;
    Model_Save(Int(argc, args, 0), Arg_String(argc, args, 1));
}

CL_BUILTIN(F_D3dModelDraw) {
    Model_Draw(Int(argc, args, 0), Float(argc, args, 1), Float(argc, args, 2), Float(argc, args, 3),
               Texture(argc, args, 4));
}

CL_BUILTIN(F_D3dModelPrimitiveBegin) {
    // The kind is kept as a float and rounded when the model is drawn.
    ModelCommand c;
    c.type = kModelPrimitiveBegin;
    c.value[0].f = static_cast<float>(Int(argc, args, 1));
    Model_AddCommand(Int(argc, args, 0), c);
}
CL_BUILTIN(F_D3dModelPrimitiveEnd) { Add(argc, args, kModelPrimitiveEnd, 0); }
CL_BUILTIN(F_D3dModelVertex) { Add(argc, args, kModelVertex, 3); }
CL_BUILTIN(F_D3dModelVertexColour) { Add(argc, args, kModelVertexColour, 5); }
CL_BUILTIN(F_D3dModelVertexTexture) { Add(argc, args, kModelVertexTexture, 5); }
CL_BUILTIN(F_D3dModelVertexTextureColour) { Add(argc, args, kModelVertexTextureColour, 7); }
CL_BUILTIN(F_D3dModelVertexNormal) { Add(argc, args, kModelVertexNormal, 6); }
CL_BUILTIN(F_D3dModelVertexNormalColour) { Add(argc, args, kModelVertexNormalColour, 8); }
CL_BUILTIN(F_D3dModelVertexNormalTexture) { Add(argc, args, kModelVertexNormalTexture, 8); }
CL_BUILTIN(F_D3dModelVertexNormalTextureColour) { Add(argc, args, kModelVertexNormalTextureColour, 10); }
CL_BUILTIN(F_D3dModelBlock) { Add(argc, args, kModelBlock, 8); }
CL_BUILTIN(F_D3dModelCylinder) { Add(argc, args, kModelCylinder, 10); }
CL_BUILTIN(F_D3dModelCone) { Add(argc, args, kModelCone, 10); }
CL_BUILTIN(F_D3dModelEllipsoid) { Add(argc, args, kModelEllipsoid, 9); }
CL_BUILTIN(F_D3dModelWall) { Add(argc, args, kModelWall, 8); }
CL_BUILTIN(F_D3dModelFloor) { Add(argc, args, kModelFloor, 8); }
