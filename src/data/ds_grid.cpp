// The ds grid: storage, size changes, cell, rectangle, disk and grid-region writes, text form.
#include "data/ds_grid.h"

#include <cstring>

#include "data/ds_grid_area.h"
#include "data/ds_value.h"
#include "platform/console.h"
#include "platform/memory.h"
#include "platform/stream.h"

// Keeps a grid's values in one row-major array and changes them cell by cell or by swapping in a
// new array. Cell, rectangle, disk and grid-region writes pick their targets and then share one
// operation function, which joins texts with the helper below. Size changes free or copy cells
// using the old width and height, so those fields are updated last. The text form runs column by
// column, unlike the storage, and reading it replaces the grid only once every cell has been read.
static void JoinTexts(RValue* cell, const char* a, const char* b) {
    a = a ? a : "";
    b = b ? b : "";
    char joined[kDsGridMaxJoinedText + 1];
    // Each length stops at 1024, so both parts together fill at most the 2048 bytes of wide.
    const size_t la = strnlen(a, kDsGridMaxJoinedText + 1);
    const size_t lb = strnlen(b, kDsGridMaxJoinedText + 1);
    size_t n = la + lb;
    // Copy a little past the limit so a cut can see whether it splits a character.
    char wide[2 * kDsGridMaxJoinedText + 2];
    memcpy(wide, a, la);
    memcpy(wide + la, b, lb);
    // wide[n] is the first byte dropped. If a two-byte character sits at 1022 and 1023, byte 1023
    // is a continuation byte, so n steps back to 1022 and the whole character goes.
    if (n > size_t(kDsGridMaxJoinedText)) {
        n = kDsGridMaxJoinedText;
        while (n > 0 && (static_cast<uint8_t>(wide[n]) & 0xC0) == 0x80) n--;
    }
    memcpy(joined, wide, n);
    joined[n] = '\0';
    // The joined text is complete in a local buffer by now, so replacing the cell's text cannot
    // disturb the inputs, even when cell and value are the same.
    RValue_SetString(cell, joined);
}

void DsGrid_ApplyOp(int32_t op, RValue* cell, const RValue* value) {
    switch (op) {
    case DS_GRID_SET: DsValue_Store(cell, value); break;
    case DS_GRID_ADD:
        if (cell->kind == VALUE_REAL && value->kind == VALUE_REAL) {
            cell->val.real = value->val.real + cell->val.real;
        } else if (cell->kind == VALUE_STRING && value->kind == VALUE_STRING) {
            JoinTexts(cell, RValue_GetCString(cell), RValue_GetCString(value));
        } else {
            // Kinds that don't add up replace the cell: adding "a" to 5 leaves "a".
            DsValue_Store(cell, value);
        }
        break;
    case DS_GRID_MULTIPLY:
        // Unlike add, a multiply with anything but two reals leaves the cell as it was.
        if (cell->kind == VALUE_REAL && value->kind == VALUE_REAL) cell->val.real = value->val.real * cell->val.real;
        break;
    default: break;
    }
}

bool CDS_Grid::ValidSize(int64_t width, int64_t height) {
    // The width of 0 is tested first because the cell limit is checked by dividing by it.
    return width >= 0 && height >= 0 && width <= INT32_MAX && height <= INT32_MAX &&
           (width == 0 || height <= kDsMaxSlots / width);
}

CDS_Grid::CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }

CDS_Grid::~CDS_Grid() { SetSize(0, 0); }

void CDS_Grid::SetSize(int32_t width, int32_t height) {
    // A size that fails the check gives an empty grid, not the old one.
    if (!ValidSize(width, height)) width = height = 0;
    // The old width and height give the number of cells to release, so this comes before they
    // change.
    DsSlots_Free(m_cells, int64_t(m_width) * m_height);
    if (width != 0 && height != 0) DsSlots_Resize(m_cells, 0, int64_t(width) * height);
    m_width = width;
    m_height = height;
}

void CDS_Grid::Assign(const CDS_Grid* other) {
    // Assigning a grid to itself must stop here, since SetSize would release the cells about to be
    // copied.
    if (!other || other == this) return;
    SetSize(other->m_width, other->m_height);
    const int64_t n = int64_t(m_width) * m_height;
    for (int64_t i = 0; i < n; i++) DsValue_Store(&m_cells[i], &other->m_cells[i]);
}

void CDS_Grid::Resize(int32_t width, int32_t height) {
    if (!ValidSize(width, height)) return;
    // Changing the width moves cells to other slots: (1, 1) is slot 4 at width 3 but slot 6 at
    // width 5. Copying into separate storage avoids overwriting cells still to be read.
    RValue* fresh = nullptr;
    if (width != 0 && height != 0) DsSlots_Resize(fresh, 0, int64_t(width) * height);
    for (int32_t y = 0; y < height && y < m_height; y++) {
        for (int32_t x = 0; x < width && x < m_width; x++)
            DsValue_Store(&fresh[int64_t(x) + int64_t(y) * width], Cell(x, y));
    }
    DsSlots_Free(m_cells, int64_t(m_width) * m_height);
    m_cells = fresh;
    m_width = width;
    m_height = height;
}

