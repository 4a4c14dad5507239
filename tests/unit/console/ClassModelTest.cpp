/*
 * Checks how the class roster file is parsed: first the class settings, then the per-seat entries,
 * and then what happens with odd, binary or missing input. Files are built as GBK bytes, as they
 * would sit on disk. Each case compares the parsed field against the expected bytes.
 */
#include "console/ClassModel.h"
#include "base/Gbk.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gbk;

namespace {

// Converts a UTF-8 literal to GBK, so the parser gets Chinese text in the same encoding it reads
// from real files.
QByteArray ini(const char* utf8) {
    return fromUnicode(QString::fromUtf8(utf8));
}

struct CountCase {
    const char* file;
    int seatCount;
};

TEST(ClassModel, SeatCountAndItsErrors) {
    // The section and key names match in any letter case, and spaces around the value are trimmed.
    // Zero and negative counts are kept as they are. Empty text, non-digits, trailing letters and
    // numbers too large for an int (99999999999 is above 2147483647) all give MissingSeatCount.
    const CountCase cases[] = {
        {"[CLASS]\r\nstudent_count=30\r\n", 30},
        {"[Class]\nSTUDENT_COUNT = 12 \n", 12},
        {"[ClASS]\r\nstudent_count=101\r\n", 101},
        {"[CLASS]\r\nstudent_count=0\r\n", 0},
        {"[CLASS]\r\nstudent_count=-5\r\n", -5},
        {"[CLASS]\r\nstudent_count=abc\r\n", ClassModel::MissingSeatCount},
        {"[CLASS]\r\nstudent_count=12abc\r\n", ClassModel::MissingSeatCount},
        {"[CLASS]\r\nstudent_count=\r\n", ClassModel::MissingSeatCount},
        {"[CLASS]\r\nstudent_count=99999999999\r\n", ClassModel::MissingSeatCount},
        {"[STUDENT]\r\nstudent_count=30\r\n", ClassModel::MissingSeatCount}, // wrong section
        {"", ClassModel::MissingSeatCount},
        {"[CLASS]\r\nstudent_co", ClassModel::MissingSeatCount}, // truncated
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(ClassModel::parse(c.file).seatCount, c.seatCount) << c.file;
}

TEST(ClassModel, DefaultsForMissingAndBadValues) {
    // The file has no name or password keys, so those take their defaults. A non-numeric Llie and
    // an empty Lkuan also fall back to their defaults, 7 and 68.
    const ClassModel m = ClassModel::parse("[CLASS]\r\nLlie=x\r\nLkuan=\r\nRepeatTime=7\r\n");
    EXPECT_EQ(m.schoolName, "澜屿网络教室"_gbk);
    EXPECT_EQ(m.teacherName, "林晓舟"_gbk);
    EXPECT_EQ(m.className, "一（3）班"_gbk);
    EXPECT_EQ(m.courseName, "数学（三角函数）"_gbk);
    EXPECT_EQ(m.password, "947");
    EXPECT_EQ(m.ipMode, "0");
    EXPECT_EQ(m.autologin, "0");
    EXPECT_EQ(m.repeatTime, 7);
    EXPECT_EQ(m.llie, 7);
    EXPECT_EQ(m.lkuan, 68);
    EXPECT_EQ(m.ljian1, 12);
    EXPECT_EQ(m.ljian2, 10);
}

TEST(ClassModel, BlankPasswordMeansTheDefault) {
    // A password that is empty or only spaces counts as missing. Any other value is kept exactly,
    // with its letter case.
    const std::pair<const char*, const char*> cases[] = {
        {"[CLASS]\r\npassword=\r\n", "947"},
        {"[CLASS]\r\npassword= \r\n", "947"},
        {"[CLASS]\r\npassword=abc\r\n", "abc"},
        {"[CLASS]\r\npassword=AbC1\r\n", "AbC1"},
    };
    for (const auto& [file, password] : cases)
        EXPECT_EQ(ClassModel::parse(file).password, QByteArray(password)) << file;
}

TEST(ClassModel, ChineseTextsAndSeatsComeBackAsGbk) {
    // The file's keys are numbered from 1, while the seats come back indexed from 0. The "second
    // line" entry makes sure a memo holds only its own line.
    const QByteArray file =
        ini("[CLASS]\r\nSchool_name=第一中学\r\nstudent_count=3\r\n"
            "[STUDENT]\r\ncomputer1=PC01\r\nIP1= 192.0.2.11 \r\nstudent1=张三\r\n"
            "memo1=第一行\r\nsecond line=x\r\nmac1=00.16.3E.00.00.01\r\nstudent3=王五\r\n");
    const ClassModel m = ClassModel::parse(file);
    EXPECT_EQ(m.schoolName, "第一中学"_gbk);
    const auto seats = ClassModel::parseSeats(file, m.seatCount);
    EXPECT_EQ(seats[0].computer, "PC01");
    EXPECT_EQ(seats[0].ip, "192.0.2.11");
    EXPECT_EQ(seats[0].student, "张三"_gbk);
    EXPECT_EQ(seats[0].memo, "第一行"_gbk);
    EXPECT_EQ(seats[0].mac, "00.16.3E.00.00.01");
    // Missing entries take their numbered defaults.
    EXPECT_EQ(seats[1].computer, "computer2");
    EXPECT_EQ(seats[1].ip, "");
    EXPECT_EQ(seats[1].student, "学生2"_gbk);
    EXPECT_EQ(seats[1].memo, "备注2"_gbk);
    EXPECT_EQ(seats[1].mac, "MAC2");
    EXPECT_EQ(seats[2].student, "王五"_gbk);
    // Entries past the seat count are not read.
    const auto two = ClassModel::parseSeats(file, 2);
    // The file does have a student3 entry, but with a count of 2 the third seat keeps its numbered
    // default.
    EXPECT_EQ(two[2].student, "学生3"_gbk);
}

TEST(ClassModel, BinaryOrMissingFilesGiveDefaults) {
    QByteArray binary;
    // 7919 is odd, so every byte value turns up once in each run of 256, control and high bytes
    // included.
    for (int i = 0; i < 4096; ++i)
        binary.append(char((i * 7919) & 0xff));
    const ClassModel m = ClassModel::parse(binary);
    EXPECT_EQ(m.seatCount, ClassModel::MissingSeatCount);
    EXPECT_EQ(m.password, "947");
    const auto seats = ClassModel::parseSeats(binary, 100);
    EXPECT_EQ(seats[99].computer, "computer100");

    QTemporaryDir dir;
    // Reading a file that does not exist gives the same defaults as an empty one.
    const ClassModel missing = ClassModel::read(dir.path() + "/teacher.ini");
    EXPECT_EQ(missing.seatCount, ClassModel::MissingSeatCount);
    EXPECT_EQ(missing.llie, 7);
}

} // namespace
