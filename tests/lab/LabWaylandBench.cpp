// The driver of bench/broadcast-wayland.sh (figures only): the real console
// broadcasting the same terminal workload to a seed in the namespace lab,
// once from a headless Wayland desktop through the ScreenCast portal and
// PipeWire, once from Xvfb through XShm, in the same run and at the same
// size. Per desktop: change-to-seed latency of 30 small changes, full-screen
// changes per second for 5 s, and the console's CPU on an unchanged screen.
// The workload is a terminal (foot on Wayland, xterm on X11) following a
// file the driver appends escape sequences to.
#include "LabWait.h"
#include "SimProcess.h"
#include "XvfbServer.h"
#include "base/Gbk.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using lab::waitUntil;

// The desktop helper script: "up <dir> <size>" starts the headless Wayland desktop and writes its
// variables to <dir>/env, and "down <dir>" stops it.
const QString kDesktop = QStringLiteral(LAB_SOURCE_DIR "/wayland-desktop.sh");

// Takes the vector by value, so sorting leaves the caller's samples alone. An empty set gives 0.
// With an even count it takes the upper middle: {4,1,3,2} sorts to 1,2,3,4 and gives 3.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Returns the process's user plus system CPU time in clock ticks, or 0 when its stat file can't be
// opened.
qint64 cpuTicks(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    // Splitting after the ')' that closes the command name makes the state field index 0. Index 11
    // is then utime and index 12 is stime (stat fields 14 and 15).
    const QList<QByteArray> fields = f.readAll().split(')').value(1).trimmed().split(' ');
    return fields.value(11).toLongLong() + fields.value(12).toLongLong(); // utime + stime
}

// Six zero-padded lowercase hex digits, e.g. 0x0b1d07 gives "0b1d07". This is the form measure()
// compares with the seed's pixel reply.
QString rgbText(unsigned c) {
    return QStringLiteral("%1").arg(c, 6, 16, QLatin1Char('0'));
}
// Gives a distinct colour per index, kept between 0x101010 and 0xF0F0EF. Example: i = 1 gives
// 0x0b1d07 % 0xE0E0E0 + 0x101010 = 0x1b2d17.
unsigned colourOf(int i) {
    return 0x101010u + unsigned(i * 0x0b1d07) % 0xE0E0E0u;
}

// Escape sequences for the workload terminal.
QByteArray cellAtHome(unsigned c, int line) {
    return QStringLiteral("\x1b[H\x1b[48;2;%1;%2;%3m    \x1b[0m\x1b[2;1Hline %4 of the typing workload\x1b[K")
        .arg(c >> 16)
        .arg((c >> 8) & 255)
        .arg(c & 255)
        .arg(line)
        .toLatin1();
}
// Sets one background colour, then fills every row with the repeated text, so the whole screen
// changes.
QByteArray wholeScreen(unsigned c, int rows, int cols, int n) {
    QByteArray out =
        QStringLiteral("\x1b[H\x1b[48;2;%1;%2;%3m").arg(c >> 16).arg((c >> 8) & 255).arg(c & 255).toLatin1();
    const QByteArray text = QStringLiteral("change %1 ").arg(n).toLatin1();
    for (int r = 0; r < rows; ++r) {
        // Repeats the text enough times, then cuts it to the row width. Example: "change 3 " is 9
        // bytes, so 80 columns take 80/9+1 = 9 copies (81 bytes), cut to 80.
        QByteArray row = text.repeated(cols / int(text.size()) + 1).left(cols);
        out += QStringLiteral("\x1b[%1;1H").arg(r + 1).toLatin1() + row;
    }
    // Resets the attributes so later output isn't drawn with this background.
    return out + "\x1b[0m";
}

// idleCpuPct starts at -1, so a desktop whose broadcast never started prints -1.00 rather than a
// false 0.
struct Figures {
    double latencyMs = 0, fullFps = 0, idleCpuPct = -1;
    int latencySamples = 0, fullChanges = 0;
};

