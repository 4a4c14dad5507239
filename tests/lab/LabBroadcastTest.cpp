// The screen broadcast against simulated agents in the namespace lab: the
// words each agent receives, the pacing by the seed, and the receivers'
// pictures against the teacher's screen. Run through run-lab.sh.
#include "../unit/screen/ScreenTestSupport.h"
#include "LabWait.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "base/Gbk.h"
#include "base/IniFile.h"
#include "broadcast/ScreenBroadcast.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <random>

using gbk::operator""_gbk;
namespace W = CommandWords;
using broadcast::ScreenBroadcast;
using CommandEnvelope::build;

namespace {

using lab::waitUntil;

// Dispatches events for ms milliseconds (to see that something does NOT happen).
void runFor(int ms) {
    // The predicate never holds, so this always waits the full ms while dispatching events, and
    // the result of waitUntil is ignored.
    waitUntil([] { return false; }, ms);
}

// A screen of flat blocks, as desktops are (compressible, unlike noise).
void paintBlocks(screen::Picture& p, std::mt19937& rng, int left, int top, int w, int h) {
    // The region is cut into tiles 24 wide and 16 high, and min clips the last row and column at
    // the region's edge. For the 200 x 150 region at (100, 60), the columns start at 100, 124 and
    // so on up to 292, nine in all, and the last one is 8 wide. The rows start at 60 and go up to
    // 204, ten in all, and the last one is 6 high.
    for (int y = top; y < top + h; y += 16)
        for (int x = left; x < left + w; x += 24) {
            // One rng draw per tile, masked to 24 bits. The fixture seeds rng with a fixed value,
            // so every run paints the same pictures, and each later call paints new colours
            // because the generator has moved on.
            const std::uint32_t c = rng() & 0xFFFFFF;
            for (int yy = y; yy < std::min(y + 16, top + h); ++yy)
                for (int xx = x; xx < std::min(x + 24, left + w); ++xx)
                    p.setRgb(xx, yy, c);
        }
}

// Each test builds a class of seats, the links, a broadcast wired to a fake grabber and desktop
// hooks, and a process of simulated agents. The tests then drive the teacher's menu and timer
// entry points directly.
class LabBroadcast : public ::testing::Test {
protected:
    // QCoreApplication keeps argc and argv by reference, so they are statics that outlive this
    // call. The instance check makes sure one application object is created at most once per
    // process.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "lab";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    // n seats with the agents' addresses, all connected; a 640 x 480 screen.
    void makeClass(int n, int width = 640, int height = 480) {
        // Seats from n up to MaxSeats stay value-initialised and hold no computer or address.
        std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
        for (int k = 0; k < n; ++k) {
            // Computer names are zero-padded to two digits: k = 0 gives PC01 and k = 9 gives PC10.
            seats[size_t(k)].computer = QStringLiteral("PC%1").arg(k + 1, 2, 10, QLatin1Char('0')).toLatin1();
            seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
        }
        roster.reset(n, seats);
        roster.ipLookupPause = nullptr;
        ASSERT_TRUE(dir.isValid());
        // autologin is written as 0 before ClassroomLinks reads the ini, so the class channels
        // start closed. The first test relies on this when it checks that the broadcast opened
        // them.
        IniFile(ini()).writeString("CLASS", "autologin", "0");
        links = std::make_unique<ClassroomLinks>(roster, dialogs, ini());
        // The real pauses: they keep two words apart on a link (one read is one message).
        grabber.screen.reset(width, height, 32);
        // The whole screen is painted before the broadcast exists, so even the first frame has
        // content to compare.
        paintBlocks(grabber.screen, rng, 0, 0, width, height);
        b = std::make_unique<ScreenBroadcast>(roster, *links, dialogs, ini(), grabber);
        // The settings window is replaced by a hook that records the mode text and, unless
        // pressStart was cleared, presses start with the fixture's settings. Tests therefore
        // change settings, fullFrameEvery5s or pressStart before choosing a mode.
        b->desk.runSettingsWindow = [this](ScreenBroadcast& sb, const QString& mode) {
            modeTexts << mode;
            if (pressStart) sb.startPressed(settings, fullFrameEvery5s);
        };
        b->desk.setTrayHint = [this](const QString& h) { hint = h; };
        // The assignment's value is returned, so registering the slide key always reports success
        // and sets slideKey.
        b->desk.registerSlideKey = [this] { return slideKey = true; };
        b->desk.unregisterSlideKey = [this] { slideKey = false; };
        // The agents start only after the broadcast is built, and autoreply is switched off on
        // every one of them.
        ASSERT_TRUE(sim.start(n)) << sim.error().toStdString();
        for (int k = 0; k < n; ++k)
            sim.command(QStringLiteral("autoreply %1 off").arg(k));
    }
    // The wait succeeds only at exactly `online` logged-in seats, so callers pass the number of
    // agents that are left on.
    void connectAll(int online) {
        links->MenuItem25Click();
        ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == online; }));
    }
    // Chooses the mode, presses start, and runs the start sequence at once.
    void startBroadcast(int mode) {
        // The settings hook runs inside the click, so with pressStart set the broadcast is already
        // marked running and Timer1 is armed when the click returns.
        mode == ScreenBroadcast::NormalBroadcast ? b->CustomItem7Click() : b->CustomItem8Click();
        ASSERT_TRUE(b->BroadcastRunning);
        ASSERT_TRUE(b->Timer1().isActive());
        // The seats have had the network check's seconds to read the first word.
        runFor(200);
        // Timer1Timer is called directly instead of waiting for Timer1 to fire, so no test depends
        // on its interval. Once the start sequence has run, CurrentActivity names the broadcast.
        b->Timer1Timer();
        ASSERT_EQ(links->CurrentActivity, QStringLiteral("屏幕广播"));
    }
    // The ini lives in the temporary directory, so each test starts from a fresh file that is
    // removed with dir.
    QString ini() const { return dir.filePath("teacher.ini"); }

    // The agent's canvas equals the fake screen pixel for pixel.
    bool canvasEqual(int agent) {
        // The old png is removed first, so an agent that has no picture yet leaves no file, and a
        // file from an earlier call is never compared.
        const QString png = dir.filePath(QStringLiteral("canvas%1.png").arg(agent));
        QFile::remove(png);
        sim.command(QStringLiteral("canvas %1 %2").arg(agent).arg(png)); // no picture yet: no file
        const QImage canvas(png);
        const screen::Picture& s = grabber.screen;
        // A missing file, an unreadable file or a size other than the fake screen's all count as
        // unequal.
        if (canvas.isNull() || canvas.width() != s.width || canvas.height() != s.height) return false;
        for (int y = 0; y < s.height; ++y) {
            // Each pixel is masked to its RGB bits before the comparison, so the canvas's alpha
            // never matters.
            const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
            for (int x = 0; x < s.width; ++x)
                if ((row[x] & 0xFFFFFF) != s.rgbAt(x, y)) return false;
        }
        return true;
    }
    // Polls until every listed agent matches at once, or until boundMs (30 s by default) runs out.
    // On failure it prints one line per agent with the agent's frame counters, the broadcast's
    // restart and ignored-report counts, and whether a frame is in flight.
    bool allEqual(const QList<int>& agents, int boundMs = 30000) {
        const bool ok = waitUntil(
            [&] {
                for (int k : agents)
                    if (!canvasEqual(k)) return false;
                return true;
            },
            boundMs);
        if (!ok)
            for (int k : agents)
                std::fprintf(stderr, "%s restarts=%d ignored=%d frame=%d\n",
                             qPrintable(sim.command(QStringLiteral("frames %1").arg(k)).join(' ')),
                             b->paceRestarts(), b->reportsIgnored(), int(b->sender().frameInProgress()));
        return ok;
    }
    // The frame words an agent heard on the class channel, end markers left out.
    QList<QByteArray> classWords(int agent) {
        // FrameEnd envelopes are dropped, so the lists compare only the command and frame words,
        // however many frames were sent.
        QList<QByteArray> words;
        for (const QByteArray& d : sim.broadcasts(agent))
            if (d != build(W::FrameEnd())) words << d;
        return words;
    }
    // Returns -1 when the agent gives no lines. Otherwise it takes the number after "complete=",
    // which is 9 characters long, up to the next blank, so "x complete=3 y" gives 3.
    int framesComplete(int agent) {
        const QStringList lines = sim.command(QStringLiteral("frames %1").arg(agent));
        if (lines.isEmpty()) return -1;
        const int at = lines[0].indexOf(QLatin1String("complete="));
        return lines[0].mid(at + 9).section(QLatin1Char(' '), 0, 0).toInt();
    }
    // Every agent took each read as one message: no sends ran together.
    void expectNoGluedReads(int n) {
        // Each agent's faults list must be empty, and the agent's index is printed with any
        // failure.
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(sim.command(QStringLiteral("faults %1").arg(k)), QStringList()) << k;
    }
    // Only a 200 x 150 patch at (100, 60) changes, so the later frames carry part of the screen
    // while the receivers must still end up equal to all of it.
    void changeScreen() { paintBlocks(grabber.screen, rng, 100, 60, 200, 150); }

    // Holds the ini and the canvas pngs.
    QTemporaryDir dir;
    StudentRoster roster;
    ScriptedDialogs dialogs;
    std::unique_ptr<ClassroomLinks> links;
    screen::fx::FakeGrabber grabber;
    // b is declared after roster, dialogs, links and grabber, so it is destroyed before any of the
    // objects it was built from.
    std::unique_ptr<ScreenBroadcast> b;
    SimProcess sim;
    // A fixed seed makes the painted screens the same on every run.
    std::mt19937 rng{2024};
    broadcast::BroadcastSettings settings;
    bool fullFrameEvery5s = false;
    // Cleared by a test to leave the settings window without starting.
    bool pressStart = true;
    QStringList modeTexts;
    QString hint;
    bool slideKey = false;
};

