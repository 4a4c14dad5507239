// The headless driver of bench/audio.sh (prints figures, asserts nothing).
// Runs in the console's namespace of a lab, against the private PulseAudio
// daemon of with-pulse.sh. The student's side (receiving the voice broadcast
// and playing it) runs on a thread moved into the agents' namespace, so every
// datagram crosses the lab's link.
#include "PulseHelpers.h"
#include "ToneTools.h"
#include "audio/BroadcastDatagram.h"
#include "audio/TIPBroadcastSender.h"
#include "audio/TWaveCodecPipe.h"
#include "audio/TWaveInPipe.h"
#include "audio/TWaveOutPipe.h"
#include "audio/UdpSocket.h"
#include "audio/WaveCodec.h"
#include "platform/pulse/PulseAudioDevices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using namespace audio;
using namespace pulsetest;
using Clock = std::chrono::steady_clock;

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void setPcm(InOutWavePipe& p) {
    p.set_pcm_samplesPerSec(Rate);
    p.set_pcm_bitsPerSample(8);
    p.set_pcm_numChannels(1);
}

// The student: hears the broadcast in the agents' namespace, drops a share
// of the datagrams as a lossy network would, keeps the PCM it got and
// (optionally) plays it through a playback pipe.
struct Student {
    std::atomic<bool> stop{false}, ready{false};
    double dropShare = 0;
    TWaveOutPipe* out = nullptr;
    std::vector<uint8_t> heard;
    uint64_t datagrams = 0, dropped = 0;
    std::thread thread;

    void start() {
        thread = std::thread([this] {
            const std::string ns =
                std::string("/var/run/netns/") + (getenv("LAB_AGENT_NS") ? getenv("LAB_AGENT_NS") : "");
            const int fd = open(ns.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 || setns(fd, CLONE_NEWNET) != 0)
                std::fprintf(stderr, "bench: stays in the console's namespace\n");
            if (fd >= 0) close(fd);
            UdpSocket s;
            s.open(17831, false, 0, 1 << 20);
            ready = true;
            std::vector<uint8_t> buf(65536);
            uint32_t rng = 12345;
            while (!stop) {
                const long n = s.receive(buf.data(), buf.size(), nullptr, 20);
                if (n < 0) continue;
                ++datagrams;
                rng = rng * 1103515245u + 12345u;
                if (double((rng >> 8) % 10000) < dropShare * 10000) {
                    ++dropped;
                    continue;
                }
                const auto p = BroadcastDatagram::parse(buf.data(), size_t(n));
                if (!p || p->kind != BroadcastDatagram::Parsed::Kind::Data) continue;
                heard.insert(heard.end(), p->payload, p->payload + p->payloadSize);
                if (out) out->write(p->payload, p->payloadSize);
            }
        });
        while (!ready)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    void finish() {
        stop = true;
        thread.join();
    }
};

struct Teacher {
    PulseAudioDevices devices;
    TWaveInPipe gb_WaveIn{devices};
    TWaveCodecPipe gb_WaveCodec;
    TIPBroadcastSender gb_BroadcastServer;
    Teacher() {
        setPcm(gb_WaveIn);
        gb_WaveCodec.set_pcm_samplesPerSec(Rate);
        gb_WaveCodec.set_pcm_numChannels(1);
        gb_BroadcastServer.setPort("17831");
        gb_WaveIn.setConsumer(&gb_WaveCodec);
        gb_WaveCodec.setConsumer(&gb_BroadcastServer);
    }
};

// Silence with one click (a 2 ms square burst) at sample `at`.
std::vector<uint8_t> clickAt(size_t samples, size_t at) {
    std::vector<uint8_t> v(samples, 0x80);
    for (size_t i = at; i < at + 44 && i < samples; ++i)
        v[i] = (i / 4) % 2 ? 0xF0 : 0x10;
    return v;
}

// Positions of clicks (first sample far from silence, then 30 ms dead time:
// longer than a click, shorter than the floor of the latency).
std::vector<size_t> clicks(const std::vector<uint8_t>& rec) {
    std::vector<size_t> out;
    for (size_t i = 0; i < rec.size(); ++i)
        if (std::abs(int(rec[i]) - 128) > 64) {
            out.push_back(i);
            i += Rate * 3 / 100;
        }
    return out;
}

// The sound server's own figures for the playback streams on the "speaker"
// sink (the student's playback): its sink latency and the stream's buffer
// latency, in ms; false when pactl shows none.
bool speakerLatency(double* sinkMs, double* bufferMs) {
    FILE* f = popen("pactl list short sinks; echo @; pactl list sink-inputs", "r");
    if (!f) return false;
    std::string speaker, sink;
    bool afterSinks = false, found = false;
    double buffer = -1;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        const std::string l(line);
        if (!afterSinks) {
            if (l.rfind("@", 0) == 0)
                afterSinks = true;
            else if (l.find("\tspeaker\t") != std::string::npos)
                speaker = l.substr(0, l.find('\t'));
            continue;
        }
        double us = 0;
        if (l.rfind("Sink Input #", 0) == 0)
            sink.clear();
        else if (std::sscanf(line, " Sink: %511s", line) == 1)
            sink = line;
        else if (std::sscanf(line, " Buffer Latency: %lf usec", &us) == 1)
            buffer = us / 1000;
        else if (std::sscanf(line, " Sink Latency: %lf usec", &us) == 1 && !speaker.empty() &&
                 sink == speaker) {
            *sinkMs = us / 1000;
            *bufferMs = buffer;
            found = true;
        }
    }
    pclose(f);
    return found;
}

} // namespace

