// path_start and the path resource built-ins. Editing rows do nothing for a path that does not exist.
#include "world/builtins_path.h"

#include "script/instance.h"
#include "script/runtime_error.h"
#include "world/path.h"
#include "world/path_follow.h"

namespace {

// May be null, so each row decides what a missing path means: queries mostly give -1, and edits
// are skipped.
CPath* PathArg(int32_t argc, RValue* args) { return Path_Get(Arg_Int32(argc, args, 0)); }

// A number of the path, or -1 when there is none.
template <typename Read>
void QueryOrMinusOne(RValue& result, int32_t argc, RValue* args, Read read) {
    // The reader runs only when the path exists, so the lambdas below can use their reference
    // without a test. A coordinate can itself be -1, so a script that must tell the two apart
    // needs F_PathExists.
    const CPath* path = PathArg(argc, args);
    Result_Real(result, path ? read(*path) : -1.0);
}

}  // namespace

CL_BUILTIN(F_PathStart) {
    if (!self) return;
    // The script's order is not the callee's: argument 3 goes in negated and ahead of argument 2.
    // The 1.0f and 0.0f are fixed, so scripts cannot vary them through this row.
    Instance_StartPath(self, Arg_Int32(argc, args, 0), Arg_Float(argc, args, 1), 1.0f, 0.0f, !Arg_Bool(argc, args, 3),
                    Arg_Int32(argc, args, 2));
}

CL_BUILTIN(F_PathGetName) { Result_String(result, Path_GetAssetName(Arg_Int32(argc, args, 0))); }
CL_BUILTIN(F_PathExists) { Result_Real(result, Path_Exists(Arg_Int32(argc, args, 0)) ? 1 : 0); }

CL_BUILTIN(F_PathGetLength) {
    // Braces allow only a conversion that does not narrow, which float to double satisfies. The
    // integer getters below use parentheses, since braces would reject a run-time int32 to double.
    QueryOrMinusOne(result, argc, args, [](const CPath& p) { return double{p.GetLength()}; });
}
CL_BUILTIN(F_PathGetTime) {
    // The factor scales only a real reading. A time of 120 with factor 0.5 gives 60, while a
    // missing path still gives -1, not -0.5.
    const double factor = Arg_Real(argc, args, 1);
    QueryOrMinusOne(result, argc, args, [factor](const CPath& p) { return p.GetTime() * factor; });
}
CL_BUILTIN(F_PathGetKind) {
    QueryOrMinusOne(result, argc, args, [](const CPath& p) { return double(p.GetKind()); });
}
CL_BUILTIN(F_PathGetClosed) {
    const CPath* path = PathArg(argc, args);
    // Unlike the numeric queries, a missing path gives 0 here, the same answer as an open path.
    Result_Real(result, path && path->GetClosed() ? 1 : 0);
}
CL_BUILTIN(F_PathGetPrecision) {
    QueryOrMinusOne(result, argc, args, [](const CPath& p) { return double(p.GetPrecision()); });
}
CL_BUILTIN(F_PathGetNumber) {
    QueryOrMinusOne(result, argc, args, [](const CPath& p) { return double(p.GetCount()); });
}
CL_BUILTIN(F_PathGetPointX) {
    // The index is passed on as converted, with no range test here. The x, y and speed rows all go
    // through GetPoint, so an index outside the path is treated alike in all three.
    const int32_t n = Arg_Int32(argc, args, 1);
    QueryOrMinusOne(result, argc, args, [n](const CPath& p) { return double{p.GetPoint(n).x}; });
}
CL_BUILTIN(F_PathGetPointY) {
    const int32_t n = Arg_Int32(argc, args, 1);
    QueryOrMinusOne(result, argc, args, [n](const CPath& p) { return double{p.GetPoint(n).y}; });
}
CL_BUILTIN(F_PathGetPointSpeed) {
    const int32_t n = Arg_Int32(argc, args, 1);
    QueryOrMinusOne(result, argc, args, [n](const CPath& p) { return double{p.GetPoint(n).speed}; });
}
CL_BUILTIN(F_PathGetX) {
    // The rows taking t read the path at a fractional position, whereas the rows taking n read one
    // of its points by index.
    const float t = Arg_Float(argc, args, 1);
    QueryOrMinusOne(result, argc, args, [t](const CPath& p) { return double{p.GetX(t)}; });
}
CL_BUILTIN(F_PathGetY) {
    const float t = Arg_Float(argc, args, 1);
    QueryOrMinusOne(result, argc, args, [t](const CPath& p) { return double{p.GetY(t)}; });
}
CL_BUILTIN(F_PathGetSpeed) {
    const float t = Arg_Float(argc, args, 1);
    QueryOrMinusOne(result, argc, args, [t](const CPath& p) { return double{p.GetSpeed(t)}; });
}

