// The motion-planning built-ins: the linear and potential-field planners on self, and the grids.
#include "data/ds_grid.h"
#include "data/ds_pool.h"
#include "script/instance.h"
#include "script/runtime_error.h"
#include "world/builtins_path.h"
#include "world/motion_planning.h"
#include "world/path.h"
#include "world/run_command.h"

namespace {

using Step = bool (*)(CInstance*, float, float, float, int32_t, bool);

// x, y, step size, then check all (object -3) or the object.
void StepSelf(RValue& result, CInstance* self, int32_t argc, RValue* args, Step step, bool againstObject) {
    // Without a self the result is left unwritten.
    if (!self) return;
    // Argument 3 has two readings: an object to avoid, or the check-all flag. Just one is read,
    // and the other gets a neutral value: kSelectAll when there is no object, false when there is
    // one.
    const int32_t object = againstObject ? Arg_Int32(argc, args, 3) : kSelectAll;
    const bool checkAll = againstObject ? false : Arg_Bool(argc, args, 3);
    // Both planners have the Step signature, so this one call serves the linear and the potential
    // rows.
    Result_Real(result, (step(self, Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), Arg_Float(argc, args, 2),
                             object, checkAll)) ? 1 : 0);
}

// The path of argument 0; null after the runtime error when it does not exist.
CPath* TargetPath(int32_t argc, RValue* args) {
    // The error call does not end the built-in by itself here, so callers have to test the
    // returned pointer before using it.
    CPath* path = Path_Get(Arg_Int32(argc, args, 0));
    if (!path) Code_RuntimeError("Trying to assign to a non-existing path.", false);
    return path;
}

// The path is looked up before self is tested, so a missing path raises its error even when there
// is no self. In either case the result is left unwritten.
void LinearPath(RValue& result, CInstance* self, int32_t argc, RValue* args, bool againstObject) {
    CPath* path = TargetPath(argc, args);
    if (!path || !self) return;
    // Same double reading as in StepSelf, one place later because the path takes argument 0.
    const int32_t object = againstObject ? Arg_Int32(argc, args, 4) : kSelectAll;
    const bool checkAll = againstObject ? false : Arg_Bool(argc, args, 4);
    Result_Real(result, (MP_LinearPath(self, path, Arg_Float(argc, args, 1), Arg_Float(argc, args, 2),
                                      Arg_Float(argc, args, 3), object, checkAll)) ? 1 : 0);
}

// Follows LinearPath, but the potential planner takes one more float, argument 4, which moves the
// object or check-all choice to argument 5. Changing one layout must not be copied blindly to the
// other.
void PotentialPath(RValue& result, CInstance* self, int32_t argc, RValue* args, bool againstObject) {
    CPath* path = TargetPath(argc, args);
    if (!path || !self) return;
    const int32_t object = againstObject ? Arg_Int32(argc, args, 5) : kSelectAll;
    const bool checkAll = againstObject ? false : Arg_Bool(argc, args, 5);
    Result_Real(result, (MP_PotentialPath(self, path, Arg_Float(argc, args, 1), Arg_Float(argc, args, 2),
                                         Arg_Float(argc, args, 3), Arg_Float(argc, args, 4), object, checkAll)) ? 1 : 0);
}

// Callers handle a null grid themselves: the clear and add rows do nothing, the cell query answers
// forbidden, and the path row answers 0.
CGrid* GridArg(int32_t argc, RValue* args) { return MPGrid_Get(Arg_Int32(argc, args, 0)); }

}  // namespace

// In each pair the planner is the same; the last flag only decides how the final script argument
// is read.
CL_BUILTIN(F_MpLinearStep) { StepSelf(result, self, argc, args, MP_LinearStep, false); }
CL_BUILTIN(F_MpLinearStepObject) { StepSelf(result, self, argc, args, MP_LinearStep, true); }
CL_BUILTIN(F_MpPotentialStep) { StepSelf(result, self, argc, args, MP_PotentialStep, false); }
CL_BUILTIN(F_MpPotentialStepObject) { StepSelf(result, self, argc, args, MP_PotentialStep, true); }
CL_BUILTIN(F_MpLinearPath) { LinearPath(result, self, argc, args, false); }
CL_BUILTIN(F_MpLinearPathObject) { LinearPath(result, self, argc, args, true); }
CL_BUILTIN(F_MpPotentialPath) { PotentialPath(result, self, argc, args, false); }
CL_BUILTIN(F_MpPotentialPathObject) { PotentialPath(result, self, argc, args, true); }

CL_BUILTIN(F_MpPotentialSettings) {
    // No instance is passed, so these values are not given for self alone.
    MP_PotentialSettings(Arg_Float(argc, args, 0), Arg_Float(argc, args, 1), Arg_Float(argc, args, 2),
                         Arg_Bool(argc, args, 3));
}

