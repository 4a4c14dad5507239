// The pipe family on fake devices: the activation cascade, format flow,
// silence suppression, the queue bound and silent device failures.
#include "NetTestSupport.h"
#include "RecorderPipe.h"
#include "audio/AudioPipeSet.h"
#include "audio/TWaveCodecPipe.h"
#include "audio/TWaveInPipe.h"
#include "audio/TWaveOutPipe.h"
#include "platform/FakeAudioDevices.h"

#include <gtest/gtest.h>

using namespace audio;
using namespace std::chrono_literals;

namespace {

template <typename F> bool waitFor(F cond, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

struct Chain {
    FakeAudioDevices devices;
    TWaveInPipe in{devices};
    TWaveCodecPipe codec;
    Recorder out;
    std::atomic<int> events{0};
    Chain() {
        in.set_pcm_samplesPerSec(22050);
        in.set_pcm_bitsPerSample(8);
        in.set_pcm_numChannels(1);
        codec.set_pcm_samplesPerSec(22050);
        codec.set_pcm_numChannels(1);
        in.setConsumer(&codec);
        codec.setConsumer(&out);
        in.setOnDataAvailable([this](InOutPipe*, const uint8_t*, size_t) { ++events; });
        // A running byte counter, so lost, doubled or reordered bytes show.
        devices.generator = [n = uint8_t(0)](uint8_t* b, size_t size) mutable {
            for (size_t i = 0; i < size; ++i)
                b[i] = n++;
        };
    }
};

} // namespace

TEST(Pipes, CascadeOpensPassesFormatAndDataAndClosesFromTheHead) {
    Chain c;
    c.in.setActive(true);
    EXPECT_TRUE(c.in.active() && c.codec.active() && c.out.active());
    ASSERT_TRUE(waitFor([&] { return c.out.received() >= 882 * 5; }));
    EXPECT_EQ(c.codec.pcm(), (PcmSpec{22050, 8, 1}));
    {
        std::lock_guard g(c.out.lock);
        ASSERT_FALSE(c.out.formats.empty());
        EXPECT_EQ(c.out.formats.back(), (PipeFormat{TagPcm, {22050, 8, 1}}));
        for (size_t i = 1; i < c.out.data.size(); ++i)
            ASSERT_EQ(uint8_t(c.out.data[i - 1] + 1), c.out.data[i]) << i;
        for (size_t s : c.out.sizes)
            EXPECT_EQ(s, 882u);
    }
    c.in.setActive(false);
    EXPECT_FALSE(c.in.active() || c.codec.active() || c.out.active());
    EXPECT_EQ(c.devices.openCaptures, 0);
    const size_t after = c.out.received();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(c.out.received(), after);
}

TEST(Pipes, ClosingTheMiddleLeavesTheHeadRunning) {
    Chain c;
    c.in.setActive(true);
    ASSERT_TRUE(waitFor([&] { return c.out.received() > 0; }));
    c.codec.setActive(false);
    EXPECT_TRUE(c.in.active());
    EXPECT_FALSE(c.out.active());
    const size_t stopped = c.out.received();
    const int events = c.events;
    ASSERT_TRUE(waitFor([&] { return c.events > events + 3; }));
    EXPECT_EQ(c.out.received(), stopped);
    c.in.setActive(false);
}

TEST(Pipes, CodecWithoutDriverStillLetsCaptureRun) {
    Chain c;
    c.codec.setFormatTag(99);
    c.in.setActive(true);
    EXPECT_FALSE(c.codec.active());
    ASSERT_TRUE(waitFor([&] { return c.events > 5; }));
    EXPECT_EQ(c.out.received(), 0u);
    c.in.setActive(false);
}

TEST(Pipes, NoSoundDeviceLeavesThePipeClosedSilently) {
    Chain c;
    c.devices.available = false;
    c.in.setActive(true);
    EXPECT_TRUE(c.codec.active()); // the cascade still opens the consumers
    ASSERT_TRUE(waitFor([&] { return !c.in.active(); }));
    EXPECT_EQ(c.events, 0);
    c.in.setActive(false);
    EXPECT_FALSE(c.codec.active());
}

TEST(Pipes, SettingTheSameValueDoesNothingANewOneReopens) {
    Chain c;
    c.in.setActive(true);
    ASSERT_TRUE(waitFor([&] { return c.devices.captureOpenings == 1 && c.out.received() > 0; }));
    c.in.set_pcm_samplesPerSec(22050);
    EXPECT_EQ(c.devices.captureOpenings, 1);
    c.in.set_pcm_samplesPerSec(11025);
    EXPECT_TRUE(c.in.active());
    ASSERT_TRUE(waitFor([&] { return c.devices.captureOpenings == 2; }));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard g(c.out.lock);
        return !c.out.sizes.empty() && c.out.sizes.back() == 441;
    }));
    EXPECT_EQ(c.codec.pcm().rate, 11025u);
    c.in.setActive(false);
}

TEST(Pipes, SteadySilenceSendsOneQuietChunkThenNothing) {
    Chain c;
    c.in.minVolumeLevel = 300;
    uint64_t tick = 1;
    c.in.clock = [&tick] { return tick += 40; };
    // Chunk k of the capture: loud for k < 3 and k >= 10, quiet between.
    std::atomic<int> k{0};
    c.devices.generator = [&k](uint8_t* b, size_t n) {
        const int i = k++;
        const bool loud = i < 3 || i >= 10;
        for (size_t j = 0; j < n; ++j)
            b[j] = uint8_t(loud ? (j % 2 ? 0x90 : 0x70) : 0x80);
    };
    c.in.setActive(true);
    ASSERT_TRUE(waitFor([&] { return k > 14; }));
    c.in.setActive(false);
    std::lock_guard g(c.out.lock);
    // Loud 0..2, the first quiet one (3), nothing for 4..9, then loud again.
    ASSERT_GE(c.out.sizes.size(), 6u);
    size_t quiet = 0;
    for (size_t i = 0; i < c.out.data.size(); i += 882)
        quiet += c.out.data[i] == 0x80 ? 1 : 0;
    EXPECT_EQ(quiet, 1u);
    EXPECT_EQ(c.out.data[3 * 882], 0x80);
    EXPECT_EQ(c.out.data[4 * 882], 0x70); // chunk 10
    EXPECT_EQ(c.in.chunksSuppressed, 6u);
}

