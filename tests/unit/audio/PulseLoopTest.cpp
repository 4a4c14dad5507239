// The pipes on a real (private, headless) PulseAudio server started by
// with-pulse.sh: sound played into the "mic" sink is captured from its
// monitor, goes through the chain and is recorded from "speaker.monitor".
#include "NetTestSupport.h"
#include "ToneTools.h"
#include "audio/StreamPeer.h"
#include "audio/TIPStreamServer.h"
#include "audio/TWaveCodecPipe.h"
#include "audio/TWaveInPipe.h"
#include "audio/TWaveOutPipe.h"
#include "audio/ThreadPriority.h"
#include "platform/pulse/PulseAudioDevices.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <pulse/simple.h>
#include <thread>

using namespace audio;
using nettest::waitFor;

namespace {

constexpr int Rate = 22050;

// Plays bytes into a sink on its own thread.
class Player {
public:
    Player(const char* sink, std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        thread_ = std::thread([this, sink] {
            raiseThreadPriority();
            pa_sample_spec ss{PA_SAMPLE_U8, Rate, 1};
            int err = 0;
            // Small buffers, so the "mic" sink hands out its sound steadily as a
            // microphone would, not in the large blocks a music stream allows.
            pa_buffer_attr ba;
            std::memset(&ba, 0xff, sizeof ba);
            ba.tlength = 882 * 2;
            ba.minreq = 441;
            pa_simple* s =
                pa_simple_new(nullptr, "test", PA_STREAM_PLAYBACK, sink, "tone", &ss, nullptr, &ba, &err);
            if (!s) return;
            for (size_t at = 0; at < bytes_.size(); at += 441)
                pa_simple_write(s, bytes_.data() + at, std::min<size_t>(441, bytes_.size() - at), &err);
            pa_simple_drain(s, &err);
            pa_simple_free(s);
        });
    }
    ~Player() { thread_.join(); }

private:
    std::vector<uint8_t> bytes_;
    std::thread thread_;
};

// Records a source for a fixed number of samples on its own thread.
class Recorder {
public:
    Recorder(const char* source, size_t samples) : bytes_(samples, 0x80) {
        thread_ = std::thread([this, source] {
            raiseThreadPriority();
            pa_sample_spec ss{PA_SAMPLE_U8, Rate, 1};
            pa_buffer_attr ba;
            std::memset(&ba, 0xff, sizeof ba);
            ba.fragsize = 441;
            int err = 0;
            pa_simple* s =
                pa_simple_new(nullptr, "test", PA_STREAM_RECORD, source, "rec", &ss, nullptr, &ba, &err);
            if (!s) return;
            for (size_t at = 0; at < bytes_.size(); at += 441)
                pa_simple_read(s, bytes_.data() + at, std::min<size_t>(441, bytes_.size() - at), &err);
            pa_simple_free(s);
        });
    }
    const std::vector<uint8_t>& wait() {
        if (thread_.joinable()) thread_.join();
        return bytes_;
    }
    ~Recorder() { wait(); }

private:
    std::vector<uint8_t> bytes_;
    std::thread thread_;
};

// Loud noise-like bytes: any sample lost, doubled or moved shows.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 0x1234567;
    for (auto& b : v) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = uint8_t(0x40 + x % 0x80);
    }
    return v;
}

// The runs of recorded samples equal to the played ones (at least 441 long),
// in recording order: {played offset, length}.
std::vector<std::pair<size_t, size_t>> exactRuns(const std::vector<uint8_t>& played,
                                                 const std::vector<uint8_t>& rec) {
    std::vector<std::pair<size_t, size_t>> runs;
    size_t p = 0;
    for (size_t r = 0; r + 16 < rec.size();) {
        // Played offsets only move forward, so any doubling or reordering
        // leaves samples that match nothing here.
        size_t found = played.size();
        for (size_t k = p; k + 16 < played.size() && k < p + size_t(Rate); ++k)
            if (std::memcmp(&played[k], &rec[r], 16) == 0) {
                found = k;
                break;
            }
        if (found == played.size()) {
            ++r;
            continue;
        }
        size_t n = 0;
        while (found + n < played.size() && r + n < rec.size() && played[found + n] == rec[r + n])
            ++n;
        if (n >= 441) runs.emplace_back(found, n), p = found + n;
        r += n;
    }
    return runs;
}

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

    // Where the tone is heard, each 0.1 s window against the tone at its best
    // lag (within one period): level, frequency and waveform. A dropped,
    // doubled or swapped block shifts the phase and ruins the match.
    const size_t win = Rate / 10;
    std::vector<double> snrs, levels;
    size_t toneWindows = 0;
    const double played1k = tone::rms(tone::centred8(played.data(), win));
    for (size_t i = 0; i + win < got.size(); i += win) {
        const auto y = tone::centred8(got.data() + i, win);
        const double level = tone::rms(y);
        if (level < played1k / 2) continue;
        double snr = -100;
        for (size_t lag = 0; lag < 23; ++lag)
            snr = std::max(snr, tone::snrDb(tone::centred8(played.data() + lag, win), y));
        snrs.push_back(snr);
        levels.push_back(20 * std::log10(level / played1k));
        bool dominant = true;
        for (double other : {250.0, 500.0, 2000.0, 3000.0})
            dominant = dominant && tone::power(y, 1000, Rate) > 100 * tone::power(y, other, Rate);
        toneWindows += dominant;
    }
    EXPECT_GE(toneWindows * 5, snrs.size() * 4) << "1 kHz dominant in " << toneWindows << " windows";
    ASSERT_GE(snrs.size(), 14u); // at least 1.4 s of the 2 s tone came through
    std::sort(snrs.begin(), snrs.end());
    std::sort(levels.begin(), levels.end());
    const double snr = snrs[snrs.size() / 2], levelDb = levels[levels.size() / 2];
    std::printf("gsm loop: %zu windows, median level %.2f dB, median SNR %.1f dB, echoed %d messages\n",
                snrs.size(), levelDb, snr, echoed.load());
    EXPECT_LT(std::abs(levelDb), 3.0);
    EXPECT_GT(snr, 8.0);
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