// The GBK start word that every receiving seat is expected to get on its link.
const QByteArray kStart = "开始屏幕tcpzip"_gbk;

// Eight seats are connected and seats 2 and 5 are selected, so only those two may receive, with
// seat 5 as the seed.
TEST_F(LabBroadcast, NormalBroadcastPacedBySeedFiveReachesTheSelectedSeats) {
    makeClass(8);
    connectAll(8);
    roster.setSelected(2, true);
    roster.setSelected(5, true);
    startBroadcast(ScreenBroadcast::NormalBroadcast);
    EXPECT_EQ(b->SeedSeat, 5);
    EXPECT_EQ(modeTexts, QStringList{QStringLiteral("普通广播")});
    EXPECT_EQ(hint, QStringLiteral("屏幕广播（注意：单击图标结束广播）"));
    // The class channels were closed (no auto-login): the broadcast opened them.
    EXPECT_NE(links->LWSocket().State(), wsClosed);
    EXPECT_NE(links->LWSocket1().State(), wsClosed);

    // Both selected agents show the first screen, and then the changed one. No pace restarts are
    // allowed along the way.
    ASSERT_TRUE(allEqual({5, 2}));
    changeScreen();
    ASSERT_TRUE(allEqual({5, 2}));
    EXPECT_EQ(b->paceRestarts(), 0);
    EXPECT_EQ(framesComplete(0), 0); // a paused seat joins no group

    // The tray click stops the broadcast. It must report success, clear the activity, close both
    // senders and close the class channel the broadcast opened.
    b->TrayIcon1Click();
    EXPECT_FALSE(b->BroadcastRunning);
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("成功停止TCP/IP屏幕广播！")});
    EXPECT_EQ(hint, QStringLiteral("devover"));
    EXPECT_TRUE(links->CurrentActivity.isEmpty());
    EXPECT_EQ(b->WSocket().State(), wsClosed);
    EXPECT_EQ(b->WSocketsize().State(), wsClosed);
    EXPECT_EQ(links->LWSocket().State(), wsClosed);

    // Link bytes are the envelopes concatenated in the order they were sent. The seed gets
    // BroadcastSeed between the broadcast word and the start, and the other selected seat gets the
    // same sequence without it.
    const QByteArray seed =
        build(W::ScreenBroadcast()) + build(W::BroadcastSeed()) + build(kStart) + build(W::StopBroadcast());
    const QByteArray other = build(W::ScreenBroadcast()) + build(kStart) + build(W::StopBroadcast());
    ASSERT_TRUE(waitUntil([&] { return sim.linkBytes(5) == seed && sim.linkBytes(2) == other; }))
        << sim.linkBytes(5).toHex().toStdString();
    // Unselected seats get only PauseService on their links and hear nothing on the class channel.
    for (int k : {0, 1, 3, 4, 6, 7}) {
        EXPECT_EQ(sim.linkBytes(k), build(W::PauseService())) << k;
        EXPECT_TRUE(classWords(k).isEmpty()) << k;
    }
    EXPECT_TRUE(dialogs.texts("error").isEmpty()) << dialogs.log.join('|').toStdString();
    expectNoGluedReads(8);
}

