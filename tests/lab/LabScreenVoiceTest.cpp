// The voice of an IP screen broadcast: with "发送语音" chosen and a sound server
// there, the start words carry "sendvoice", the normal-quality chain runs for
// the broadcast's life and the agents hear the teacher's tone; the stop
// closes it. Runs in lab_voice_test (private PulseAudio, namespace lab).
#include "../unit/screen/ScreenTestSupport.h"
#include "PulseHelpers.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "ToneTools.h"
#include "audio/AudioPipeSet.h"
#include "base/IniFile.h"
#include "broadcast/ScreenBroadcast.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "protocol/ClassroomLinks.h"
#include "roster/StudentRoster.h"
#include "voice/VoiceBroadcast.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using broadcast::ScreenBroadcast;
using namespace pulsetest;

namespace {

bool waitUntil(const std::function<bool()>& done, int boundMs = 20000) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace

TEST(LabScreenVoice, TheScreenBroadcastCarriesTheTeachersVoiceUntilItStops) {
    static int argc = 1;
    static char arg0[] = "lab";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("teacher.ini"));
    IniFile(ini).writeString("CLASS", "autologin", "0");
    StudentRoster roster;
    std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
    for (int k = 0; k < 2; ++k) {
        seats[size_t(k)].computer = QStringLiteral("PC0%1").arg(k + 1).toLatin1();
        seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
    }
    roster.reset(2, seats);
    roster.ipLookupPause = nullptr;
    ScriptedDialogs dialogs;
    ClassroomLinks links(roster, dialogs, ini);
    screen::fx::FakeGrabber grabber;
    grabber.screen.reset(64, 48, 32);
    ScreenBroadcast b(roster, links, dialogs, ini, grabber);
    PulseAudioDevices devices;
    audio::AudioPipeSet pipes(devices);
    voice::VoiceBroadcast voice(pipes, dialogs);
    broadcast::BroadcastSettings settings;
    settings.Sendvoice = true;
    b.desk.runSettingsWindow = [&](ScreenBroadcast& sb, const QString&) { sb.startPressed(settings, false); };
    b.desk.waveOutputReadable = [] { return PulseAudioDevices::serverPresent(); };
    b.desk.startVoice = [&] { voice.startScreenVoice(); };
    b.desk.stopVoice = [&] { voice.stopScreenVoice(); };

    SimProcess sim;
    ASSERT_TRUE(sim.start(2)) << sim.error().toStdString();
    for (int k = 0; k < 2; ++k)
        sim.command(QStringLiteral("autoreply %1 off").arg(k));
    sim.command(QStringLiteral("voicehear all"));
    links.MenuItem25Click();
    ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == 2; }));

    b.CustomItem7Click();
    ASSERT_TRUE(b.BroadcastRunning);
    waitUntil([] { return false; }, 200);
    b.Timer1Timer();
    ASSERT_TRUE(b.Sendvoice) << "the sound server's socket was not seen";
    ASSERT_TRUE(pipes.gb_WaveIn.active());
    ASSERT_TRUE(waitUntil([&] { return pipes.gb_WaveIn.chunksCaptured > 2; }));
    const auto played = tone::sine8(1000, Rate, Rate * 2, 80);
    {
        Player play("mic", played);
        waitUntil([] { return false; }, 2400);
    }
    b.TrayIcon1Click();
    EXPECT_FALSE(pipes.gb_WaveIn.active());
    EXPECT_FALSE(pipes.gb_BroadcastServer.active());

    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(sim.linkBytes(k).contains("sendvoicezip")) << k;
        const QString file = dir.filePath(QStringLiteral("heard%1").arg(k));
        sim.command(QStringLiteral("voicedump %1 b %2").arg(k).arg(file));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray heard = f.readAll();
        const tone::Heard h =
            tone::heard(played, std::vector<uint8_t>(heard.begin(), heard.end()), 1000, Rate);
        std::printf("agent %d heard %zu windows (%zu dominant) during the screen broadcast\n", k, h.windows,
                    h.dominant);
        EXPECT_GE(h.windows, 16u) << k;
        EXPECT_GE(h.dominant * 5, h.windows * 4) << k;
    }
}
