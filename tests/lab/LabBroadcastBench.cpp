// Driver of bench/broadcast.sh: the real teacher on a private Xvfb
// broadcasting to student-sim in the namespace lab, with a scripted workload
// drawn on the X screen. Prints one FIGURES line; asserts nothing about time.
//   lab_broadcast_bench --size 1024x768 --receivers 60 --fabao 10 [--paint 3] [--idle]
#include "SimProcess.h"
#include "XvfbServer.h"
#include "base/Gbk.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "screen/FrameDecoder.h"
#include "screen/FrameSender.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <X11/Xlib.h>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Runs Qt events in 1 ms slices until done holds or boundMs pass. With a done that always gives
// false, it becomes a sleep that keeps events flowing; the pauses at 731, 755, 786 and 794 use it
// that way.
bool waitUntil(const std::function<bool()>& done, int boundMs) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// Takes the upper middle for an even count: {1, 2, 3, 4} gives 3. An empty vector gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Gives -1 when the file cannot be read. The tx_bytes differences below assume it reads
// successfully.
qint64 readNumber(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : -1;
}

// utime + stime of a process, in clock ticks.
qint64 cpuTicks(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray s = f.readAll();
    // The command name in parentheses may contain spaces, so the split starts two characters past
    // the last ')'. Index 0 is then the process state, which makes indexes 11 and 12 utime and
    // stime.
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong();
}

// Gives the VmRSS figure in kB, or -1 if the process or the line is missing.
long rssKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The workload's own window over the whole screen, drawn with core X calls.
struct Workload {
    Display* d = nullptr;
    Window w = 0, small = 0;
    GC gc = nullptr;
    int width = 0, height = 0;
    // Both windows are override-redirect, so they are placed and sized exactly as asked. The large
    // window covers the whole screen, and the small one is what moveSmall drags.
    bool open(const char* display) {
        d = XOpenDisplay(display);
        if (!d) return false;
        width = DisplayWidth(d, 0);
        height = DisplayHeight(d, 0);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0x204060;
        w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(width), unsigned(height), 0, CopyFromParent,
                          InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        a.background_pixel = 0xE0E0E0;
        small = XCreateWindow(d, DefaultRootWindow(d), 50, 400, 300, 200, 1, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
        gc = XCreateGC(d, w, 0, nullptr);
        XMapWindow(d, w);
        XMapWindow(d, small);
        // The sync makes sure both windows are mapped before the caller starts drawing or timing.
        XSync(d, False);
        return true;
    }
    void box(int x, int y, int bw, int bh, unsigned long colour) {
        XSetForeground(d, gc, colour);
        XFillRectangle(d, w, gc, x, y, unsigned(bw), unsigned(bh));
    }
    // One typed line of text and its marker box, drawn with the server
    // grabbed so that no capture sees the line without its marker.
    void typeLine(int i, unsigned long marker) {
        XGrabServer(d);
        const int y = 30 + (i % 30) * 16;
        box(40, y - 12, 600, 16, 0x204060);
        XSetForeground(d, gc, 0xFFFFFF);
        const QByteArray text = QByteArray("line ") + QByteArray::number(i) + " the quick brown fox jumps";
        XDrawString(d, w, gc, 60, y, text.constData(), int(text.size()));
        // The marker sits at (20, 20), the one pixel the seed is polled for, so showing the marker
        // means the frame holding the line has arrived.
        box(20, 20, 12, 12, marker);
        XUngrabServer(d);
        // The sync after ungrabbing pushes the drawing to the server before the caller starts
        // waiting, so the timed latency does not include client-side buffering.
        XSync(d, False);
    }
    void moveSmall(int x, int y) {
        XMoveWindow(d, small, x, y);
        XSync(d, False);
    }
    // Everything changes: blocks in new colours, the probe at (20, 20).
    void wholeScreen(int i, unsigned long probe) {
        XGrabServer(d);
        // Tiles of 64×48 cover the screen. Each colour depends on the change number i and on the
        // tile's position, and the probe is drawn last, inside the same grab.
        for (int y = 0; y < height; y += 48)
            for (int x = 0; x < width; x += 64)
                box(x, y, 64, 48, (0x123457UL * unsigned(i + 1) + unsigned(x * 31 + y * 7)) & 0xFFFFFF);
        box(20, 20, 12, 12, probe);
        XUngrabServer(d);
        XSync(d, False);
    }
    void close() {
        if (d) XCloseDisplay(d);
        d = nullptr;
    }
};

unsigned long colourOf(int i) {
    return (0x3F1F7FUL * unsigned(i + 7)) & 0xFFFFFF;
}

// Every send is discarded, so the floor measurement at 804 times only capture, encoding and
// decoding, not the network.
class NullTransport : public screen::FrameTransport {
public:
    void sendHeader(const QByteArray&) override {}
    void sendChunk(const std::uint8_t*, std::size_t) override {}
    void pumpFor(int) override {}
    void sendEndMarker() override {}
    void startFrameDelay() override {}
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOptions({{"size", "screen size", "WxH", "1024x768"},
                  {"receivers", "receivers besides the seed", "n", "60"},
                  {"fabao", "FaBaoSpeed", "ms", "10"},
                  {"paint", "receivers that decode in full", "n", "3"},
                  {"idle", "also measure the CPU of an unchanged screen"},
                  {"soak", "seconds of typing after the figures (memory)", "s", "0"}});
    p.process(app);
    const QStringList wh = p.value("size").split('x');
    const int receivers = p.value("receivers").toInt(), fabao = p.value("fabao").toInt();
    // The seed is zero-based agent `receivers`: with 60 receivers there are 61 seats and the seed
    // is agent 60.
    const int seats = receivers + 1, seed = receivers; // the seed is the last selected seat
    const QString teacherPath = qEnvironmentVariable("LAB_TEACHER");

