// The broadcast settings window on real widgets (offscreen): what it reads
// from teacher.ini, what it saves, and what "开始广播" arms.
#include "../unit/screen/ScreenTestSupport.h"
#include "ScriptedDialogs.h"
#include "base/Gbk.h"
#include "base/IniFile.h"
#include "broadcast/ScreenBroadcast.h"
#include "broadcast/TGuangbof.h"
#include "protocol/ClassroomLinks.h"
#include "roster/StudentRoster.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using broadcast::TGuangbof;

namespace {

class BroadcastWindow : public ::testing::Test {
protected:
    BroadcastWindow() {
        grabber.screen.reset(64, 48, 32);
        // SeedSeat counts from zero: 4 here is shown as "5" in SeedEdit and saved as zhongji=5, as
        // the first and third tests check.
        broadcast.SeedSeat = 4;
    }
    QString ini() const { return home.filePath("teacher.ini"); }
    // Converts the UTF-8 literal to GBK before writing, so the file holds the bytes the window
    // reads. ASSERT_TRUE inside a void helper only leaves the helper, so a failed open lets the
    // test go on with no file.
    void writeIni(const char* utf8) {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gbk::fromUnicode(QString::fromUtf8(utf8)));
    }
    // Finds a child widget by object name. A missing name is recorded as a non-fatal failure
    // carrying that name, and nullptr is returned.
    template <typename T> T* child(TGuangbof& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // The temporary folder is removed along with the fixture, so each test starts without
    // teacher.ini unless writeIni makes one. It is declared first because links and broadcast take
    // their path from it during construction.
    QTemporaryDir home;
    ScriptedDialogs dialogs;
    StudentRoster roster;
    ClassroomLinks links{roster, dialogs, home.filePath("teacher.ini")};
    screen::fx::FakeGrabber grabber;
    broadcast::ScreenBroadcast broadcast{roster, links, dialogs, home.filePath("teacher.ini"), grabber};
};

// Checks every caption, tooltip, range and default value, with no teacher.ini present.
TEST_F(BroadcastWindow, ShowsEveryControlWithItsTextsAndRanges) {
    TGuangbof w(broadcast, dialogs, ini(), QStringLiteral("全体广播"));
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("屏幕广播"));
    EXPECT_EQ(child<QGroupBox>(w, "GroupBox1")->title(), QStringLiteral("屏幕广播（教师机请禁用您的DNS）"));
    QStringList labels;
    // Labels are collected from the whole window and checked only for membership, so their order
    // and grouping are not tested.
    for (QLabel* l : w.findChildren<QLabel*>())
        labels << l->text();
    for (const char* text :
         {"检测整个网络延时：", "秒", "发送每帧延时：", "毫秒", "检测网络：", "种子机：", "广播模式："})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text;
    auto* ge = child<QSpinBox>(w, "geSpeedEdit");
    auto* fa = child<QSpinBox>(w, "FaBaoSpeedEdit");
    EXPECT_EQ(std::make_pair(ge->minimum(), ge->maximum()), std::make_pair(1, 10));
    // The upper bound of 300 is what the next test relies on to bring FaBaoSpeed=5000 into range.
    EXPECT_EQ(std::make_pair(fa->minimum(), fa->maximum()), std::make_pair(10, 300));
    const std::tuple<const char*, const char*, const char*> boxes[] = {
        {"DrawMouseBox", "发送鼠标状态", ""},
        {"SendvoiceBox", "发送语音", ""},
        {"FullFrameBox", "5秒全屏幕", "每隔5秒发送一次全屏幕图象"},
        {"HuanDengBox", "幻灯模式（按F11热键发送当前全屏幕图象）", "适合无盘或者网速很慢的用户"},
    };
    for (const auto& [name, caption, hint] : boxes) {
        auto* c = child<QCheckBox>(w, name);
        EXPECT_EQ(c->text(), QString::fromUtf8(caption)) << name;
        EXPECT_EQ(c->toolTip(), QString::fromUtf8(hint)) << name;
    }
    auto* list = child<QComboBox>(w, "CompressModeBox");
    ASSERT_EQ(list->count(), 3);
    // Joining the three item texts checks their order as well as their contents in one comparison.
    EXPECT_EQ(list->itemText(0) + list->itemText(1) + list->itemText(2), QStringLiteral("很好中等一般"));
    EXPECT_EQ(list->toolTip(), QStringLiteral("切换完成最好重新启动程序！"));
    EXPECT_EQ(child<QGroupBox>(w, "SwitchGroup")->title(), QStringLiteral("交换机性能"));
    EXPECT_EQ(child<QPushButton>(w, "BitBtn1")->text(), QStringLiteral("开始广播"));
    EXPECT_EQ(child<QPushButton>(w, "BitBtn3")->text(), QStringLiteral("保存设置值"));
    EXPECT_EQ(child<QPushButton>(w, "BitBtn2")->text(), QStringLiteral("放弃广播"));
    // Defaults without teacher.ini; the seed shown one-based, with the focus.
    EXPECT_EQ(ge->value(), 3);
    EXPECT_EQ(fa->value(), 100);
    EXPECT_TRUE(child<QCheckBox>(w, "DrawMouseBox")->isChecked());
    EXPECT_EQ(child<QLineEdit>(w, "SeedEdit")->text(), QStringLiteral("5"));
    EXPECT_EQ(w.focusWidget(), child<QLineEdit>(w, "SeedEdit"));
    // The mode text given to the constructor appears unchanged in ModeEdit.
    EXPECT_EQ(child<QLineEdit>(w, "ModeEdit")->text(), QStringLiteral("全体广播"));
}

