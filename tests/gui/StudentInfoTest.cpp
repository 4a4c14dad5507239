// The information and fast-setup windows, the roster save and the duplicate
// check on real widgets. The class channel is closed here, so no re-login
// request goes out (the lab test checks it on the wire).
#include "commands/StudentInfo.h"
#include "ScriptedDialogs.h"
#include "base/Gbk.h"
#include "base/IniFile.h"
#include "commands/TFastShef.h"
#include "commands/TSxinxiF.h"
#include "commands/WireText.h"
#include "protocol/ClassroomLinks.h"
#include "roster/StudentRoster.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using gbk::operator""_gbk;

namespace {

class StudentInfoWindows : public ::testing::Test {
protected:
    StudentInfoWindows() {
        std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
        for (int k = 0; k < 4; ++k)
            seats[size_t(k)] = {"PC" + QByteArray::number(k + 1),
                                "192.0.2." + QByteArray::number(k + 1),
                                "同学"_gbk + QByteArray::number(k + 1),
                                {},
                                "00.16.3E.00.00.0" + QByteArray::number(k)};
        roster.reset(4, seats);
        info.pause = [this](int ms) { pauses << ms; };
        context.runModal = [this](QDialog& d) {
            ++opened;
            if (drive) drive(d);
        };
    }
    QString iniPath() const { return dir.filePath("teacher.ini"); }

