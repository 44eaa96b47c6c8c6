// The ds_grid_* built-ins, with the validating and the fast cell accessors.
#include "data/ds_builtins.h"
#include "data/ds_builtins_internal.h"
#include "data/ds_checked.h"
#include "data/ds_grid.h"
#include "data/ds_pool.h"
#include "platform/console.h"
#include "script/runtime_error.h"

CL_BUILTIN(F_DsGridCreate) {
    const int32_t width = Arg_Int32(argc, args, 0);
    const int32_t height = Arg_Int32(argc, args, 1);
    // A negative id means the grid was refused. The result is set after the error report too, so
    // if that call returns, the script receives the negative id.
    const int32_t id = DsGrid_Create(width, height);
    if (id < 0) {
        char message[96];
        // The longest text, with two 11-character numbers, is 72 characters and a terminator, so
        // 96 bytes hold it.
        Crt_Snprintf(message, sizeof message, "ds_grid_create: a grid of %d x %d cells cannot be made", width, height);
        Code_RuntimeError(message, false);
    }
    Result_Real(result, id);
}

CL_BUILTIN(F_DsGridDestroy) { Ds_DestroyChecked(DS_TYPE_GRID, Arg_Int32(argc, args, 0)); }

// Argument 0 is the grid written and argument 1 the grid read. The source is looked up only once
// the destination is found, so two bad ids give one error, for the destination.
CL_BUILTIN(F_DsGridCopy) {
    const int32_t to = Arg_Int32(argc, args, 0), from = Arg_Int32(argc, args, 1);
    CDS_Grid* destination = DsGrid_GetChecked(to);
    if (!destination) return;
    if (CDS_Grid* source = DsGrid_GetChecked(from)) destination->Assign(source);
}

CL_BUILTIN(F_DsGridResize) {
    const int32_t id = Arg_Int32(argc, args, 0), width = Arg_Int32(argc, args, 1), height = Arg_Int32(argc, args, 2);
    CDS_Grid* g = DsGrid_GetChecked(id);
    if (!g) return;
    // Both size checks return before Resize is called, so a refused size leaves the grid and its
    // cells as they were.
    if (width <= 0 || height <= 0) {
        Code_RuntimeError("Error: Can not resize a grid with a dimension of <=0\n", true);
        return;
    }
    // Dimensions of zero or less are already gone here; what this refuses is a positive size that
    // ValidSize does not accept.
    if (!CDS_Grid::ValidSize(width, height)) {
        char message[96];
        Crt_Snprintf(message, sizeof message, "ds_grid_resize: a grid of %d x %d cells cannot be made", width, height);
        Code_RuntimeError(message, false);
        return;
    }
    g->Resize(width, height);
}

// The result is written only for a live grid. After the invalid-id error it keeps the real 0 it
// started with.
CL_BUILTIN(F_DsGridWidth) {
    if (CDS_Grid* g = DsGrid_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, g->Width());
}

CL_BUILTIN(F_DsGridHeight) {
    if (CDS_Grid* g = DsGrid_GetChecked(Arg_Int32(argc, args, 0))) Result_Real(result, g->Height());
}

CL_BUILTIN(F_DsGridClear) {
    if (CDS_Grid* g = DsGrid_GetChecked(Arg_Int32(argc, args, 0))) g->SetAll(Arg_Value(argc, args, 1));
}

// ---- single cells ----

// The grid and cell of a validating accessor; null after the invalid-id error or the out-of-bounds line.
static RValue* CheckedCell(int32_t argc, RValue* args) {
    const int32_t id = Arg_Int32(argc, args, 0), x = Arg_Int32(argc, args, 1), y = Arg_Int32(argc, args, 2);
    CDS_Grid* g = DsGrid_GetChecked(id);
    if (!g) return nullptr;
    // Tested before Cell is called, so a non-null return is a cell the callers may use without
    // checking the coordinates again.
    if (!g->InRange(x, y)) {
        OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, g->Width(),
                              g->Height());
        return nullptr;
    }
    return g->Cell(x, y);
}

