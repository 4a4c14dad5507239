/*
 * Turns teacher.ini content into a ClassModel and a seat array. Each entry point reads the whole
 * file once and hands the bytes to parse or parseSeats, which look up keys with IniFile::lookup.
 * text trims a found value; number also needs a base-10 integer. A missing key, or a bad number,
 * falls back to the given default.
 */
#include "ClassModel.h"

#include "base/Gbk.h"
#include "base/IniFile.h"

#include <QFile>

using namespace gbk;

namespace {

QByteArray fileContent(const QString& path) {
    QFile f(path);
    // A missing or unreadable file gives empty content, so every lookup misses and every default
    // applies.
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

QByteArray text(const QByteArray& content, const char* section, const char* key, const QByteArray& def) {
    bool found = false;
    const QByteArray v = IniFile::lookup(content, section, key, &found);
    return found ? gbk::trim(v) : def;
}

int number(const QByteArray& content, const char* key, int def) {
    bool found = false;
    const QByteArray v = IniFile::lookup(content, "CLASS", key, &found);
    if (!found) return def;
    bool ok = false;
    const int n = gbk::trim(v).toInt(&ok, 10);
    // For example, " 12 " trims to "12" and gives 12, while "12a" fails toInt and gives def.
    return ok ? n : def;
}

} // namespace

ClassModel ClassModel::read(const QString& iniPath) {
    return parse(fileContent(iniPath));
}

std::array<SeatInfo, StudentRoster::MaxSeats> ClassModel::readSeats(const QString& iniPath, int count) {
    return parseSeats(fileContent(iniPath), count);
}

ClassModel ClassModel::parse(const QByteArray& content) {
    ClassModel m;
    m.schoolName = text(content, "CLASS", "School_name", "澜屿网络教室"_gbk);
    m.teacherName = text(content, "CLASS", "Teacher_name", "林晓舟"_gbk);
    m.className = text(content, "CLASS", "Class_name", "一（3）班"_gbk);
    m.courseName = text(content, "CLASS", "Course_name", "数学（三角函数）"_gbk);
    m.password = text(content, "CLASS", "password", DefaultPassword);
    // A key that is present but blank reads as empty, so the default password is put back.
    if (gbk::trim(m.password).isEmpty()) m.password = DefaultPassword;
    m.ipMode = text(content, "CLASS", "IP", "0");
    m.autologin = text(content, "CLASS", "autologin", "0");
    m.seatCount = number(content, "student_count", MissingSeatCount);
    m.repeatTime = number(content, "RepeatTime", 5);
    m.llie = number(content, "Llie", 7);
    m.lkuan = number(content, "Lkuan", 68);
    m.ljian1 = number(content, "Ljian1", 12);
    m.ljian2 = number(content, "Ljian2", 10);
    return m;
}

std::array<SeatInfo, StudentRoster::MaxSeats> ClassModel::parseSeats(const QByteArray& content, int count) {
    std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
    for (int k = 0; k < StudentRoster::MaxSeats; ++k) {
        const QByteArray n = QByteArray::number(k + 1);
        SeatInfo& s = seats[size_t(k)];
        s.computer = "computer" + n;
        s.student = "学生"_gbk + n;
        s.memo = "备注"_gbk + n;
        s.mac = "MAC" + n;
        // Seats at or beyond count keep only the generated names and an empty ip. With count 2,
        // seat 3 keeps "computer3" and reads nothing. A negative count skips every seat.
        if (k >= count) continue;
        s.computer = text(content, "STUDENT", "computer" + n, s.computer);
        s.ip = text(content, "STUDENT", "IP" + n, {});
        s.student = text(content, "STUDENT", "student" + n, s.student);
        s.memo = text(content, "STUDENT", "memo" + n, s.memo);
        s.mac = text(content, "STUDENT", "mac" + n, s.mac);
    }
    return seats;
}