    screen::fx::XvfbServer xvfb((wh.value(0) + "x" + wh.value(1) + "x24").toStdString());
    if (xvfb.display().empty() || teacherPath.isEmpty()) {
        std::fprintf(stderr, "broadcast-bench: needs Xvfb and LAB_TEACHER\n");
        return 1;
    }
    Workload work;
    if (!work.open(xvfb.display().c_str())) return 1;
    QTemporaryDir dir;
    SimProcess sim;
    if (!sim.start(seats)) {
        std::fprintf(stderr, "broadcast-bench: %s\n", qPrintable(sim.error()));
        return 1;
    }
    // Agents from --paint onward stop painting. The seed is never in this loop, so it always
    // decodes in full.
    for (int k = 0; k < receivers; ++k)
        if (k >= p.value("paint").toInt()) sim.command(QStringLiteral("paint %1 off").arg(k));
    // The ini uses CRLF line ends and is written in GBK at 667. FaBaoSpeed comes from --fabao.
    QString ini =
        QStringLiteral("[CLASS]\r\npassword=bench\r\nIP=0\r\nautologin=0\r\nstudent_count=%1\r\ngeSpeed=1\r\n"
                       "FaBaoSpeed=%2\r\nDrawMouse=0\r\nCompressMode=0\r\n[STUDENT]\r\n")
            .arg(seats)
            .arg(fabao);
    // Seat n is mapped to agent n - 1's address, so the seed's seat is the last one, `seats`.
    for (int n = 1; n <= seats; ++n)
        ini += QStringLiteral("computer%1=PC%1\r\nIP%1=%2\r\n").arg(n).arg(SimProcess::agentIp(n - 1));
    QFile f(dir.filePath("teacher.ini"));
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(gbk::fromUnicode(ini));
    f.close();
    QFile::copy(QStringLiteral(TEACHER_RESOURCES "/back.bmp"), dir.filePath("back.bmp"));

    QProcess teacher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(xvfb.display()));
    // With QT_QPA_PLATFORM removed, the teacher opens the Xvfb display set in DISPLAY.
    env.remove("QT_QPA_PLATFORM");
    env.insert("TEACHER_LOCK_FILE", dir.filePath("teacher.lock"));
    env.insert("TEACHER_AUTO_BROADCAST", "normal");
    teacher.setProcessEnvironment(env);
    teacher.setProcessChannelMode(qEnvironmentVariableIsSet("BENCH_VERBOSE")
                                      ? QProcess::ForwardedChannels
                                      : QProcess::ForwardedErrorChannel);
    teacher.start(teacherPath, {"--home", dir.path(), "--password", "bench"});
    // Terminates the teacher, kills it if it has not finished within 5 s, then closes the
    // workload's display.
    auto stop = [&] {
        teacher.terminate();
        if (!teacher.waitForFinished(5000)) teacher.kill();
        teacher.waitForFinished(5000);
        work.close();
    };
    // The third and later space-separated fields of the sim's first reply line form the colour
    // that is compared with hex().
    auto pixel = [&](int agent, int x, int y) {
        return sim.command(QStringLiteral("pixel %1 %2 %3").arg(agent).arg(x).arg(y))
            .value(0)
            .section(' ', 2);
    };
    // Gives six lowercase hex digits, zero-padded: 0x204060 becomes "204060".
    auto hex = [](unsigned long c) { return QStringLiteral("%1").arg(c, 6, 16, QLatin1Char('0')); };
    // The console's windows cover the workload until the broadcast hides
    // them; nothing redraws what they uncover, so the workload starts after.
    if (!waitUntil([&] { return pixel(seed, 0, 0) != QLatin1String("none"); }, 60000)) {
        std::fprintf(stderr, "broadcast-bench: the broadcast did not start\n");
        stop();
        return 1;
    }
    // The whole workload is repainted, and the small window is cleared to its background, so both
    // show again once the console's windows are gone.
    work.box(0, 0, work.width, work.height, 0x204060);
    work.box(20, 20, 12, 12, colourOf(0));
    XClearArea(work.d, work.small, 0, 0, 0, 0, False);
    XSync(work.d, False);
    if (!waitUntil([&] { return pixel(seed, 20, 20) == hex(colourOf(0)); }, 30000)) {
        std::fprintf(stderr, "broadcast-bench: the seed never showed the screen\n");
        stop();
        return 1;
    }
    const qint64 pid = teacher.processId();
    const long rssStart = rssKb(pid);
    // These are eth0's transmit counters in this namespace; each phase takes its bytes as a
    // difference of two readings.
    const QString txPath = QStringLiteral("/sys/class/net/eth0/statistics/tx_bytes");

