// Voice heard end to end in the namespace lab: the console's pipes on a
// private PulseAudio daemon (with-pulse.sh) in the console's namespace, and
// student-sim agents that hear the voice broadcast and talk on the intercom.
#include "PulseHelpers.h"
#include "SimProcess.h"
#include "ToneTools.h"
#include "audio/TIPBroadcastSender.h"
#include "audio/TIPStreamServer.h"
#include "audio/TWaveCodecPipe.h"
#include "audio/TWaveInPipe.h"
#include "audio/TWaveOutPipe.h"
#include "platform/pulse/PulseAudioDevices.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace audio;
using namespace pulsetest;

namespace {

void setPcm(InOutWavePipe& p) {
    p.set_pcm_samplesPerSec(Rate);
    p.set_pcm_bitsPerSample(8);
    p.set_pcm_numChannels(1);
}

// Asks the sim to write one agent's recording, of the kind named by `which`, to a file in `dir`,
// then reads that file back. An empty vector means the file could not be opened, for example
// because the sim wrote nothing.
std::vector<uint8_t> dump(SimProcess& sim, int agent, const char* which, const QTemporaryDir& dir) {
    const QString file = dir.filePath(QStringLiteral("heard-%1-%2").arg(agent).arg(QLatin1String(which)));
    sim.command(QStringLiteral("voicedump %1 %2 %3").arg(agent).arg(QLatin1String(which), file));
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}

// Only the first line of the sim's reply is kept; an empty reply gives an empty string, because
// value(0) falls back to the default. The tests then search this line for fields such as
// "corrupt=0" or "refused=1".
QString stats(SimProcess& sim, int agent) {
    return sim.command(QStringLiteral("voicestats %1").arg(agent)).value(0);
}

// Polls every 5 ms until cond holds, giving false once ms have passed. cond is checked before the
// deadline, so a condition that is already true passes even with ms = 0.
template <typename F> bool waitFor(F cond, int ms = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace

TEST(LabAudio, EveryAgentHearsTheVoiceBroadcastSampleForSample) {
    SimProcess sim;
    // Two agents: the loop at 390 checks agents 0 and 1.
    ASSERT_TRUE(sim.start(2)) << sim.error().toStdString();
    sim.command(QStringLiteral("voicehear all"));
    ASSERT_TRUE(sim.error().isEmpty()) << sim.error().toStdString();

    PulseAudioDevices devices;
    TWaveInPipe gb_WaveIn(devices);
    TWaveCodecPipe gb_WaveCodec;
    TIPBroadcastSender gb_BroadcastServer;
    setPcm(gb_WaveIn);
    gb_WaveCodec.set_pcm_samplesPerSec(Rate);
    gb_WaveCodec.set_pcm_numChannels(1);
    // The port must match the one the agents listen on after "voicehear all".
    gb_BroadcastServer.setPort("17831");
    gb_WaveIn.setConsumer(&gb_WaveCodec);
    gb_WaveCodec.setConsumer(&gb_BroadcastServer);
    // The test expects that activating the capture also brings the sender up (checked at 381), and
    // that deactivating it at 386 brings the sender down again.
    gb_WaveIn.setActive(true);
    ASSERT_TRUE(gb_BroadcastServer.active());
    // Waiting for more than two captured chunks makes sure capture is running before the pattern
    // plays, so its opening samples are not lost.
    ASSERT_TRUE(waitFor([&] { return gb_WaveIn.chunksCaptured > 2; }));
    const auto played = pattern(Rate * 2);
    { Player play("mic", played); }
    // The 300 ms after the player ends lets the pattern's tail pass through the codec and the
    // network before capture stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    gb_WaveIn.setActive(false);
    EXPECT_FALSE(gb_BroadcastServer.active());

    QTemporaryDir dir;
    for (int agent = 0; agent < 2; ++agent) {
        const auto heard = dump(sim, agent, "b", dir);
        // Each run is a stretch of `played` found unchanged in `heard`, given as a start and a
        // length.
        const auto runs = exactRuns(played, heard);
        size_t covered = 0, longest = 0;
        for (auto [at, n] : runs)
            covered += n, longest = std::max(longest, n);
        const QString s = stats(sim, agent);
        std::printf("agent %d: %zu exact runs cover %zu of %zu samples; %s\n", agent, runs.size(), covered,
                    played.size(), qPrintable(s));
        EXPECT_TRUE(s.contains(QLatin1String("corrupt=0"))) << s.toStdString();
        // The longest run must reach half a second of samples, and at least four fifths must be
        // covered in total: for the 2 s pattern that is Rate / 2 and Rate * 8 / 5 samples.
        EXPECT_GE(longest, size_t(Rate) / 2);
        EXPECT_GE(covered, played.size() * 4 / 5);
    }
}

TEST(LabAudio, IntercomBothWaysAndAThirdPartyIsRefused) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(2)) << sim.error().toStdString();

