// The rectangle and disk areas of grid operations and queries, visited column by column (x outer,
// y inner) and clipped to the grid.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

struct DsGridArea {
    int32_t x0, x1, y0, y1;  // inclusive; empty when x0 > x1 or y0 > y1
};

inline DsGridArea DsGrid_RectArea(int32_t width, int32_t height, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return {std::max(0, std::min(x1, x2)), std::min(width - 1, std::max(x1, x2)), std::max(0, std::min(y1, y2)),
            std::min(height - 1, std::max(y1, y2))};
}

// Clipping happens in double precision, so centres and radii of any size (or not numbers) are safe.
inline DsGridArea DsGrid_DiskBox(int32_t width, int32_t height, double xm, double ym, double r) {
    const double xs = std::max(0.0, std::floor(xm - r)), xe = std::min(double(width) - 1, std::ceil(xm + r));
    const double ys = std::max(0.0, std::floor(ym - r)), ye = std::min(double(height) - 1, std::ceil(ym + r));
    if (!(xs <= xe) || !(ys <= ye)) return {0, -1, 0, -1};
    return {int32_t(xs), int32_t(xe), int32_t(ys), int32_t(ye)};
}

inline bool DsGrid_InDisk(int32_t x, int32_t y, double xm, double ym, double r) {
    const double dy = y - ym, dx = x - xm;
    return dy * dy + dx * dx <= r * r;
}

// visit(x, y) returns false to stop.
template <typename Visit>
void DsGrid_VisitRect(int32_t width, int32_t height, int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit visit) {
    const DsGridArea a = DsGrid_RectArea(width, height, x1, y1, x2, y2);
    for (int32_t x = a.x0; x <= a.x1; x++) {
        for (int32_t y = a.y0; y <= a.y1; y++) {
            if (!visit(x, y)) return;
        }
    }
}

template <typename Visit>
void DsGrid_VisitDisk(int32_t width, int32_t height, double xm, double ym, double r, Visit visit) {
    const DsGridArea a = DsGrid_DiskBox(width, height, xm, ym, r);
    for (int32_t x = a.x0; x <= a.x1; x++) {
        for (int32_t y = a.y0; y <= a.y1; y++) {
            if (DsGrid_InDisk(x, y, xm, ym, r) && !visit(x, y)) return;
        }
    }
}