// In class mode seat 0 is off, so the seed is seat 1, and selecting seat 3 changes nothing.
TEST_F(LabBroadcast, ClassBroadcastSeedIsTheFirstOnlineSeat) {
    makeClass(6);
    sim.command("off 0");
    connectAll(5);
    roster.setSelected(3, true); // the selection does not choose the seed
    startBroadcast(ScreenBroadcast::ClassBroadcast);
    EXPECT_EQ(b->SeedSeat, 1);
    ASSERT_TRUE(allEqual({1, 2, 5}));
    b->TrayIcon1Click();
    // Every seat hears the same three class-channel words. Only the seed gets a link word,
    // BroadcastSeed, and the others' links stay empty.
    const QList<QByteArray> words{build(W::ScreenToAll()), build(kStart), build(W::StopScreenToAll())};
    // The test waits for agent 4 to hear the closing word, then checks the rest directly.
    ASSERT_TRUE(waitUntil([&] { return classWords(4) == words; })) << classWords(4).size();
    EXPECT_EQ(sim.linkBytes(1), build(W::BroadcastSeed()));
    for (int k : {2, 3, 4, 5}) {
        EXPECT_EQ(classWords(k), words) << k;
        EXPECT_TRUE(sim.linkBytes(k).isEmpty()) << k;
    }
}

