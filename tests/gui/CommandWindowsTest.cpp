// The command windows on real widgets: activation rules, stored phrases,
// lesson plans, the minutes field, and the selection guards of the main
// window's buttons. No seat is connected, so nothing goes on the wire here
// (the lab tests check the bytes).
#include "ConsoleFixture.h"
#include "ScriptedDialogs.h"
#include "base/Gbk.h"
#include "base/IniFile.h"
#include "commands/ClassroomCommands.h"
#include "commands/MinutesEdit.h"
#include "commands/PowerWindow.h"
#include "commands/TLockf.h"
#include "commands/TMessageF.h"
#include "commands/WireText.h"
#include "console/SeatListView.h"
#include "protocol/ClassroomLinks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using gbk::operator""_gbk;

namespace {

// Builds the command windows on a three-seat roster with no seat connected, writing to a
// teacher.ini in a fresh temporary folder. ScriptedDialogs records every message and answer
// instead of showing a box, so the tests read them back with texts().
class CommandWindows : public ::testing::Test {
protected:
    // Only LOCKMEMO Memo1 and Memo3 are written, so the lock window must fill slots 2 and 4 to 8
    // itself. MESSAGE gets two phrases for the notice window.
    CommandWindows() {
        // Value-initialised seat records; reset(3, ...) keeps only the first three as the roster.
        std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
        roster.reset(3, seats);
        IniFile ini(iniPath());
        // The _gbk literal stores the phrases as GBK bytes, the encoding the windows read and
        // write.
        ini.writeStrings("LOCKMEMO",
                         {{"Memo1", "请注意，开始上课了！"_gbk}, {"Memo3", "请不要交头接耳！"_gbk}});
        ini.writeStrings("MESSAGE", {{"Memo1", "第一条"_gbk}, {"Memo2", "第二条"_gbk}});
    }
    // Called while links and context are initialised. dir is declared before them and members are
    // built in declaration order, so the folder exists by then.
    QString iniPath() const { return dir.filePath("teacher.ini"); }
    // Collects the visible item texts of a combo in index order, for whole-list comparisons.
    QStringList items(QComboBox* box) {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    // setCurrentIndex alone never emits activated, which Qt sends only for user picks. The signal
    // is emitted by hand so the windows' handler runs as if the teacher chose the entry.
    void choose(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    QTemporaryDir dir;
    StudentRoster roster;
    ScriptedDialogs dialogs;
    ClassroomLinks links{roster, dialogs, iniPath()};
    // The last member is nullptr here. MainWindowCommands passes the main window in that place.
    CommandContext context{roster, dialogs, links, iniPath(), nullptr};
    LockCommands lock{context};
    PowerCommands power{context};
};

// Drives the lock window by hand in the order the dialog would get its events: FormShow, then
// FormActivate. The phrase combo always lists eight slots. Memo2 and Memo4 to Memo8 are absent
// from LOCKMEMO, so those slots show the placeholder text.
TEST_F(CommandWindows, LockWindowPhrasesMinutesAndSaving) {
    TLockf w(lock);
    w.show();
    w.Memo1->setPlainText(QStringLiteral("old"));
    w.FormShow();
    w.FormActivate();
    EXPECT_TRUE(w.Memo1->toPlainText().isEmpty()); // making a phrase current does not copy it
    const QString empty = QStringLiteral("空信息");
    EXPECT_EQ(items(w.ComboBox1),
              (QStringList{QStringLiteral("请注意，开始上课了！"), empty, QStringLiteral("请不要交头接耳！"),
                           empty, empty, empty, empty, empty}));
    // The minutes field is always five characters, right-aligned for the default of 5, and the
    // edit stays disabled until CheckBox1 is ticked.
    EXPECT_EQ(w.MaskEdit1->MinutesField(), "    5");
    EXPECT_FALSE(w.MaskEdit1->isEnabled());
    // Index 2 is the third slot, which is stored under key Memo3.
    choose(w.ComboBox1, 2);
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("请不要交头接耳！"));
    w.CheckBox1->click();
    EXPECT_TRUE(w.MaskEdit1->isEnabled());
    w.MaskEdit1->setText(QStringLiteral("30"));
    // Saving: first line only comes back; minutes reset, the box stays ticked.
    w.Memo1->setPlainText(QStringLiteral("新的一句\n第二行"));
    w.BitBtn2->click();
    // The key is the slot index plus one, so slot 2 saves to Memo3. Only the first line of the
    // two-line text is written.
    EXPECT_EQ(IniFile(iniPath()).readString("LOCKMEMO", "Memo3"), "新的一句"_gbk);
    EXPECT_EQ(w.ComboBox1->currentIndex(), 2);
    EXPECT_EQ(w.ComboBox1->currentText(), QStringLiteral("新的一句"));
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("新的一句\n第二行"));
    EXPECT_TRUE(w.CheckBox1->isChecked());
    // Saving disables the minutes edit and resets it to 5, although CheckBox1 remains checked.
    EXPECT_FALSE(w.MaskEdit1->isEnabled());
    EXPECT_EQ(w.MaskEdit1->MinutesField(), "    5");
    // Re-activation: first phrase current, the text box as it was.
    w.FormActivate();
    EXPECT_EQ(w.ComboBox1->currentIndex(), 0);
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("新的一句\n第二行"));
    // A phrase GBK cannot hold is refused, the file keeps the old one.
    w.Memo1->setPlainText(QStringLiteral("😀"));
    w.BitBtn2->click();
    EXPECT_EQ(dialogs.texts("error"), QStringList{WireText::refusedText()});
    // Activation made slot 0 current, so the refused save targeted Memo1, and that key still holds
    // its original phrase.
    EXPECT_EQ(IniFile(iniPath()).readString("LOCKMEMO", "Memo1"), "请注意，开始上课了！"_gbk);
    // Locking with nothing connected closes the window and sends nothing.
    w.Memo1->setPlainText(QStringLiteral("锁"));
    w.BitBtn1->click();
    // With no seat connected, locking sends nothing but still accepts and closes the dialog.
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

// In the notice window, activation puts the first phrase in the text box only when the current
// phrase was not already slot 0.
TEST_F(CommandWindows, NoticeWindowActivationReplacesTheTextOnlyWhenThePhraseChanges) {
    TMessageF w(lock);
    w.show();
    w.FormShow();
    w.FormActivate();
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("第一条"));
    w.Memo1->setPlainText(QStringLiteral("自己写的"));
    w.FormActivate(); // first phrase already shown: the text stays
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("自己写的"));
    choose(w.ComboBox1, 1);
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("第二条"));
    // Slot 1 was current, so this activation switches back to slot 0 and replaces the text with
    // it.
    w.FormActivate();
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("第一条"));
    // Saving a phrase: the text box ends up holding the phrase just saved.
    choose(w.ComboBox1, 1);
    w.Memo1->setPlainText(QStringLiteral("改过的第二条"));
    w.BitBtn2->click();
    EXPECT_EQ(IniFile(iniPath()).readString("MESSAGE", "Memo2"), "改过的第二条"_gbk);
    // After the save, the combo entry, the ini key Memo2 and the text box all hold the new phrase.
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("改过的第二条"));
    // Sending to nobody still reports success; with another phrase current the
    // first phrase comes back when the window is active again.
    w.BitBtn1->click();
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("消息发送成功！")});
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("第一条"));
}

