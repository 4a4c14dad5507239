// Driver of bench/viewing.sh: the console core against 30 simulated agents in
// the namespace lab, each showing a 1024x768 desktop-like picture. Prints one
// FIGURES line; asserts nothing about time.
//   monitor_ms   median time to fetch and show one picture (F1 to drawn)
//   rounds_ms    of that, the time spent waiting for the agent's next block
//                after each "开始监看" (the 1024-byte request rounds)
//   size_reply_ms of that, F1 to the size reply read
//   transfer_ms  of that, F1 to the last byte read (the rest is decode and draw)
//   floor_ms     the same compressed bytes over a plain TCP read loop, plus
//                inflate and draw (loopback in the console's namespace)
//   wall_30_s    one full round of the class wall over the 30 seats
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "base/IniFile.h"
#include "protocol/ClassroomLinks.h"
#include "roster/StudentRoster.h"
#include "screen/BmpWriter.h"
#include "screen/FrameCompressor.h"
#include "screen/FrameDecoder.h"
#include "viewing/ClassWall.h"
#include "viewing/Monitoring.h"
#include "viewing/TPingMuf.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Seats = 30;
constexpr int Pictures = 15;

bool waitUntil(const std::function<bool()>& done, int boundMs = 60000) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int fail(const char* what) {
    std::fprintf(stderr, "viewing-bench: %s\n", what);
    return 1;
}

// A desktop: flat areas, windows, lines of text-like marks.
QImage desktop(int seed) {
    QImage image(1024, 768, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor(58, 110, 165));
    for (int w = 0; w < 3; ++w) {
        const QRect r(60 + w * 220 + seed % 7 * 5, 50 + w * 150, 520, 380);
        p.fillRect(r, Qt::white);
        p.fillRect(r.x(), r.y(), r.width(), 24, QColor(0, 84, 227));
        for (int y = r.y() + 34; y < r.bottom() - 10; y += 14)
            for (int x = r.x() + 8; x < r.right() - 40; x += 7 + (x * 31 + y * 17 + seed) % 9)
                p.fillRect(x, y, 5, 9, QColor(20, 20, 20));
    }
    p.fillRect(0, 738, 1024, 30, QColor(200, 200, 200));
    return image;
}