// With pressStart cleared, the settings window returns without a start. Each mode is tried on
// freshly cleared agent records, with seats 1 and 3 selected.
TEST_F(LabBroadcast, AbandonedStartTellsTheSeatsAndClosesTheSenders) {
    makeClass(5);
    connectAll(5);
    pressStart = false;
    for (int mode : {0, 1}) {
        sim.command("clear all");
        for (int k = 0; k < 5; ++k)
            roster.setSelected(k, k == 1 || k == 3);
        mode == 0 ? b->CustomItem7Click() : b->CustomItem8Click();
        EXPECT_FALSE(b->BroadcastRunning) << mode;
        EXPECT_FALSE(b->Timer1().isActive()) << mode;
        // All three senders must be closed after the abandoned start, whichever mode was tried.
        for (TEventSocket* s : {&b->WSocket(), &b->WSocketsize(), &b->WSockethook()})
            EXPECT_EQ(s->State(), wsClosed) << mode;
        // In normal mode the chosen seats are told the broadcast has stopped and the others are
        // resumed. In class mode the words go over the class channel only.
        if (mode == 0) {
            const QByteArray chosen = build(W::ScreenBroadcast()) + build(W::StopBroadcast());
            const QByteArray others = build(W::PauseService()) + build(W::ResumeService());
            ASSERT_TRUE(waitUntil([&] { return sim.linkBytes(4) == others && sim.linkBytes(3) == chosen; }));
            EXPECT_EQ(sim.linkBytes(1), chosen);
            EXPECT_EQ(sim.linkBytes(0), others);
        } else {
            const QList<QByteArray> words{build(W::ScreenToAll()), build(W::StopScreenToAll())};
            ASSERT_TRUE(waitUntil([&] { return classWords(2) == words; }));
            EXPECT_TRUE(sim.linkBytes(2).isEmpty());
        }
    }
    // An abandoned start shows no dialog of any kind.
    EXPECT_TRUE(dialogs.log.isEmpty()) << dialogs.log.join('|').toStdString();
}

