// Grid queries over rectangles and disks, the column sort and the shuffle.
#include <cstring>
#include <vector>

#include "data/data_state.h"
#include "data/ds_grid.h"
#include "data/ds_grid_area.h"
#include "data/ds_value.h"
#include "platform/memory.h"
#include "platform/random.h"

namespace {

// Sum (and count) of the plain real cells an area visits.
struct RealTotal {
    double sum = 0;
    int64_t count = 0;
    void Take(const RValue* cell) {
        // Other kinds add neither to the sum nor to the count, so the mean of 2, "a" and 4 is 3.
        if (cell->kind != VALUE_REAL) return;
        sum += cell->val.real;
        count++;
    }
};

void SetReal(RValue* result, double value) {
    // Whatever result held is released first and it becomes a real, so only the number remains to
    // be written.
    DsValue_ReleaseToZero(result);
    result->val.real = value;
}

// The candidate rule of maximum and minimum: only cells of the first cell's kind word compete.
struct Extreme {
    // Points into the grid's storage; nothing is copied until Give, so the grid must not change in
    // between.
    const RValue* candidate = nullptr;
    bool highest;
    void Take(const RValue* cell) {
        // The first cell visited fixes the kind. For "a", 5, "b" the maximum is "b", and 5 never
        // competes.
        if (!candidate) {
            candidate = cell;
            return;
        }
        if (cell->kind != candidate->kind) return;
        if (cell->kind == VALUE_REAL) {
            // The strict comparison keeps the earliest of equal cells. A first cell that is not a
            // number stays the candidate, as comparisons with it are false.
            if (highest ? cell->val.real > candidate->val.real : cell->val.real < candidate->val.real) candidate = cell;
        } else if (cell->kind == VALUE_STRING) {
            const char* a = RValue_GetCString(cell);
            const char* b = RValue_GetCString(candidate);
            // A string without text cannot win; if it came first, it stays the candidate.
            if (!a || !b) return;
            const int r = strcmp(a, b);
            if (highest ? r > 0 : r < 0) candidate = cell;
        }
    }
    void Give(RValue* result) const {
        if (candidate) DsValue_Store(result, candidate);
    }
};

struct Match {
    // These defaults are the answer of the x and y queries when nothing matches.
    int32_t x = -1, y = -1;
    bool found = false;
};

}  // namespace

// The visitor returns true for every cell, so the whole clipped rectangle is summed; an area
// without reals gives 0.
void CDS_Grid::GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    RealTotal t;
    DsGrid_VisitRect(m_width, m_height, x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        t.Take(Cell(x, y));
        return true;
    });
    SetReal(result, t.sum);
}

void CDS_Grid::GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    RealTotal t;
    DsGrid_VisitRect(m_width, m_height, x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        t.Take(Cell(x, y));
        return true;
    });
    // Guards against 0 / 0 when the area holds no real, giving 0 instead.
    SetReal(result, t.count > 0 ? t.sum / double(t.count) : 0.0);
}

// Only cells inside the circle count, not its whole bounding box. In a 3 x 3 grid, centre (1, 1)
// with r = 1 takes five cells; a corner has squared distance 2 and is left out.
void CDS_Grid::GetDiskSum(RValue* result, double xm, double ym, double r) const {
    RealTotal t;
    DsGrid_VisitDisk(m_width, m_height, xm, ym, r, [&](int32_t x, int32_t y) {
        t.Take(Cell(x, y));
        return true;
    });
    SetReal(result, t.sum);
}

void CDS_Grid::GetDiskMean(RValue* result, double xm, double ym, double r) const {
    RealTotal t;
    DsGrid_VisitDisk(m_width, m_height, xm, ym, r, [&](int32_t x, int32_t y) {
        t.Take(Cell(x, y));
        return true;
    });
    SetReal(result, t.count > 0 ? t.sum / double(t.count) : 0.0);
}

