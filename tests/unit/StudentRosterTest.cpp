/*
 * Tests the StudentRoster seat model: counting logged-in seats and signalling changes, selection,
 * looking up a seat by IP or computer name, and clamping the seat count.
 */
#include "roster/StudentRoster.h"
#include "base/Gbk.h"

#include <gtest/gtest.h>

using gbk::operator""_gbk;

namespace {

// Fills the first n seats with PC1.., IPs 10.0.0.1.. and student "S", and leaves the remaining
// seats default.
std::array<SeatInfo, StudentRoster::MaxSeats> seats(int n) {
    std::array<SeatInfo, StudentRoster::MaxSeats> s{};
    for (int k = 0; k < n; ++k)
        s[size_t(k)] = {"PC" + QByteArray::number(k + 1), "10.0.0." + QByteArray::number(k + 1), "S", "", ""};
    return s;
}

} // namespace

TEST(StudentRoster, LoggedInCountCountsEveryStateButOffline) {
    StudentRoster r;
    r.reset(12, seats(12));
    int lastSignalled = -1;
    QObject::connect(&r, &StudentRoster::loggedInCountChanged, [&](int n) { lastSignalled = n; });
    for (int k = 0; k < 10; ++k)
        r.setIcon(k, SeatIcon::Online);
    r.setIcon(2, SeatIcon::Locked);
    r.setIcon(3, SeatIcon::Locked);
    r.setIcon(4, SeatIcon::HandRaised);
    // Seats 0 to 9 are online; Locked and HandRaised still count as logged in, so the total is 10
    // of 12.
    EXPECT_EQ(r.loggedInCount(), 10);
    EXPECT_EQ(lastSignalled, 10);
    r.reset(12, seats(12)); // a reloaded class starts offline
    EXPECT_EQ(lastSignalled, 0);
    lastSignalled = -1;
    // Resetting to the same all-offline state keeps the count at 0, so no signal is sent.
    r.reset(12, seats(12)); // nothing changed: no signal
    EXPECT_EQ(lastSignalled, -1);
}

TEST(StudentRoster, SelectAllIncludesOfflineSeatsButSelectedOnlineDoesNot) {
    StudentRoster r;
    r.reset(5, seats(5));
    r.setIcon(1, SeatIcon::Online);
    r.selectAll();
    EXPECT_EQ(r.selectionCount(), 5);
    EXPECT_TRUE(r.isSelectedOnline(1));
    EXPECT_FALSE(r.isSelectedOnline(0));
}

TEST(StudentRoster, IpLookupTrimsSkipsEmptyAndPrefersLowerSeat) {
    auto s = seats(6);
    s[1].ip = "";
    s[2].ip = " 10.0.0.9 ";
    s[4].ip = "10.0.0.9";
    StudentRoster r;
    r.reset(6, s);
    int pauses = 0;
    // The hook runs once for each seat compared, so its count shows which seats the search visited
    // and where it stopped.
    r.ipLookupPause = [&] { ++pauses; };
    // The query's trailing blanks and seat 2's stored blanks are trimmed. Seat 2 matches before
    // seat 4, which holds the same IP.
    EXPECT_EQ(r.seatOfIp("10.0.0.9  "), 2);
    EXPECT_EQ(pauses, 2); // seats 0 and 2 examined, seat 1 skipped
    pauses = 0;
    EXPECT_EQ(r.seatOfIp("10.0.0.77"), -1);
    // A miss compares all six seats except seat 1, whose IP is empty: 5 pauses.
    EXPECT_EQ(pauses, 5);
    EXPECT_EQ(r.seatOfIp(""), -1);
}

TEST(StudentRoster, ComputerNameLookupUpperCasesGbkSafely) {
    auto s = seats(3);
    s[0].computer = "pc-" + "謅"_gbk; // trail byte 'a' must survive upper-casing
    s[1].computer = "lab2 ";
    StudentRoster r;
    r.reset(3, s);
    EXPECT_EQ(r.seatOfComputerName("PC-" + "謅"_gbk, false), 0);
    EXPECT_EQ(r.seatOfComputerName("LAB2", false), -1);
    // Only with the flag set does the stored "lab2 ", with its trailing blank, match "LAB2".
    EXPECT_EQ(r.seatOfComputerName("LAB2", true), 1);
}

TEST(StudentRoster, CountIsClampedAndSeatsBeyondItAreNotItems) {
    StudentRoster r;
    // A count of 150 is clamped to 100 seats.
    r.reset(150, seats(100));
    EXPECT_EQ(r.seatCount(), 100);
    // A negative count leaves no rows, so selecting all selects nothing.
    r.reset(-5, seats(0));
    EXPECT_EQ(r.rowCount(), 0);
    r.selectAll();
    EXPECT_EQ(r.selectionCount(), 0);
}
