/*
 * Checks cursor_table's mapping from cursor theme names to numeric ids, including the fallback for
 * names it does not know.
 */
#include "platform/CursorTable.h"

#include <gtest/gtest.h>

TEST(CursorTable, MapsThemeNamesToTheStandardIds) {
    struct Case {
        const char* name;
        int id;
    } cases[] = {{"left_ptr", 2},        {"", 2},          {"xterm", 4},           {"move", 5},
                 {"fd_double_arrow", 6}, {"ns-resize", 7}, {"bd_double_arrow", 8}, {"sb_h_double_arrow", 9},
                 {"watch", 11},          {"dnd-copy", 12}, {"not-allowed", 18},    {"progress", 19},
                 {"hand2", 21},          {"blank", 1},     {"Left_Ptr", 0},        {"unknown-shape", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(cursor_table::idForName(c.name), c.id) << c.name;
}

// Unlike idForName, reportIdForName turns an unknown name into Arrow rather than 0, and "hand1"
// shares id 21 with "hand2".
TEST(CursorTable, UnknownShapesAreReportedAsArrow) {
    EXPECT_EQ(cursor_table::reportIdForName("something-custom"), cursor_table::Arrow);
    EXPECT_EQ(cursor_table::reportIdForName("hand1"), 21);
}
