// The headless driver of bench/voice.sh (prints figures, asserts nothing).
// Runs in the console's namespace of a lab of 60 agents, against the private
// PulseAudio daemon of with-pulse.sh, with the console's own voice objects:
//  - listeners: the agents (student-sim) that heard a tone in both the
//    normal-quality broadcast and the CD-quality multicast;
//  - cd_cpu_pct: this process's CPU (the console's side only) while the CD
//    broadcast runs to all of them;
//  - broadcast and intercom latency: from the moment a click played into the
//    teacher's "mic" is heard on its monitor (a recorder in this process) to
//    the moment a listening student (a thread moved into the agents'
//    namespace) receives the same click, on one clock.
#include "PulseHelpers.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "ToneTools.h"
#include "audio/AudioPipeSet.h"
#include "audio/BroadcastDatagram.h"
#include "audio/StreamPacket.h"
#include "audio/UdpSocket.h"
#include "audio/WaveCodec.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "roster/StudentRoster.h"
#include "voice/Intercom.h"
#include "voice/VoiceBroadcast.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace audio;
using namespace pulsetest;
using Clock = std::chrono::steady_clock;

namespace {

struct Cpu {
    double user = 0, system = 0;
};
Cpu cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6,
            double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6};
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void intoAgentsNamespace() {
    const std::string ns =
        std::string("/var/run/netns/") + (getenv("LAB_AGENT_NS") ? getenv("LAB_AGENT_NS") : "");
    const int fd = open(ns.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || setns(fd, CLONE_NEWNET) != 0)
        std::fprintf(stderr, "bench: stays in the console's namespace\n");
    if (fd >= 0) close(fd);
}

// A listening student that plays what it hears: the normal-quality
// broadcast, or the intercom as a stream client of the console.
struct Student {
    enum class Hears { Broadcast, Intercom } hears = Hears::Broadcast;
    uint32_t console = 0; // host order, for the intercom
    std::atomic<bool> stop{false}, ready{false};
    std::atomic<int64_t> loudAt{0}; // steady-clock ns of the first loud sample since reset
    std::atomic<uint64_t> audioMessages{0};
    std::thread thread;

    void start() {
        thread = std::thread([this] {
            intoAgentsNamespace();
            UdpSocket s;
            s.open(hears == Hears::Broadcast ? 17831 : 0, false, 0, 1 << 20);
            StreamPacket::Reassembler reassembler;
            std::unique_ptr<WaveCodec> decoder;
            uint16_t sequence = 0;
            const UdpPeer server{console, 17851};
            auto send = [&](uint8_t command) {
                for (const auto& d : StreamPacket::chunks(command, ++sequence, nullptr, 0))
                    s.sendTo(server, d.data(), d.size());
            };
            if (hears == Hears::Intercom) send(StreamCommand::Hello);
            ready = true;
            std::vector<uint8_t> buf(65536);
            while (!stop) {
                const long n = s.receive(buf.data(), buf.size(), nullptr, 20);
                if (n < 0) continue;
                if (hears == Hears::Broadcast) {
                    const auto p = BroadcastDatagram::parse(buf.data(), size_t(n));
                    if (p && p->kind == BroadcastDatagram::Parsed::Kind::Data)
                        heard(p->payload, p->payloadSize);
                    continue;
                }
                std::vector<StreamPacket::Message> messages;
                reassembler.feed(buf.data(), size_t(n), messages);
                for (auto& m : messages) {
                    if (StreamCommand::isFormat(m.command)) {
                        const auto f = PipeFormat::parse(m.payload.data(), m.payload.size());
                        if (f) decoder = makeWaveCodec(f->tag, false, f->pcm);
                    } else if (StreamCommand::isAudio(m.command) && decoder) {
                        std::vector<uint8_t> pcm;
                        ++audioMessages;
                        decoder->convert(m.payload.data(), m.payload.size(), false, pcm);
                        heard(pcm.data(), pcm.size());
                    }
                }
            }
            if (hears == Hears::Intercom) send(StreamCommand::Bye);
        });
        while (!ready)
            sleepMs(5);
    }
    void finish() {
        stop = true;
        thread.join();
    }
    void heard(const uint8_t* pcm, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (std::abs(int(pcm[i]) - 128) > 48) {
                int64_t none = 0;
                loudAt.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
                return;
            }
    }
};

