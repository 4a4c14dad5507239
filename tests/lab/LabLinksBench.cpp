// Headless driver of bench/lab-links.sh: the console core against 100
// simulated agents in the namespace lab. Prints figures; asserts nothing about time.
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <memory>

namespace W = CommandWords;
using CommandEnvelope::build;

namespace {

constexpr int Seats = 100;

// The loop checks done before the deadline, so a condition already true returns at once. Events
// are processed in slices of at most 5 ms so that socket signals are delivered between checks.
bool waitUntil(const std::function<bool()>& done, int boundMs = 60000) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Computer names are zero-padded to three digits, PC001 to PC100. Without addresses, a seat has
// only its name and must be reached through discovery.
void makeClass(StudentRoster& roster, bool withAddresses) {
    std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
    for (int k = 0; k < Seats; ++k) {
        seats[size_t(k)].computer = QStringLiteral("PC%1").arg(k + 1, 3, 10, QLatin1Char('0')).toLatin1();
        if (withAddresses) seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
    }
    roster.reset(Seats, seats);
}

// It returns 1, so main can hand the result straight back as its exit status.
int fail(const char* what) {
    std::fprintf(stderr, "lab-links: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    SimProcess sim;
    if (!sim.start(Seats)) return fail(qPrintable(sim.error()));
    for (int k = 0; k < Seats; ++k)
        sim.command(QStringLiteral("autoreply %1 off").arg(k));

    // 1. Connect by address (F5) until every icon is online.
    StudentRoster byIp;
    makeClass(byIp, true);
    auto links = std::make_unique<ClassroomLinks>(byIp, dialogs, dir.filePath("teacher.ini"));
    // The timer starts before the click, so the F5 figure covers the whole connect, up to the last
    // seat online.
    QElapsedTimer t;
    t.start();
    links->MenuItem25Click();
    if (!waitUntil([&] { return byIp.loggedInCount() == Seats; }))
        return fail("F5: not all seats came online");
    const qint64 f5 = t.elapsed();
    std::printf("F5 connect by IP: %d agents online after %lld ms (agents linked: %d)\n", Seats, f5,
                sim.linkedCount());

    // 2. Dynamic addresses: the agents announce, the console answers and connects by name.
    links.reset();
    StudentRoster byName;
    makeClass(byName, false);
    links = std::make_unique<ClassroomLinks>(byName, dialogs, dir.filePath("teacher.ini"));
    if (!links->openDiscovery()) return fail("discovery sockets did not open");
    // The result is ignored: the wait only gives the agents up to 10 s to drop their old links
    // before the timing starts.
    waitUntil([&] { return sim.linkedCount() == 0; }, 10000);
    t.restart();
    sim.command("announce all");
    if (!waitUntil([&] { return byName.loggedInCount() == Seats; }))
        return fail("auto-login: not all seats online");
    const qint64 autologin = t.elapsed();
    std::printf("Auto-login: %d announcing agents online after %lld ms "
                "(the class window's old hint: about 13 s for 60 machines)\n",
                Seats, autologin);

    // 3. One command to 100 selected seats, with the lock command's 1 ms pause per seat.
    sim.command("clear all");
    byName.selectAll();
    const QByteArray command = build(W::LockStudent(), "bench");
    ClassroomLinks::LoopOptions o;
    o.pause = ClassroomLinks::SeatPause::Sleep1;
    t.restart();
    const int sent = links->SendToSelected(command, o);
    // Each link's queue is flushed with a 5 s bound, so the fan-out time includes the bytes
    // actually leaving, not just being queued.
    for (int k = 0; k < Seats; ++k)
        links->link(k).FlushQueue(5000);
    const qint64 fanout = t.elapsed();
    int exact = 0;
    // Only the last seat is waited on. The count after it compares each agent's bytes with a
    // single copy, so a doubled or missing command counts as a miss.
    if (!waitUntil([&] { return sim.linkBytes(Seats - 1) == command; }, 20000))
        return fail("fan-out not received");
    for (int k = 0; k < Seats; ++k)
        exact += sim.linkBytes(k) == command ? 1 : 0;
    std::printf("Fan-out: one command to %d selected seats in %lld ms; agents with exactly one copy: %d/%d\n",
                sent, fanout, exact, Seats);
    if (!dialogs.log.isEmpty()) std::printf("dialogs shown: %s\n", qPrintable(dialogs.log.join(" | ")));
    std::printf("RESULT f5_100_ms=%lld autologin_100_ms=%lld fanout_100_ms=%lld\n", f5, autologin, fanout);
    // The exit status is 0 only when all 100 agents got exactly one copy. The times are printed
    // but never judged.
    return exact == Seats ? 0 : 1;
}