// The cell of a fast accessor: slot x + y * width with no check of the coordinates and no message;
// nothing outside a live grid's storage.
static RValue* QuietCell(int32_t argc, RValue* args) {
    const int32_t id = Arg_Int32(argc, args, 0), x = Arg_Int32(argc, args, 1), y = Arg_Int32(argc, args, 2);
    CDS_Grid* g = DsGrid_FromIndex(id);
    // Only the final slot matters, not each coordinate: in a grid 10 wide and 5 high, (12, 1)
    // gives slot 12 + 1 * 10 = 22, which is the cell (2, 2).
    return g ? g->SlotCell(x, y) : nullptr;
}

CL_BUILTIN(F_DsGridSet) {
    // CheckedCell reads arguments 0 to 2, so the value to store is argument 3. Without a cell
    // nothing is written.
    if (RValue* cell = CheckedCell(argc, args)) DsValue_Store(cell, Arg_Value(argc, args, 3));
}

CL_BUILTIN(F_DsGridGet) {
    // A null cell has two causes, a bad id or bad coordinates, and they give different results.
    // The second lookup below tells them apart with DsGrid_FromIndex, which does not report the
    // bad id a second time.
    RValue* cell = CheckedCell(argc, args);
    if (cell) {
        Result_Copy(result, cell);
    } else if (DsGrid_FromIndex(Arg_Int32(argc, args, 0))) {
        Result_Undefined(result);  // out of range; an invalid id leaves the real 0
    }
}

static CL_BUILTIN(F_DsGridSetFast) {
    // A bad id or a slot outside the storage drops the write without a message.
    if (RValue* cell = QuietCell(argc, args)) DsValue_Store(cell, Arg_Value(argc, args, 3));
}

static CL_BUILTIN(F_DsGridGetFast) {
    // Unlike F_DsGridGet, a slot outside the storage does not give undefined here: the result is
    // left alone, just as for a bad id.
    if (RValue* cell = QuietCell(argc, args)) Result_Copy(result, cell);
}

// The result is the new value. With 5 in the cell and 6 passed, this gives 6 where F_DsGridSetPost
// gives 5; both leave 6 in the cell.
CL_BUILTIN(F_DsGridSetPre) {
    if (RValue* cell = CheckedCell(argc, args)) {
        DsValue_Store(cell, Arg_Value(argc, args, 3));
        Result_Copy(result, Arg_Value(argc, args, 3));
    }
}

CL_BUILTIN(F_DsGridSetPost) {
    if (RValue* cell = CheckedCell(argc, args)) {
        // The old value has to be saved before the next line overwrites the cell.
        DsValue_Store(&result, cell);
        DsValue_Store(cell, Arg_Value(argc, args, 3));
    }
}

static void OperateCell(int32_t argc, RValue* args, int32_t op) {
    const int32_t id = Arg_Int32(argc, args, 0), x = Arg_Int32(argc, args, 1), y = Arg_Int32(argc, args, 2);
    // No coordinate is tested here: x and y go on as the script gave them, along with the id, and
    // the range is left to the grid's own OperateCell.
    if (CDS_Grid* g = DsGrid_GetChecked(id)) g->OperateCell(id, op, x, y, Arg_Value(argc, args, 3));
}

CL_BUILTIN(F_DsGridAdd) { OperateCell(argc, args, DS_GRID_ADD); }
CL_BUILTIN(F_DsGridMultiply) { OperateCell(argc, args, DS_GRID_MULTIPLY); }

// ---- areas ----

static void OperateRegion(int32_t argc, RValue* args, int32_t op) {
    // Shared by the set, add and multiply rows, which differ only in op. The four corner
    // coordinates take arguments 1 to 4, which puts the value at 5.
    const int32_t id = Arg_Int32(argc, args, 0), x1 = Arg_Int32(argc, args, 1), y1 = Arg_Int32(argc, args, 2);
    const int32_t x2 = Arg_Int32(argc, args, 3), y2 = Arg_Int32(argc, args, 4);
    if (CDS_Grid* g = DsGrid_GetChecked(id)) g->OperateRegion(op, x1, y1, x2, y2, Arg_Value(argc, args, 5));
}

CL_BUILTIN(F_DsGridSetRegion) { OperateRegion(argc, args, DS_GRID_SET); }
CL_BUILTIN(F_DsGridAddRegion) { OperateRegion(argc, args, DS_GRID_ADD); }
CL_BUILTIN(F_DsGridMultiplyRegion) { OperateRegion(argc, args, DS_GRID_MULTIPLY); }

