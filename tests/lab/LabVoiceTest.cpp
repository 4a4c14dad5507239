// The voice broadcast end to end in the namespace lab: the console's pipe set
// and voice broadcast on a private PulseAudio daemon (with-pulse.sh), and
// student-sim agents that hear the normal-quality broadcast and the CD-quality
// multicast. A tone played into the teacher's "mic" must reach every agent.
#include "PulseHelpers.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "ToneTools.h"
#include "audio/AudioPipeSet.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "protocol/CommandWords.h"
#include "voice/VoiceBroadcast.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace pulsetest;
using voice::VoiceBroadcast;

namespace {

// Polls cond every 5 ms until it holds or ms have passed. cond is checked at least once even with
// ms=0, and no Qt events are processed while waiting.
template <typename F> bool waitFor(F cond, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Has the sim write what the agent heard on one stream ("b" for the normal broadcast, "c" for the
// CD multicast, as the test reads them) into dir, then returns the bytes. Returns an empty array
// when the file cannot be opened.
QByteArray dump(SimProcess& sim, int agent, const char* which, const QTemporaryDir& dir) {
    const QString file = dir.filePath(QStringLiteral("heard-%1-%2").arg(agent).arg(QLatin1String(which)));
    sim.command(QStringLiteral("voicedump %1 %2 %3").arg(agent).arg(QLatin1String(which), file));
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// stats holds space-separated name=value fields. Matching the name plus '=' keeps "cd" from
// matching "cd4096=41", so for "data=12 cd=0 cd4096=41" the name cd gives 0. Absent names give -1.
long statOf(const QString& stats, const QString& name) {
    for (const QString& field : stats.split(QLatin1Char(' ')))
        if (field.startsWith(name + QLatin1Char('='))) return field.mid(name.size() + 1).toLong();
    return -1;
}

// The console as the voice broadcast sees it: the words sent to the selected
// seats and the tray hint.
struct Console {
    // Records every message and error text the voice broadcast shows; the test reads them back
    // through texts().
    ScriptedDialogs dialogs;
    QList<QByteArray> words;
    QString hint = VoiceBroadcast::TrayIdleHint();
    // Count how often the main window was hidden and how often select-all ran.
    int hidden = 0, selectedAll = 0;

    // Replaces the broadcast's desk callbacks with recorders, so it must run before any click;
    // selectionCount always reports no selected seats.
    void attach(VoiceBroadcast& v) {
        v.desk.selectionCount = [] { return 0; };
        v.desk.selectAll = [this] { ++selectedAll; };
        v.desk.hideMainWindow = [this] { ++hidden; };
        v.desk.trayHint = [this] { return hint; };
        v.desk.setTrayHint = [this](const QString& h) { hint = h; };
        v.desk.sendToSelected = [this](const QByteArray& w) { words << w; };
    }
};

// 0.1 s windows of the left channel of 16-bit stereo PCM (on the 8-bit scale)
// where the tone is at least half its played level and dominates its neighbours.
struct CdHeard {
    size_t windows = 0, dominant = 0;
};
// Reads pcm as interleaved 16-bit stereo frames (4 bytes each, left first) and scans whole
// 4410-frame windows, each 0.1 s at 44100 Hz; a trailing partial window is dropped.
CdHeard cdHeard(const QByteArray& pcm, double hz, double amplitude8) {
    const auto* s = reinterpret_cast<const int16_t*>(pcm.constData());
    const size_t frames = size_t(pcm.size()) / 4, win = 4410;
    CdHeard h;
    for (size_t at = 0; at + win <= frames; at += win) {
        std::vector<double> y(win);
        for (size_t i = 0; i < win; ++i)
            y[i] = s[2 * (at + i)] / 256.0;
        // A sine of amplitude A has an RMS of A/√2, so for amplitude 80 the floor is about 28.3;
        // windows quieter than half the played tone are not counted.
        if (tone::rms(y) < amplitude8 / std::sqrt(2.0) / 2) continue;
        ++h.windows;
        bool dominant = true;
        // For 1000 Hz, the tone must carry over 100 times the power found at 250, 500, 2000 and
        // 3000 Hz.
        for (double other : {hz / 4, hz / 2, hz * 2, hz * 3})
            dominant = dominant && tone::power(y, hz, 44100) > 100 * tone::power(y, other, 44100);
        h.dominant += dominant;
    }
    return h;
}

} // namespace

TEST(LabVoice, AToneOnTheTeachersSideIsHeardByEveryAgentInBothQualities) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(2)) << sim.error().toStdString();
    sim.command(QStringLiteral("voicehear all"));
    ASSERT_TRUE(sim.error().isEmpty()) << sim.error().toStdString();

    PulseAudioDevices devices;
    audio::AudioPipeSet pipes(devices);
    Console console;
    VoiceBroadcast voice(pipes, console.dialogs);
    console.attach(voice);
    const auto played = tone::sine8(1000, Rate, Rate * 2, 80);

    // Selects every seat before broadcasting; the counter checks that the select-all callback
    // fired exactly once.
    voice.SpeedButton3Click();
    EXPECT_EQ(console.selectedAll, 1);

    voice.CustomItem1Click();
    EXPECT_EQ(console.hint, VoiceBroadcast::NormalBroadcastHint());
    ASSERT_TRUE(pipes.gb_BroadcastServer.active());
    // Waits until more than two chunks are captured, so capture is running before the tone starts.
    ASSERT_TRUE(waitFor([&] { return pipes.gb_WaveIn.chunksCaptured > 2; }));
    { Player play("mic", played); }
    // The 300 ms let the tail of the tone reach the agents before the broadcast stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    voice.N42Click();
    EXPECT_FALSE(pipes.gb_WaveIn.active());
    EXPECT_FALSE(pipes.gb_BroadcastServer.active());
    EXPECT_EQ(console.hint, VoiceBroadcast::TrayIdleHint());

    voice.CustomItem2Click();
    EXPECT_EQ(console.hint, VoiceBroadcast::CdBroadcastHint());
    ASSERT_TRUE(waitFor([&] { return pipes.cd_WaveInDevice1.chunksCaptured > 2; }));
    { Player play("mic", played); }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    voice.N42Click();
    EXPECT_FALSE(pipes.cd_WaveInDevice1.active());
    // Stopping the CD broadcast must also leave the voice socket disconnected with no failed
    // sends.
    EXPECT_FALSE(voice.SVoiceSocket.connected());
    EXPECT_EQ(voice.cdSendFailures.load(), 0u);
    EXPECT_EQ(console.hint, VoiceBroadcast::TrayIdleHint());
    // One hide per broadcast start, two starts in all.
    EXPECT_EQ(console.hidden, 2);

    // Start and stop words go to the selected seats in this order: normal first, then CD.
    const QList<QByteArray> words{CommandWords::VoiceBroadcastNormal(), CommandWords::VoiceNormalStop(),
                                  CommandWords::VoiceBroadcastCd(), CommandWords::VoiceStop()};
    EXPECT_EQ(console.words, words);
    EXPECT_EQ(console.dialogs.texts(QStringLiteral("message")),
              QStringList({QStringLiteral("点击[OK]按钮开始广播普通质量语音！"),
                           QStringLiteral("成功结束普通质量语音广播！"),
                           QStringLiteral("点击[OK]按钮开始CD质量语音广播！"),
                           QStringLiteral("成功结束CD质量语音广播！")}));

    QTemporaryDir dir;
    for (int agent = 0; agent < 2; ++agent) {
        const QByteArray b = dump(sim, agent, "b", dir);
        const tone::Heard normal = tone::heard(played, std::vector<uint8_t>(b.begin(), b.end()), 1000, Rate);
        const CdHeard cd = cdHeard(dump(sim, agent, "c", dir), 1000, 80);
        const QString stats = sim.command(QStringLiteral("voicestats %1").arg(agent)).value(0);
        std::printf("agent %d: normal %zu windows (%zu dominant), level %.2f dB, SNR %.1f dB; CD %zu windows "
                    "(%zu dominant); %s\n",
                    agent, normal.windows, normal.dominant, normal.medianLevelDb, normal.medianSnrDb,
                    cd.windows, cd.dominant, qPrintable(stats));
        // 16 windows of 0.1 s is 1.6 s of the 2 s tone. dominant*5 >= windows*4 demands at least
        // four fifths dominant, so 18 windows need 15.
        EXPECT_GE(normal.windows, 16u);
        EXPECT_GE(normal.dominant * 5, normal.windows * 4);
        // medianLevelDb must stay within 3 dB either side of 0.
        EXPECT_LT(std::abs(normal.medianLevelDb), 3.0);
        EXPECT_GE(cd.windows, 16u);
        EXPECT_GE(cd.dominant * 5, cd.windows * 4);
        // Every 7056-byte chunk left as 4096 + 2960, nothing else.
        EXPECT_GT(statOf(stats, QStringLiteral("cd4096")), 40);
        // Equal counts pair every 4096-byte piece with a 2960-byte one, since 4096 + 2960 = 7056.
        EXPECT_EQ(statOf(stats, QStringLiteral("cd4096")), statOf(stats, QStringLiteral("cd2960")));
        // No datagram of any other size reached the agent, and none was counted as corrupt.
        EXPECT_EQ(statOf(stats, QStringLiteral("cdother")), 0);
        EXPECT_EQ(statOf(stats, QStringLiteral("corrupt")), 0);
    }
}

TEST(LabVoice, WithoutASoundServerBothQualitiesStaySilentAndStopCleanly) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(1)) << sim.error().toStdString();
    sim.command(QStringLiteral("voicehear all"));
    const QByteArray server = qgetenv("PULSE_SERVER");
    // Points PULSE_SERVER at a socket that does not exist before the devices are built; the saved
    // value is restored after both stops.
    qputenv("PULSE_SERVER", "unix:/nonexistent/teacher-no-sound-server");

    PulseAudioDevices devices;
    audio::AudioPipeSet pipes(devices);
    Console console;
    VoiceBroadcast voice(pipes, console.dialogs);
    console.attach(voice);

    const auto start = std::chrono::steady_clock::now();
    voice.CustomItem1Click();
    EXPECT_EQ(console.hint, VoiceBroadcast::NormalBroadcastHint());
    // Capture must stop by itself, without a click, once it cannot reach the server.
    EXPECT_TRUE(waitFor([&] { return !pipes.gb_WaveIn.active(); }));
    voice.N42Click();
    voice.CustomItem2Click();
    EXPECT_EQ(console.hint, VoiceBroadcast::CdBroadcastHint());
    EXPECT_TRUE(waitFor([&] { return !pipes.cd_WaveInDevice1.active(); }));
    voice.N42Click();
    // Reports how long both failed starts and their stops took.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("both starts and stops without a sound server took %.2f s\n", seconds);
    qputenv("PULSE_SERVER", server);

    EXPECT_EQ(console.hint, VoiceBroadcast::TrayIdleHint());
    // Both modes still send their start and stop words and show their four messages, with no error
    // dialog.
    EXPECT_EQ(console.words.size(), 4);
    EXPECT_EQ(console.dialogs.texts(QStringLiteral("message")).size(), 4);
    EXPECT_TRUE(console.dialogs.texts(QStringLiteral("error")).isEmpty());
    // Gives any stray datagram 200 ms to reach the agent before data and cd are both required to
    // be zero.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const QString stats = sim.command(QStringLiteral("voicestats 0")).value(0);
    EXPECT_EQ(statOf(stats, QStringLiteral("data")), 0) << stats.toStdString();
    EXPECT_EQ(statOf(stats, QStringLiteral("cd")), 0) << stats.toStdString();
}