int main() {
    double gsmX = 0;
    // GSM encoding speed: 20 s of speech-like sound, coded in 40 ms chunks.
    {
        const auto pcm = pattern(Rate * 20);
        auto enc = makeWaveCodec(TagGsm610, true, {Rate, 8, 1});
        std::vector<uint8_t> out;
        const auto t0 = Clock::now();
        size_t at = 0;
        while (at + 320 <= pcm.size())
            at += enc->convert(pcm.data() + at, std::min<size_t>(pcm.size() - at, 960), at == 0, out);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        std::printf("gsm: 20 s of sound coded in %.3f s\n", s);
        gsmX = 20.0 / s;
    }
    // The console's CPU for one normal-quality broadcast (capture, codec, sender).
    double cpuPct = 0;
    {
        Teacher t;
        // The tone comes from another process, so only the console's work is counted.
        const auto played = tone::sine8(1000, Rate, Rate * 6, 80);
        const std::string file = "/tmp/teacher-bench-tone-" + std::to_string(getpid());
        if (FILE* f = std::fopen(file.c_str(), "wb")) {
            std::fwrite(played.data(), 1, played.size(), f);
            std::fclose(f);
        }
        t.gb_WaveIn.setActive(true);
        std::thread player([&] {
            std::system(("pacat --raw --format=u8 --rate=22050 --channels=1 -d mic " + file).c_str());
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        const double c0 = cpuSeconds();
        const auto w0 = Clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(4));
        cpuPct = 100 * (cpuSeconds() - c0) / std::chrono::duration<double>(Clock::now() - w0).count();
        t.gb_WaveIn.setActive(false);
        player.join();
        std::remove(file.c_str());
        std::printf("stream: %llu datagrams sent, console CPU %.2f%% of one core\n",
                    (unsigned long long)(t.gb_BroadcastServer.datagramsSent.load()), cpuPct);
    }
    // Audio heard intact with 1% of the datagrams lost on the way.
    double intact = 0;
    {
        Teacher t;
        Student s;
        s.dropShare = 0.01;
        s.start();
        t.gb_WaveIn.setActive(true);
        const auto played = pattern(Rate * 20);
        { Player play("mic", played); }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.gb_WaveIn.setActive(false);
        s.finish();
        size_t covered = 0;
        for (auto [at, n] : exactRuns(played, s.heard))
            covered += n;
        intact = double(covered) / double(played.size());
        std::printf("loss: %llu of %llu datagrams dropped; %zu of %zu samples heard intact\n",
                    (unsigned long long)s.dropped, (unsigned long long)s.datagrams, covered, played.size());
    }
    // Click latency: the mic's and the student speaker's monitors are looped
    // into one "probe" sink with equal loopback settings; the recording of
    // the probe shows each click twice.
    double latencyMs = 0, floorMs = 0;
    {
        std::system(
            "pactl load-module module-null-sink sink_name=probe rate=22050 format=u8 channels=1 >/dev/null");
        std::system(
            "pactl load-module module-loopback source=mic.monitor sink=probe latency_msec=20 >/dev/null");
        std::system(
            "pactl load-module module-loopback source=speaker.monitor sink=probe latency_msec=20 >/dev/null");
        // A new null sink renders 2 s ahead until its next render sees the
        // loopbacks' short latency (see with-pulse.sh).
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        Teacher t;
        TWaveOutPipe studentOut(t.devices);
        setPcm(studentOut);
        studentOut.setActive(true);
        Student s;
        s.out = &studentOut;
        s.start();
        t.gb_WaveIn.setActive(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<double> lat, sinkLat, bufferLat;
        for (int k = 0; k < 8; ++k) {
            double sinkMs = 0, bufferMs = 0;
            if (speakerLatency(&sinkMs, &bufferMs)) {
                sinkLat.push_back(sinkMs);
                bufferLat.push_back(bufferMs);
            }
            Recorder rec("probe.monitor", Rate * 2);
            rec.waitStarted();
            { Player play("mic", clickAt(Rate / 2, Rate / 5)); }
            const auto c = clicks(rec.wait());
            if (c.size() >= 2) lat.push_back(double(c[1] - c[0]) * 1000.0 / Rate);
            std::printf("click %d: %zu seen%s", k, c.size(), c.size() >= 2 ? "" : "\n");
            if (c.size() >= 2) std::printf(", %.1f ms\n", lat.back());
        }
        std::printf(
            "student playback: %llu chunks played, %llu dropped, %llu underruns; %llu datagrams heard\n",
            (unsigned long long)studentOut.chunksPlayed.load(), (unsigned long long)studentOut.dropped(),
            (unsigned long long)studentOut.underruns.load(), (unsigned long long)s.datagrams);
        t.gb_WaveIn.setActive(false);
        studentOut.setActive(false);
        s.finish();
        std::sort(lat.begin(), lat.end());
        latencyMs = lat.empty() ? -1 : lat[lat.size() / 2];
        // Floor: the click waits for its chunk, and playback starts on two
        // chunks of which the click's own is one, so chunk and start together
        // are two chunks; then the sound server's own latency for the
        // student's playback (its sink's), as the server reports it now.
        const double chunkMs =
            1000.0 * double(chunkBytes(DeviceFormat::fromPcm(PcmSpec{Rate, 8, 1}), true)) / Rate;
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? -1.0 : v[v.size() / 2];
        };
        const double serverMs = median(sinkLat);
        floorMs = 2 * chunkMs + std::max(serverMs, 0.0);
        std::fprintf(stderr,
                     "floor %.1f ms = chunk and two-chunk start %.1f (2 x %.1f: the click's chunk is one of "
                     "the two) + sound server sink latency %.1f (median of %zu readings; the stream's own "
                     "buffer latency %.1f, the start's chunks, not added)\n"
                     "note: the test sound server's null sinks are paced by 10 ms readers on their monitors "
                     "(with-pulse.sh); a sound card's latency would differ\n",
                     floorMs, 2 * chunkMs, chunkMs, serverMs, sinkLat.size(), median(bufferLat));
        // The probe taps the speaker's monitor, where the sink renders: the
        // click leaves the playback a sink latency later. (On the mic side
        // the teacher's capture reads the same monitor the probe does.)
        const double tappedMs = latencyMs;
        if (latencyMs >= 0) latencyMs += std::max(serverMs, 0.0);
        std::fprintf(stderr, "latency %.1f ms = monitor to monitor %.1f + speaker sink latency %.1f\n",
                     latencyMs, tappedMs, std::max(serverMs, 0.0));
        std::printf("latency: %zu clicks, median %.1f ms (floor %.1f ms)\n", lat.size(), latencyMs, floorMs);
    }
    std::printf(
        "RESULT latency_ms=%.0f latency_ratio=%.2f gsm_encode_x=%.0f cpu_pct_stream=%.2f loss_at_1pct=%.3f\n",
        latencyMs, latencyMs / floorMs, gsmX, cpuPct, intact);
    return 0;
}