// The centre and radius are read as reals, so a disk need not be centred on a whole cell. They
// take three arguments, one fewer than a region's corners, so the value is argument 4.
static void OperateDisk(int32_t argc, RValue* args, int32_t op) {
    const int32_t id = Arg_Int32(argc, args, 0);
    const double xm = Arg_Real(argc, args, 1), ym = Arg_Real(argc, args, 2), r = Arg_Real(argc, args, 3);
    if (CDS_Grid* g = DsGrid_GetChecked(id)) g->OperateDisk(op, xm, ym, r, Arg_Value(argc, args, 4));
}

CL_BUILTIN(F_DsGridSetDisk) { OperateDisk(argc, args, DS_GRID_SET); }
CL_BUILTIN(F_DsGridAddDisk) { OperateDisk(argc, args, DS_GRID_ADD); }
CL_BUILTIN(F_DsGridMultiplyDisk) { OperateDisk(argc, args, DS_GRID_MULTIPLY); }

static void OperateGridRegion(int32_t argc, RValue* args, int32_t op) {
    int32_t a[8];
    // a[0] is the grid changed, a[1] the grid read, and a[2] to a[7] are coordinates passed on in
    // the script's order.
    for (int32_t i = 0; i < 8; i++) a[i] = Arg_Int32(argc, args, i);
    CDS_Grid* g = DsGrid_GetChecked(a[0]);
    if (!g) return;
    if (CDS_Grid* source = DsGrid_GetChecked(a[1])) g->OperateGridRegion(op, source, a[2], a[3], a[4], a[5], a[6], a[7]);
}

CL_BUILTIN(F_DsGridSetGridRegion) { OperateGridRegion(argc, args, DS_GRID_SET); }
CL_BUILTIN(F_DsGridAddGridRegion) { OperateGridRegion(argc, args, DS_GRID_ADD); }
CL_BUILTIN(F_DsGridMultiplyGridRegion) { OperateGridRegion(argc, args, DS_GRID_MULTIPLY); }

using RectQuery = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskQuery = void (CDS_Grid::*)(RValue*, double, double, double) const;
using RectSearch = void (CDS_Grid::*)(RValue*, int32_t, int32_t, int32_t, int32_t, const RValue*) const;
using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue*) const;

// The four Query overloads differ in the type of the member pointer, and so in how they read the
// arguments. Each passes the result to the grid method to fill and leaves it untouched after an
// invalid id.
static void Query(RValue& result, int32_t argc, RValue* args, RectQuery query) {
    const int32_t id = Arg_Int32(argc, args, 0), x1 = Arg_Int32(argc, args, 1), y1 = Arg_Int32(argc, args, 2);
    const int32_t x2 = Arg_Int32(argc, args, 3), y2 = Arg_Int32(argc, args, 4);
    if (CDS_Grid* g = DsGrid_GetChecked(id)) (g->*query)(&result, x1, y1, x2, y2);
}

// The disk form: a real centre and radius instead of four whole-number corners.
static void Query(RValue& result, int32_t argc, RValue* args, DiskQuery query) {
    const int32_t id = Arg_Int32(argc, args, 0);
    const double xm = Arg_Real(argc, args, 1), ym = Arg_Real(argc, args, 2), r = Arg_Real(argc, args, 3);
    if (CDS_Grid* g = DsGrid_GetChecked(id)) (g->*query)(&result, xm, ym, r);
}

// The searching form of the rectangle query: the value looked for follows the corners as argument
// 5.
static void Query(RValue& result, int32_t argc, RValue* args, RectSearch query) {
    const int32_t id = Arg_Int32(argc, args, 0), x1 = Arg_Int32(argc, args, 1), y1 = Arg_Int32(argc, args, 2);
    const int32_t x2 = Arg_Int32(argc, args, 3), y2 = Arg_Int32(argc, args, 4);
    if (CDS_Grid* g = DsGrid_GetChecked(id)) (g->*query)(&result, x1, y1, x2, y2, Arg_Value(argc, args, 5));
}

