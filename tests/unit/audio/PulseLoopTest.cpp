// The pipes on a real (private, headless) PulseAudio server started by
// with-pulse.sh: sound played into the "mic" sink is captured from its
// monitor, goes through the chain and is recorded from "speaker.monitor".
#include "NetTestSupport.h"
#include "PulseHelpers.h"
#include "ToneTools.h"
#include "audio/StreamPeer.h"
#include "audio/TIPStreamServer.h"
#include "audio/TWaveCodecPipe.h"
#include "audio/TWaveInPipe.h"
#include "audio/TWaveOutPipe.h"
#include "audio/ThreadPriority.h"
#include "platform/pulse/PulseAudioDevices.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <pulse/simple.h>
#include <thread>

using namespace audio;
using nettest::waitFor;

using namespace pulsetest;

namespace {

void setPcm(InOutWavePipe& p) {
    p.set_pcm_samplesPerSec(Rate);
    p.set_pcm_bitsPerSample(8);
    p.set_pcm_numChannels(1);
}

} // namespace

TEST(PulseLoop, PcmChainIsSampleExact) {
    PulseAudioDevices devices;
    TWaveInPipe in(devices);
    TWaveCodecPipe codec;
    TWaveOutPipe out(devices);
    for (InOutWavePipe* p : std::initializer_list<InOutWavePipe*>{&in, &codec, &out})
        setPcm(*p);
    codec.realTime = true;
    in.setConsumer(&codec);
    codec.setConsumer(&out);
    in.setActive(true);
    ASSERT_TRUE(waitFor([&] { return in.chunksCaptured > 2; }));
    const auto played = pattern(Rate * 2);
    const uint64_t underrunsBefore = out.underruns;
    Recorder rec("speaker.monitor", Rate * 3);
    { Player play("mic", played); }
    const auto& got = rec.wait();
    in.setActive(false);
    const auto runs = exactRuns(played, got);
    size_t run = 0, covered = 0;
    for (auto [at, n] : runs)
        run = std::max(run, n), covered += n;
    if (const char* dump = getenv("AUDIO_TEST_DUMP")) {
        FILE* f = fopen(dump, "wb");
        fwrite(got.data(), 1, got.size(), f);
        fclose(f);
        f = fopen((std::string(dump) + ".played").c_str(), "wb");
        fwrite(played.data(), 1, played.size(), f);
        fclose(f);
    }
    std::printf("pcm loop: %zu exact runs cover %zu of %zu samples (longest %zu), underruns %llu, dropped "
                "%llu/%llu\n",
                runs.size(), covered, played.size(), run,
                (unsigned long long)(out.underruns - underrunsBefore), (unsigned long long)codec.dropped(),
                (unsigned long long)out.dropped());
    // The sound comes back sample for sample and in order. A scheduling
    // hiccup of a loaded machine may cut a run (the sound server then plays a
    // chunk of silence), but most of the signal must be there unchanged.
    EXPECT_GE(run, size_t(Rate) / 2);
    EXPECT_GE(covered, played.size() * 4 / 5);
}

// The intercom's chain in both directions over loopback, with a peer that
// answers Hello, sends its format and echoes every Audio message back.
TEST(PulseLoop, GsmThroughTheStreamServerKeepsToneAndWaveform) {
    PulseAudioDevices devices;
    TWaveInPipe waveIn(devices);
    TWaveCodecPipe codecIn, codecOut;
    TIPStreamServer ipServer;
    TWaveOutPipe waveOut(devices);
    for (InOutWavePipe* p : std::initializer_list<InOutWavePipe*>{&waveIn, &codecIn, &codecOut, &waveOut})
        setPcm(*p);
    waveIn.calcVolume = true;
    waveIn.minVolumeLevel = 300;
    codecIn.setFormatTag(TagGsm610);
    codecIn.realTime = true;
    codecOut.realTime = true;
    codecOut.inputIsPcm = false;
    codecOut.formatTagImmunable = false;
    ipServer.setPort("0");
    ipServer.maxClients = 1;
    waveIn.setConsumer(&codecIn);
    codecIn.setConsumer(&ipServer);
    ipServer.setConsumer(&codecOut);
    codecOut.setConsumer(&waveOut);
    waveIn.setActive(true);
    ASSERT_TRUE(ipServer.active());
    EXPECT_EQ(ipServer.format(), (PipeFormat{TagGsm610, {Rate, 8, 1}}));

    std::atomic<bool> stop{false};
    std::atomic<int> echoed{0};
    std::thread echo([&] {
        raiseThreadPriority();
        StreamPeer peer;
        if (!peer.open(nettest::Loopback, {nettest::Loopback, ipServer.boundPort()})) return;
        peer.send(StreamCommand::Hello);
        std::vector<StreamPacket::Message> in;
        while (!stop) {
            peer.receive(in, 20);
            for (auto& m : in) {
                if (StreamCommand::isFormat(m.command) || StreamCommand::isAudio(m.command))
                    peer.send(m.command, m.payload.data(), m.payload.size());
                echoed += StreamCommand::isAudio(m.command);
            }
            in.clear();
        }
        peer.send(StreamCommand::Bye);
    });
    const auto played = tone::sine8(1000, Rate, Rate * 2, 80);
    Recorder rec("speaker.monitor", Rate * 3);
    { Player play("mic", played); }
    const auto& got = rec.wait();
    stop = true;
    echo.join();
    waveIn.setActive(false);
    EXPECT_FALSE(waveOut.active());
    ASSERT_GT(echoed, 25);

    // A dropped, doubled or swapped block shifts the phase and ruins the match.
    const tone::Heard h = tone::heard(played, got, 1000, Rate);
    std::printf("gsm loop: %zu windows, median level %.2f dB, median SNR %.1f dB, echoed %d messages\n",
                h.windows, h.medianLevelDb, h.medianSnrDb, echoed.load());
    ASSERT_GE(h.windows, 14u); // at least 1.4 s of the 2 s tone came through
    EXPECT_GE(h.dominant * 5, h.windows * 4);
    EXPECT_LT(std::abs(h.medianLevelDb), 3.0);
    EXPECT_GT(h.medianSnrDb, 8.0);
}

