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
        return f;
    }
    ~VoiceWindow() override {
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