CL_BUILTIN(F_PathSetKind) {
    // Edits go through the pointer Path_Get returns, not a copy made here. A script that wants to
    // keep the former shape should call F_PathDuplicate first.
    if (CPath* path = PathArg(argc, args)) path->SetKind(Arg_Int32(argc, args, 1));
}
CL_BUILTIN(F_PathSetClosed) {
    if (CPath* path = PathArg(argc, args)) path->SetClosed(Arg_Bool(argc, args, 1));
}
CL_BUILTIN(F_PathSetPrecision) {
    if (CPath* path = PathArg(argc, args)) path->SetPrecision(Arg_Int32(argc, args, 1));
}

CL_BUILTIN(F_PathAdd) { Result_Real(result, Path_Add()); }

CL_BUILTIN(F_PathDuplicate) {
    const int32_t index = Arg_Int32(argc, args, 0);
    // Tested beforehand so that Path_Duplicate is not called for a missing index. The failure
    // result is 0, not the -1 of the queries.
    if (!Path_Exists(index)) {
        Code_RuntimeError("Trying to duplicate non-existing path.", false);
        Result_Real(result, 0);
        return;
    }
    Result_Real(result, Path_Duplicate(index));
}

CL_BUILTIN(F_PathAssign) {
    // Path_Assign reports failure for the pair as a whole, so the message does not say which index
    // was at fault. No result is written either way.
    if (!Path_Assign(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1)))
        Code_RuntimeError("Error assigning a path.", false);
}

CL_BUILTIN(F_PathAppend) {
    CPath* path = PathArg(argc, args);
    if (!path) {
        Code_RuntimeError("Appending to non-existing path.", false);
        Code_RuntimeError("Appending a non-existing path.", false);
        return;
    }
    path->Append(Path_Get(Arg_Int32(argc, args, 1)));
}

CL_BUILTIN(F_PathDelete) {
    // The deletion's own return value serves as the existence test, so no separate lookup is
    // needed. Scripts get 1 on success, and 0 along with the error otherwise.
    if (!Path_Delete(Arg_Int32(argc, args, 0))) {
        Code_RuntimeError("Trying to delete non-existing path.", false);
        Result_Real(result, 0);
        return;
    }
    Result_Real(result, 1);
}

CL_BUILTIN(F_PathAddPoint) {
    // With no index to give, the point's values start at argument 1.
    if (CPath* path = PathArg(argc, args))
        path->AddPoint(Arg_Float(argc, args, 1), Arg_Float(argc, args, 2), Arg_Float(argc, args, 3));
}
CL_BUILTIN(F_PathInsertPoint) {
    // The index takes argument 1 and moves the point's three values to 2, 3 and 4.
    // F_PathChangePoint uses the same layout, so the two should be kept in step.
    if (CPath* path = PathArg(argc, args))
        path->InsertPoint(Arg_Int32(argc, args, 1), Arg_Float(argc, args, 2), Arg_Float(argc, args, 3),
                          Arg_Float(argc, args, 4));
}
CL_BUILTIN(F_PathChangePoint) {
    if (CPath* path = PathArg(argc, args))
        path->ChangePoint(Arg_Int32(argc, args, 1), Arg_Float(argc, args, 2), Arg_Float(argc, args, 3),
                          Arg_Float(argc, args, 4));
}
CL_BUILTIN(F_PathDeletePoint) {
    if (CPath* path = PathArg(argc, args)) path->DeletePoint(Arg_Int32(argc, args, 1));
}
CL_BUILTIN(F_PathClearPoints) {
    if (CPath* path = PathArg(argc, args)) path->Clear();
}
CL_BUILTIN(F_PathReverse) {
    if (CPath* path = PathArg(argc, args)) path->Reverse();
}
CL_BUILTIN(F_PathMirror) {
    // Mirror, Flip and Reverse take nothing but the path, so a script cannot choose the centre or
    // axis used.
    if (CPath* path = PathArg(argc, args)) path->Mirror();
}
CL_BUILTIN(F_PathFlip) {
    if (CPath* path = PathArg(argc, args)) path->Flip();
}
CL_BUILTIN(F_PathRotate) {
    if (CPath* path = PathArg(argc, args)) path->Rotate(Arg_Float(argc, args, 1));
}
CL_BUILTIN(F_PathRescale) {
    // Two separate factors, one per axis, so a path can be stretched unevenly.
    if (CPath* path = PathArg(argc, args)) path->Rescale(Arg_Float(argc, args, 1), Arg_Float(argc, args, 2));
}
CL_BUILTIN(F_PathShift) {
    if (CPath* path = PathArg(argc, args)) path->Shift(Arg_Float(argc, args, 1), Arg_Float(argc, args, 2));
}
