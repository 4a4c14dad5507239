#pragma once
// Where the seat icons go in the icon view (pixels, view coordinates).
#include <QList>
#include <QPoint>

struct IconGrid {
    int llie = 7;    // icons per row; below 1 counts as 1
    int lkuan = 68;  // distance between columns
    int ljian1 = 12; // left offset
    int ljian2 = 10; // top offset
};

// Positions of seats 0..count-1, row by row from the left. On a 640-pixel
// wide screen the grid is fixed (8 per row, 62 apart, rows 50 apart from 12, 0);
// otherwise it follows grid with rows 60 apart. count <= 0 gives no positions.
QList<QPoint> arrangeSeats(int count, int screenWidth, const IconGrid& grid);
