/*
 * Tests PointerReport, which turns an lParam and a cursor id into a pointer text or nothing, and
 * checks that it reads back what PointerMessage::encode writes. Counted from the left, the digit
 * at position 1 is skipped, positions 2 to 5 give x and positions 6 to 9 give y. An eight-digit
 * value, zero or a negative value gives no report.
 */
#include "console/PointerReport.h"
#include "platform/PointerMessage.h"

#include <gtest/gtest.h>

namespace {

struct ReportCase {
    long lParam;
    int cursorId;
    const char* expected; // nullptr: no report
};

// For 912345678 the leading 9 is skipped, 1234 becomes x and 5678 becomes y, and cursor 1 adds
// "#-1".
TEST(PointerReport, BuildsTheTextFromTheDigitsOfLParam) {
    const ReportCase cases[] = {
        {102340456, 2, "state:=512  x:=234 y:=456#-2"},
        {100000000, 4, "state:=512  x:=0 y:=0#-4"},
        {199999999, 21, "state:=512  x:=9999 y:=9999#-21"},
        {912345678, 1, "state:=512  x:=1234 y:=5678#-1"},
        // Ten digits: only digits 2..9 count.
        {1023404567, 2, "state:=512  x:=234 y:=456#-2"},
        {12345678, 2, nullptr}, // eight digits
        {0, 2, nullptr},
        {-102340456, 2, nullptr},
    };
    for (const ReportCase& c : cases) {
        const auto report = PointerReport(c.lParam, c.cursorId);
        if (!c.expected) {
            EXPECT_FALSE(report.has_value()) << c.lParam;
            continue;
        }
        ASSERT_TRUE(report.has_value()) << c.lParam;
        EXPECT_EQ(*report, QByteArray(c.expected)) << c.lParam;
    }
}

TEST(PointerReport, EncodedPositionsComeBackUnchanged) {
    // These points include both corners of the four-digit range, so each coordinate from 0 to 9999
    // must survive encoding unchanged.
    const QPoint points[] = {{0, 0}, {234, 456}, {1023, 767}, {9999, 1}, {7, 9999}};
    for (const QPoint p : points) {
        const auto report = PointerReport(PointerMessage::encode(p), 2);
        ASSERT_TRUE(report.has_value());
        const QByteArray expected =
            "state:=512  x:=" + QByteArray::number(p.x()) + " y:=" + QByteArray::number(p.y()) + "#-2";
        EXPECT_EQ(*report, expected);
    }
    // Off-screen coordinates are clamped into the four digits they have.
    EXPECT_EQ(*PointerReport(PointerMessage::encode({-5, 12000}), 2),
              QByteArray("state:=512  x:=0 y:=9999#-2"));
}

} // namespace
