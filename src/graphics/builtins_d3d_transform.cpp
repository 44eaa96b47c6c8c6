// The 3-D mode, projection, world transform, matrix and frustum built-ins.
#include <cmath>

#include "graphics/builtins_d3d.h"
#include "graphics/d3d_state.h"
#include "graphics/graphics_state.h"
#include "graphics/matrices.h"
#include "script/array.h"
#include "script/builtin.h"
#include "script/runtime_error.h"

namespace {

// A real argument's payload as it is (NaN and infinities included); other kinds through the helpers.
double Payload(int32_t argc, RValue* args, int32_t i) {
    // The bounds test comes first, so Arg_Value is not asked for an argument that is absent; that
    // case falls through to Arg_Real.
    if (i < argc && RValue_Kind(Arg_Value(argc, args, i)) == VALUE_REAL) return Arg_Value(argc, args, i)->val.real;
    return Arg_Real(argc, args, i);
}
float F(int32_t argc, RValue* args, int32_t i) { return static_cast<float>(Payload(argc, args, i)); }

// Does no bounds check of its own: callers compare argc with the expected count before they ask
// about an index.
bool IsReal(int32_t argc, const RValue* args, int32_t i) { return RValue_Kind(Arg_Value(argc, args, i)) == VALUE_REAL; }

// Returns void so that a handler can report and leave in one return statement. The handlers call
// it before they write their result.
void Fatal(const char* message) { Code_RuntimeError(message, true); }

void Result_Floats(RValue& result, const float* values, int32_t count) {
    // The old value is released before its kind and payload are overwritten; afterwards nothing
    // would refer to what it held.
    Result_Release(result);
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    result.val.array = Array_Create(&result);
    // Asking for the last element first brings the row to its full length at once, so no later
    // growth can move the elements while they are being filled. For 16 values this fetches index
    // 15 and steps back 15. Count must be at least 1.
    RValue* last = Array_GetElementForWrite(&result, count - 1);
    RValue* first = last - (count - 1);
    for (int32_t i = 0; i < count; ++i) RValue_InitReal(&first[i], static_cast<double>(values[i]));
}

// The first row of an array argument when it holds exactly 16 elements, else null.
const RValueArrayRow* MatrixRow(const RValue& value) {
    // The caller must have checked that the value is an array, because the payload is read here
    // without looking at the kind.
    const RValueArray* array = value.val.array;
    if (!array || array->rowCount < 1 || !array->rows) return nullptr;
    const RValueArrayRow* row = &array->rows[0];
    // Further rows are ignored, but the first must match exactly: 15 or 17 elements are both
    // refused.
    return row->length == 16 && row->values ? row : nullptr;
}

// An element as a number: reals and the integer kinds by value; any other kind reads as 0.
float ElementValue(const RValue& v) {
    switch (RValue_Kind(&v)) {
        case VALUE_REAL: return static_cast<float>(v.val.real);
        // Only the low 32 bits of the payload count for this kind, so they are cut out before the
        // conversion.
        case VALUE_INT32: return static_cast<float>(static_cast<int32_t>(v.val.int64));
        case VALUE_INT64: return static_cast<float>(v.val.int64);
        // A bool keeps its payload as a real; whatever is not zero becomes exactly 1.
        case VALUE_BOOL: return v.val.real != 0.0 ? 1.0f : 0.0f;
        default: return 0.0f;
    }
}

void ReadMatrix(const RValueArrayRow* row, Matrix4& out) {
    // Elements keep their flat order, the same order Result_Floats writes, so an array from
    // matrix_get can be given back to matrix_set unchanged.
    for (int32_t i = 0; i < 16; ++i) out.m[i] = ElementValue(row->values[i]);
}

// The matrix kind a script names, truncated toward zero; -1 when it is not 0..2.
int32_t MatrixKindOf(double value) {
    // 2.9 gives kind 2 and -0.5 gives kind 0, while 3 gives -1. NaN fails both comparisons and
    // gives -1 too.
    const double t = std::trunc(value);
    return t >= 0.0 && t <= 2.0 ? static_cast<int32_t>(t) : -1;
}

}  // namespace

