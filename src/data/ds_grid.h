// The ds grid: width x height values, cell (x, y) at x + y * width; cell, rectangle, disk and
// grid-region operations, queries, the column sort and the shuffle.
#pragma once
#include <cstdint>

#include "data/ds_value.h"
#include "script/value.h"

// Operation codes of the grid writes.
enum DsGridOp : int32_t {
    DS_GRID_SET = 1,
    DS_GRID_ADD = 2,
    DS_GRID_MULTIPLY = 3,
};

// Longest text an add of two strings makes; a longer join is cut at a character boundary.
constexpr int32_t kDsGridMaxJoinedText = 1023;

// Set, add or multiply on one cell. The value may be the cell itself.
void DsGrid_ApplyOp(int32_t op, RValue* cell, const RValue* value);

class CDS_Grid {
public:
    // True for sizes of 0 or more whose cell count fits one container storage (kDsMaxSlots).
    static bool ValidSize(int64_t width, int64_t height);

    // Every cell the real 0. Sizes must pass ValidSize.
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // Cell (x, y); the caller guarantees 0 <= x < width and 0 <= y < height.
    RValue* Cell(int32_t x, int32_t y) { return &m_cells[int64_t(x) + int64_t(y) * m_width]; }
    const RValue* Cell(int32_t x, int32_t y) const { return &m_cells[int64_t(x) + int64_t(y) * m_width]; }
    bool InRange(int32_t x, int32_t y) const { return x >= 0 && x < m_width && y >= 0 && y < m_height; }
    // The cell at storage slot x + y * width, or null when that slot lies outside the storage. An x past
    // the row's end reaches into the rows that follow, a negative one into the rows before.
    RValue* SlotCell(int32_t x, int32_t y) {
        const int64_t slot = int64_t(x) + int64_t(y) * m_width;
        return slot >= 0 && slot < int64_t(m_width) * m_height ? &m_cells[slot] : nullptr;
    }

    // Releases every cell; the grid becomes width x height cells of real 0 (no storage when either
    // is 0). Sizes must pass ValidSize.
    void SetSize(int32_t width, int32_t height);
    // Becomes a copy of the other grid, size included.
    void Assign(const CDS_Grid* other);
    // New size keeping the cells inside both sizes; new cells the real 0.
    void Resize(int32_t width, int32_t height);
    void SetAll(const RValue* value);
    void SetCell(int32_t x, int32_t y, const RValue* value) { DsValue_Store(Cell(x, y), value); }

    // One cell; outside the grid the output console gets the out-of-bounds line with gridIndex.
    void OperateCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value);
    // Every cell of the clipped rectangle, column by column.
    void OperateRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    // Every cell whose centre distance from (xm, ym) is at most r.
    void OperateDisk(int32_t op, double xm, double ym, double r, const RValue* value);
    // The source rectangle applied onto this grid at (x, y); source and destination may overlap.
    void OperateGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t x, int32_t y);

    // Queries: the result is written (sum and mean a real; max and min a copy of a cell, the result
    // left alone when the area holds no cell; exists 1 or 0; x and y the first match or -1).
    void GetSum(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMean(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskSum(RValue* result, double xm, double ym, double r) const;
    void GetDiskMean(RValue* result, double xm, double ym, double r) const;
    void GetDiskMax(RValue* result, double xm, double ym, double r) const;
    void GetDiskMin(RValue* result, double xm, double ym, double r) const;
    void ValueExists(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueX(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueY(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueDiskExists(RValue* result, double xm, double ym, double r, const RValue* value) const;
    void ValueDiskX(RValue* result, double xm, double ym, double r, const RValue* value) const;
    void ValueDiskY(RValue* result, double xm, double ym, double r, const RValue* value) const;

    // Rows reordered by their cells in the column (1 ascending, -1 descending). A merge sort: defined
    // whatever the comparison answers; rows that compare equal keep their order.
    void SortColumn(int32_t column, int32_t direction);
    // 8 * width * height random exchanges of two cells.
    void Shuffle();

    // Text form 601: width, height, then the cells column by column.
    char* WriteToString() const;
    bool ReadFromString(const char* text, bool legacy);

private:
    RValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
};