// Ties go to the cell met first, column by column, and only the winner is copied into result.
void CDS_Grid::GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    Extreme e{nullptr, true};
    DsGrid_VisitRect(m_width, m_height, x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        e.Take(Cell(x, y));
        return true;
    });
    e.Give(result);
}

void CDS_Grid::GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    Extreme e{nullptr, false};
    DsGrid_VisitRect(m_width, m_height, x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        e.Take(Cell(x, y));
        return true;
    });
    e.Give(result);
}

// The cell that fixes the kind is the first one inside the circle, not the corner of its bounding
// box.
void CDS_Grid::GetDiskMax(RValue* result, double xm, double ym, double r) const {
    Extreme e{nullptr, true};
    DsGrid_VisitDisk(m_width, m_height, xm, ym, r, [&](int32_t x, int32_t y) {
        e.Take(Cell(x, y));
        return true;
    });
    e.Give(result);
}

void CDS_Grid::GetDiskMin(RValue* result, double xm, double ym, double r) const {
    Extreme e{nullptr, false};
    DsGrid_VisitDisk(m_width, m_height, xm, ym, r, [&](int32_t x, int32_t y) {
        e.Take(Cell(x, y));
        return true;
    });
    e.Give(result);
}

// First cell (in visiting order) equal to the value under DsPrecision, the cell on the left.
#define DS_GRID_FIND(visit, ...)                                                    \
    Match m;                                                                        \
    visit(m_width, m_height, __VA_ARGS__, [&](int32_t x, int32_t y) {               \
        if (Value_Compare(Cell(x, y), value, g_Data.DsPrecision) != 0) return true;        \
        m = {x, y, true};                                                           \
        return false;                                                               \
    })

void CDS_Grid::ValueExists(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    DS_GRID_FIND(DsGrid_VisitRect, x1, y1, x2, y2);
    SetReal(result, m.found ? 1.0 : 0.0);
}

// Runs the same search as ValueY, so both describe one cell as long as the grid and DsPrecision
// stay unchanged between the calls. With matches at (2, 0) and (0, 3) the answer is 0, because
// column 0 is visited first.
void CDS_Grid::ValueX(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    DS_GRID_FIND(DsGrid_VisitRect, x1, y1, x2, y2);
    SetReal(result, m.x);
}

void CDS_Grid::ValueY(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    DS_GRID_FIND(DsGrid_VisitRect, x1, y1, x2, y2);
    SetReal(result, m.y);
}

void CDS_Grid::ValueDiskExists(RValue* result, double xm, double ym, double r, const RValue* value) const {
    DS_GRID_FIND(DsGrid_VisitDisk, xm, ym, r);
    SetReal(result, m.found ? 1.0 : 0.0);
}

// Cells in the bounding box but outside the circle are never compared.
void CDS_Grid::ValueDiskX(RValue* result, double xm, double ym, double r, const RValue* value) const {
    DS_GRID_FIND(DsGrid_VisitDisk, xm, ym, r);
    SetReal(result, m.x);
}

void CDS_Grid::ValueDiskY(RValue* result, double xm, double ym, double r, const RValue* value) const {
    DS_GRID_FIND(DsGrid_VisitDisk, xm, ym, r);
    SetReal(result, m.y);
}

#undef DS_GRID_FIND

// -1, 0 or 1 (times the direction) for the rows' cells p and q in the sort column.
static int CompareRows(const RValue* p, const RValue* q, int32_t direction) {
    if (p->kind == VALUE_REAL && q->kind == VALUE_REAL) {
        const double d = p->val.real - q->val.real;
        if (d == 0) return 0;
        // A difference that is not a number also lands here and counts as p greater.
        return d < 0 ? -direction : direction;
    }
    if (p->kind == VALUE_STRING && q->kind == VALUE_STRING) {
        const char* a = RValue_GetCString(p);
        const char* b = RValue_GetCString(q);
        if (!a || !b) return -direction;
        const int r = strcmp(a, b);
        return (r < 0 ? -1 : (r > 0 ? 1 : 0)) * direction;
    }
    // With mixed kinds a real ranks above anything else: ascending puts "a" before 5, descending
    // puts 5 first.
    return p->kind == VALUE_REAL ? direction : -direction;
}