CL_BUILTIN(F_D3dStart) { Result_Real(result, Graphics3D_SetEnabled(true) ? 1 : 0); }
CL_BUILTIN(F_D3dEnd) { Result_Real(result, Graphics3D_SetEnabled(false) ? 1 : 0); }
// The threshold is applied after narrowing to float, so 0.49999999999 rounds to 0.5 and switches
// perspective on.
CL_BUILTIN(F_D3dSetPerspective) { Graphics_SetPerspective(F(argc, args, 0) >= 0.5f ? 1 : 0); }
CL_BUILTIN(F_D3dSetDepth) { Graphics3D_SetDepth(F(argc, args, 0)); }

CL_BUILTIN(F_D3dSetProjection) {
    Graphics3D_SetLookAt(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4),
                         F(argc, args, 5), F(argc, args, 6), F(argc, args, 7), F(argc, args, 8));
}
CL_BUILTIN(F_D3dSetProjectionExt) {
    Graphics3D_SetProjectionExt(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3),
                                F(argc, args, 4), F(argc, args, 5), F(argc, args, 6), F(argc, args, 7),
                                F(argc, args, 8), F(argc, args, 9), F(argc, args, 10), F(argc, args, 11),
                                F(argc, args, 12));
}
CL_BUILTIN(F_D3dSetProjectionOrtho) {
    Graphics3D_SetProjectionOrtho(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3),
                                  F(argc, args, 4));
}
CL_BUILTIN(F_D3dSetProjectionPerspective) {
    Graphics3D_SetProjectionPerspective(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3),
                                        F(argc, args, 4));
}

CL_BUILTIN(F_D3dTransformSetIdentity) { Transform_SetIdentity(); }
CL_BUILTIN(F_D3dTransformSetTranslation) {
    Transform_SetTranslation(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2));
}
CL_BUILTIN(F_D3dTransformSetScaling) { Transform_SetScaling(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2)); }
CL_BUILTIN(F_D3dTransformSetRotationX) { Transform_SetRotationX(F(argc, args, 0)); }
CL_BUILTIN(F_D3dTransformSetRotationY) { Transform_SetRotationY(F(argc, args, 0)); }
CL_BUILTIN(F_D3dTransformSetRotationZ) { Transform_SetRotationZ(F(argc, args, 0)); }
CL_BUILTIN(F_D3dTransformSetRotationAxis) {
    Transform_SetRotationAxis(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3));
}
CL_BUILTIN(F_D3dTransformAddTranslation) {
    Transform_AddTranslation(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2));
}
CL_BUILTIN(F_D3dTransformAddScaling) { Transform_AddScaling(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2)); }
CL_BUILTIN(F_D3dTransformAddRotationX) { Transform_AddRotationX(F(argc, args, 0)); }
CL_BUILTIN(F_D3dTransformAddRotationY) { Transform_AddRotationY(F(argc, args, 0)); }
CL_BUILTIN(F_D3dTransformAddRotationZ) { Transform_AddRotationZ(F(argc, args, 0)); }
CL_BUILTIN(F_D3dTransformAddRotationAxis) {
    Transform_AddRotationAxis(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3));
}

// Clearing is the one stack operation here that writes no result; the others turn a bool into 1 or
// 0.
CL_BUILTIN(F_D3dTransformStackClear) { TransformStack_Clear(); }
CL_BUILTIN(F_D3dTransformStackEmpty) { Result_Real(result, TransformStack_Empty() ? 1 : 0); }
CL_BUILTIN(F_D3dTransformStackPush) { Result_Real(result, TransformStack_Push() ? 1 : 0); }
CL_BUILTIN(F_D3dTransformStackPop) { Result_Real(result, TransformStack_Pop() ? 1 : 0); }
CL_BUILTIN(F_D3dTransformStackTop) { Result_Real(result, TransformStack_Top() ? 1 : 0); }
CL_BUILTIN(F_D3dTransformStackDiscard) { Result_Real(result, TransformStack_Discard() ? 1 : 0); }

CL_BUILTIN(F_D3dTransformVertex) {
    if (argc != 3) return Fatal("Illegal argument count or type");
    // Bools and integers are refused here, unlike in the transform setters above, which convert
    // them through F.
    if (!IsReal(argc, args, 0) || !IsReal(argc, args, 1) || !IsReal(argc, args, 2)) return Fatal("Illegal argument type");
    float v[3] = {static_cast<float>(Arg_Value(argc, args, 0)->val.real), static_cast<float>(Arg_Value(argc, args, 1)->val.real),
                  static_cast<float>(Arg_Value(argc, args, 2)->val.real)};
    // The three floats are transformed in place, and the same array then becomes the script's
    // result.
    Transform_Vertex(v[0], v[1], v[2]);
    Result_Floats(result, v, 3);
}

