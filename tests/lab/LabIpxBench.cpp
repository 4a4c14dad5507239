// Driver of `bench/broadcast.sh ipx`: the same workload broadcast over IP
// (multicast, paced on the ConsoleInbox) and over IPX carried in UDP, one
// after the other in one run, against student-sim in the namespace lab. The
// console core runs in this process on a fake 1024x768 screen. Prints one
// FIGURES line per transport; asserts nothing about time.
//   lab_ipx_bench [--receivers 10] [--paint 3]
#include "../unit/screen/ScreenTestSupport.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "base/IniFile.h"
#include "broadcast/ScreenBroadcast.h"
#include "ipx/IpxBroadcast.h"
#include "protocol/ClassroomLinks.h"
#include "roster/StudentRoster.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

// Polls the predicate while pumping this process's Qt events for at most 1 ms per turn, so the
// broadcast's sockets and timers keep running between checks. It returns false once boundMs passes
// without success; with an always-false predicate it serves as a pause that keeps events flowing.
bool waitUntil(const std::function<bool()>& done, int boundMs) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Sorts a copy, so the caller's order is kept. An empty list gives 0, and an even count takes the
// upper middle value: {1,2,3,4} gives 3.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Does no clipping, so callers must keep the rectangle inside the picture.
void fill(screen::Picture& p, int left, int top, int w, int h, std::uint32_t c) {
    for (int y = top; y < top + h; ++y)
        for (int x = left; x < left + w; ++x)
            p.setRgb(x, y, c);
}

// Whole-screen change: blocks in new colours.
void blocks(screen::Picture& p, std::mt19937& rng) {
    // Uses 64x48 tiles, 256 of them on 1024x768, clipping the last column and row to the picture's
    // edge. Colours are masked to 24 bits.
    for (int y = 0; y < p.height; y += 48)
        for (int x = 0; x < p.width; x += 64)
            fill(p, x, y, std::min(64, p.width - x), std::min(48, p.height - y), rng() & 0xFFFFFF);
}

// Builds 00.16.3E followed by the low three octets of the agent's IPv4 address as upper-case
// two-digit hex, so an address ending in 1.2.3 gives 00.16.3E.01.02.03.
QByteArray macOf(int agent) {
    const quint32 a = QHostAddress(SimProcess::agentIp(agent)).toIPv4Address();
    return QStringLiteral("00.16.3E.%1.%2.%3")
        .arg(a >> 16 & 0xff, 2, 16, QLatin1Char('0'))
        .arg(a >> 8 & 0xff, 2, 16, QLatin1Char('0'))
        .arg(a & 0xff, 2, 16, QLatin1Char('0'))
        .toUpper()
        .toLatin1();
}

// typed counts how many of the 30 markers the seed showed within 10 s; latencyMs is the median
// over those alone; changes counts confirmed whole-screen changes, and fps is changes per second.
struct Figures {
    double latencyMs = 0, fps = 0;
    int typed = 0, changes = 0;
};