// Lesson plans are read and written as GBK with CRLF line ends. The text box itself holds
// LF-separated lines without a trailing newline.
TEST_F(CommandWindows, LessonPlansAreGbkFilesAndFailuresKeepTheText) {
    TMessageF w(lock);
    w.show();
    w.FormShow();
    w.FormActivate();
    QFile plan(dir.filePath("plan.txt"));
    ASSERT_TRUE(plan.open(QIODevice::WriteOnly));
    plan.write("第一课\r\n牛顿定律\r\n"_gbk);
    plan.close();
    // fileAnswers are consumed in order, one for each file dialog the window opens.
    dialogs.fileAnswers = {plan.fileName()};
    w.BitBtn3->click();
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("第一课\n牛顿定律"));
    // Unreadable and unwritable files: reported, the text kept.
    dialogs.fileAnswers = {dir.filePath("missing.txt"), dir.filePath("no/such/folder/out.txt")};
    w.BitBtn3->click();
    w.BitBtn4->click();
    ASSERT_EQ(dialogs.texts("error").size(), 2);
    // Each failure produces its own error, and that error names the file involved.
    EXPECT_TRUE(dialogs.texts("error")[0].contains(QStringLiteral("missing.txt")));
    EXPECT_TRUE(dialogs.texts("error")[1].contains(QStringLiteral("out.txt")));
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("第一课\n牛顿定律"));
    dialogs.fileAnswers = {dir.filePath("saved.txt")};
    w.BitBtn4->click();
    QFile saved(dir.filePath("saved.txt"));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The saved bytes equal the loaded plan, CRLF after every line included, so a plan survives a
    // load and save round trip.
    EXPECT_EQ(saved.readAll(), "第一课\r\n牛顿定律\r\n"_gbk);
}

