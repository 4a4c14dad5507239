// Headless driver of bench/tutor-fps.sh: a tutoring session of the console
// core with one simulated student whose 1024x768 screen changes fully from
// frame to frame. Prints figures; asserts nothing about time.
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "base/IniFile.h"
#include "platform/FakeInputInjector.h"
#include "protocol/ClassroomLinks.h"
#include "roster/StudentRoster.h"
#include "viewing/Tutoring.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Pumps the Qt event loop in slices of up to 5 ms until done() holds, and returns false once
// boundMs passes without it; a predicate that never holds just keeps events flowing for the whole
// bound.
bool waitUntil(const std::function<bool()>& done, int boundMs) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

int fail(const char* what) {
    std::fprintf(stderr, "tutor-fps: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // With no argument the run lasts 10 seconds; a zero, negative or non-numeric argument gives 1,
    // since atoi returns 0 for text.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    ScriptedDialogs dialogs;
    FakeInputInjector injector;
    SimProcess sim;
    if (!sim.start(1)) return fail(qPrintable(sim.error()));
    sim.command("tutorsize 0 1024 768");
    std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
    seats[0].computer = "PC01";
    seats[0].ip = SimProcess::agentIp(0).toLatin1();
    StudentRoster roster;
    roster.reset(1, seats);
    roster.ipLookupPause = nullptr;
    IniFile(dir.filePath("teacher.ini")).writeString("CLASS", "autologin", "0");
    ClassroomLinks links(roster, dialogs, dir.filePath("teacher.ini"));
    viewing::Tutoring tutoring(roster, links, dialogs, injector);
    tutoring.screenRect = [] { return QRect(0, 0, 1024, 768); };
    links.MenuItem25Click();
    // Nothing can be tutored until the roster counts the agent as logged in, so 30 seconds without
    // that ends the run.
    if (!waitUntil([&] { return roster.loggedInCount() == 1; }, 30000))
        return fail("the agent did not connect");
    roster.setSelected(0, true);
    tutoring.SpeedButton2Click();
    if (!waitUntil([&] { return tutoring.framesDrawn() >= 2; }, 30000)) return fail("no frames arrived");
    // Counting starts after the first two frames, so the session's start-up is not part of the
    // rate.
    const int first = tutoring.framesDrawn();
    QElapsedTimer clock;
    clock.start();
    // The predicate never holds, so this only keeps frames arriving and being drawn for the
    // measured seconds.
    waitUntil([] { return false; }, seconds * 1000);
    const double elapsed = double(clock.elapsed()) / 1000.0;
    // For example, 250 frames over 10.0 seconds print tutor_fps=25.0.
    const int frames = tutoring.framesDrawn() - first;
    const QStringList stat = sim.command("tutorstat 0");
    std::printf("FIGURES tutor_fps=%.1f frames=%d seconds=%.1f dropped=%d size=1024x768 %s\n",
                double(frames) / elapsed, frames, elapsed, tutoring.framesDropped(),
                qPrintable(stat.value(0)));
    std::fflush(stdout);
    tutoring.closeViewer();
    return 0;
}