    QTemporaryDir dir;
    StudentRoster roster;
    ScriptedDialogs dialogs;
    ClassroomLinks links{roster, dialogs, iniPath()};
    CommandContext context{roster, dialogs, links, iniPath(), nullptr};
    StudentInfo info{context};
    std::function<void(QDialog&)> drive;
    int opened = 0;
    QList<int> pauses;
};

TEST_F(StudentInfoWindows, InformationWindowSavesOneSeat) {
    roster.setSelected(0, true);
    roster.setSelected(1, true);
    info.ListView1DblClick(); // two selected: nothing opens
    EXPECT_EQ(opened, 0);
    roster.setSelected(0, false);
    roster.setIcon(1, SeatIcon::Online);
    drive = [](QDialog& d) {
        auto& w = *qobject_cast<TSxinxiF*>(&d);
        d.show();
        EXPECT_EQ(w.Edit1->text(), QStringLiteral("2"));
        EXPECT_TRUE(w.Edit1->isReadOnly());
        EXPECT_EQ(w.Edit2->text(), QStringLiteral("PC2"));
        EXPECT_EQ(w.Edit3->text(), QStringLiteral("同学2"));
        w.Edit3->setText(QStringLiteral("  李四 "));
        w.Edit5->setText(QStringLiteral(" 00.e0.4c.12.34.56 "));
        w.Memo1->setPlainText(QStringLiteral(" 坐第二排 "));
        w.BitBtn1->click();
        EXPECT_TRUE(w.saved);
    };
    info.MenuItem20Click();
    EXPECT_EQ(roster.currentSeat, 1);
    EXPECT_EQ(roster.info(1).student, "李四"_gbk);
    EXPECT_EQ(roster.info(1).mac, "00.e0.4c.12.34.56");
    EXPECT_EQ(roster.info(1).memo, " 坐第二排 "_gbk); // the memo is not trimmed
    EXPECT_EQ(roster.icon(1), SeatIcon::Online);      // name and address unchanged: the link stays
    const IniFile ini(iniPath());
    EXPECT_EQ(ini.readString("STUDENT", "student2"), "李四"_gbk);
    EXPECT_EQ(ini.readString("STUDENT", "IP2"), "192.0.2.2");
    EXPECT_EQ(ini.readString("STUDENT", "mac2"), "00.e0.4c.12.34.56");
    // A new address closes the link; an unencodable name changes nothing.
    drive = [](QDialog& d) {
        auto& w = *qobject_cast<TSxinxiF*>(&d);
        d.show();
        w.Edit2->setText(QStringLiteral("PC😀"));
        w.BitBtn1->click();
        EXPECT_FALSE(w.saved);
        w.Edit2->setText(QStringLiteral("PC2"));
        w.Edit4->setText(QStringLiteral("192.0.2.22"));
        w.BitBtn1->click();
    };
    info.ListView1DblClick();
    EXPECT_EQ(roster.info(1).ip, "192.0.2.22");
    EXPECT_EQ(roster.icon(1), SeatIcon::Offline);
    EXPECT_EQ(dialogs.log, QStringList{QStringLiteral("message: ") + WireText::refusedText()});
}

TEST_F(StudentInfoWindows, FastSetupNumbersAllHundredSeats) {
    drive = [](QDialog& d) {
        auto& w = *qobject_cast<TFastShef*>(&d);
        d.show();
        EXPECT_EQ(w.Edit1->text(), QStringLiteral("student"));
        EXPECT_FALSE(w.Edit3->isVisible());
        w.CheckBox1->click();
        EXPECT_TRUE(w.Edit3->isVisible());
        w.Edit1->setText(QStringLiteral(" PC "));
        for (const char* bad : {"192.168.0", "192.168.0.x", "192.168.0.", "1.2.3.4.5"}) {
            w.Edit3->setText(QString::fromLatin1(bad));
            w.BitBtn1->click();
        }
        w.Edit2->setText(QStringLiteral("one"));
        w.Edit3->setText(QStringLiteral(" 192.168.0.101 "));
        w.BitBtn1->click();
        w.Edit2->setText(QStringLiteral("1"));
        w.BitBtn1->click();
    };
    info.MenuItem19Click();
    EXPECT_EQ(dialogs.texts("message"), QStringList(4, QStringLiteral("请仔细检查！IP地址不规范！"))
                                            << QStringLiteral("所有学生的信息保存完成！"));
    ASSERT_EQ(dialogs.texts("error").size(), 1);
    EXPECT_TRUE(dialogs.texts("error")[0].contains("not a valid integer"));
    EXPECT_EQ(roster.info(0).computer, "PC1");
    EXPECT_EQ(roster.info(99).computer, "PC100");
    EXPECT_EQ(roster.info(0).ip, "192.168.0.101");
    EXPECT_EQ(roster.info(99).ip, "192.168.0.200");
    EXPECT_EQ(IniFile(iniPath()).readString("STUDENT", "computer4"), "PC4");
    EXPECT_EQ(IniFile(iniPath()).readString("STUDENT", "computer5"), ""); // only the class's seats are saved
    EXPECT_EQ(pauses, QList<int>{5});
    // The presets without addresses: every IP entry empties.
    drive = [](QDialog& d) { qobject_cast<TFastShef*>(&d)->BitBtn1->click(); };
    info.MenuItem19Click();
    EXPECT_EQ(roster.info(0).computer, "student1");
    EXPECT_TRUE(roster.info(3).ip.isEmpty());
}

TEST_F(StudentInfoWindows, RosterSaveReportsAFailedWrite) {
    info.MenuItem21Click();
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("所有学生的信息保存完成！")});
    EXPECT_EQ(IniFile(iniPath()).readString("STUDENT", "student3"), "同学3"_gbk);
    // teacher.ini inside a folder that is a file: the write must fail.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    CommandContext elsewhere{roster, dialogs, links, dir.filePath("blocked/teacher.ini"), nullptr};
    StudentInfo broken(elsewhere);
    broken.MenuItem21Click();
    EXPECT_EQ(dialogs.texts("message").size(), 1);
    ASSERT_EQ(dialogs.texts("error").size(), 1);
    EXPECT_TRUE(dialogs.texts("error")[0].startsWith(QStringLiteral("学生信息没有保存到teacher.ini")));
}

TEST_F(StudentInfoWindows, DuplicateNamesArePairedInOrder) {
    roster.info(3).computer = "PC1";
    roster.info(2).computer = "PC1";
    roster.info(1).computer = "pc1"; // case counts
    info.MenuItem30Click();
    EXPECT_EQ(dialogs.texts("message"),
              (QStringList{QStringLiteral("1与3的计算机名称相同！"), QStringLiteral("1与4的计算机名称相同！"),
                           QStringLiteral("3与4的计算机名称相同！"),
                           QStringLiteral("恭喜！没有再发现计算机名相同！")}));
}

} // namespace