// One desktop's run: the teacher started by `startTeacher`, the workload
// written through `write`, probed at the seed's pixel (8, 8).
Figures measure(SimProcess& sim, int seed, qint64 teacherPid,
                const std::function<void(const QByteArray&)>& write, int rows, int cols) {
    Figures fig;
    // Reads the third space-separated field of the first line of the simulator's "pixel" reply, at
    // (8, 8) of the seed.
    auto pixel = [&] {
        return sim.command(QStringLiteral("pixel %1 8 8").arg(seed)).value(0).section(' ', 2);
    };
    std::vector<double> lat;
    QElapsedTimer clock;
    // Only changes that reach the seed within 10 s are timed. latencySamples shows how many of the
    // 30 did.
    for (int i = 1; i <= 30; ++i) {
        const unsigned c = colourOf(i);
        clock.start();
        write(cellAtHome(c, i));
        if (waitUntil([&] { return pixel() == rgbText(c); }, 10000))
            lat.push_back(double(clock.nsecsElapsed()) / 1e6);
        // Spaces the rounds at least 200 ms apart, so one change is not caught up in the capture
        // of the one before.
        while (clock.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    fig.latencyMs = median(lat);
    fig.latencySamples = int(lat.size());
    clock.start();
    // Each full-screen change waits for the seed to show its colour before the next is written.
    // The count is therefore of delivered changes, not of written ones.
    while (clock.elapsed() < 5000) {
        // Offsets the index by 1000 so these colours are not the 30 latency colours.
        const unsigned c = colourOf(1000 + fig.fullChanges);
        write(wholeScreen(c, rows, cols, fig.fullChanges));
        if (!waitUntil([&] { return pixel() == rgbText(c); }, 10000)) break;
        ++fig.fullChanges;
    }
    // Example: 48 changes in 5.1 s give 9.4 changes per second.
    fig.fullFps = fig.fullChanges / (double(clock.elapsed()) / 1000);
    // Lets the last change settle for 1.5 s before the idle sample begins.
    waitUntil([] { return false; }, 1500);
    const qint64 t0 = cpuTicks(teacherPid);
    clock.start();
    waitUntil([] { return false; }, 5000);
    // Ticks divided by ticks per second give CPU seconds, then a share of the wall time. Example:
    // 20 ticks at 100 Hz over 5 s is 4 %.
    fig.idleCpuPct = 100.0 * double(cpuTicks(teacherPid) - t0) / double(sysconf(_SC_CLK_TCK)) /
                     (double(clock.elapsed()) / 1000);
    return fig;
}

// Writes the console's class file with CRLF line ends, GBK-encoded. Seats are numbered from 1,
// while agentIp takes the 0-based agent index.
void writeIni(const QDir& home, int seats) {
    QString ini =
        QStringLiteral("[CLASS]\r\npassword=bench\r\nIP=0\r\nautologin=0\r\nstudent_count=%1\r\ngeSpeed=1\r\n"
                       "FaBaoSpeed=10\r\nDrawMouse=0\r\nCompressMode=0\r\n[STUDENT]\r\n")
            .arg(seats);
    for (int n = 1; n <= seats; ++n)
        ini += QStringLiteral("computer%1=PC%1\r\nIP%1=%2\r\n").arg(n).arg(SimProcess::agentIp(n - 1));
    QFile f(home.filePath(QStringLiteral("teacher.ini")));
    if (f.open(QIODevice::WriteOnly)) f.write(gbk::fromUnicode(ini));
    f.close();
    QFile::copy(QStringLiteral(TEACHER_RESOURCES "/back.bmp"), home.filePath(QStringLiteral("back.bmp")));
}

// Asks the process to end, then kills it if it hasn't finished after 5 s.
void stopProcess(QProcess& p) {
    if (p.state() == QProcess::NotRunning) return;
    p.terminate();
    if (!p.waitForFinished(5000)) p.kill();
    p.waitForFinished(5000);
}

// One FIGURES line per desktop, flushed at once so it shows up in order with the child processes'
// forwarded output.
void print(const char* desktop, const QString& size, const Figures& f) {
    std::printf("FIGURES desktop=%s size=%s latency_median_ms=%.1f latency_samples=%d full_fps=%.1f "
                "full_changes=%d idle_cpu_pct=%.2f\n",
                desktop, qPrintable(size), f.latencyMs, f.latencySamples, f.fullFps, f.fullChanges,
                f.idleCpuPct);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addOptions({{"size", "screen size", "WxH", "1920x1080"}});
    p.process(app);
    const QString size = p.value("size");
    // "1920x1080" gives 1920 and 1080. A value without an 'x' gives a height of 0.
    const int width = size.section('x', 0, 0).toInt(), height = size.section('x', 1, 1).toInt();
    const QString teacherPath = qEnvironmentVariable("LAB_TEACHER");
    QTemporaryDir dir;
    ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    SimProcess sim;
    // One agent only, which is index 0, the seed.
    if (teacherPath.isEmpty() || !sim.start(1)) {
        std::fprintf(stderr, "wayland-bench: needs LAB_TEACHER and student-sim: %s\n",
                     qPrintable(sim.error()));
        return 1;
    }
    const int seed = 0;
    QFile workload(dir.filePath(QStringLiteral("workload")));
    workload.open(QIODevice::WriteOnly);
    // Readable by others, so tail, running as the desktop's user, can follow the file.
    workload.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // Flushes after every write so tail -f sees each change without delay.
    auto write = [&](const QByteArray& bytes) {
        workload.write(bytes);
        workload.flush();
    };

    // ---- Wayland: the portal and PipeWire.
    QProcess desk;
    desk.setProcessChannelMode(QProcess::ForwardedChannels);
    desk.start(kDesktop, {QStringLiteral("up"), dir.path(), size});
    desk.waitForFinished(60000);
    if (desk.exitCode() != 0) {
        std::fprintf(stderr, "wayland-bench: no Wayland desktop here\n");
        // Exit code 77 from the script is passed on, so the run counts as skipped rather than
        // failed.
        return desk.exitCode() == 77 ? 77 : 1;
    }
    // Starts from a bare environment with only PATH, then adds each NAME=value line of the
    // desktop's env file. Lines with no '=', or with '=' first, are ignored.
    QProcessEnvironment env;
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    {
        QFile f(dir.filePath(QStringLiteral("env")));
        f.open(QIODevice::ReadOnly);
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.indexOf('=') > 0)
                env.insert(QString::fromUtf8(line.left(line.indexOf('='))),
                           QString::fromUtf8(line.mid(line.indexOf('=') + 1)));
    }
    const QString user = env.value(QStringLiteral("LAB_USER"));
    // setpriv sets the real and effective user and group to the desktop's user and drops
    // supplementary groups. It then execs the command, so processId() is the command's own pid.
    const QStringList asUser{QStringLiteral("--reuid"), user, QStringLiteral("--regid"), user,
                             QStringLiteral("--clear-groups")};
    QDir().mkpath(dir.filePath(QStringLiteral("home")));
    const QDir home(dir.filePath(QStringLiteral("home")));
    writeIni(home, 1);
    // The console, running as that user, has to be able to write into its home.
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), user, home.path()});
    QProcess term, teacher;
    term.setProcessEnvironment(env);
    // "-n +1" replays the file from its first byte. On X11, "-n 0" shows only bytes written after
    // tail starts.
    term.start(QStringLiteral("setpriv"),
               asUser + QStringList{QStringLiteral("foot"), QStringLiteral("tail"), QStringLiteral("-n"),
                                    QStringLiteral("+1"), QStringLiteral("-f"), workload.fileName()});
    QProcessEnvironment tenv = env;
    // The console captures the screen through the portal, so its own window is drawn offscreen.
    tenv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tenv.insert(QStringLiteral("TEACHER_LOCK_FILE"), home.filePath(QStringLiteral("lock")));
    tenv.insert(QStringLiteral("TEACHER_AUTO_BROADCAST"), QStringLiteral("normal"));
    teacher.setProcessEnvironment(tenv);
    teacher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    teacher.start(QStringLiteral("setpriv"),
                  asUser + QStringList{teacherPath, QStringLiteral("--home"), home.path(),
                                       QStringLiteral("--password"), QStringLiteral("bench")});
    // foot: about 8 x 17 pixels a cell at its default size.
    const int footCols = width / 8, footRows = height / 17;
    Figures wayland;
    // Any reply other than "none" means a first frame has reached the seed. The wait allows 60 s.
    bool ok = waitUntil(
        [&] {
            return sim.command(QStringLiteral("pixel 0 8 8")).value(0).section(' ', 2) !=
                   QLatin1String("none");
        },
        60000);
    if (ok) wayland = measure(sim, seed, teacher.processId(), write, footRows, footCols);
    stopProcess(teacher);
    stopProcess(term);
    // Stops the Wayland desktop before the X11 run starts.
    QProcess::execute(kDesktop, {QStringLiteral("down"), dir.path()});
    if (!ok) std::fprintf(stderr, "wayland-bench: the Wayland broadcast did not start\n");
    // Printed even when the broadcast never started, with the unmeasured defaults.
    print("wayland-portal", size, wayland);

    // ---- X11: the same workload through XShm on Xvfb.
    screen::fx::XvfbServer xvfb((size + QStringLiteral("x24")).toStdString());
    QProcessEnvironment xenv = QProcessEnvironment::systemEnvironment();
    xenv.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb.display()));
    // Removing the Wayland variables makes the console and xterm use the X display.
    xenv.remove(QStringLiteral("QT_QPA_PLATFORM"));
    xenv.remove(QStringLiteral("WAYLAND_DISPLAY"));
    xenv.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("x11"));
    const int xCols = width / 6, xRows = height / 13; // the "fixed" font
    term.setProcessEnvironment(xenv);
    term.start(QStringLiteral("xterm"),
               {QStringLiteral("-geometry"), QStringLiteral("%1x%2+0+0").arg(xCols).arg(xRows),
                QStringLiteral("-bg"), QStringLiteral("black"), QStringLiteral("-fg"),
                QStringLiteral("white"), QStringLiteral("-e"), QStringLiteral("tail"), QStringLiteral("-n"),
                QStringLiteral("0"), QStringLiteral("-f"), workload.fileName()});
    QDir().mkpath(dir.filePath(QStringLiteral("xhome")));
    const QDir xhome(dir.filePath(QStringLiteral("xhome")));
    writeIni(xhome, 1);
    xenv.insert(QStringLiteral("TEACHER_LOCK_FILE"), xhome.filePath(QStringLiteral("lock")));
    xenv.insert(QStringLiteral("TEACHER_AUTO_BROADCAST"), QStringLiteral("normal"));
    teacher.setProcessEnvironment(xenv);
    // On X11 the console runs as the current user, without setpriv.
    teacher.start(teacherPath, {QStringLiteral("--home"), xhome.path(), QStringLiteral("--password"),
                                QStringLiteral("bench")});
    Figures x11;
    ok = waitUntil(
        [&] {
            return sim.command(QStringLiteral("pixel 0 8 8")).value(0).section(' ', 2) !=
                   QLatin1String("none");
        },
        60000);
    // The console's window covers the terminal until the broadcast hides it.
    if (ok) {
        write(wholeScreen(0x204060, xRows, xCols, 0));
        x11 = measure(sim, seed, teacher.processId(), write, xRows, xCols);
    }
    stopProcess(teacher);
    stopProcess(term);
    if (!ok) std::fprintf(stderr, "wayland-bench: the X11 broadcast did not start\n");
    print("x11-xshm", size, x11);
    // Exits 0 even when a desktop's broadcast failed. That failure shows only on stderr and in the
    // figures.
    return 0;
}