    PulseAudioDevices devices;
    TWaveInPipe waveIn(devices);
    TWaveCodecPipe codecIn, codecOut;
    TIPStreamServer ipServer;
    TWaveOutPipe waveOut(devices);
    // All four pipes share one PCM format, so capture, both codecs and playback agree on rate,
    // width and channels.
    for (InOutWavePipe* p : std::initializer_list<InOutWavePipe*>{&waveIn, &codecIn, &codecOut, &waveOut})
        setPcm(*p);
    waveIn.calcVolume = true;
    waveIn.minVolumeLevel = 300;
    // Only the sending codec is given GSM 6.10. The receiving codec is told its input is not PCM
    // and that its format tag may change, so it can take its format from what arrives.
    codecIn.setFormatTag(TagGsm610);
    codecIn.realTime = true;
    codecOut.realTime = true;
    codecOut.inputIsPcm = false;
    codecOut.formatTagImmunable = false;
    // With one slot, agent 0 takes it at 433 and agent 1's attempt at 434 must show "refused=1" in
    // its stats.
    ipServer.maxClients = 1;
    waveIn.setConsumer(&codecIn);
    codecIn.setConsumer(&ipServer);
    ipServer.setConsumer(&codecOut);
    codecOut.setConsumer(&waveOut);
    waveIn.setActive(true);
    ASSERT_TRUE(ipServer.active());

    const QString console = qEnvironmentVariable("LAB_CONSOLE_IP", QStringLiteral("10.77.0.1"));
    sim.command(QStringLiteral("intercom 0 %1").arg(console));
    // Agent 1 connects only after agent 0 is counted, so the refusal is always aimed at agent 1.
    ASSERT_TRUE(waitFor([&] { return ipServer.clientCount() == 1; }));
    sim.command(QStringLiteral("intercom 1 %1").arg(console));
    ASSERT_TRUE(waitFor([&] { return stats(sim, 1).contains(QLatin1String("refused=1")); }));

    // The student speaks a 600 Hz tone, then the teacher's microphone has 1 kHz.
    QTemporaryDir dir;
    const auto spoken = tone::sine8(600, Rate, Rate * 2, 80);
    QFile f(dir.filePath(QStringLiteral("speech")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(spoken.data()), qint64(spoken.size()));
    f.close();
    std::vector<uint8_t> got;
    {
        // Recording 3 s starts before the 2 s of speech, so the tone's onset falls inside the
        // recording.
        Recorder rec("speaker.monitor", Rate * 3);
        rec.waitStarted();
        sim.command(QStringLiteral("speak 0 %1").arg(f.fileName()));
        got = rec.wait();
    }
    const auto played = tone::sine8(1000, Rate, Rate * 2, 80);
    { Player play("mic", played); }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    sim.command(QStringLiteral("bye 0"));
    // The client count must fall back to 0 after "bye" before capture stops, so the intercom
    // session ends cleanly.
    ASSERT_TRUE(waitFor([&] { return ipServer.clientCount() == 0; }));
    waveIn.setActive(false);

    // AUDIO_TEST_DUMP, if set, saves the raw console recording for listening; a failed open is
    // ignored.
    if (const char* path = getenv("AUDIO_TEST_DUMP")) {
        QFile out(QString::fromLocal8Bit(path));
        if (out.open(QIODevice::WriteOnly))
            out.write(reinterpret_cast<const char*>(got.data()), qint64(got.size()));
    }
    std::printf("console: codecOut dropped %llu, waveOut dropped %llu, played %llu chunks, underruns %llu\n",
                (unsigned long long)codecOut.dropped(), (unsigned long long)waveOut.dropped(),
                (unsigned long long)waveOut.chunksPlayed.load(),
                (unsigned long long)waveOut.underruns.load());
    const tone::Heard atConsole = tone::heard(spoken, got, 600, Rate);
    const tone::Heard atStudent = tone::heard(played, dump(sim, 0, "i", dir), 1000, Rate);
    std::printf(
        "console heard %zu windows, level %.2f dB, SNR %.1f dB; student heard %zu windows, level %.2f dB, "
        "SNR %.1f dB; %s\n",
        atConsole.windows, atConsole.medianLevelDb, atConsole.medianSnrDb, atStudent.windows,
        atStudent.medianLevelDb, atStudent.medianSnrDb, qPrintable(stats(sim, 0)));
    // At least 1.4 s of each 2 s tone is heard, and what is heard is right.
    EXPECT_GE(atConsole.windows, 14u);
    EXPECT_GE(atStudent.windows, 14u);
    for (const tone::Heard& h : {atConsole, atStudent}) {
        // At least 80% of the heard windows must be dominated by the expected tone: with 20
        // windows, 16 are needed.
        EXPECT_GE(h.dominant * 5, h.windows * 4);
        // The median level must be within 3 dB either way, and the median SNR above 8 dB.
        EXPECT_LT(std::abs(h.medianLevelDb), 3.0);
        EXPECT_GT(h.medianSnrDb, 8.0);
    }
    // The refused agent 1 must have no intercom audio at all.
    EXPECT_TRUE(dump(sim, 1, "i", dir).empty());
}