TEST_F(LabBroadcast, StartWithoutSeedSaysSoAndSendsNothing) {
    makeClass(3);
    connectAll(3);
    roster.setSelected(2, true);
    b->CustomItem7Click();
    // The seed is fixed at the click, before the start sequence runs.
    EXPECT_EQ(b->SeedSeat, 2);
    // The seed is switched off between the choice and the start.
    sim.command("off 2");
    ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == 2; }));
    // The start sequence finds no receiver. It shows the message, stays stopped, leaves the
    // activity empty and puts nothing on the class channel.
    b->Timer1Timer();
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("没有计算机接收广播！")});
    EXPECT_FALSE(b->BroadcastRunning);
    EXPECT_TRUE(links->CurrentActivity.isEmpty());
    EXPECT_EQ(b->WSocketsize().State(), wsClosed);
    EXPECT_TRUE(classWords(0).isEmpty());
}

// Seat 3 is off when the broadcast starts, so seat 2 is the seed among the three selected seats.
TEST_F(LabBroadcast, LateJoinerGetsTheStartAndAFullFrame) {
    makeClass(4);
    sim.command("off 3");
    connectAll(3);
    roster.selectAll();
    startBroadcast(ScreenBroadcast::NormalBroadcast);
    EXPECT_EQ(b->SeedSeat, 2);
    ASSERT_TRUE(allEqual({2, 0}));
    sim.command("on 3");
    // The late seat's link is pointed at the agent and connected by hand, the way a seat that
    // switches on mid-broadcast would come in.
    TEventSocket& late = links->link(3);
    late.Addr = SimProcess::agentIp(3);
    late.Port = QStringLiteral("7509");
    late.Connect();
    ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == 4; }));
    // The screen stands still: only the full frame the newcomer caused paints it.
    ASSERT_TRUE(allEqual({3, 2, 0}));
    // The newcomer gets the broadcast word and the start, but no seed word.
    EXPECT_EQ(sim.linkBytes(3), build(W::ScreenBroadcast()) + build(kStart));
    // N37Click also ends the broadcast, and the newcomer must be told of the stop as well.
    b->N37Click();
    ASSERT_TRUE(waitUntil([&] { return sim.linkBytes(3).endsWith(build(W::StopBroadcast())); }));
    expectNoGluedReads(4);
}