TEST_F(BroadcastWindow, ReadsTheSettingsAndBringsThemIntoRange) {
    // The section is written as lower-case "[class]" and is still read. FaBaoSpeed=5000 comes back
    // as the spin box maximum, 300.
    writeIni("[class]\r\ngeSpeed=5\r\nFaBaoSpeed=5000\r\nHuanDeng=1\r\nDrawMouse=0\r\nSendvoice=1\r\n"
             "CompressMode=2\r\n");
    TGuangbof w(broadcast, dialogs, ini(), QStringLiteral("普通广播"));
    w.show();
    EXPECT_EQ(child<QSpinBox>(w, "geSpeedEdit")->value(), 5);
    EXPECT_EQ(child<QSpinBox>(w, "FaBaoSpeedEdit")->value(), 300);
    EXPECT_TRUE(child<QCheckBox>(w, "HuanDengBox")->isChecked());
    EXPECT_TRUE(broadcast.SlideMode); // set at once on reading
    EXPECT_FALSE(child<QCheckBox>(w, "DrawMouseBox")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(w, "SendvoiceBox")->isChecked());
    EXPECT_EQ(child<QComboBox>(w, "CompressModeBox")->currentIndex(), 2);
}

// Changes four controls, then clicks BitBtn3: exactly one message is shown and the [Class] section
// is rewritten with every key.
TEST_F(BroadcastWindow, SaveWritesTheClassSection) {
    TGuangbof w(broadcast, dialogs, ini(), QStringLiteral("普通广播"));
    w.show();
    child<QSpinBox>(w, "geSpeedEdit")->setValue(7);
    child<QSpinBox>(w, "FaBaoSpeedEdit")->setValue(40);
    child<QCheckBox>(w, "DrawMouseBox")->setChecked(false);
    child<QComboBox>(w, "CompressModeBox")->setCurrentIndex(1);
    QTest::mouseClick(child<QPushButton>(w, "BitBtn3"), Qt::LeftButton);
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("广播设置保存成功！")});
    QFile f(ini());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // The section is written as "[Class]" but read back below as "CLASS", so these lookups depend
    // on case not mattering.
    EXPECT_TRUE(text.startsWith("[Class]")) << text.constData();
    const IniFile read(ini());
    // Controls left untouched keep their defaults: HuanDeng and Sendvoice 0. zhongji is the
    // one-based seed, 5.
    const std::pair<const char*, const char*> keys[] = {
        {"geSpeed", "7"},   {"FaBaoSpeed", "40"},  {"HuanDeng", "0"}, {"DrawMouse", "0"},
        {"Sendvoice", "0"}, {"CompressMode", "1"}, {"zhongji", "5"}};
    for (const auto& [key, value] : keys)
        EXPECT_EQ(read.readString("CLASS", key), QByteArray(value)) << key;
}

TEST_F(BroadcastWindow, StartArmsTheBroadcastAndClosesAfterTheNetworkCheck) {
    // With FaBaoSpeed=30 the frame timer jiantimer runs every 30 ms. The network-check Timer1 is
    // active at 3000 ms, and ChunkSize is 2048 with CompressMode=1.
    writeIni("[CLASS]\r\ngeSpeed=2\r\nFaBaoSpeed=30\r\nCompressMode=1\r\n");
    TGuangbof w(broadcast, dialogs, ini(), QStringLiteral("普通广播"));
    w.show();
    child<QCheckBox>(w, "FullFrameBox")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(w, "BitBtn1"), Qt::LeftButton);
    // Once the broadcast is armed, all three buttons stay disabled while the network check runs.
    for (const char* name : {"BitBtn1", "BitBtn2", "BitBtn3"})
        EXPECT_FALSE(child<QPushButton>(w, name)->isEnabled()) << name;
    EXPECT_TRUE(broadcast.BroadcastRunning);
    EXPECT_EQ(broadcast.ChunkSize, 2048);
    EXPECT_TRUE(broadcast.Timer1().isActive());
    EXPECT_EQ(broadcast.Timer1().interval(), 3000);
    EXPECT_EQ(broadcast.jiantimer().interval(), 30);
    EXPECT_TRUE(broadcast.QScreenTimer().isActive());
    auto* progress = child<QProgressBar>(w, "ProgressBar1");
    // The window closes only after 20 ticks. Its Timer1Timer is called directly rather than waited
    // for, so the test has no real delays: 19 calls leave it visible and the 20th accepts it.
    EXPECT_EQ(progress->maximum(), 20);
    for (int i = 0; i < 19; ++i)
        w.Timer1Timer();
    EXPECT_TRUE(w.isVisible());
    w.Timer1Timer();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Stops the broadcaster timers that the start left running, before the fixture is torn down.
    broadcast.Timer1().stop();
    broadcast.QScreenTimer().stop();
}

// BitBtn2 closes the window without setting BroadcastRunning or starting Timer1.
TEST_F(BroadcastWindow, AbandonClosesWithoutArming) {
    TGuangbof w(broadcast, dialogs, ini(), QStringLiteral("普通广播"));
    w.show();
    QTest::mouseClick(child<QPushButton>(w, "BitBtn2"), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(broadcast.BroadcastRunning);
    EXPECT_FALSE(broadcast.Timer1().isActive());
}

} // namespace