// Silence with one click (20 ms of a loud 1 kHz tone, so the GSM coder keeps it) at sample `at`.
std::vector<uint8_t> clickAt(size_t samples, size_t at) {
    std::vector<uint8_t> v(samples, 0x80);
    for (size_t i = at; i < at + Rate / 50 && i < samples; ++i)
        v[i] = uint8_t(128 + 110 * std::sin(2 * M_PI * 1000 * double(i - at) / Rate));
    return v;
}

// When a click played into "mic" is first heard on its monitor (steady-clock
// ns), or 0 when it was not heard within 1.5 s.
int64_t micClickAt() {
    pa_sample_spec ss{PA_SAMPLE_U8, Rate, 1};
    pa_buffer_attr ba;
    std::memset(&ba, 0xff, sizeof ba);
    ba.fragsize = 441;
    int err = 0;
    pa_simple* r =
        pa_simple_new(nullptr, "bench", PA_STREAM_RECORD, "mic.monitor", "watch", &ss, nullptr, &ba, &err);
    if (!r) return 0;
    std::atomic<bool> started{false};
    int64_t at = 0;
    std::thread player([&] {
        while (!started)
            sleepMs(1);
        Player play("mic", clickAt(Rate / 2, Rate / 5));
    });
    std::vector<uint8_t> block(441);
    for (int n = 0; n < 75 && !at; ++n) {
        started = true;
        if (pa_simple_read(r, block.data(), block.size(), &err) != 0) break;
        const auto now = Clock::now();
        for (size_t i = 0; i < block.size(); ++i)
            if (std::abs(int(block[i]) - 128) > 48) {
                // The loud sample was recorded (441 - i) samples before the block's end.
                at = (now - std::chrono::microseconds((441 - i) * 1000000 / Rate)).time_since_epoch().count();
                break;
            }
    }
    player.join();
    pa_simple_free(r);
    return at;
}

// Median delay over `times` clicks from the teacher's mic to the student, in ms.
double clickLatency(Student& s, int times) {
    std::vector<double> lat;
    for (int k = 0; k < times; ++k) {
        s.loudAt = 0;
        const int64_t mic = micClickAt();
        for (int i = 0; i < 100 && !s.loudAt; ++i)
            sleepMs(10);
        if (mic && s.loudAt) lat.push_back(double(s.loudAt - mic) / 1e6);
        sleepMs(300);
    }
    std::sort(lat.begin(), lat.end());
    std::printf("  %zu of %d clicks measured:", lat.size(), times);
    for (double l : lat)
        std::printf(" %.0f", l);
    std::printf(" ms\n");
    return lat.empty() ? -1 : lat[lat.size() / 2];
}

// The console's CPU (percent of one core) over 4 s of a CD-quality broadcast
// of a tone played by another process.
Cpu cdCpu(voice::VoiceBroadcast& voice, const QTemporaryDir& dir) {
    const std::string file = dir.filePath(QStringLiteral("tone")).toStdString();
    const auto longTone = tone::sine8(1000, Rate, Rate * 6, 80);
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(longTone.data(), 1, longTone.size(), f);
        std::fclose(f);
    }
    voice.CustomItem2Click();
    sleepMs(300);
    std::thread player(
        [&] { std::system(("pacat --raw --format=u8 --rate=22050 --channels=1 -d mic " + file).c_str()); });
    sleepMs(800);
    const Cpu c0 = cpuSeconds();
    const auto w0 = Clock::now();
    sleepMs(4000);
    const Cpu c1 = cpuSeconds();
    const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    player.join();
    voice.N42Click();
    return {100 * (c1.user - c0.user) / wall, 100 * (c1.system - c0.system) / wall};
}