    // 1. Typing: a line every 200 ms, each timed until the seed shows it.
    std::vector<double> latencies;
    const qint64 tx0 = readNumber(txPath);
    QElapsedTimer clock;
    // 30 lines are typed. A line whose marker never arrives within 10 s adds no latency, and each
    // line is held to at least 200 ms.
    for (int i = 1; i <= 30; ++i) {
        clock.start();
        work.typeLine(i, colourOf(i));
        if (waitUntil([&] { return pixel(seed, 20, 20) == hex(colourOf(i)); }, 10000))
            latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
        while (clock.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const qint64 txTyping = readNumber(txPath) - tx0;

    // 2. A window dragged across the screen.
    for (int s = 0; s < 40; ++s) {
        // 40 steps move the window from x = 50 to nearly the right edge while rising 5 px each,
        // with 25 ms of event processing between steps.
        work.moveSmall(50 + s * (work.width - 400) / 40, 400 - s * 5);
        waitUntil([] { return false; }, 25);
    }
    // 3. Whole-screen changes, each as soon as the last reached the seed.
    int changes = 0;
    clock.start();
    const qint64 txFull0 = readNumber(txPath);
    // Each change starts only after the last reached the seed, so fullFps measures end to end. A
    // change that fails to arrive ends the phase early.
    while (clock.elapsed() < 5000) {
        const unsigned long probe = colourOf(1000 + changes);
        work.wholeScreen(changes, probe);
        if (!waitUntil([&] { return pixel(seed, 20, 20) == hex(probe); }, 10000)) {
            std::fprintf(stderr, "broadcast-bench: whole-screen change %d did not arrive: %s pixel %s\n",
                         changes, qPrintable(sim.command(QStringLiteral("frames %1").arg(seed)).join(' ')),
                         qPrintable(pixel(seed, 20, 20)));
            break;
        }
        ++changes;
    }
    const double fullSeconds = double(clock.elapsed()) / 1000;
    const double fullFps = changes / fullSeconds;
    const double bytesPerFull = changes ? double(readNumber(txPath) - txFull0) / changes : 0;
    // One 1 ms pause per chunk after the first: its share of a full frame's time.
    const double pauseShare = fullFps * std::max(0.0, bytesPerFull / 4096 - 1) * 0.001;

    // 4. The screen stands still: who has exactly this picture?
    waitUntil([] { return false; }, 1500);
    platform::X11ScreenGrabber grabber(xvfb.display().c_str());
    screen::Picture shot;
    screen::GrabScreen(grabber, 0, 0, grabber.screenWidth(), grabber.screenHeight(), 32, shot);
    // Fetches agent k's canvas as a PNG. It fails on a size mismatch, and otherwise compares the
    // low 24 bits of every pixel with the grab.
    auto canvasEqual = [&](int k) {
        const QString png = dir.filePath(QStringLiteral("c%1.png").arg(k));
        sim.command(QStringLiteral("canvas %1 %2").arg(k).arg(png));
        const QImage c(png);
        if (c.width() != shot.width || c.height() != shot.height) return false;
        for (int y = 0; y < shot.height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(c.constScanLine(y));
            for (int x = 0; x < shot.width; ++x)
                if ((row[x] & 0xFFFFFF) != shot.rgbAt(x, y)) return false;
        }
        return true;
    };
    // Keeps the fifth field and the last field of the first "frames" reply line.
    auto framesOf = [&](int k) {
        const QString line = sim.command(QStringLiteral("frames %1").arg(k)).value(0);
        return line.section(' ', 4, 4) + ' ' + line.section(' ', -1); // complete=.. all=..
    };
    const bool seedEqual = canvasEqual(seed);
    const QString seedFrames = framesOf(seed);
    int equal = 0;
    // Painting agents are compared pixel by pixel. The others have no canvas to compare, so they
    // count as equal when their frame figures match the seed's.
    for (int k = 0; k < receivers; ++k)
        equal += (k < p.value("paint").toInt() ? canvasEqual(k) : framesOf(k) == seedFrames) ? 1 : 0;

    // 5. An unchanged screen: the console's CPU.
    double idlePct = -1;
    if (p.isSet("idle")) {
        const qint64 t0 = cpuTicks(pid);
        clock.start();
        // CPU ticks over 5 s are divided by ticks per second and by the elapsed seconds: 50 ticks
        // at 100 Hz over 5 s gives 10%.
        waitUntil([] { return false; }, 5000);
        idlePct = 100.0 * double(cpuTicks(pid) - t0) / double(sysconf(_SC_CLK_TCK)) /
                  (double(clock.elapsed()) / 1000);
    }
    // 6. Optional soak: typing on, memory at the end.
    const int soak = p.value("soak").toInt();
    // The clock was last restarted in phase 3 or phase 5, so the soak runs until that clock passes
    // soak seconds plus 5 s.
    for (int i = 0; soak > 0 && clock.elapsed() < qint64(soak) * 1000 + 5000; ++i) {
        work.typeLine(i, colourOf(i));
        waitUntil([] { return false; }, 200);
    }
    // RSS is read while the teacher is still running, before stop() ends it.
    const long rssEnd = rssKb(pid);
    stop();

    // 7. The floor: the same typed line through capture, detect, BMP and
    // compress, then inflate and draw, measured directly on this screen.
    Workload again;
    again.open(xvfb.display().c_str());
    NullTransport none;
    screen::FrameSender sender(grabber, none);
    // ChunkSize is the same 4096 bytes that pauseShare divides by.
    sender.ChunkSize = 4096;
    // The untimed call with true comes first; each timed call passes false, and one that returns
    // false is skipped at 813.
    sender.kvt_savescreen(true);
    screen::FrameDecoder decoder;
    QImage canvas(grabber.screenWidth(), grabber.screenHeight(), QImage::Format_RGB32);
    std::vector<double> encode, decode;
    for (int i = 100; i < 130; ++i) {
        again.typeLine(i, colourOf(i));
        clock.start();
        if (!sender.kvt_savescreen(false)) continue;
        encode.push_back(double(clock.nsecsElapsed()) / 1e6);
        clock.start();
        screen::FrameDecoder::DrawResult r{};
        const QImage pic = decoder.decodePicture(sender.frameStream().data(), sender.frameStream().size(), r);
        const screen::ChangedRect rect = sender.lastRect();
        // The decoded rows are copied into the canvas at the changed rectangle's offset, 4 bytes
        // per pixel, so drawing counts in the decode time.
        for (int y = 0; y < pic.height(); ++y)
            std::memcpy(canvas.scanLine(rect.top + y) + rect.left * 4, pic.constScanLine(y),
                        std::size_t(pic.width()) * 4);
        decode.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    again.close();
    // For example, fabao 10 with a 1.2 ms median encode and a 0.8 ms median decode gives 5 + 1.2 +
    // 0.8 = 7.0 ms.
    const double floorMs = fabao / 2.0 + median(encode) + median(decode);
    const double latency = median(latencies);

    std::printf("FIGURES size=%s receivers=%d fabao=%d latency_median_ms=%.1f floor_ms=%.1f encode_ms=%.2f "
                "decode_ms=%.2f latency_ratio=%.2f full_fps=%.1f full_frame_bytes=%.0f pause_share=%.2f "
                "seed_equal=%d receivers_equal=%d/%d tx_typing_bytes=%lld idle_cpu_pct=%.2f rss_kb_start=%ld "
                "rss_kb_end=%ld\n",
                qPrintable(p.value("size")), receivers, fabao, latency, floorMs, median(encode),
                median(decode), floorMs > 0 ? latency / floorMs : 0, fullFps, bytesPerFull, pauseShare,
                int(seedEqual), equal, receivers, static_cast<long long>(txTyping), idlePct, rssStart,
                rssEnd);
    // Stdout is flushed so the FIGURES line reaches a piped reader before the process exits.
    std::fflush(stdout);
    return 0;
}