// The shutdown and restart windows share PowerCommands. Only the restart window makes BitBtn1 the
// default button.
TEST_F(CommandWindows, PowerWindowsToggleTheMinutesOnEveryClick) {
    TGuanjif shutdown(power);
    TChongQif restart(power);
    EXPECT_EQ(shutdown.windowTitle(), QStringLiteral("设置关闭电脑"));
    EXPECT_EQ(restart.CheckBox1->text(), QStringLiteral("定时重启"));
    EXPECT_TRUE(restart.BitBtn1->isDefault());
    EXPECT_FALSE(shutdown.BitBtn1->isDefault());
    shutdown.show();
    shutdown.FormActivate();
    EXPECT_FALSE(shutdown.MaskEdit1->isEnabled());
    EXPECT_EQ(shutdown.MaskEdit1->MinutesField(), "    5");
    // The first click ticks the box and enables the minutes.
    shutdown.CheckBox1->click();
    EXPECT_TRUE(shutdown.MaskEdit1->isEnabled());
    // Activation disables the edit while the box stays ticked; the next click
    // enables it although it clears the tick.
    shutdown.FormActivate();
    shutdown.CheckBox1->click();
    EXPECT_FALSE(shutdown.CheckBox1->isChecked());
    // Every click flips the edit's enabled state, whatever the tick. Here activation disabled the
    // edit, so this click enables it.
    EXPECT_TRUE(shutdown.MaskEdit1->isEnabled());
}