TEST(PulseLoop, NoSoundServerLeavesPipesClosedAndNoThreads) {
    const std::string saved = getenv("PULSE_SERVER") ? getenv("PULSE_SERVER") : "";
    setenv("PULSE_SERVER", "unix:/nonexistent/teacher-no-sound", 1);
    const int threads = nettest::threadCount();
    {
        PulseAudioDevices devices;
        TWaveInPipe in(devices);
        TWaveOutPipe out(devices);
        setPcm(in);
        setPcm(out);
        std::atomic<int> events{0};
        in.setOnDataAvailable([&](InOutPipe*, const uint8_t*, size_t) { ++events; });
        in.setActive(true);
        out.setActive(true);
        EXPECT_TRUE(waitFor([&] { return !in.active(); }));
        EXPECT_TRUE(waitFor([&] { return !out.active(); }));
        EXPECT_EQ(events, 0);
    }
    EXPECT_EQ(nettest::threadCount(), threads);
    setenv("PULSE_SERVER", saved.c_str(), 1);
}

// The sound server stops answering (its daemon is stopped) while the pipes
// run, or before they open: closing and destroying them on the main thread
// must still return, and no worker may be left behind. Each case closes on a
// helper thread watched for a generous while; the daemon is continued by PID
// on every way out.
TEST(PulseLoop, ClosingNeverWaitsForAStoppedSoundServer) {
    const char* pidText = getenv("PULSE_DAEMON_PID");
    if (!pidText) GTEST_SKIP() << "no daemon PID";
    const pid_t daemon = pid_t(std::atoi(pidText));
    struct Continue {
        pid_t pid;
        ~Continue() { kill(pid, SIGCONT); }
    };
    enum class When { Running, Opening };
    for (When when : {When::Running, When::Opening}) {
        SCOPED_TRACE(when == When::Running ? "stopped while running" : "stopped before opening");
        const int threads = nettest::threadCount();
        Continue resume{daemon};
        PulseAudioDevices devices;
        auto in = std::make_unique<TWaveInPipe>(devices);
        auto out = std::make_unique<TWaveOutPipe>(devices);
        setPcm(*in);
        setPcm(*out);
        // The playback is fed by a thread of its own, so that it is busy
        // writing to the server while the capture waits for it.
        std::atomic<bool> feeding{true};
        std::thread feeder([&] {
            const auto chunk = pattern(882);
            while (feeding) {
                out->write(chunk.data(), chunk.size());
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
        if (when == When::Opening) {
            ASSERT_EQ(kill(daemon, SIGSTOP), 0);
        }
        in->setActive(true);
        out->setActive(true);
        if (when == When::Running) {
            ASSERT_TRUE(waitFor([&] { return in->chunksCaptured > 2 && out->chunksPlayed > 2; }));
            ASSERT_EQ(kill(daemon, SIGSTOP), 0);
        }
        // Long enough for the workers to have run dry and be waiting on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::atomic<int> stage{0};
        std::atomic<bool> release{false};
        std::thread closer([&] {
            in->setActive(false);
            out->setActive(false);
            feeding = false;
            feeder.join();
            stage = 1;
            in.reset();
            out.reset(); // the playback's tail is cut, not waited for
            stage = 2;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
        const bool returned = waitFor([&] { return stage == 2; }, 20000);
        const int reached = stage;
        const int left = nettest::threadCount();
        kill(daemon, SIGCONT); // lets a closer that did hang finish
        release = true;
        closer.join();
        EXPECT_TRUE(returned) << "closing stopped at stage " << reached;
        if (returned) {
            EXPECT_EQ(left, threads + 1) << "only the closer, while the server is still stopped";
        }
        EXPECT_TRUE(waitFor([&] { return nettest::threadCount() == threads; }));
        // The server serves again afterwards.
        TWaveInPipe again(devices);
        setPcm(again);
        again.setActive(true);
        EXPECT_TRUE(waitFor([&] { return again.chunksCaptured > 2; }));
        again.setActive(false);
    }
}