// HuanDeng turns on slide mode, which registers the slide key and sends only the first frame by
// itself.
TEST_F(LabBroadcast, SlideModeTakesFramesOnlyOnTheKey) {
    makeClass(3);
    connectAll(3);
    settings.HuanDeng = true;
    startBroadcast(ScreenBroadcast::ClassBroadcast);
    EXPECT_TRUE(slideKey);
    ASSERT_TRUE(allEqual({0, 1}));
    ASSERT_TRUE(waitUntil([&] { return framesComplete(0) == 1; }));
    changeScreen();
    // After a change and 600 ms, still only one frame is complete, the frame timer is idle and
    // agent 1 shows the old screen.
    runFor(600);
    EXPECT_EQ(framesComplete(0), 1);
    EXPECT_FALSE(b->jiantimer().isActive());
    EXPECT_FALSE(canvasEqual(1));
    // One key press sends one frame: the count goes to 2 and every agent matches.
    b->slideKeyPressed();
    ASSERT_TRUE(allEqual({0, 1, 2}));
    EXPECT_EQ(framesComplete(0), 2);
    // Stopping unregisters the key and leaves slide mode.
    b->TrayIcon1Click();
    EXPECT_FALSE(slideKey);
    EXPECT_FALSE(b->SlideMode);
}

// In slide mode a newcomer gets nothing until the next key, and then the whole picture, which also
// clears FullFrameDue.
TEST_F(LabBroadcast, InSlideModeALateJoinerGetsTheWholePictureOnTheNextKey) {
    makeClass(4);
    sim.command("off 3");
    connectAll(3);
    roster.selectAll();
    settings.HuanDeng = true;
    startBroadcast(ScreenBroadcast::NormalBroadcast);
    ASSERT_TRUE(allEqual({2, 0}));
    sim.command("on 3");
    TEventSocket& late = links->link(3);
    late.Addr = SimProcess::agentIp(3);
    late.Port = QStringLiteral("7509");
    late.Connect();
    ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == 4; }));
    changeScreen();
    b->slideKeyPressed();
    EXPECT_TRUE(allEqual({2, 3, 0}));
    EXPECT_FALSE(links->FullFrameDue);
    b->TrayIcon1Click();
}

TEST_F(LabBroadcast, AStopWhileTheStartCountsDownCancelsTheStart) {
    makeClass(3);
    connectAll(3);
    // geSpeed is set to 1 before the mode is chosen.
    settings.geSpeed = 1;
    bool started = false;
    // scope is declared after started, so the connection ends before the flag it writes goes away.
    QObject scope;
    QObject::connect(b.get(), &ScreenBroadcast::started, &scope, [&] { started = true; });
    b->CustomItem7Click();
    ASSERT_TRUE(b->BroadcastRunning);
    ASSERT_TRUE(b->Timer1().isActive());
    // The stop comes while Timer1 is still counting down, so Timer1 must be disarmed.
    b->TrayIcon1Click();
    EXPECT_FALSE(b->Timer1().isActive());
    // Even after the start's time has passed, started never fires, no seat gets a seed word and no
    // error is shown.
    runFor(2600); // past the start's time
    EXPECT_FALSE(started);
    EXPECT_TRUE(links->CurrentActivity.isEmpty());
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE(sim.linkBytes(k).contains(build(W::BroadcastSeed()))) << k;
    EXPECT_TRUE(dialogs.texts("error").isEmpty()) << dialogs.log.join('|').toStdString();
}