// platform.start is replaced by a recorder, so the test records the path of the program that would
// be launched instead of running it.
TEST_F(CommandWindows, FileTransferStopsWhenItsConfigurationCannotBeWritten) {
    QStringList started;
    OtherCommands::Platform platform;
    platform.start = [&](const QString& program) { started << program; };
    OtherCommands other(context, platform);
    // A file where the server's folder should be.
    QFile blocker(dir.filePath("ftp"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // With a plain file called ftp, the configuration inside it cannot be written. The command
    // reports one error naming ftp and starts nothing.
    other.MenuItem34Click();
    ASSERT_EQ(dialogs.texts("error").size(), 1);
    EXPECT_TRUE(dialogs.texts("error")[0].contains(QStringLiteral("ftp")));
    EXPECT_TRUE(started.isEmpty());
    // With the folder in place: the keys are replaced, other content stays.
    ASSERT_TRUE(QFile::remove(dir.filePath("ftp")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("ftp")));
    IniFile ftp(dir.filePath("ftp/aftpsrv.ini"));
    // Keys written before the run: IP9 lies beyond the roster's three seats, and SERVER Root
    // belongs to another section.
    ftp.writeStrings("STUDENT", {{"Student9", "old"}, {"IP9", "192.0.2.9"}});
    ftp.writeString("SERVER", "Root", "/srv/class");
    other.MenuItem34Click();
    EXPECT_EQ(started, QStringList{dir.filePath("ftp/ftpsrv")});
    // StudentCount takes its value from the roster, which has three seats here.
    EXPECT_EQ(ftp.readString("CLASS", "StudentCount"), "3");
    EXPECT_EQ(ftp.readString("STUDENT", "IP9"), "192.0.2.9");
    EXPECT_EQ(ftp.readString("SERVER", "Root"), "/srv/class");
    // The second run adds no error, so the count stays at the one from the blocked run.
    EXPECT_EQ(dialogs.texts("error").size(), 1);
}

TEST_F(CommandWindows, PhraseThatCannotBeWrittenIsReportedAndTheTextKept) {
    // teacher.ini inside a folder that is a file: every write fails.
    QFile blocker(dir.filePath("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Points a second context at a teacher.ini below the blocking file, so every phrase write
    // fails.
    CommandContext elsewhere{roster, dialogs, links, dir.filePath("blocked/teacher.ini"), nullptr};
    LockCommands blocked(elsewhere);
    TMessageF w(blocked);
    w.show();
    w.FormActivate();
    w.Memo1->setPlainText(QStringLiteral("要保存的"));
    w.BitBtn2->click();
    ASSERT_EQ(dialogs.texts("error").size(), 1);
    // The error text begins with the phrase-save failure message, and the typed text stays in the
    // box.
    EXPECT_TRUE(dialogs.texts("error")[0].startsWith(QStringLiteral("常用语言保存失败")));
    EXPECT_EQ(w.Memo1->toPlainText(), QStringLiteral("要保存的"));
}

// MinutesField turns the typed text into exactly five characters. Text is left-aligned and padded
// with spaces, so "12" gives "12   " and "   7" keeps its leading spaces and gains one trailing
// space. setMinutes gives the right-aligned form.
TEST(MinutesField, AlwaysFiveCharacters) {
    MinutesEdit edit;
    const struct {
        const char* typed;
        QByteArray field;
    } cases[] = {{"", "     "}, {"5", "5    "}, {"12", "12   "}, {"99999", "99999"}, {"   7", "   7 "}};
    for (const auto& c : cases) {
        edit.setText(QString::fromLatin1(c.typed));
        EXPECT_EQ(edit.MinutesField(), c.field) << c.typed;
    }
    edit.setMinutes(5);
    EXPECT_EQ(edit.MinutesField(), "    5");
}

// Reuses ConsoleFixture as it is, under its own name for these tests.
class MainWindowCommands : public ConsoleFixture {};

TEST_F(MainWindowCommands, ButtonsReachTheFeaturesAndGuardTheSelection) {
    writeClassroom(4);
    dialogs.inputAnswers = {"secret"};
    // The scripted input answer is the same password that writeClassroom puts in teacher.ini.
    TForm1& f = start();
    ClassroomLinks links(f.roster(), dialogs, f.iniPath());
    ClassroomCommands commands(CommandContext{f.roster(), dialogs, links, f.iniPath(), &f}, {});
    f.commands = &commands;
    // Drops the dialogs logged during start-up, so only the commands' own messages are counted.
    dialogs.log.clear();
    // With nothing selected, each of these four buttons shows the same not-selected message.
    // SpeedButton5 then shows a message with a different wording.
    for (const char* button : {"SpeedButton7", "SpeedButton8", "SpeedButton9", "SpeedButton13"})
        f.findChild<QPushButton*>(QString::fromLatin1(button))->click();
    f.findChild<QPushButton*>(QStringLiteral("SpeedButton5"))->click();
    EXPECT_EQ(dialogs.texts("message"),
              (QStringList(4, QStringLiteral("没有选择任何学生！")) << QStringLiteral("没有选定任何学生！")));
    // Cancel raised hands: only HandRaised seats return to Online.
    f.roster().setIcon(0, SeatIcon::HandRaised);
    f.roster().setIcon(1, SeatIcon::Locked);
    // selectAll also selects seat 2, which is Offline and stays Offline after the cancel.
    f.roster().selectAll();
    f.findChild<QPushButton*>(QStringLiteral("SpeedButton10"))->click();
    EXPECT_EQ(f.roster().icon(0), SeatIcon::Online);
    EXPECT_EQ(f.roster().icon(1), SeatIcon::Locked);
    EXPECT_EQ(f.roster().icon(2), SeatIcon::Offline);

    // The right-click menu: the guarded entries, then those without a guard.
    f.roster().clearSelection();
    dialogs.log.clear();
    QStringList opened;
    // runModal records the dialog's object name instead of running it modally, so the test never
    // blocks.
    commands.context.runModal = [&](QDialog& d) { opened << d.objectName(); };
    // An ASSERT inside this void lambda leaves only the lambda, so the loop goes on with the next
    // entry.
    auto trigger = [&](const char* name) {
        QAction* a = f.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(a, nullptr) << name;
        a->trigger();
    };
    for (const char* entry : {"MenuItem10", "MenuItem11", "MenuItem13", "MenuItem14", "MenuItem16",
                              "MenuItem32", "MenuItem33", "MenuItem35", "MenuItem36"})
        trigger(entry);
    // One not-selected message for each of the nine guarded entries.
    EXPECT_EQ(dialogs.texts("message"), QStringList(9, QStringLiteral("没有选择任何学生！")));
    dialogs.log.clear();
    // Entries without a selection guard. Each one, and SkinButton2 after them, leaves exactly one
    // message, in the order listed below.
    for (const char* entry : {"MenuItem40", "MenuItem21", "MenuItem30", "MenuItem19"})
        trigger(entry);
    f.findChild<QPushButton*>(QStringLiteral("SkinButton2"))->click();
    EXPECT_EQ(dialogs.texts("message"), (QStringList{QStringLiteral("学生点名信息发送成功！"),
                                                     QStringLiteral("所有学生的信息保存完成！"),
                                                     QStringLiteral("恭喜！没有再发现计算机名相同！"),
                                                     QStringLiteral("所有学生的信息保存完成！"),
                                                     QStringLiteral("【启动网络还原】远程命令发送完成！")}));
    // MenuItem19 is the only entry in this group that also opens a dialog, TFastShef.
    EXPECT_EQ(opened, QStringList{QStringLiteral("TFastShef")});
    f.roster().setSelected(2, true);
    trigger("MenuItem20");
    // Seat 2 is selected, so both the menu entry and a double-click on the list open TSxinxiF,
    // which is recorded twice after TFastShef.
    emit f.listView()->itemDoubleClicked();
    EXPECT_EQ(opened.mid(1), QStringList(2, QStringLiteral("TSxinxiF")));
    f.commands = nullptr;
}

} // namespace