CL_BUILTIN(F_MpGridCreate) {
    // The number returned is the one scripts hand back as argument 0 of the other grid rows.
    Result_Real(result, MPGrid_Create(Arg_Int32(argc, args, 0), Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2),
                                      Arg_Int32(argc, args, 3), Arg_Int32(argc, args, 4), Arg_Int32(argc, args, 5)));
}

CL_BUILTIN(F_MpGridDestroy) { MPGrid_Destroy(Arg_Int32(argc, args, 0)); }

CL_BUILTIN(F_MpGridClearAll) {
    // Clearing and adding are the same write with a different value: kGridFree here,
    // kGridForbidden in the add rows.
    if (CGrid* grid = GridArg(argc, args)) grid->SetAll(kGridFree);
}
CL_BUILTIN(F_MpGridClearCell) {
    if (CGrid* grid = GridArg(argc, args)) grid->SetCell(Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2), kGridFree);
}
CL_BUILTIN(F_MpGridAddCell) {
    if (CGrid* grid = GridArg(argc, args))
        grid->SetCell(Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2), kGridForbidden);
}
CL_BUILTIN(F_MpGridGetCell) {
    CGrid* grid = GridArg(argc, args);
    // A missing grid reads as forbidden, so a script that walks only through free cells does not
    // take it for open ground.
    Result_Real(result, grid ? grid->GetCell(Arg_Int32(argc, args, 1), Arg_Int32(argc, args, 2)) : kGridForbidden);
}
CL_BUILTIN(F_MpGridClearRectangle) {
    if (CGrid* grid = GridArg(argc, args))
        grid->SetRectangle(Arg_Float(argc, args, 1), Arg_Float(argc, args, 2), Arg_Float(argc, args, 3),
                           Arg_Float(argc, args, 4), kGridFree);
}
CL_BUILTIN(F_MpGridAddRectangle) {
    if (CGrid* grid = GridArg(argc, args))
        grid->SetRectangle(Arg_Float(argc, args, 1), Arg_Float(argc, args, 2), Arg_Float(argc, args, 3),
                           Arg_Float(argc, args, 4), kGridForbidden);
}
CL_BUILTIN(F_MpGridAddInstances) {
    if (CGrid* grid = GridArg(argc, args)) grid->AddInstances(self, other, Arg_Int32(argc, args, 1), Arg_Bool(argc, args, 2));
}

CL_BUILTIN(F_MpGridPath) {
    CGrid* grid = GridArg(argc, args);
    CPath* path = Path_Get(Arg_Int32(argc, args, 1));
    // The path is argument 1 here, so TargetPath, which reads argument 0, cannot serve. A missing
    // path raises an error and leaves the result unwritten.
    if (!path) {
        Code_RuntimeError("Trying to assign to a non-existing path.", false);
        return;
    }
    // A missing grid raises no error: the test stops before FindPath, the path is not touched, and
    // the answer is 0, the same as when no route is found.
    Result_Real(result, (grid && grid->FindPath(path, Arg_Int32(argc, args, 2), Arg_Int32(argc, args, 3),
                                              Arg_Int32(argc, args, 4), Arg_Int32(argc, args, 5),
                                              Arg_Bool(argc, args, 6))) ? 1 : 0);
}

CL_BUILTIN(F_MpGridDraw) {
    if (const CGrid* grid = GridArg(argc, args)) grid->Draw();
}

CL_BUILTIN(F_MpGridToDsGrid) {
    const CGrid* grid = GridArg(argc, args);
    CDS_Grid* target = DsGrid_FromIndex(Arg_Int32(argc, args, 1));
    // One message covers both lookups, so it does not tell which of the two grids is missing.
    if (!grid || !target) {
        Code_RuntimeError("Invalid source or destination grid", false);
        return;
    }
    // The target is never resized. Both dimensions must agree, so a 5 by 4 grid does not go into a
    // 4 by 5 one although both have 20 cells. Testing before the loop means a mismatch leaves the
    // target unchanged.
    if (target->Width() != grid->hCells || target->Height() != grid->vCells) {
        Code_RuntimeError("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
        return;
    }
    for (int32_t v = 0; v < grid->vCells; ++v) {
        for (int32_t h = 0; h < grid->hCells; ++h) {
            // Each cell gets its own fresh value holding the number F_MpGridGetCell would report,
            // converted to a real. Indices run horizontal first, then vertical, in both grids.
            RValue value{};
            RValue_InitReal(&value, grid->GetCell(h, v));
            target->SetCell(h, v, &value);
        }
    }
}
