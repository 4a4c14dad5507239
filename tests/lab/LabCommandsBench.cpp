// Headless driver of bench/lab-commands.sh: lock 100 selected seats and wake
// 100 switched-off seats in the namespace lab, with the commands' own pauses
// (a 1 ms sleep per locked seat; PumpFor 3 ms once and after every wake
// packet). Prints figures; asserts nothing about time.
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "base/Gbk.h"
#include "commands/LockCommands.h"
#include "commands/PowerCommands.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTemporaryDir>
#include <cstdio>

namespace W = CommandWords;
using CommandEnvelope::build;

namespace {

// Sizes the simulator, the roster and every exact-count check below; the wake floor printed later
// is 3 × (100 + 1) = 303 ms.
constexpr int Seats = 100;

// Polls `done` while running the event loop in slices of at most 5 ms, so sockets and timers make
// progress. `done` is checked before the deadline, so a condition that is already true returns
// true at once, and false comes only once `boundMs` (60 s by default) has passed.
bool waitUntil(const std::function<bool()>& done, int boundMs = 60000) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Writes the reason to stderr and returns 1, so `main` can hand it straight back as the exit
// status.
int fail(const char* what) {
    std::fprintf(stderr, "lab-commands: %s\n", what);
    return 1;
}

// The MAC the simulator gives agent k: 00.16.3E and the low three bytes of its address.
QByteArray macOf(int k) {
    const quint32 ip = QHostAddress(SimProcess::agentIp(k)).toIPv4Address();
    return QStringLiteral("00.16.3E.%1.%2.%3")
        .arg(ip >> 16 & 0xff, 2, 16, QLatin1Char('0'))
        .arg(ip >> 8 & 0xff, 2, 16, QLatin1Char('0'))
        .arg(ip & 0xff, 2, 16, QLatin1Char('0'))
        .toUpper()
        .toLatin1();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    SimProcess sim;
    if (!sim.start(Seats)) return fail(qPrintable(sim.error()));
    sim.command("autoreply all off");

    StudentRoster roster;
    std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
    for (int k = 0; k < Seats; ++k) {
        // Computer names are padded to three digits: seat 0 is PC001 and seat 99 is PC100.
        seats[size_t(k)].computer = QStringLiteral("PC%1").arg(k + 1, 3, 10, QLatin1Char('0')).toLatin1();
        seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
        seats[size_t(k)].mac = macOf(k);
    }
    roster.reset(Seats, seats);
    roster.ipLookupPause = nullptr;
    ClassroomLinks links(roster, dialogs, dir.filePath("teacher.ini")); // the real 1 ms sleep
    CommandContext context{roster, dialogs, links, dir.filePath("teacher.ini"), nullptr};
    LockCommands lock(context);
    PowerCommands power(context);

    links.MenuItem25Click();
    if (!waitUntil([&] { return roster.loggedInCount() == Seats; })) return fail("not all seats came online");
    // Empties the agents' recorded bytes after login, so each seat's link bytes can later be
    // compared exactly with a single lock envelope.
    sim.command("clear all");
    roster.selectAll();

    // 1. Lock 100 selected seats.
    const QByteArray text = gbk::fromUnicode(QStringLiteral("请注意，开始上课了！"));
    const QByteArray locked = build(W::LockStudent(), text);
    QElapsedTimer t;
    t.start();
    const int sent = lock.lock(text);
    const qint64 lockLoop = t.elapsed();
    // Waits only on the last seat. Because the comparison is exact equality, a duplicate copy
    // there would keep it waiting until the 20 s bound and fail.
    if (!waitUntil([&] { return sim.linkBytes(Seats - 1) == locked; }, 20000))
        return fail("lock not received");
    const qint64 lockAll = t.elapsed();
    int exactLock = 0;
    for (int k = 0; k < Seats; ++k)
        exactLock += sim.linkBytes(k) == locked && roster.icon(k) == SeatIcon::Locked ? 1 : 0;
    std::printf("Lock: %d seats in %lld ms (send loop, of which >= %d ms are the 1 ms sleeps), "
                "last agent had it after %lld ms; agents with exactly one copy: %d/%d\n",
                sent, lockLoop, Seats, lockAll, exactLock, Seats);

    // 2. Switch every machine off, then wake them all.
    sim.command("off all");
    // Wake is sent only once the roster sees no logged-in seat, so every link is closed first.
    if (!waitUntil([&] { return roster.loggedInCount() == 0; })) return fail("links did not close");
    t.restart();
    const int woken = power.wake();
    const qint64 wakeLoop = t.elapsed();
    if (!waitUntil([&] { return sim.wakes().size() >= Seats; }, 20000)) return fail("wake packets not heard");
    int exactWake = 0;
    for (int k = 0; k < Seats; ++k) {
        int copies = 0;
        for (const SimRecord& r : sim.log(k))
            copies += r.channel == 'W' ? 1 : 0;
        // An agent counts only with exactly one 'W' record, so both a missing packet and a
        // duplicate leave it out.
        exactWake += copies == 1 ? 1 : 0;
    }
    std::printf("Wake: %d packets in %lld ms (of which >= %d ms are PumpFor 3 ms, once and per seat); "
                "datagrams heard: %lld; agents with exactly one packet: %d/%d\n",
                woken, wakeLoop, 3 * (Seats + 1), qint64(sim.wakes().size()), exactWake, Seats);
    if (!dialogs.log.isEmpty()) std::printf("dialogs shown: %s\n", qPrintable(dialogs.log.join(" | ")));
    std::printf("RESULT lock_100_ms=%lld wake_100_ms=%lld lock_exact=%d wake_exact=%d\n", lockLoop, wakeLoop,
                exactLock, exactWake);
    // The exit status depends only on the two exact counts, never on the measured times.
    return exactLock == Seats && exactWake == Seats ? 0 : 1;
}