// The searching form of the disk query: the value looked for follows the radius as argument 4.
static void Query(RValue& result, int32_t argc, RValue* args, DiskSearch query) {
    const int32_t id = Arg_Int32(argc, args, 0);
    const double xm = Arg_Real(argc, args, 1), ym = Arg_Real(argc, args, 2), r = Arg_Real(argc, args, 3);
    if (CDS_Grid* g = DsGrid_GetChecked(id)) (g->*query)(&result, xm, ym, r, Arg_Value(argc, args, 4));
}

// In these rows the method's signature alone picks the Query overload. Changing a method's
// parameters in CDS_Grid therefore changes which arguments are read here, or stops the row from
// compiling.
CL_BUILTIN(F_DsGridGetSum) { Query(result, argc, args, &CDS_Grid::GetSum); }
CL_BUILTIN(F_DsGridGetMax) { Query(result, argc, args, &CDS_Grid::GetMax); }
CL_BUILTIN(F_DsGridGetMin) { Query(result, argc, args, &CDS_Grid::GetMin); }
CL_BUILTIN(F_DsGridGetMean) { Query(result, argc, args, &CDS_Grid::GetMean); }
CL_BUILTIN(F_DsGridGetDiskSum) { Query(result, argc, args, &CDS_Grid::GetDiskSum); }
CL_BUILTIN(F_DsGridGetDiskMax) { Query(result, argc, args, &CDS_Grid::GetDiskMax); }
CL_BUILTIN(F_DsGridGetDiskMin) { Query(result, argc, args, &CDS_Grid::GetDiskMin); }
CL_BUILTIN(F_DsGridGetDiskMean) { Query(result, argc, args, &CDS_Grid::GetDiskMean); }
CL_BUILTIN(F_DsGridValueExists) { Query(result, argc, args, &CDS_Grid::ValueExists); }
CL_BUILTIN(F_DsGridValueX) { Query(result, argc, args, &CDS_Grid::ValueX); }
CL_BUILTIN(F_DsGridValueY) { Query(result, argc, args, &CDS_Grid::ValueY); }
CL_BUILTIN(F_DsGridValueDiskExists) { Query(result, argc, args, &CDS_Grid::ValueDiskExists); }
CL_BUILTIN(F_DsGridValueDiskX) { Query(result, argc, args, &CDS_Grid::ValueDiskX); }
CL_BUILTIN(F_DsGridValueDiskY) { Query(result, argc, args, &CDS_Grid::ValueDiskY); }

// ---- whole grid ----

CL_BUILTIN(F_DsGridShuffle) {
    if (CDS_Grid* g = DsGrid_GetChecked(Arg_Int32(argc, args, 0))) g->Shuffle();
}

CL_BUILTIN(F_DsGridSort) {
    const int32_t id = Arg_Int32(argc, args, 0), column = Arg_Int32(argc, args, 1);
    const bool ascending = Arg_Bool(argc, args, 2);
    // The flag becomes a direction for SortColumn: 1 for ascending, -1 for descending.
    if (CDS_Grid* g = DsGrid_GetChecked(id)) g->SortColumn(column, ascending ? 1 : -1);
}

CL_BUILTIN(F_DsGridWrite) {
    // The text WriteToString makes is handed over to the result, so it is not freed here.
    if (CDS_Grid* g = DsGrid_GetChecked(Arg_Int32(argc, args, 0))) Result_OwnedText(result, g->WriteToString());
}

CL_BUILTIN(F_DsGridRead) {
    const int32_t id = Arg_Int32(argc, args, 0);
    const char* text = Arg_StringOrNull(argc, args, 1);
    const bool legacy = DsArg_Legacy(argc, args);
    // The id is checked even when there is no text, so a bad id is still reported. A missing text
    // leaves the grid unchanged.
    CDS_Grid* g = DsGrid_GetChecked(id);
    if (g && text) g->ReadFromString(text, legacy);
}

// Scripts keep the same two names in either mode; only the routines behind them change, and always
// as a pair. F_DsGridSetPre and F_DsGridSetPost are not switched and go through CheckedCell in
// both modes.
void DsGrid_SelectAccessors(bool validate) {
    Code_Function_Replace("ds_grid_set", validate ? F_DsGridSet : F_DsGridSetFast);
    Code_Function_Replace("ds_grid_get", validate ? F_DsGridGet : F_DsGridGetFast);
}
