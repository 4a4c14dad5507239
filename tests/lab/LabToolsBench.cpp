// Headless driver of bench/lab-tools.sh: the cinema's play command to 100
// simulated agents, one agent reading a 100 MB film through the share against
// a plain TCP copy of the same file over the lab network, and the process
// viewer showing 10 000 entries. Prints figures; asserts nothing about time.
#include "PrivateSamba.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "commands/ClassroomTools.h"
#include "commands/ProcessViewer.h"
#include "commands/cinema/TTmovieF.h"
#include "platform/MediaPlayer.h"
#include "platform/share/SambaUserShares.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>

namespace {

constexpr int Seats = 100;
constexpr qint64 FilmBytes = 100LL * 1024 * 1024;

// Polls `done` and runs pending Qt events in slices of up to 5 ms, with a 200 µs sleep between
// tries, so sockets and timers on this thread keep moving while it waits; it returns false once
// `boundMs` (two minutes by default) passes without `done` becoming true.
bool waitUntil(const std::function<bool()>& done, int boundMs = 120000) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// A media player that plays nothing: the cinema window gets a fresh empty widget as its video
// area, and zero for position and duration, so no film is decoded or shown during the run.
struct SilentPlayer : MediaPlayer {
    QWidget* videoWidget() override { return new QWidget; }
    void setFileName(const QString&) override {}
    double currentPosition() const override { return 0; }
    void setCurrentPosition(double) override {}
    double duration() const override { return 0; }
    void setPlayCount(int) override {}
    void setFullScreen() override {}
    void play() override {}
    void pause() override {}
    void stop() override {}
    QString errorText() const override { return {}; }
    bool isPlaying() const override { return false; }
};

// Reports a setup failure on stderr and gives `main` its exit code of 1.
int fail(const char* what) {
    std::fprintf(stderr, "lab-tools: %s\n", what);
    return 1;
}

// Reads the whole file from the console over TCP inside the agents' namespace; returns ms or -1.
qint64 plainCopyMs(const QString& film) {
    // Port 0 lets the system choose a free port, and the script below connects to that port and
    // the server's address.
    QTcpServer server;
    if (!server.listen(QHostAddress(qEnvironmentVariable("LAB_CONSOLE_IP")), 0)) return -1;
    QProcess reader;
    const QString script = QStringLiteral("import socket,sys\n"
                                          "s=socket.create_connection(('%1',%2))\n"
                                          "n=0\n"
                                          "while True:\n"
                                          "  b=s.recv(1<<20)\n"
                                          "  if not b: break\n"
                                          "  n+=len(b)\n"
                                          "print(n)\n")
                               .arg(server.serverAddress().toString())
                               .arg(server.serverPort());
    // The clock starts before the reader process is launched, so this figure includes starting `ip
    // netns exec` and Python, just as the share figure includes smbclient's start.
    QElapsedTimer t;
    t.start();
    reader.start("ip", {"netns", "exec", qEnvironmentVariable("LAB_AGENT_NS"), "python3", "-c", script});
    // The reader has 20 s to connect, and without a connection the result is -1.
    if (!server.waitForNewConnection(20000)) return -1;
    QTcpSocket* peer = server.nextPendingConnection();
    QFile f(film);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    while (!f.atEnd()) {
        peer->write(f.read(1 << 20));
        // Reads are 1 MiB each, and writing blocks whenever more than 4 MiB is still unsent, so
        // the queue in the socket stays bounded.
        while (peer->bytesToWrite() > (4 << 20))
            peer->waitForBytesWritten(1000);
    }
    while (peer->bytesToWrite() > 0)
        peer->waitForBytesWritten(1000);
    // The reader sees the end of the stream only after this disconnect, which comes after the last
    // queued byte; its loop then ends and it prints its count.
    peer->disconnectFromHost();
    reader.waitForFinished(120000);
    const qint64 ms = t.elapsed();
    // The count must equal the file size, 104 857 600 bytes; a short or failed read gives -1
    // rather than a time.
    if (reader.readAllStandardOutput().trimmed().toLongLong() != f.size()) return -1;
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    SimProcess sim;
    PrivateSamba samba;
    if (!PrivateSamba::toolsPresent()) return fail("samba, smbclient or setpriv missing");
    if (!samba.prepare() || !samba.startServer(qEnvironmentVariable("LAB_CONSOLE_IP")))
        return fail(qPrintable(samba.error()));
    if (!sim.start(Seats)) return fail(qPrintable(sim.error()));
    // Autoreply is switched off for agents 1 to 99; agent 0 keeps whatever the simulator starts
    // with.
    for (int k = 1; k < Seats; ++k)
        sim.command(QStringLiteral("autoreply %1 off").arg(k));

    StudentRoster roster;
    std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
    for (int k = 0; k < Seats; ++k) {
        // Names are zero-padded to three digits, so seat 0 is PC001 and seat 99 is PC100.
        seats[size_t(k)].computer = QStringLiteral("PC%1").arg(k + 1, 3, 10, QLatin1Char('0')).toLatin1();
        seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
    }
    roster.reset(Seats, seats);
    roster.ipLookupPause = nullptr;
    ClassroomLinks links(roster, dialogs, dir.filePath("teacher.ini"));
    links.pause = [](int) {};
    links.MenuItem25Click();
    // Timing starts only after all 100 seats have logged in.
    if (!waitUntil([&] { return roster.loggedInCount() == Seats; })) return fail("not all seats came online");

    const QString film = samba.filmsDir() + "/film.mpg";
    {
        QFile f(film);
        if (!f.open(QIODevice::WriteOnly)) return fail("cannot write the film");
        QByteArray block(1 << 20, 'm');
        // One hundred writes of a 1 MiB block of 'm' fill exactly `FilmBytes`.
        for (qint64 left = FilmBytes; left > 0; left -= block.size())
            f.write(block);
        f.close();
        // Group and others get read permission, so a reader other than the owner can open the film
        // through the share.
        QFile::setPermissions(film, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadOther | QFileDevice::ReadGroup);
    }

    SambaUserShares shares(samba.config());
    ToolContext context(roster, dialogs, links);
    context.computerName = [] { return QByteArray("ROOM-T"); };
    qint64 playUs = -1, fetchMs = -1;
    // The cinema window is handed to `runModal` instead of being shown; all the timed steps run
    // inside it while the window exists.
    context.runModal = [&](QDialog& d) {
        auto& w = static_cast<TTmovieF&>(d);
        // The film to seat 0 only; its agent reads it through the share.
        for (int k = 1; k < Seats; ++k)
            roster.setSelected(k, false);
        dialogs.fileAnswers = {film};
        QElapsedTimer t;
        t.start();
        w.Button1Click();
        // Done as soon as agent 0 has logged any record on channel 'F'; the loop below prints
        // those records.
        auto got = [&] {
            for (const SimRecord& r : sim.log(0))
                if (r.channel == 'F') return true;
            return false;
        };
        if (waitUntil(got)) fetchMs = t.elapsed();
        for (const SimRecord& r : sim.log(0))
            if (r.channel == 'F') std::printf("agent 0 fetched: %s\n", r.bytes.constData());
        // "播放" to every seat: the time until the last seat's command has left.
        roster.selectAll();
        t.restart();
        w.Button2Click();
        // Dividing by 1000 turns nanoseconds into microseconds, so 2 500 000 ns prints as 2500 us.
        playUs = t.nsecsElapsed() / 1000;
        // The quit follows once every seat has read the play, as a teacher's next click would.
        const QByteArray play = CommandEnvelope::build(CommandWords::CinemaPlay(), "1");
        // The wait's result isn't checked, so if it times out the run still goes on to the quit.
        waitUntil([&] {
            for (int k = 0; k < Seats; ++k)
                if (!sim.linkBytes(k).endsWith(play)) return false;
            return true;
        });
        w.Button7Click();
    };
    Cinema::Platform platform;
    platform.shares = &shares;
    platform.makePlayer = [] { return std::make_unique<SilentPlayer>(); };
    platform.pause = [](int) {};
    ClassroomTools tools(context, platform);
    roster.selectAll();
    // Opens the cinema, which runs the `runModal` lambda above; `playUs` and `fetchMs` stay -1 if
    // it never runs.
    tools.cinema.CustomItem5Click();
    const qint64 copyMs = plainCopyMs(film);
    std::printf("play command to %d seats left in %lld us\n", Seats, playUs);
    std::printf(
        "100 MB through the share (smbclient as guest, incl. its start): %lld ms; plain TCP copy: %lld ms\n",
        fetchMs, copyMs);

    // The process viewer with 10 000 entries, from the reply to the list painted.
    QList<QByteArray> entries;
    for (int i = 0; i < 10000; ++i)
        entries << "process" + QByteArray::number((i * 7919) % 10000) + ".exe";
    QElapsedTimer t;
    t.start();
    Tjingchengf viewer(context);
    viewer.setEntries(entries);
    viewer.show();
    // The repaint paints the list at once, and `processEvents` handles what is still queued before
    // the clock is read.
    viewer.ListBox1->repaint();
    QCoreApplication::processEvents();
    const qint64 viewerMs = t.elapsed();
    std::printf("process viewer: 10000 entries shown in %lld ms\n", viewerMs);
    // The ratio is share time over copy time, so 3000 ms against 1500 ms prints 2.00; it is -1
    // when the copy failed or took 0 ms.
    std::printf("RESULT play_100_us=%lld share_100mb_ms=%lld copy_100mb_ms=%lld share_copy_ratio=%.2f "
                "viewer_10000_ms=%lld\n",
                playUs, fetchMs, copyMs, copyMs > 0 ? double(fetchMs) / double(copyMs) : -1.0, viewerMs);
    return 0;
}
