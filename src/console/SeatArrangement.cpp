/*
 * Places seat k at column k % perRow and row k / perRow. With the default grid, seat 8 lands at
 * (12 + 68, 10 + 60) = (80, 70).
 */
#include "SeatArrangement.h"

#include <algorithm>

QList<QPoint> arrangeSeats(int count, int screenWidth, const IconGrid& grid) {
    QList<QPoint> out;
    if (count <= 0) return out;
    out.reserve(count);
    const bool small = screenWidth == 640;
    const int perRow = small ? 8 : std::max(grid.llie, 1);
    for (int k = 0; k < count; ++k) {
        const int c = k % perRow;
        const int r = k / perRow;
        out << (small ? QPoint(12 + 62 * c, 50 * r)
                      : QPoint(grid.ljian1 + grid.lkuan * c, grid.ljian2 + 60 * r));
    }
    return out;
}