TEST(Pipes, StalledPlaybackLosesAudioNotMemory) {
    FakeAudioDevices devices;
    devices.paceMs = 1;
    devices.stalled = true;
    TWaveInPipe in(devices);
    TWaveCodecPipe codec;
    TWaveOutPipe out(devices);
    for (InOutWavePipe* p : std::initializer_list<InOutWavePipe*>{&in, &codec, &out}) {
        p->set_pcm_samplesPerSec(22050);
        p->set_pcm_bitsPerSample(8);
        p->set_pcm_numChannels(1);
    }
    in.setConsumer(&codec);
    codec.setConsumer(&out);
    in.setActive(true);
    ASSERT_TRUE(waitFor([&] { return out.dropped() > 20; }));
    // Five chunks plus at most the one that arrived while it held five.
    EXPECT_LE(out.queuedBytes(), 6u * 882);
    EXPECT_EQ(devices.playedSize(), 0u);
    devices.stalled = false;
    ASSERT_TRUE(waitFor([&] { return devices.playedSize() > 10 * 882; }));
    in.setActive(false);
    EXPECT_FALSE(out.active());
}

TEST(Pipes, ConsoleSetAnnouncesWhatEachChainCarries) {
    FakeAudioDevices devices;
    AudioPipeSet set(devices);
    set.codecIn.setConsumer(&set.ipServer);
    set.ipServer.setPort("0");
    set.ipServer.setConsumer(&set.codecOut);
    // Broadcast chain: the immune PCM codec announces tag 1, 22050 Hz, 8-bit, mono.
    set.gb_WaveIn.setActive(true);
    EXPECT_TRUE(set.gb_BroadcastServer.active());
    EXPECT_EQ(set.gb_BroadcastServer.format(), (PipeFormat{TagPcm, {22050, 8, 1}}));
    set.gb_WaveIn.setActive(false);
    EXPECT_FALSE(set.gb_BroadcastServer.active());
    // Intercom: the coder announces GSM on the PCM side it encodes from, and
    // the decoder starts as the mirror of it.
    set.waveIn.setActive(true);
    EXPECT_EQ(set.ipServer.format(), (PipeFormat{TagGsm610, {22050, 8, 1}}));
    EXPECT_TRUE(set.codecOut.active() && set.waveOut.active());
    EXPECT_EQ(set.codecOut.formatTag(), TagGsm610);
    EXPECT_EQ(set.waveOut.pcm(), (PcmSpec{22050, 8, 1}));
    set.waveIn.setActive(false);
    EXPECT_FALSE(set.ipServer.active() || set.codecOut.active());
    EXPECT_EQ(set.IPX_WaveInDevice1.pcm(), (PcmSpec{11025, 8, 1}));
    EXPECT_EQ(set.cd_WaveInDevice1.pcm(), (PcmSpec{44100, 16, 2}));
}

// A sound server that stops answering (every device call hangs) must not hold
// the thread that closes the pipes, nor destroys them; each case closes on a
// helper thread watched for a generous while. Once the server answers again,
// no worker is left.
TEST(Pipes, ClosingNeverWaitsForASoundServerThatStoppedAnswering) {
    enum class When { Running, Opening };
    for (When when : {When::Running, When::Opening}) {
        SCOPED_TRACE(when == When::Running ? "hung while running" : "hung while opening");
        const int threads = nettest::threadCount();
        FakeAudioDevices devices;
        devices.paceMs = 1;
        auto in = std::make_unique<TWaveInPipe>(devices);
        auto codec = std::make_unique<TWaveCodecPipe>();
        auto out = std::make_unique<TWaveOutPipe>(devices);
        for (InOutWavePipe* p : std::initializer_list<InOutWavePipe*>{in.get(), codec.get(), out.get()}) {
            p->set_pcm_samplesPerSec(22050);
            p->set_pcm_bitsPerSample(8);
            p->set_pcm_numChannels(1);
        }
        in->setConsumer(codec.get());
        codec->setConsumer(out.get());
        if (when == When::Opening) devices.hung = true;
        in->setActive(true);
        if (when == When::Running) {
            ASSERT_TRUE(waitFor([&] { return devices.playedSize() > 4 * 882; }));
            devices.hung = true;
        }
        // Both device workers are stuck in opening; or the capture in a read
        // (the playback, in a write now or in its tail's first write).
        ASSERT_TRUE(waitFor([&] { return devices.blockedCalls >= (when == When::Opening ? 2 : 1); }));
        std::atomic<int> stage{0};
        std::thread closer([&] {
            in->setActive(false);
            stage = 1;
            out.reset(); // the playback's tail is cut, not waited for
            codec.reset();
            in.reset();
            stage = 2;
        });
        const bool returned = waitFor([&] { return stage == 2; }, 20000);
        const int reached = stage;
        devices.hung = false; // lets a closer that did hang finish
        closer.join();
        EXPECT_TRUE(returned) << "closing stopped at stage " << reached;
        EXPECT_EQ(devices.blockedCalls, 0);
        EXPECT_EQ(devices.openCaptures + devices.openPlaybacks, 0);
        EXPECT_EQ(nettest::threadCount(), threads);
    }
}