CL_BUILTIN(F_MatrixGet) {
    if (argc != 1) return Fatal("Illegal argument count");
    if (!IsReal(argc, args, 0)) return Fatal("Illegal argument type");
    // The kind is settled before the matrix is fetched, so Graphics_GetMatrix sees only 0, 1 or 2.
    const int32_t kind = MatrixKindOf(Arg_Value(argc, args, 0)->val.real);
    if (kind < 0) return Fatal("Illegal matrix type");
    float m[16];
    Graphics_GetMatrix(kind, m);
    Result_Floats(result, m, 16);
}

CL_BUILTIN(F_MatrixSet) {
    if (argc != 2) return Fatal("Illegal argument count");
    // The array test on argument 1 is what allows MatrixRow to read its payload below.
    if (!IsReal(argc, args, 0) || RValue_Kind(Arg_Value(argc, args, 1)) != VALUE_ARRAY) return Fatal("Illegal argument type");
    const int32_t kind = MatrixKindOf(Arg_Value(argc, args, 0)->val.real);
    if (kind < 0) return Fatal("Illegal matrix type");
    // Kind and matrix are both validated before Graphics_SetMatrix, so a refused call leaves the
    // current matrix as it was.
    const RValueArrayRow* row = MatrixRow(*Arg_Value(argc, args, 1));
    if (!row) return Fatal("Illegal matrix");
    Matrix4 m;
    ReadMatrix(row, m);
    Graphics_SetMatrix(kind, m.m);
}

CL_BUILTIN(F_MatrixBuild) {
    if (argc != 9) return Fatal("Illegal argument count or type");
    // All nine arguments are checked before the first is converted, because the second loop reads
    // their real payloads directly.
    for (int32_t i = 0; i < 9; ++i) {
        if (!IsReal(argc, args, i)) return Fatal("Illegal argument type");
    }
    float v[9];
    for (int32_t i = 0; i < 9; ++i) v[i] = static_cast<float>(Arg_Value(argc, args, i)->val.real);
    Matrix4 m;
    Matrix_BuildScript(m, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    Result_Floats(result, m.m, 16);
}

CL_BUILTIN(F_MatrixMultiply) {
    if (argc != 2) return Fatal("Illegal argument count");
    if (RValue_Kind(Arg_Value(argc, args, 0)) != VALUE_ARRAY || RValue_Kind(Arg_Value(argc, args, 1)) != VALUE_ARRAY) {
        return Fatal("Illegal argument type");
    }
    // Both operands are looked up before either is read, so one bad array refuses the whole call.
    const RValueArrayRow* rowA = MatrixRow(*Arg_Value(argc, args, 0));
    const RValueArrayRow* rowB = MatrixRow(*Arg_Value(argc, args, 1));
    if (!rowA || !rowB) return Fatal("Illegal matrix");
    // The operands are copied into separate matrices, so a script may pass the same array twice
    // and its arrays stay untouched. Argument 0 is the left operand; swapping the two generally
    // changes the product.
    Matrix4 a, b, product;
    ReadMatrix(rowA, a);
    ReadMatrix(rowB, b);
    Matrix_Multiply(product, a, b);
    Result_Floats(result, product.m, 16);
}

CL_BUILTIN(F_FrustumBuild) {
    if (argc != 0) return Fatal("Illegal argument count or type");
    Matrix4 viewProjection;
    // View comes first, then projection, and both are taken as they stand at this call, so a
    // script has to set them before building the frustum.
    Matrix_Multiply(viewProjection, g_Graphics.matrices.m[kMatrixView], g_Graphics.matrices.m[kMatrixProjection]);
    Frustum_Build(viewProjection);
    Result_Real(result, 0);
}

CL_BUILTIN(F_FrustumTestSphere) {
    if (argc != 4) return Fatal("Illegal argument count");
    // Only the first argument must be a real; the other three go through F, which also accepts
    // other kinds.
    if (!IsReal(argc, args, 0)) return Fatal("Illegal argument type");
    const bool inside = Frustum_TestSphere(static_cast<float>(Arg_Value(argc, args, 0)->val.real), F(argc, args, 1), F(argc, args, 2),
                                           F(argc, args, 3));
    Result_Real(result, inside ? 1 : 0);
}
