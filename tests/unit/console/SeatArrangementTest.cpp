/*
 * Tests arrangeSeats, which returns one top-left point per seat, filled row by row. As the cases
 * show, the grid gives the column count, the column step, and the left and top offsets. Each row
 * is 60 below the previous one. A width of 640 ignores the grid and uses eight columns from (12,
 * 0), stepping 62 across and 50 down.
 */
#include "console/SeatArrangement.h"

#include <gtest/gtest.h>

namespace {

struct ArrangeCase {
    const char* name;
    int count;
    int screenWidth;
    IconGrid grid;
    int seat;
    QPoint expected;
};

// The "other grid" case gives 10 per row, so seat 23 is row 2, column 3: x = 5 + 3 * 50 = 155 and
// y = 3 + 2 * 60 = 123.
TEST(SeatArrangement, PlacesSeatsRowByRow) {
    const IconGrid defaults{};
    const ArrangeCase cases[] = {
        {"first seat", 30, 1024, defaults, 0, {12, 10}},
        {"end of first row", 30, 1024, defaults, 6, {420, 10}},
        {"start of second row", 30, 1024, defaults, 7, {12, 70}},
        {"last of 30 with 7 per row", 30, 1024, defaults, 29, {80, 250}},
        {"other grid", 100, 1280, {10, 50, 5, 3}, 23, {5 + 150, 3 + 120}},
        {"640 ignores the grid", 30, 640, {3, 99, 99, 99}, 9, {12 + 62, 50}},
        {"640 eighth column", 30, 640, defaults, 7, {12 + 62 * 7, 0}},
        {"zero columns count as one", 5, 1024, {0, 68, 12, 10}, 4, {12, 10 + 240}},
        {"negative columns count as one", 5, 800, {-3, 68, 12, 10}, 2, {12, 130}},
    };
    for (const ArrangeCase& c : cases) {
        const QList<QPoint> places = arrangeSeats(c.count, c.screenWidth, c.grid);
        ASSERT_EQ(places.size(), c.count) << c.name;
        EXPECT_EQ(places[c.seat], c.expected) << c.name;
    }
}

TEST(SeatArrangement, RowsOfSevenForThirtySeats) {
    const QList<QPoint> places = arrangeSeats(30, 1024, IconGrid{});
    int perRow[5] = {};
    for (const QPoint p : places)
        ++perRow[(p.y() - 10) / 60];
    EXPECT_EQ(QList<int>(perRow, perRow + 5), QList<int>({7, 7, 7, 7, 2}));
}

TEST(SeatArrangement, EmptyRosterHasNothingToPlace) {
    EXPECT_TRUE(arrangeSeats(0, 1024, IconGrid{}).isEmpty());
    // A negative count is treated like zero.
    EXPECT_TRUE(arrangeSeats(-5, 640, IconGrid{}).isEmpty());
}

} // namespace
