// The voice broadcast joined to the main window (offscreen): its button and
// quality menu, and the tray click that ends it before the window comes back.
// No capture is started here (that opens sockets; see the namespace tests).
#include "../unit/screen/ScreenTestSupport.h"
#include "ConsoleFixture.h"
#include "audio/AudioPipeSet.h"
#include "console/TrayControl.h"
#include "console/VoiceWiring.h"
#include "platform/FakeAudioDevices.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandWords.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

class VoiceWindow : public ConsoleFixture {
protected:
    TForm1& startVoice() {
        writeClassroom(4);
        dialogs.inputAnswers = {"secret"};
        TForm1& f = start();
        links = std::make_unique<ClassroomLinks>(f.roster(), dialogs, f.iniPath());
        grabber.screen.reset(64, 48, 32);
        broadcast =
            std::make_unique<broadcast::ScreenBroadcast>(f.roster(), *links, dialogs, f.iniPath(), grabber);
        pipes = std::make_unique<audio::AudioPipeSet>(devices);
        voice = std::make_unique<voice::VoiceBroadcast>(*pipes, dialogs);
        attachVoiceBroadcast(f, *voice, *links, *broadcast);
        intercom = std::make_unique<voice::Intercom>(*pipes, *voice, f.roster(), dialogs);
        attachIntercom(f, *intercom, *links);
        return f;
    }
    ~VoiceWindow() override {
        intercom.reset();
        voice.reset();
        pipes.reset();
        broadcast.reset();
        form.reset();
        links.reset();
    }

    FakeAudioDevices devices;
    screen::fx::FakeGrabber grabber;
    std::unique_ptr<ClassroomLinks> links;
    std::unique_ptr<broadcast::ScreenBroadcast> broadcast;
    std::unique_ptr<audio::AudioPipeSet> pipes;
    std::unique_ptr<voice::VoiceBroadcast> voice;
    std::unique_ptr<voice::Intercom> intercom;
};

} // namespace

TEST_F(VoiceWindow, TheButtonSelectsEverySeatWhenNoneIsAndShowsTheQualityMenu) {
    TForm1& f = startVoice();
    f.roster().clearSelection();
    QTest::mouseClick(f.findChild<QPushButton*>(QStringLiteral("SpeedButton3")), Qt::LeftButton);
    EXPECT_EQ(f.roster().selectionCount(), 4);
    QMenu* menu = f.lastButtonMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QStringList seen;
    for (QAction* a : menu->actions())
        seen << a->text();
    EXPECT_EQ(seen, QStringList({QStringLiteral("普通音质"), QStringLiteral("CD音质")}));
    menu->hide();
    // A chosen seat stays the only one.
    f.roster().clearSelection();
    f.roster().setSelected(2, true);
    QTest::mouseClick(f.findChild<QPushButton*>(QStringLiteral("SpeedButton3")), Qt::LeftButton);
    EXPECT_EQ(f.roster().selectionCount(), 1);
    f.lastButtonMenu()->hide();
}

TEST_F(VoiceWindow, ATrayClickEndsTheRunningQualityThenBringsTheWindowBack) {
    const std::tuple<QString, QString, QByteArray> cases[] = {
        {voice::VoiceBroadcast::NormalBroadcastHint(), QStringLiteral("成功结束普通质量语音广播！"),
         CommandWords::VoiceNormalStop()},
        {voice::VoiceBroadcast::CdBroadcastHint(), QStringLiteral("成功结束CD质量语音广播！"),
         CommandWords::VoiceStop()},
    };
    TForm1& f = startVoice();
    QList<QByteArray> words;
    bool visibleAtStop = true;
    voice->desk.sendToSelected = [&](const QByteArray& w) {
        words << w;
        visibleAtStop = f.isVisible();
    };
    for (const auto& [hint, text, word] : cases) {
        dialogs.log.clear();
        words.clear();
        f.hide(); // as the start leaves it
        f.tray().setHint(hint);
        QTest::mouseClick(f.tray().fallbackWindow(), Qt::LeftButton);
        EXPECT_EQ(dialogs.texts(QStringLiteral("message")), QStringList({text}));
        EXPECT_EQ(words, QList<QByteArray>({word}));
        EXPECT_FALSE(visibleAtStop) << "the stop runs before the window shows again";
        EXPECT_TRUE(f.isVisible());
        EXPECT_EQ(f.tray().hint(), QStringLiteral("devover"));
    }
    // Without a voice hint the click stops no voice.
    dialogs.log.clear();
    words.clear();
    f.hide();
    f.tray().setHint(QStringLiteral("devover"));
    QTest::mouseClick(f.tray().fallbackWindow(), Qt::LeftButton);
    EXPECT_TRUE(words.isEmpty());
    EXPECT_TRUE(dialogs.texts(QStringLiteral("message")).isEmpty());
}

TEST_F(VoiceWindow, TheIntercomEntriesCheckTheSelectionAndTheMicrophoneEntryFlipsItsCaption) {
    TForm1& f = startVoice();
    auto action = [&](const char* name) { return f.findChild<QAction*>(QString::fromLatin1(name)); };
    // Every seat is offline here: neither intercom finds its students.
    f.roster().clearSelection();
    f.roster().setSelected(1, true);
    action("CustomItem3")->trigger();
    f.roster().setSelected(2, true);
    action("CustomItem4")->trigger();
    EXPECT_EQ(dialogs.texts(QStringLiteral("message")),
              QStringList({QStringLiteral("没有选择任何学生或不能选择多个学生！"),
                           QStringLiteral("需要选2个都登陆的学生！")}));
    EXPECT_FALSE(pipes->ipServer.active());

    dialogs.log.clear();
    QAction* microphone = action("MenuItem17");
    f.roster().clearSelection();
    microphone->trigger();
    EXPECT_EQ(microphone->text(), QStringLiteral("关闭学生话筒"));
    f.roster().setSelected(0, true);
    microphone->trigger();
    EXPECT_EQ(microphone->text(), QStringLiteral("打开学生话筒"));
    microphone->trigger();
    EXPECT_EQ(microphone->text(), QStringLiteral("关闭学生话筒"));
    EXPECT_EQ(dialogs.texts(QStringLiteral("message")),
              QStringList({QStringLiteral("没有选择任何学生！"), QStringLiteral("关闭学生话筒完成！"),
                           QStringLiteral("打开学生话筒完成！")}));
}
