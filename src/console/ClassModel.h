#pragma once
// The class settings of teacher.ini (section CLASS) as the console copies
// them into memory at start-up, and the seat entries of section STUDENT.
// Texts are GBK bytes.
#include "roster/StudentRoster.h"

#include <QByteArray>
#include <QString>
#include <array>

struct ClassModel {
    static constexpr const char* DefaultPassword = "947";
    // student_count when the key is missing or not a number: an error at start-up.
    static constexpr int MissingSeatCount = -1;

    QByteArray schoolName;
    QByteArray teacherName;
    QByteArray className;
    QByteArray courseName;
    QByteArray password; // never empty: an empty or blank value reads as DefaultPassword
    QByteArray ipMode;   // "0" fixed addresses, "1" dynamic
    QByteArray autologin;
    int seatCount = MissingSeatCount;
    int repeatTime = 5; // seconds
    int llie = 7;       // icons per row
    int lkuan = 68;     // pixels between columns
    int ljian1 = 12;    // left offset of the icon grid
    int ljian2 = 10;    // top offset of the icon grid

    // Reads teacher.ini once (one open, read, close); a missing or unreadable
    // file gives every default.
    static ClassModel read(const QString& iniPath);
    // Seat entries 1..count (count clamped to 0..MaxSeats) with their defaults;
    // entries above count keep the defaults as well.
    static std::array<SeatInfo, StudentRoster::MaxSeats> readSeats(const QString& iniPath, int count);

    // The same from file content already in memory.
    static ClassModel parse(const QByteArray& content);
    static std::array<SeatInfo, StudentRoster::MaxSeats> parseSeats(const QByteArray& content, int count);
};