// A seed that misbehaves, or the network losing its reports, never freezes
// the broadcast: the frame is given up and a full frame starts it again.
TEST_F(LabBroadcast, MisbehavingSeedsDoNotStopTheBroadcast) {
    // setUp and recover take the seed's index for %1. restarts marks the cases that must show at
    // least three restarts.
    struct Case {
        const char* name;
        const char* setUp;   // a student-sim command, %1 the seed
        bool restarts;       // the time-out must have started full frames
        const char* recover; // the seed behaves again (empty: it does not)
    };
    const Case cases[] = {
        {"silent", "seedmode %1 silent", true, "seedmode %1 normal"},
        {"every report twice", "seedmode %1 twice", false, ""},
        {"continue with text after it", "seedmode %1 trailing", true, ""},
        {"offline mid-broadcast", "off %1", true, ""},
    };
    makeClass(4);
    connectAll(4);
    // Short pace time-outs make the restarts counted below arrive well inside waitUntil's bound.
    b->setPaceTimeout(500, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case begins with all agents on and behaving, and reconnects the class if the
        // previous case switched a seat off.
        sim.command("on all");
        for (int k = 0; k < 4; ++k)
            sim.command(QStringLiteral("seedmode %1 normal").arg(k));
        if (roster.loggedInCount() < 4) connectAll(4);
        roster.selectAll();
        startBroadcast(ScreenBroadcast::NormalBroadcast);
        // With all four seats selected, the seed is seat 3.
        ASSERT_EQ(b->SeedSeat, 3);
        ASSERT_TRUE(allEqual({3, 1}));
        const int restartsBefore = b->paceRestarts();
        sim.command(QString::fromLatin1(c.setUp).arg(3));
        changeScreen();
        if (c.restarts) {
            ASSERT_TRUE(waitUntil([&] { return b->paceRestarts() >= restartsBefore + 3; }));
        }
        if (*c.recover) sim.command(QString::fromLatin1(c.recover).arg(3));
        // Canvases are compared when the seed recovered, when no restarts were expected, or when
        // the seed is still online in a seedmode case. Only the offline case skips the comparison,
        // since its seed cannot show a picture.
        if (*c.recover || !c.restarts || QByteArray(c.setUp).startsWith("seedmode")) {
            EXPECT_TRUE(allEqual({3, 1, 2}));
        }
        EXPECT_TRUE(b->BroadcastRunning);
        b->TrayIcon1Click();
        EXPECT_FALSE(b->BroadcastRunning);
        // No case may end in an error dialog, and the log is cleared before the next case.
        EXPECT_EQ(dialogs.texts("error"), QStringList());
        dialogs.log.clear();
    }
}

TEST_F(LabBroadcast, ReportsFromOtherHostsOrOutOfTurnAreIgnored) {
    makeClass(4);
    connectAll(4);
    roster.selectAll();
    startBroadcast(ScreenBroadcast::NormalBroadcast);
    ASSERT_TRUE(allEqual({3, 0}));
    // Another machine floods chunk and frame reports; the seed reports a
    // frame while none is in flight.
    const QString chunk = QString::fromLatin1(build(W::BroadcastReceived()).toHex());
    const QString frame = QString::fromLatin1(build(W::ContinueBroadcast()).toHex());
    // Agent 1 sends 50 chunk reports and agent 2 sends 50 frame reports, neither being the seed.
    // The seed, seat 3, sends 5 frame reports while no frame is in flight.
    sim.command(QStringLiteral("inbox 1 50 %1").arg(chunk));
    sim.command(QStringLiteral("inbox 2 50 %1").arg(frame));
    sim.command(QStringLiteral("inbox 3 5 %1").arg(frame));
    ASSERT_TRUE(waitUntil([&] { return b->reportsIgnored() >= 50; }));
    changeScreen();
    // After the flood, a change still reaches every agent without a single pace restart.
    ASSERT_TRUE(allEqual({3, 0, 1, 2}));
    EXPECT_EQ(b->paceRestarts(), 0);
    b->TrayIcon1Click();
    EXPECT_EQ(dialogs.texts("error"), QStringList());
}

TEST_F(LabBroadcast, StopDuringAFrameEndsCleanly) {
    makeClass(3);
    connectAll(3);
    settings.CompressMode = 2; // 1024-byte chunks: a full frame takes many reports
    startBroadcast(ScreenBroadcast::ClassBroadcast);
    // Stop while the first frame is still being paced.
    ASSERT_TRUE(b->sender().frameInProgress());
    // The stop is deferred while the frame is paced. PacingState shows the stopping state at once,
    // and the sender closes within 500 ms.
    b->TrayIcon1Click();
    EXPECT_EQ(b->PacingState, QByteArray("stoping"));
    runFor(500);
    EXPECT_EQ(b->WSocket().State(), wsClosed);
    EXPECT_EQ(dialogs.texts("error"), QStringList());
    const QList<QByteArray> heard = classWords(1);
    ASSERT_FALSE(heard.isEmpty());
    // The last thing seat 1 heard on the class channel is the stop word, so nothing was sent after
    // it.
    EXPECT_EQ(heard.last(), build(W::StopScreenToAll()));
}