QByteArray compressed(const QImage& image) {
    screen::Picture pic;
    pic.reset(image.width(), image.height(), 32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            pic.setRgb(x, y, image.pixel(x, y) & 0xFFFFFF);
    std::vector<std::uint8_t> bmp;
    screen::writeBmp(pic, bmp);
    screen::FrameCompressor c;
    const std::vector<std::uint8_t> z = c.compress(bmp.data(), bmp.size());
    return QByteArray(reinterpret_cast<const char*>(z.data()), qsizetype(z.size()));
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The floor: the bytes written at once by a thread, read by a plain blocking
// loop, inflated, decoded and drawn on a screen-sized picture.
double floorMs(const QByteArray& bytes) {
    std::vector<double> times;
    for (int run = 0; run < Pictures; ++run) {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0 ||
            getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return -1;
        const int client = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
        const int peer = accept(listener, nullptr, nullptr);
        QElapsedTimer t;
        t.start();
        std::thread sender([peer, &bytes] {
            qsizetype at = 0;
            while (at < bytes.size()) {
                const ssize_t n = send(peer, bytes.constData() + at, size_t(bytes.size() - at), 0);
                if (n <= 0) break;
                at += n;
            }
        });
        std::vector<std::uint8_t> got(size_t(bytes.size()));
        size_t have = 0;
        while (have < got.size()) {
            const ssize_t n = recv(client, got.data() + have, got.size() - have, 0);
            if (n <= 0) break;
            have += size_t(n);
        }
        sender.join();
        screen::FrameDecoder decoder;
        screen::FrameDecoder::DrawResult result;
        const QImage shown = decoder.decodePicture(got.data(), have, result);
        QImage screen(1024, 768, QImage::Format_RGB32);
        QPainter(&screen).drawImage(0, 0, shown);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
        close(peer);
        close(client);
        close(listener);
        if (shown.isNull()) return -1;
    }
    return median(times);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    SimProcess sim;
    if (!sim.start(Seats)) return fail(qPrintable(sim.error()));
    std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
    for (int k = 0; k < Seats; ++k) {
        seats[size_t(k)].computer = QStringLiteral("PC%1").arg(k + 1, 2, 10, QLatin1Char('0')).toLatin1();
        seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
        const QString png = dir.filePath(QStringLiteral("d%1.png").arg(k));
        desktop(k).save(png);
        sim.command(QStringLiteral("monpic %1 %2").arg(k).arg(png));
    }
    StudentRoster roster;
    roster.reset(Seats, seats);
    roster.ipLookupPause = nullptr;
    IniFile(dir.filePath("teacher.ini")).writeString("CLASS", "autologin", "0");
    ClassroomLinks links(roster, dialogs, dir.filePath("teacher.ini"));
    links.MenuItem25Click();
    if (!waitUntil([&] { return roster.loggedInCount() == Seats; })) return fail("seats did not log in");

    // 1. One seat watched: F1 to the picture drawn, and the request rounds in it.
    viewing::Monitoring monitoring(roster, links, dialogs);
    monitoring.screenRect = [] { return QRect(0, 0, 1024, 768); };
    QElapsedTimer clock;
    clock.start();
    qint64 askedAt = -1;
    double roundsMs = 0;
    const auto serve = links.onMonitorData;
    links.onMonitorData = [&](TEventSocket& link) {
        if (askedAt >= 0) {
            roundsMs += double(clock.nsecsElapsed() - askedAt) / 1e6;
            askedAt = -1;
        }
        const int before = monitoring.transfer().reads();
        serve(link);
        if (monitoring.transfer().reads() > before && monitoring.transfer().MonitorReceiving &&
            monitoring.transfer().received() % 1024 == 0)
            askedAt = clock.nsecsElapsed();
    };
    qint64 doneAt = 0;
    // Before the window's own handler (connected when it opens), which decodes and draws.
    QObject::connect(&monitoring, &viewing::Monitoring::pictureDone, [&] { doneAt = clock.nsecsElapsed(); });
    qint64 sizeAt = 0;
    const auto reply = links.onMonitorReply;
    links.onMonitorReply = [&](const QByteArray& argument) {
        sizeAt = clock.nsecsElapsed();
        reply(argument);
    };
    roster.setSelected(0, true);
    monitoring.SpeedButton12Click();
    viewing::TPingMuf* w = monitoring.window();
    if (!w || !waitUntil([&] { return w->picturesShown() == 1; })) return fail("no first picture");
    std::vector<double> times, rounds, transfers, sizes;
    for (int k = 0; k < Pictures; ++k) {
        const int shown = w->picturesShown();
        roundsMs = 0;
        const qint64 start = clock.nsecsElapsed();
        w->N5Click();
        if (!waitUntil([&] { return w->picturesShown() > shown; })) return fail("picture did not come");
        times.push_back(double(clock.nsecsElapsed() - start) / 1e6);
        transfers.push_back(double(doneAt - start) / 1e6);
        sizes.push_back(double(sizeAt - start) / 1e6);
        rounds.push_back(roundsMs);
    }
    const int requests = monitoring.transfer().reads();
    w->N3Click();
    links.onMonitorData = serve;
    links.onMonitorReply = reply;
    waitUntil([&] { return monitoring.window() == nullptr; }, 5000);
    const QByteArray bytes = compressed(desktop(0));
    const double floor = floorMs(bytes);
    const double monitor = median(times);

    // 2. The wall over all 30 seats.
    viewing::ClassWall wall(roster, links);
    wall.roundPauseMs = 0;
    std::vector<qint64> roundEnds;
    QObject::connect(&wall, &viewing::ClassWall::roundDone,
                     [&](int) { roundEnds.push_back(clock.elapsed()); });
    const qint64 opened = clock.elapsed();
    wall.open();
    if (!waitUntil([&] { return roundEnds.size() >= 3; }, 120000)) return fail("wall rounds did not finish");
    int shownTiles = 0;
    for (int k = 0; k < Seats; ++k) {
        // The next round may have begun: a tile being fetched keeps its last picture.
        const viewing::ClassWall::Tile& tile = wall.tile(k);
        if (tile.state == viewing::ClassWall::TileState::Shown ||
            (tile.state == viewing::ClassWall::TileState::Fetching && !tile.picture.isNull()))
            ++shownTiles;
        else
            std::fprintf(stderr, "viewing-bench: seat %d: %s\n", k,
                         qPrintable(viewing::ClassWall::stateText(tile.state)));
    }
    wall.close();
    const double first = double(roundEnds[0] - opened) / 1000;
    const double wall30 = double(roundEnds[2] - roundEnds[1]) / 1000;

    std::printf("FIGURES picture_bytes=%lld reads=%d monitor_ms=%.1f rounds_ms=%.1f rounds_share=%.2f "
                "size_reply_ms=%.1f transfer_ms=%.1f floor_ms=%.2f monitor_ratio=%.1f wall_first_s=%.2f "
                "wall_30_s=%.2f tiles_shown=%d\n",
                static_cast<long long>(bytes.size()), requests, monitor, median(rounds),
                monitor > 0 ? median(rounds) / monitor : 0, median(sizes), median(transfers), floor,
                floor > 0 ? monitor / floor : 0, first, wall30, shownTiles);
    std::fflush(stdout);
    return 0;
}