// The workload: 30 typed-line changes (a line and its marker), each timed
// until the seed shows the marker; then whole-screen changes for 5 s, each
// as soon as the last reached the seed.
Figures workload(screen::Picture& screen, const std::function<QString(int, int)>& seedPixel,
                 std::mt19937& rng) {
    Figures f;
    // Gives six zero-padded lower-case hex digits, the form the seed-pixel answers are compared
    // in.
    auto hex = [](std::uint32_t c) { return QStringLiteral("%1").arg(c, 6, 16, QLatin1Char('0')); };
    std::vector<double> latencies;
    QElapsedTimer clock;
    for (int i = 1; i <= 30; ++i) {
        // Each marker differs from the one before, so the seed's pixel changes every round: i=1
        // gives 0x3F1F7F*8 = 0x1F8FBF8, masked to 0xF8FBF8.
        const std::uint32_t marker = (0x3F1F7Fu * unsigned(i + 7)) & 0xFFFFFF;
        // The line's top cycles as 30 + (i%30)*16 - 12: i=1 gives 34, i=29 gives 482, and i=30
        // wraps to 18, all inside the screen.
        fill(screen, 40, 30 + (i % 30) * 16 - 12, 600, 16, rng() & 0xFFFFFF);
        fill(screen, 20, 20, 12, 12, marker);
        clock.start();
        // The time runs from after the paint until the seed reports the marker. A marker unseen
        // within 10 s adds no latency and no typed count.
        if (waitUntil([&] { return seedPixel(20, 20) == hex(marker); }, 10000)) {
            latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
            ++f.typed;
        }
        waitUntil([] { return false; }, 50);
    }
    f.latencyMs = median(latencies);
    clock.start();
    while (clock.elapsed() < 5000) {
        blocks(screen, rng);
        // The probe colour changes with every change: the first is 0x030303, the next 0x040404.
        const std::uint32_t probe = (0x10101u * unsigned(f.changes + 3)) & 0xFFFFFF;
        fill(screen, 20, 20, 12, 12, probe);
        // The phase ends at the first change not seen within 10 s, so only confirmed changes are
        // counted.
        if (!waitUntil([&] { return seedPixel(20, 20) == hex(probe); }, 10000)) break;
        ++f.changes;
    }
    // The elapsed time includes the last wait, so 40 changes over 5.2 s gives 7.7.
    f.fps = f.changes / (double(clock.elapsed()) / 1000);
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOptions({{"receivers", "receivers besides the seed", "n", "10"},
                  {"paint", "receivers that decode in full", "n", "3"}});
    p.process(app);
    // The seed is the last seat: with 10 receivers there are 11 seats and the seed is index 10.
    const int receivers = p.value("receivers").toInt(), seats = receivers + 1, seed = receivers;
    SimProcess sim;
    if (!sim.start(seats)) {
        std::fprintf(stderr, "ipx-bench: %s\n", qPrintable(sim.error()));
        return 1;
    }
    // Receivers from index --paint up stop decoding on both transports. The seed's index is never
    // reached by this loop, so it always decodes.
    for (int k = 0; k < receivers; ++k)
        if (k >= p.value("paint").toInt()) {
            sim.command(QStringLiteral("paint %1 off").arg(k));
            sim.command(QStringLiteral("ipxpaint %1 off").arg(k));
        }
    QTemporaryDir dir;
    const QString ini = dir.filePath("teacher.ini");
    IniFile(ini).writeString("CLASS", "autologin", "0");
    std::array<SeatInfo, StudentRoster::MaxSeats> info{};
    for (int k = 0; k < seats; ++k) {
        info[size_t(k)].computer = QStringLiteral("PC%1").arg(k + 1, 2, 10, QLatin1Char('0')).toLatin1();
        info[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
        info[size_t(k)].mac = macOf(k);
    }
    StudentRoster roster;
    roster.reset(seats, info);
    roster.ipLookupPause = nullptr;
    ScriptedDialogs dialogs;
    ClassroomLinks links(roster, dialogs, ini);
    screen::fx::FakeGrabber grabber;
    grabber.screen.reset(1024, 768, 32);
    std::mt19937 rng(7);
    blocks(grabber.screen, rng);
    broadcast::ScreenBroadcast b(roster, links, dialogs, ini, grabber);
    ipx::IpxBroadcast x(roster, links, dialogs, b, grabber, nullptr);
    ipx::IpxNetwork udp;
    udp.mode = ipx::IpxNetwork::Udp;
    x.setNetwork(udp);
    // Lets the tray stop and a lost screen reach the IPX broadcast, as the IPX phase needs.
    b.desk.stopIpxBroadcast = [&x] { x.IPX1Click(); };
    b.desk.ipxScreenLost = [&x](const QString& why) { x.screenLost(why); };

    // IP: the whole class, FaBaoSpeed 10 as IPX's fixed delay, 4096-byte chunks.
    links.MenuItem25Click();
    // Every seat, the seed included, must log in within 30 s.
    if (!waitUntil([&] { return roster.loggedInCount() == seats; }, 30000)) {
        std::fprintf(stderr, "ipx-bench: the seats did not connect\n");
        return 1;
    }
    broadcast::BroadcastSettings settings;
    settings.FaBaoSpeed = 10;
    settings.DrawMouse = true;
    // Replaces the settings window, so the start uses these settings without showing it.
    b.desk.runSettingsWindow = [&](broadcast::ScreenBroadcast& sb, const QString&) {
        sb.startPressed(settings, false);
    };
    // Only the seed is selected.
    for (int k = 0; k < seats; ++k)
        roster.setSelected(k, k == seed);
    b.CustomItem8Click();
    waitUntil([] { return false; }, 200);
    b.Timer1Timer();
    // Takes the first reply line from the third space-separated field on. It reads "none" until
    // the seed holds a picture.
    auto ipPixel = [&](int px, int py) {
        return sim.command(QStringLiteral("pixel %1 %2 %3").arg(seed).arg(px).arg(py))
            .value(0)
            .section(' ', 2);
    };
    waitUntil([&] { return ipPixel(0, 0) != QLatin1String("none"); }, 20000);
    const Figures ip = workload(grabber.screen, ipPixel, rng);
    // Ends the IP broadcast. The 500 ms of events lets it wind down before IPX opens.
    b.TrayIcon1Click();
    waitUntil([] { return false; }, 500);

    // IPX in UDP, the same workload.
    dialogs.confirmAnswers.push_back(true);
    dialogs.inputAnswers.push_back(QString::number(seed + 1));
    x.CustomItem9Click();
    auto ipxPixel = [&](int px, int py) {
        return sim.command(QStringLiteral("ipxpixel %1 %2 %3").arg(seed).arg(px).arg(py))
            .value(0)
            .section(' ', 2);
    };
    waitUntil([&] { return ipxPixel(0, 0) != QLatin1String("none"); }, 20000);
    const Figures overIpx = workload(grabber.screen, ipxPixel, rng);
    x.IPX1Click();

    // Reports IP with its settings' chunk size and IPX with 1024-byte chunks, both with the 10 ms
    // delay.
    for (const auto& [name, f, chunk, delay] :
         {std::tuple{"ip", ip, settings.chunkSize(), 10}, std::tuple{"ipx", overIpx, 1024, 10}})
        std::printf("FIGURES transport=%s size=1024x768 receivers=%d chunk=%d frame_delay_ms=%d "
                    "latency_median_ms=%.1f typed_seen=%d/30 full_fps=%.1f full_changes=%d\n",
                    name, receivers, chunk, delay, f.latencyMs, f.typed, f.fps, f.changes);
    std::fflush(stdout);
    return 0;
}
