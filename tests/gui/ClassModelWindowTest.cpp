// The class-model window: filling, saving, save-as and import.
#include "ConsoleFixture.h"
#include "base/Gbk.h"
#include "base/IniFile.h"
#include "console/TBanJif.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

using namespace gbk;

namespace {

// The message each successful save shows; the save tests compare the dialog log against it.
const QString kSaved = QStringLiteral("修改成功！重新启动程序后生效！");

// Each test starts from a 30-seat classroom with layout and timing keys. model holds what was read
// from that file, exactly as the window receives it.
class ClassModelWindow : public ConsoleFixture {
protected:
    void SetUp() override {
        // StudentTime=300 is in the file, yet Edit7 opens empty, as the first test checks.
        writeClassroom(30,
                       "RepeatTime=9\r\nLlie=8\r\nLkuan=70\r\nLjian1=14\r\nLjian2=11\r\nStudentTime=300\r\n");
        model = ClassModel::read(home.filePath("teacher.ini"));
    }
    // Each call builds a new window on the same model and file.
    std::unique_ptr<TBanJif> open() {
        return std::make_unique<TBanJif>(model, home.filePath("teacher.ini"), dialogs);
    }
    // Reads a key from the file on disk through IniFile, so checks see what was written, not what
    // the window holds.
    QByteArray value(const char* key) const {
        return IniFile(home.filePath("teacher.ini")).readString("CLASS", key);
    }
    ClassModel model;
};

// Edits 1 to 12 are compared with the model. The delay (7) and password (12) fields open empty,
// and ipMode "1" selects the second IP option.
TEST_F(ClassModelWindow, OpensWithTheValuesInMemoryButNotPasswordOrDelay) {
    model.ipMode = "1";
    auto w = open();
    const std::pair<int, const char*> filled[] = {
        {1, "第一中学"}, {2, "王老师"}, {3, "二（1）班"}, {4, "物理"}, {5, "30"},  {6, "9"},
        {7, ""},         {8, "8"},      {9, "70"},        {10, "14"},  {11, "11"}, {12, ""},
    };
    for (const auto& [n, text] : filled)
        EXPECT_EQ(w->edit(n)->text(), QString::fromUtf8(text)) << "Edit" << n;
    EXPECT_EQ(w->ipItemIndex(), 1);
    EXPECT_EQ(w->edit(12)->echoMode(), QLineEdit::Password);
    w->edit(12)->setText(QStringLiteral("口令9"));
    // The text has three characters, so password mode shows three masks.
    EXPECT_EQ(w->edit(12)->displayText(), QStringLiteral("***"));
}

TEST_F(ClassModelWindow, GroupsLabelsButtonsAndHints) {
    auto w = open();
    // Labels of each group in widget order. The IP group has none of its own, only the radio
    // buttons checked below.
    const std::pair<const char*, QStringList> groups[] = {
        {"班级信息", {"学校名称：", "授课教师：", "班级：", "课程："}},
        {"系统设置", {"学生数：", "循环监看时间：", "学生发送\r\n数据包延时：", "口令："}},
        {"图标排列", {"列数：", "图标宽：", "左右间隔：", "上下间隔："}},
        {"学生IP地址", {}},
    };
    for (const auto& [title, labels] : groups) {
        QGroupBox* box = nullptr;
        // If titles repeat, the last match wins. The ASSERT stops the test at the first missing
        // group.
        for (QGroupBox* b : w->findChildren<QGroupBox*>())
            if (b->title() == QString::fromUtf8(title)) box = b;
        ASSERT_NE(box, nullptr) << title;
        QStringList seen;
        for (QLabel* l : box->findChildren<QLabel*>())
            seen << l->text();
        EXPECT_EQ(seen, labels) << title;
    }
    QStringList radios;
    for (QRadioButton* r : w->findChild<QGroupBox*>("RadioGroup1")->findChildren<QRadioButton*>())
        radios << r->text();
    EXPECT_EQ(radios, QStringList({"固定IP地址", "动态IP地址"}));
    const std::pair<const char*, const char*> buttons[] = {
        {"BitBtn1", "确定"}, {"BitBtn2", "关闭"}, {"BitBtn3", "另存"}, {"BitBtn4", "导入"}};
    for (const auto& [name, caption] : buttons)
        EXPECT_EQ(w->findChild<QPushButton*>(name)->text(), QString::fromUtf8(caption)) << name;
    // BitBtn1 is the default button, so Enter in the dialog triggers the save.
    EXPECT_TRUE(w->findChild<QPushButton*>("BitBtn1")->isDefault());
    const QString faster = QStringLiteral("当学生机较快可调节此参数");
    EXPECT_EQ(w->edit(7)->toolTip(), QStringLiteral("每帧延时：一般为1，无盘98为300"));
    // The password edit carries the same hint as the packet-delay label. The scan below checks
    // that exactly one label mentions the packet delay and that it has this hint.
    EXPECT_EQ(w->edit(12)->toolTip(), faster);
    QStringList delayHints;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (l->text().contains(QStringLiteral("数据包延时"))) delayHints << l->toolTip();
    EXPECT_EQ(delayHints, QStringList{faster});
    EXPECT_EQ(w->findChild<QGroupBox*>("RadioGroup1")->toolTip(),
              QStringLiteral("注意:如果使用动态IP登陆,60台计算机登陆时间大约需要等待13秒!"));
}

TEST_F(ClassModelWindow, OpensModallyFromTheToolButton) {
    dialogs.inputAnswers = {"secret"};
    TForm1& f = start();
    bool seen = false;
    // The tool button opens the window modally, so the check is queued before the click. It runs
    // inside the modal loop, checks that the seat field shows 30, and clicks BitBtn2 so mouseClick
    // can return.
    QTimer::singleShot(0, [&] {
        auto* w = qobject_cast<TBanJif*>(QApplication::activeModalWidget());
        seen = w != nullptr && w->edit(5)->text() == "30";
        if (w) w->findChild<QPushButton*>("BitBtn2")->click();
    });
    QTest::mouseClick(f.findChild<QPushButton*>("SpeedButton14"), Qt::LeftButton);
    EXPECT_TRUE(seen);
}

// One row per seat-count input: the expected dialog log and whether the file may change.
struct SaveCase {
    const char* name;
    const char* seats;
    QStringList log;
    bool written;
};

TEST_F(ClassModelWindow, SaveChecksTheSeatCount) {
    // 100 is accepted and 101 refused. Text that is not an integer, including empty text, gets an
    // error, and any refusal leaves the file byte for byte.
    const SaveCase cases[] = {
        {"30", "30", {"message: " + kSaved}, true},
        {"100", "100", {"message: " + kSaved}, true},
        {"101", "101", {QStringLiteral("message: 学生数不能大于100！")}, false},
        {"not a number", "abc", {QStringLiteral("error: 'abc' is not a valid integer value")}, false},
        {"empty", "", {QStringLiteral("error: '' is not a valid integer value")}, false},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialogs and file are reset for each row, so a row sees only its own messages.
        dialogs = ScriptedDialogs();
        writeClassroom(30);
        const QByteArray before = readRaw("teacher.ini");
        auto w = open();
        w->edit(5)->setText(QString::fromUtf8(c.seats));
        // The spaces around the name are trimmed: School_name is saved without them.
        w->edit(1)->setText(QStringLiteral("  新学校  "));
        w->BitBtn1Click();
        EXPECT_EQ(dialogs.log, c.log);
        if (c.written) {
            EXPECT_EQ(value("student_count"), QByteArray(c.seats));
            // The _gbk literal gives GBK bytes, the form the file stores.
            EXPECT_EQ(value("School_name"), "新学校"_gbk);
        } else {
            EXPECT_EQ(readRaw("teacher.ini"), before);
        }
    }
}

TEST_F(ClassModelWindow, SaveWritesEveryKeyAndKeepsTheRestOfTheFile) {
    auto w = open();
    // The spaces are trimmed, so StudentTime is saved as 1.
    w->edit(7)->setText(" 1 ");
    w->edit(8)->setText("6");
    w->setIpItemIndex(1);
    // A line break in a value must not become a new key in the file.
    w->edit(4)->setText(QStringLiteral("化学\nstudent_count=999"));
    w->BitBtn1Click();
    EXPECT_EQ(dialogs.log, QStringList{"message: " + kSaved});
    // Keys are looked up in cases other than the written ones (lkuan, LJIAN1). Course_name keeps
    // only the text before the line break.
    const std::pair<const char*, QByteArray> keys[] = {
        {"School_name", "第一中学"_gbk},
        {"Teacher_name", "王老师"_gbk},
        {"Course_name", "化学"_gbk},
        {"student_count", "30"},
        {"RepeatTime", "9"},
        {"StudentTime", "1"},
        {"Llie", "6"},
        {"lkuan", "70"},
        {"LJIAN1", "14"},
        {"ljian2", "11"},
        {"password", ""},
        {"IP", "1"},
    };
    for (const auto& [key, expected] : keys)
        EXPECT_EQ(value(key), expected) << key;
    const QByteArray file = readRaw("teacher.ini");
    // Keys the window does not own, such as computer30 and Memo1, survive the rewrite.
    EXPECT_TRUE(file.contains("computer30=PC30"));
    EXPECT_TRUE(file.contains("Memo1=" + "明天考试"_gbk));
    EXPECT_FALSE(file.contains("999"));
    // The empty password field means the default at the next start.
    EXPECT_EQ(ClassModel::read(home.filePath("teacher.ini")).password, "947");
}

TEST_F(ClassModelWindow, AFailedSaveIsReportedNotClaimed) {
    // Saving into a folder that does not exist gives one error with the failure prefix and no
    // success message.
    TBanJif w(model, home.filePath("no-such-folder/teacher.ini"), dialogs);
    w.BitBtn1Click();
    ASSERT_EQ(dialogs.texts("error").size(), 1);
    EXPECT_TRUE(dialogs.texts("error")[0].startsWith(QStringLiteral("保存失败：")));
    EXPECT_TRUE(dialogs.texts("message").isEmpty());
}

TEST_F(ClassModelWindow, SaveAsCopiesTheFileByteForByte) {
    // Save-as overwrites the chosen file with teacher.ini unchanged.
    const QByteArray original = readRaw("teacher.ini");
    writeRaw("old.DAT", "something older");
    auto w = open();
    dialogs.fileAnswers = {home.filePath("old.DAT")};
    w->BitBtn3Click();
    EXPECT_EQ(readRaw("old.DAT"), original);
    EXPECT_EQ(dialogs.log, QStringList{QStringLiteral("save: 另存班级模型")});

    dialogs = ScriptedDialogs();
    // No file answer is scripted, so the save dialog is cancelled and only the dialog itself is
    // logged.
    w->BitBtn3Click(); // cancelled
    EXPECT_EQ(dialogs.log, QStringList{QStringLiteral("save: 另存班级模型")});

    // A target in a missing folder gives exactly one error.
    dialogs.fileAnswers = {home.filePath("missing-folder/x.DAT")};
    w->BitBtn3Click();
    EXPECT_EQ(dialogs.texts("error").size(), 1);
}

// Import copies the chosen file over teacher.ini byte for byte. The running console keeps its
// values, so Panel1 still shows the old school name.
TEST_F(ClassModelWindow, ImportReplacesTeacherIniButNotTheRunningValues) {
    dialogs.inputAnswers = {"secret"};
    TForm1& f = start();
    const QByteArray imported =
        gbk::fromUnicode(QStringLiteral("[CLASS]\r\nSchool_name=外校\r\nstudent_count=5\r\n"));
    writeRaw("model.DAT", imported);
    auto w = open();
    dialogs.fileAnswers = {home.filePath("model.DAT")};
    w->BitBtn4Click();
    EXPECT_EQ(readRaw("teacher.ini"), imported);
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("导入成功！重新启动程序后生效！")});
    EXPECT_EQ(f.findChild<QLabel*>("Panel1")->text(), QStringLiteral("第一中学"));

    // A missing source is reported and changes nothing.
    dialogs = ScriptedDialogs();
    // A source that does not exist leaves teacher.ini as imported and shows no success message.
    dialogs.fileAnswers = {home.filePath("gone.DAT")};
    w->BitBtn4Click();
    EXPECT_EQ(readRaw("teacher.ini"), imported);
    EXPECT_EQ(dialogs.texts("error").size(), 1);
    EXPECT_TRUE(dialogs.texts("message").isEmpty());
}

} // namespace