TEST_F(LabBroadcast, RecoveryLogsTheSelectedOffAndEveryMachineInAgain) {
    makeClass(4);
    connectAll(4);
    roster.setSelected(1, true);
    roster.setSelected(2, true);
    // Recovery logs off the selected seats 1 and 2 over their links and sends Relogin to every
    // machine over the class channel. Seat 0 gets nothing on its link.
    b->MenuItem37Click(); // without auto-login: the class channels were closed
    EXPECT_EQ(dialogs.texts("message"),
              (QStringList{QStringLiteral("恢复成功！"), QStringLiteral("{全部重新登陆}命令发送完成！")}));
    EXPECT_EQ(dialogs.texts("error"), QStringList());
    ASSERT_TRUE(waitUntil([&] { return classWords(3).contains(build(W::Relogin())); }));
    EXPECT_EQ(sim.linkBytes(1), build(W::LogOff()));
    EXPECT_EQ(sim.linkBytes(2), build(W::LogOff()));
    EXPECT_TRUE(sim.linkBytes(0).isEmpty());
    // The inbox hears the announcements that follow.
    EXPECT_NE(links->LWSocket().State(), wsClosed);
}

TEST_F(LabBroadcast, PointerGoesSeparatelyWhenItIsNotDrawn) {
    makeClass(3);
    connectAll(3);
    // When the pointer is not drawn into frames, the mouse hook is enabled and the start word
    // carries nomouse.
    settings.DrawMouse = false;
    bool hook = false;
    b->desk.enableMouseHook = [&] { hook = true; };
    b->desk.disableMouseHook = [&] { hook = false; };
    QUdpSocket input; // the input group, heard in the console's own namespace
    ASSERT_TRUE(
        input.bind(QHostAddress::AnyIPv4, 999, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    ASSERT_TRUE(input.joinMulticastGroup(QHostAddress(QStringLiteral("225.1.2.4"))));
    roster.selectAll();
    startBroadcast(ScreenBroadcast::NormalBroadcast);
    EXPECT_TRUE(hook);
    const QByteArray start = build("开始屏幕nomousetcpzip"_gbk);
    ASSERT_TRUE(waitUntil([&] { return sim.linkBytes(0).endsWith(start); }));
    const QByteArray report = "state:=512  x:=234 y:=456#-2";
    // The pointer report must reach the input group unchanged, byte for byte.
    b->sendPointerReport(report);
    ASSERT_TRUE(waitUntil([&] { return input.hasPendingDatagrams(); }));
    EXPECT_EQ(input.receiveDatagram().data(), report);
    ASSERT_TRUE(allEqual({2, 0}));
    b->TrayIcon1Click();
    EXPECT_FALSE(hook);
}

TEST_F(LabBroadcast, ReceiverLosingDatagramsIsWholeAfterTheNextFullFrame) {
    makeClass(3);
    connectAll(3);
    // Only the settings hook's second argument turns on the five-second full frame.
    fullFrameEvery5s = true;
    sim.command("loss 1 5");
    startBroadcast(ScreenBroadcast::ClassBroadcast);
    // Six changes 150 ms apart while agent 1 loses datagrams.
    for (int i = 0; i < 6; ++i) {
        changeScreen();
        runFor(150);
    }
    // The screen stands still now; the five-second full frame repairs agent 1.
    ASSERT_TRUE(allEqual({0, 2}));
    // Agent 1 gets its own longer bound, since only the next timed full frame can repair it.
    // QScreenTimer must still be running.
    ASSERT_TRUE(allEqual({1}, 20000));
    EXPECT_TRUE(b->QScreenTimer().isActive());
    b->TrayIcon1Click();
}

} // namespace
