/*
 * Runs IniFile against real files in a fresh temporary folder. The tests cover lookups that ignore
 * case in section and key names, integers that fall back to the default, and writes that keep
 * comments, order and key spelling. They also cover values cut to one line, failed writes that
 * report an error and leave the file unchanged, and damaged files that still read and write.
 */
#include "base/IniFile.h"
#include "base/Gbk.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using gbk::operator""_gbk;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    // A failed ASSERT here returns from this helper only, not from the calling test.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

class IniFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath("teacher.ini"); }
};

} // namespace

TEST_F(IniFileTest, SectionsAndKeysCompareCaseInsensitively) {
    writeAll(path(),
             "[Class]\r\nLlie=9\r\nschool_NAME = " + "澜屿"_gbk + " \r\n[STUDENT]\r\ncomputer1=PC1\r\n");
    IniFile ini(path());
    EXPECT_EQ(ini.readInteger("ClASS", "llie", 7), 9);
    EXPECT_EQ(ini.readString("CLASS", "School_name"), "澜屿"_gbk);
    EXPECT_EQ(ini.readString("student", "COMPUTER1"), "PC1");
    EXPECT_EQ(ini.readString("CLASS", "missing", "dflt"), "dflt");
}

TEST_F(IniFileTest, NumbersFallBackToDefault) {
    struct Case {
        QByteArray value;
        int expected;
    } cases[] = {{"12", 12}, {" -5 ", -5}, {"abc", 7}, {"", 7}, {"12abc", 7}, {"99999999999", 7}, {"0", 0}};
    for (const auto& c : cases) {
        writeAll(path(), "[CLASS]\nn=" + c.value + "\n");
        EXPECT_EQ(IniFile(path()).readInteger("CLASS", "n", 7), c.expected) << c.value.constData();
    }
    EXPECT_EQ(IniFile(dir.filePath("absent.ini")).readInteger("CLASS", "n", -1), -1);
}

TEST_F(IniFileTest, WriteKeepsOtherContentAndKeySpelling) {
    const QByteArray original =
        "; lab file\r\n[ClASS]\r\nLlie=7\r\nextra=keep me\r\n\r\n[STUDENT]\r\nIP1=10.0.0.1\r\n";
    writeAll(path(), original);
    IniFile ini(path());
    ASSERT_TRUE(ini.writeString("CLASS", "llie", "8"));
    ASSERT_TRUE(ini.writeString("class", "autologin", "1"));
    ASSERT_TRUE(ini.writeString("MESSAGE", "Memo1", "hello"));
    // Llie keeps its stored spelling. The new key goes after the last key of [ClASS], before its
    // blank line, and the new section is appended after a blank line.
    EXPECT_EQ(readAll(path()), "; lab file\r\n[ClASS]\r\nLlie=8\r\nextra=keep me\r\nautologin=1\r\n\r\n"
                               "[STUDENT]\r\nIP1=10.0.0.1\r\n\r\n[MESSAGE]\r\nMemo1=hello\r\n");
}

TEST_F(IniFileTest, MultiLineValueKeepsOnlyItsFirstLineAndCannotInjectKeys) {
    IniFile ini(path());
    // Only the text before the first line break is stored, so the IP1 line and the [CLASS] line
    // never become entries.
    ASSERT_TRUE(ini.writeString("STUDENT", "memo1", "first line\r\nIP1=6.6.6.6\r\n[CLASS]"));
    EXPECT_EQ(ini.readString("STUDENT", "memo1"), "first line");
    EXPECT_EQ(ini.readString("STUDENT", "IP1", "none"), "none");
}

TEST_F(IniFileTest, FailedWriteLeavesFileIntactAndSaysSo) {
    writeAll(path(), "[CLASS]\nLlie=7\n");
    // A read-only folder makes the write fail. Permissions are restored before any skip so the
    // temporary folder can still be removed.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    IniFile ini(path());
    const bool wrote = ini.writeString("CLASS", "Llie", "9");
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (getuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(ini.lastError().isEmpty());
    EXPECT_EQ(readAll(path()), "[CLASS]\nLlie=7\n");
}

TEST_F(IniFileTest, BinaryOrTruncatedFilesReadAsDefaults) {
    // The explicit length of 30 keeps the embedded zero bytes. The content holds a key with no
    // name, an unclosed section header and a last line with no '='.
    writeAll(path(), QByteArray("\x00\xff[CL\x00\n=\n[CLASS\nstudent_count", 30));
    IniFile ini(path());
    EXPECT_EQ(ini.readInteger("CLASS", "student_count", -1), -1);
    ASSERT_TRUE(ini.writeString("CLASS", "student_count", "3"));
    EXPECT_EQ(ini.readInteger("CLASS", "student_count", -1), 3);
}