struct BoxDialogs : ScriptedDialogs {
    std::function<void()> whileOpen;
    void information(const QString& text, const QString& title) override {
        ScriptedDialogs::information(text, title);
        if (whileOpen) whileOpen();
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int agents = getenv("BENCH_AGENTS") ? atoi(getenv("BENCH_AGENTS")) : 60;
    PulseAudioDevices devices;
    AudioPipeSet pipes(devices);
    BoxDialogs dialogs;
    voice::VoiceBroadcast voice(pipes, dialogs);
    QString hint = voice::VoiceBroadcast::TrayIdleHint();
    voice.desk.trayHint = [&] { return hint; };
    voice.desk.setTrayHint = [&](const QString& h) { hint = h; };

    // Listeners and the console's CPU during the CD broadcast.
    int listeners = 0;
    double cdCpuPct = 0;
    {
        // The same broadcast with nobody listening, for comparison.
        QTemporaryDir dir;
        const Cpu alone = cdCpu(voice, dir);
        std::printf("cd: console CPU %.2f%% of one core (user %.2f%%, kernel %.2f%%) with no listener\n",
                    alone.user + alone.system, alone.user, alone.system);
    }
    {
        SimProcess sim;
        if (!sim.start(agents)) {
            std::fprintf(stderr, "bench: %s\n", qPrintable(sim.error()));
            return 1;
        }
        sim.command(QStringLiteral("voicehear all"));
        const auto played = tone::sine8(1000, Rate, Rate * 2, 80);
        voice.CustomItem1Click();
        sleepMs(500);
        { Player play("mic", played); }
        sleepMs(300);
        voice.N42Click();

        QTemporaryDir dir;
        const Cpu withAll = cdCpu(voice, dir);
        cdCpuPct = withAll.user + withAll.system;
        std::printf(
            "cd: console CPU %.2f%% of one core (user %.2f%%, kernel %.2f%%) while %d agents listen; %llu "
            "datagrams not sent\n",
            cdCpuPct, withAll.user, withAll.system, agents, (unsigned long long)voice.cdSendFailures.load());

        for (int a = 0; a < agents; ++a) {
            auto dump = [&](const char* which) {
                const QString f =
                    dir.filePath(QStringLiteral("heard-%1-%2").arg(a).arg(QLatin1String(which)));
                sim.command(QStringLiteral("voicedump %1 %2 %3").arg(a).arg(QLatin1String(which), f));
                QFile in(f);
                const QByteArray b = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
                return std::vector<uint8_t>(b.begin(), b.end());
            };
            const tone::Heard normal = tone::heard(played, dump("b"), 1000, Rate);
            // The CD sound's left channel, narrowed to 8 bits at 44100 Hz.
            const auto cd = dump("c");
            std::vector<uint8_t> left;
            for (size_t i = 0; i + 3 < cd.size(); i += 4)
                left.push_back(uint8_t((int16_t(cd[i] | cd[i + 1] << 8) >> 8) + 128));
            const tone::Heard cdHeard = tone::heard(tone::sine8(1000, 44100, 44100, 80), left, 1000, 44100);
            const bool all = normal.windows >= 16 && normal.dominant * 5 >= normal.windows * 4 &&
                             cdHeard.windows >= 40 && cdHeard.dominant * 5 >= cdHeard.windows * 4;
            listeners += all;
            if (!all || a == 0)
                std::printf("agent %d: normal %zu windows (%zu dominant), CD %zu windows (%zu dominant)\n", a,
                            normal.windows, normal.dominant, cdHeard.windows, cdHeard.dominant);
        }
        std::printf("listeners: %d of %d heard both qualities\n", listeners, agents);
    }

    double broadcastMs = 0;
    {
        Student s;
        s.start();
        voice.CustomItem1Click();
        sleepMs(500);
        std::printf("broadcast latency (normal quality):\n");
        broadcastMs = clickLatency(s, 8);
        voice.N42Click();
        s.finish();
    }

    double intercomMs = 0;
    {
        StudentRoster roster;
        std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
        seats[0].student = "S1";
        roster.reset(1, seats);
        roster.setIcon(0, SeatIcon::Online);
        roster.setSelected(0, true);
        voice::Intercom intercom(pipes, voice, roster, dialogs);
        intercom.desk.localIpListText = [] { return QByteArray(); };
        dialogs.confirmAnswers = {false};
        dialogs.whileOpen = [&] {
            Student s;
            s.hears = Student::Hears::Intercom;
            s.console = QHostAddress(qEnvironmentVariable("LAB_CONSOLE_IP", QStringLiteral("10.77.0.1")))
                            .toIPv4Address();
            s.start();
            for (int i = 0; i < 200 && pipes.ipServer.clientCount() == 0; ++i)
                sleepMs(10);
            if (getenv("BENCH_DEBUG"))
                std::printf("  clients %d, capture open %d, server open %d\n", pipes.ipServer.clientCount(),
                            int(pipes.waveIn.active()), int(pipes.ipServer.active()));
            sleepMs(500);
            std::printf("intercom latency (teacher to student):\n");
            intercomMs = clickLatency(s, 8);
            std::printf("  the student was sent %llu audio messages\n",
                        (unsigned long long)s.audioMessages.load());
            s.finish();
        };
        intercom.CustomItem3Click();
    }
    std::printf("RESULT broadcast_latency_ms=%.0f intercom_latency_ms=%.0f cd_cpu_pct=%.2f listeners=%d\n",
                broadcastMs, intercomMs, cdCpuPct, listeners);
    return 0;
}