void CDS_Grid::SortColumn(int32_t column, int32_t direction) {
    // A column outside the grid, or fewer than two rows, leaves everything as it is.
    if (column < 0 || column >= m_width || m_height < 2) return;
    // Bottom-up merge sort of the row numbers: every step only compares and copies indices inside
    // the arrays, so any comparison results (not transitive, not antisymmetric) give some order.
    std::vector<int32_t> order(static_cast<size_t>(m_height)), spare(static_cast<size_t>(m_height));
    for (int32_t i = 0; i < m_height; i++) order[size_t(i)] = i;
    auto cellOf = [&](int32_t row) { return Cell(column, row); };
    // width is the length of the runs already sorted. Five rows take passes of 1, 2 and 4; the
    // 64-bit type lets it double past the row count without overflow.
    for (int64_t width = 1; width < m_height; width *= 2) {
        for (int64_t lo = 0; lo < m_height; lo += 2 * width) {
            // Clipping both ends to the row count gives a last run without a partner mid == hi, so
            // it is simply copied across.
            const int64_t mid = std::min<int64_t>(lo + width, m_height), hi = std::min<int64_t>(lo + 2 * width, m_height);
            int64_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi) {
                // The right row goes first only when it compares strictly lower, so a result of 0
                // keeps the left row ahead.
                const bool takeRight = CompareRows(cellOf(order[size_t(b)]), cellOf(order[size_t(a)]), direction) < 0;
                spare[size_t(out++)] = takeRight ? order[size_t(b++)] : order[size_t(a++)];
            }
            while (a < mid) spare[size_t(out++)] = order[size_t(a++)];
            while (b < hi) spare[size_t(out++)] = order[size_t(b++)];
        }
        // After the swap order holds this pass's result and spare is free to be overwritten by the
        // next.
        order.swap(spare);
    }
    // Whole rows move bitwise into a new storage; no value is copied or released.
    const int64_t count = int64_t(m_width) * m_height;
    auto* fresh = static_cast<RValue*>(CL_ALLOC(size_t(count) * sizeof(RValue)));
    for (int32_t i = 0; i < m_height; i++) {
        RValue* to = &fresh[int64_t(i) * m_width];
        // order[i] names the old row that becomes row i: order 2, 0, 1 puts old row 2 on top.
        const RValue* from = &m_cells[int64_t(order[size_t(i)]) * m_width];
        memcpy(static_cast<void*>(to), from, size_t(m_width) * sizeof(RValue));
        // Gets both addresses of each value, so it must run before the old storage is freed.
        for (int32_t x = 0; x < m_width; x++) DsValue_FollowMove(&to[x], &from[x]);
    }
    // Frees the block alone; its values now belong to fresh, and releasing them here would destroy
    // them.
    CL_FREE(m_cells);
    m_cells = fresh;
}

void CDS_Grid::Shuffle() {
    // An empty grid has no cell to draw and must not reach Random_Int with a range of 0.
    if (m_width == 0 || m_height == 0) return;
    const int64_t rounds = int64_t(m_width) * m_height * 8;
    for (int64_t k = 0; k < rounds; k++) {
        const int32_t x1 = Random_Int(m_width);
        const int32_t x2 = Random_Int(m_width);
        const int32_t y1 = Random_Int(m_height);
        const int32_t y2 = Random_Int(m_height);
        // Drawing the same cell twice uses up the round without a swap.
        if (x1 != x2 || y1 != y2) DsValue_Swap(Cell(x1, y1), Cell(x2, y2));
    }
}