void CDS_Grid::SetAll(const RValue* value) {
    for (int32_t x = 0; x < m_width; x++) {
        for (int32_t y = 0; y < m_height; y++) DsValue_Store(Cell(x, y), value);
    }
}

void CDS_Grid::OperateCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value) {
    if (!InRange(x, y)) {
        OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y,
                              m_width, m_height);
        return;
    }
    DsGrid_ApplyOp(op, Cell(x, y), value);
}

void CDS_Grid::OperateRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) {
    DsGrid_VisitRect(m_width, m_height, x1, y1, x2, y2, [&](int32_t x, int32_t y) {
        DsGrid_ApplyOp(op, Cell(x, y), value);
        return true;
    });
}

void CDS_Grid::OperateDisk(int32_t op, double xm, double ym, double r, const RValue* value) {
    DsGrid_VisitDisk(m_width, m_height, xm, ym, r, [&](int32_t x, int32_t y) {
        DsGrid_ApplyOp(op, Cell(x, y), value);
        return true;
    });
}

void CDS_Grid::OperateGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 int32_t x, int32_t y) {
    if (!source) return;
    // 64-bit arithmetic: corners and positions may be anywhere in the int32 range.
    int64_t xs = std::max(0, std::min(x1, x2)), xe = std::min(source->m_width - 1, std::max(x1, x2));
    int64_t ys = std::max(0, std::min(y1, y2)), ye = std::min(source->m_height - 1, std::max(y1, y2));
    int64_t dx = x, dy = y;
    // A negative target drops the source columns that would land left of the grid: x = -2 with xs
    // = 0 starts reading at column 2 and writing at column 0. Rows follow the same rule.
    if (dx < 0) {
        xs -= dx;
        dx = 0;
    }
    if (dy < 0) {
        ys -= dy;
        dy = 0;
    }
    // Trims the far edge to the target. With m_width 10, dx 8 and source columns 0 to 4, xe
    // becomes 1, so only columns 8 and 9 are written.
    if (xe - xs + dx > int64_t(m_width) - 1) xe = m_width - dx + xs - 1;
    if (ye - ys + dy > int64_t(m_height) - 1) ye = m_height - dy + ys - 1;
    if (xs > xe || ys > ye) return;
    // Read each source cell before it can be overwritten when both rectangles share a grid.
    const bool xDown = xs < dx, yDown = ys < dy;
    for (int64_t i = 0; i <= xe - xs; i++) {
        const int64_t sx = xDown ? xe - i : xs + i;
        for (int64_t j = 0; j <= ye - ys; j++) {
            const int64_t sy = yDown ? ye - j : ys + j;
            const int64_t tx = dx + sx - xs, ty = dy + sy - ys;
            if (sx < 0 || sy < 0 || sx >= source->m_width || sy >= source->m_height) continue;
            if (tx < 0 || ty < 0 || tx >= m_width || ty >= m_height) continue;
            DsGrid_ApplyOp(op, Cell(int32_t(tx), int32_t(ty)), source->Cell(int32_t(sx), int32_t(sy)));
        }
    }
}

char* CDS_Grid::WriteToString() const {
    CStream stream;
    stream.WriteInteger(DS_STREAM_GRID);
    stream.WriteInteger(m_width);
    stream.WriteInteger(m_height);
    for (int32_t x = 0; x < m_width; x++) {
        for (int32_t y = 0; y < m_height; y++) Value_WriteToStream(&stream, Cell(x, y));
    }
    return DsText_FromStream(&stream);
}

bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
    CStream stream;
    DsReader reader;
    DsText_ToStream(text, &stream, &reader);
    if (reader.ReadInt32() != DS_STREAM_GRID) return false;
    const int32_t width = reader.ReadInt32();
    const int32_t height = reader.ReadInt32();
    if (!ValidSize(width, height)) return false;
    const int64_t count = int64_t(width) * height;
    // The reader must accept the cell count before storage of that size is allocated.
    if (!reader.Claim(count)) return false;
    RValue* cells = nullptr;
    DsSlots_Resize(cells, 0, count);
    for (int32_t x = 0; x < width; x++) {
        for (int32_t y = 0; y < height; y++) {
            if (!Value_ReadFromStream(&cells[int64_t(x) + int64_t(y) * width], &reader, legacy)) {
                // The new storage starts as real 0 throughout, so the full count can be freed even
                // when only some cells were read; the grid itself is still untouched.
                DsSlots_Free(cells, count);
                return false;
            }
        }
    }
    DsSlots_Free(m_cells, int64_t(m_width) * m_height);
    m_cells = cells;
    m_width = width;
    m_height = height;
    return true;
}
