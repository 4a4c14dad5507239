// Watching one student's screen against simulated agents in the namespace
// lab: the words and blocks on the link, the picture against the agent's,
// stepping through the seats, and the faults of the transfer. Run through
// run-lab.sh.
#include "LabWait.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "base/IniFile.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"
#include "viewing/Monitoring.h"
#include "viewing/TPingMuf.h"

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace W = CommandWords;
using CommandEnvelope::build;
using viewing::Monitoring;
using viewing::TPingMuf;

namespace {

using lab::waitUntil;

void runFor(int ms) {
    waitUntil([] { return false; }, ms);
}

// Flat coloured blocks, as desktops are.
QImage fixture(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    for (int y = 0; y < h; y += 16)
        for (int x = 0; x < w; x += 24)
            p.fillRect(x, y, 24, 16, QColor::fromRgb(quint32((x * 2654435761u) ^ (y * 40503u)) & 0xFFFFFF));
    return image;
}

class LabMonitor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "lab";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }

    void makeClass(int n, int online) {
        std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
        for (int k = 0; k < n; ++k) {
            seats[size_t(k)].computer = QStringLiteral("PC%1").arg(k + 1).toLatin1();
            seats[size_t(k)].student = QStringLiteral("S%1").arg(k + 1).toLatin1();
            seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
        }
        roster.reset(n, seats);
        roster.ipLookupPause = nullptr;
        ASSERT_TRUE(dir.isValid());
        IniFile(dir.filePath("teacher.ini")).writeString("CLASS", "autologin", "0");
        links = std::make_unique<ClassroomLinks>(roster, dialogs, dir.filePath("teacher.ini"));
        m = std::make_unique<Monitoring>(roster, *links, dialogs);
        m->screenRect = [] { return QRect(0, 0, 640, 480); };
        m->repeatTime = [] { return 1; };
        m->clearAckFrames = [this] { ++ackFramesCleared; };
        ASSERT_TRUE(sim.start(n)) << sim.error().toStdString();
        for (int k = online; k < n; ++k)
            sim.command(QStringLiteral("off %1").arg(k));
        links->MenuItem25Click();
        ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == online; }));
    }
    // Opens the window on one seat and waits until its first picture is done.
    TPingMuf* open(int seat) {
        roster.clearSelection();
        roster.setSelected(seat, true);
        m->SpeedButton12Click();
        TPingMuf* w = m->window();
        if (w) {
            EXPECT_TRUE(waitForPicture(w));
        }
        return w;
    }
    bool waitForPicture(TPingMuf* w) {
        return waitUntil([&] { return !w->Timer1().isActive() && !links->MonitorReceiving; });
    }
    // The link words (envelopes) an agent read, in order.
    QList<QByteArray> words(int agent) {
        QList<QByteArray> out;
        for (const SimRecord& r : sim.log(agent))
            if (r.channel == 'L') out << r.bytes;
        return out;
    }
    int count(const QList<QByteArray>& list, const QByteArray& word) { return int(list.count(word)); }
    bool enabled(TPingMuf* w, const char* item) { return w->item(item)->isEnabled(); }

    QTemporaryDir dir;
    StudentRoster roster;
    ScriptedDialogs dialogs;
    std::unique_ptr<ClassroomLinks> links;
    std::unique_ptr<Monitoring> m;
    SimProcess sim;
    int ackFramesCleared = 0;
};

TEST_F(LabMonitor, PictureOf2500BytesComesInThreeBlocksOneRequestEach) {
    makeClass(1, 1);
    sim.command("monraw 0 2500");
    TPingMuf* w = open(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(links->CurrentActivity, QStringLiteral("屏幕监看"));
    EXPECT_EQ(ackFramesCleared, 1); // a watched seat's frames are not acknowledged
    const QList<QByteArray> expected = {build(W::ScreenMonitor()), build(W::MonitorNext()),
                                        build(W::MonitorNext()), build(W::MonitorNext())};
    EXPECT_EQ(words(0), expected);
    EXPECT_EQ(sim.command("monstat 0"), QStringList{"mon 0 requests=1 blocks=3"});
    EXPECT_EQ(m->transfer().reads(), 3);
    // The bytes are no picture: nothing drawn, the menu is usable again.
    EXPECT_EQ(w->picturesShown(), 0);
    EXPECT_FALSE(m->lastFault.isEmpty());
    EXPECT_TRUE(enabled(w, "N5"));
    EXPECT_TRUE(enabled(w, "N1"));
}

TEST_F(LabMonitor, ShownPictureEqualsTheAgentsScreenAndSavesAsBmp) {
    makeClass(1, 1);
    const QImage screen = fixture(600, 400);
    ASSERT_TRUE(screen.save(dir.filePath("screen.png")));
    sim.command(QStringLiteral("monpic 0 %1").arg(dir.filePath("screen.png")));
    TPingMuf* w = open(0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->picturesShown(), 1);
    EXPECT_GT(count(words(0), build(W::MonitorNext())), 3); // a picture of many blocks
    const QImage& shown = w->picture();
    ASSERT_EQ(shown.size(), QSize(640, 480));
    int wrong = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            const QRgb want = x < 600 && y < 400 ? screen.pixel(x, y) : qRgb(0, 0, 0);
            wrong += (shown.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF);
        }
    EXPECT_EQ(wrong, 0);

    dialogs.fileAnswers.push_back(dir.filePath("saved.bmp"));
    w->N7Click();
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("图片保存完成！")});
    const QImage saved(dir.filePath("saved.bmp"));
    ASSERT_EQ(saved.size(), QSize(640, 480));
    EXPECT_EQ(saved.pixel(10, 10) & 0xFFFFFF, screen.pixel(10, 10) & 0xFFFFFF);
    w->N7Click(); // cancelled: nothing more
    EXPECT_EQ(dialogs.texts("message").size(), 1);
}

TEST_F(LabMonitor, NextAndPreviousWrapAndAnOfflineSeatIsBlankAndNotAsked) {
    makeClass(3, 2); // seat 2 (the last) is off
    TPingMuf* w = open(1);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->picturesShown(), 1);
    w->N8Click(); // onto the offline last seat
    EXPECT_EQ(roster.currentSeat, 2);
    EXPECT_EQ(w->label()->text(), QStringLiteral("S3尚未登陆！"));
    EXPECT_EQ(w->picture().pixel(5, 5) & 0xFFFFFF, 0u);
    EXPECT_FALSE(enabled(w, "N1"));
    EXPECT_FALSE(enabled(w, "S1"));
    w->N8Click(); // wraps to seat 0, which is asked
    EXPECT_EQ(roster.currentSeat, 0);
    ASSERT_TRUE(waitForPicture(w));
    EXPECT_EQ(w->label()->text(), QStringLiteral("S1"));
    EXPECT_EQ(w->picturesShown(), 2);
    EXPECT_TRUE(enabled(w, "N1"));
    w->P1Click(); // from seat 0 back to the last
    EXPECT_EQ(roster.currentSeat, 2);
    w->P1Click();
    EXPECT_EQ(roster.currentSeat, 1);
    ASSERT_TRUE(waitForPicture(w));
    // Seat 1 was never told to stop when left; each picture it was asked for came.
    EXPECT_EQ(count(words(1), build(W::MonitorEnd())), 0);
    EXPECT_EQ(count(words(1), build(W::ScreenMonitor())), 2);
    EXPECT_EQ(count(words(0), build(W::ScreenMonitor())), 1);
}

TEST_F(LabMonitor, BadSizeRepliesStartNoTransferAndTheNextPictureStillComes) {
    makeClass(1, 1);
    TPingMuf* w = open(0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->picturesShown(), 1);
    for (const char* size : {"2147483648", "-5", "abc", "0", "99999999999", "123abc", "1e9"}) {
        SCOPED_TRACE(size);
        sim.command(QStringLiteral("clear 0"));
        sim.command(QStringLiteral("monsize 0 %1").arg(size));
        w->N5Click();
        ASSERT_TRUE(waitForPicture(w));
        runFor(100);
        EXPECT_FALSE(links->MonitorReceiving);
        EXPECT_EQ(count(words(0), build(W::MonitorNext())), 0);
        EXPECT_TRUE(enabled(w, "N5"));
        EXPECT_FALSE(m->lastFault.isEmpty());
    }
    EXPECT_TRUE(dialogs.log.isEmpty()) << dialogs.log.join('\n').toStdString();
    sim.command("monsize 0 off");
    w->N5Click();
    ASSERT_TRUE(waitForPicture(w));
    EXPECT_EQ(w->picturesShown(), 2);
}

TEST_F(LabMonitor, ExtraBytesAfterThePictureDoNotStopTheNextOne) {
    makeClass(1, 1);
    sim.command("montrail 0 41424344454647");
    TPingMuf* w = open(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->picturesShown(), 1);
    runFor(200);
    w->N5Click();
    ASSERT_TRUE(waitForPicture(w));
    EXPECT_EQ(w->picturesShown(), 2);
}

TEST_F(LabMonitor, ClosingSaysEndOnlyOnALiveLinkAndWrongSelectionOpensNothing) {
    makeClass(2, 1);
    roster.setSelected(0, true);
    roster.setSelected(1, true);
    m->SpeedButton12Click();
    EXPECT_EQ(m->window(), nullptr);
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("只能选择一个学生或此学生没有连接！")});
    roster.clearSelection();
    roster.setSelected(1, true); // offline
    m->SpeedButton12Click();
    EXPECT_EQ(m->window(), nullptr);

    TPingMuf* w = open(0);
    ASSERT_NE(w, nullptr);
    w->N3Click();
    ASSERT_TRUE(waitUntil([&] { return words(0).contains(build(W::MonitorEnd())); }));
    ASSERT_TRUE(waitUntil([&] { return m->window() == nullptr; }));

    w = open(0);
    ASSERT_NE(w, nullptr);
    sim.command("clear 0");
    sim.command("drop 0");
    ASSERT_TRUE(waitUntil([&] { return !roster.isOnline(0); }));
    w->N3Click();
    runFor(300);
    EXPECT_TRUE(words(0).isEmpty());
}

TEST_F(LabMonitor, CyclicMonitoringStepsThroughTheSeatsOnTheTimer) {
    makeClass(3, 3);
    TPingMuf* w = open(0);
    ASSERT_NE(w, nullptr);
    w->N10Click();
    EXPECT_EQ(w->Timer4().interval(), 1000);
    EXPECT_FALSE(enabled(w, "N7"));
    ASSERT_TRUE(waitUntil([&] { return roster.currentSeat == 2; }, 5000));
    ASSERT_TRUE(waitForPicture(w));
    w->D1Click();
    EXPECT_FALSE(w->Timer4().isActive());
    EXPECT_TRUE(enabled(w, "N7"));
    EXPECT_EQ(count(words(2), build(W::ScreenMonitor())), 1);
}

} // namespace

namespace {

class LabMonitorFaults : public LabMonitor {};

TEST_F(LabMonitorFaults, BlockArrivingInTwoPiecesIsTakenPieceByPiece) {
    makeClass(1, 1);
    const QImage screen = fixture(300, 200);
    ASSERT_TRUE(screen.save(dir.filePath("screen.png")));
    sim.command(QStringLiteral("monpic 0 %1").arg(dir.filePath("screen.png")));
    sim.command("monsplit 0 on");
    TPingMuf* w = open(0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->picturesShown(), 1) << m->lastFault.toStdString();
    const QStringList stat = sim.command("monstat 0");
    ASSERT_EQ(stat.size(), 1);
    const int blocks = stat[0].section(QLatin1String("blocks="), 1).toInt();
    ASSERT_GT(blocks, 2);
    // Every block came as two reads; the agent was asked once per block.
    EXPECT_EQ(m->transfer().reads(), 2 * blocks);
    EXPECT_EQ(count(words(0), build(W::MonitorNext())), blocks);
    EXPECT_EQ(w->picture().pixel(150, 100) & 0xFFFFFF, screen.pixel(150, 100) & 0xFFFFFF);
    // The next picture comes whole too.
    w->N5Click();
    ASSERT_TRUE(waitForPicture(w));
    EXPECT_EQ(w->picturesShown(), 2);
}

TEST_F(LabMonitorFaults, ContinuousMonitoringAsksOnlyAfterThePictureIsShown) {
    makeClass(1, 1);
    const QImage screen = fixture(400, 300);
    ASSERT_TRUE(screen.save(dir.filePath("screen.png")));
    sim.command(QStringLiteral("monpic 0 %1").arg(dir.filePath("screen.png")));
    roster.setSelected(0, true);
    m->SpeedButton12Click();
    TPingMuf* w = m->window();
    ASSERT_NE(w, nullptr);
    // The first picture is on its way: F1 and F4 cannot ask for another yet.
    EXPECT_FALSE(enabled(w, "N5"));
    EXPECT_FALSE(enabled(w, "N1"));
    ASSERT_TRUE(waitForPicture(w));
    ASSERT_EQ(w->picturesShown(), 1);
    w->N1Click();
    ASSERT_TRUE(waitUntil([&] { return w->picturesShown() >= 6; }, 20000));
    w->S1Click();
    runFor(200);
    const int shown = w->picturesShown();
    // On the wire: each picture asked for was taken whole before the next one was asked.
    QList<int> nextPerPicture;
    for (const QByteArray& word : words(0)) {
        if (word == build(W::ScreenMonitor()))
            nextPerPicture << 0;
        else if (word == build(W::MonitorNext()) && !nextPerPicture.isEmpty())
            ++nextPerPicture.last();
    }
    ASSERT_GE(nextPerPicture.size(), 6);
    const int blocks = nextPerPicture.first();
    EXPECT_GT(blocks, 1);
    for (int k = 0; k + 1 < nextPerPicture.size(); ++k)
        EXPECT_EQ(nextPerPicture[k], blocks) << "picture " << k;
    // Every picture but perhaps the one cut short by F5 was shown.
    EXPECT_GE(shown, nextPerPicture.size() - 1);
    EXPECT_LE(shown, nextPerPicture.size());
    EXPECT_FALSE(links->MonitorReceiving);
}

TEST_F(LabMonitorFaults, PictureThatNeverCompletesIsEndedByF5OrByTheSeatLeaving) {
    makeClass(2, 2);
    TPingMuf* w = open(0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->picturesShown(), 1);
    // The agent announces more bytes than it has: the picture never completes.
    sim.command("monsize 0 900000");
    w->N5Click();
    ASSERT_TRUE(waitUntil([&] { return links->MonitorReceiving && m->transfer().reads() > 0; }));
    runFor(300);
    EXPECT_TRUE(links->MonitorReceiving);
    EXPECT_FALSE(enabled(w, "N5"));
    // Meanwhile another seat's reply waits unread; F5 gives the links back.
    sim.command("timedlock 1 PC2");
    runFor(200);
    EXPECT_EQ(roster.icon(1), SeatIcon::Online);
    sim.command("clear 0");
    w->S1Click();
    EXPECT_FALSE(links->MonitorReceiving);
    EXPECT_TRUE(enabled(w, "N5"));
    EXPECT_TRUE(enabled(w, "N1"));
    EXPECT_FALSE(w->Timer1().isActive());
    ASSERT_TRUE(waitUntil([&] { return roster.icon(1) == SeatIcon::Locked; }));
    ASSERT_TRUE(waitUntil([&] { return words(0).contains(build(W::MonitorEnd())); }));
    sim.command("monsize 0 off");
    w->N5Click();
    ASSERT_TRUE(waitForPicture(w));
    EXPECT_EQ(w->picturesShown(), 2);

    // The same unfinished picture, and the seat leaves in the middle of it.
    sim.command("monsize 0 900000");
    w->N5Click();
    ASSERT_TRUE(waitUntil([&] { return links->MonitorReceiving && m->transfer().reads() > 0; }));
    sim.command("drop 0");
    ASSERT_TRUE(waitUntil([&] { return !links->MonitorReceiving; }));
    EXPECT_FALSE(w->Timer1().isActive());
    EXPECT_TRUE(enabled(w, "N5"));
    EXPECT_FALSE(m->lastFault.isEmpty());
    EXPECT_TRUE(w->label()->text().contains(m->lastFault));
    EXPECT_EQ(w->picturesShown(), 2);
    // The other seat can be watched.
    w->N8Click();
    EXPECT_EQ(roster.currentSeat, 1);
    ASSERT_TRUE(waitForPicture(w));
    EXPECT_EQ(w->picturesShown(), 3);
}

// Only the current seat's answer to an outstanding request starts a picture.
TEST_F(LabMonitorFaults, LateSizeReplyOfASeatLeftBehindIsNotReadFromTheNextSeat) {
    makeClass(3, 3);
    TPingMuf* w = open(0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->picturesShown(), 1);
    w->N8Click(); // seat 1 asked
    w->N8Click(); // seat 2 asked before seat 1 answered
    EXPECT_EQ(roster.currentSeat, 2);
    ASSERT_TRUE(waitUntil([&] { return w->picturesShown() == 2; }));
    runFor(300); // seat 1's reply, if it comes late, changes nothing
    EXPECT_EQ(w->picturesShown(), 2);
    EXPECT_TRUE(m->lastFault.isEmpty()) << m->lastFault.toStdString();
    EXPECT_FALSE(links->MonitorReceiving);
    EXPECT_TRUE(enabled(w, "N5"));
    EXPECT_EQ(count(words(1), build(W::MonitorNext())), 0); // seat 1's picture was never asked on
}

TEST_F(LabMonitorFaults, UnaskedSizeReplyOfAnotherSeatLeavesPictureModeOff) {
    makeClass(2, 2);
    TPingMuf* w = open(0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->picturesShown(), 1);
    // "屏幕监看900000" from seat 1, which nobody asked.
    sim.command("raw 1 2f2a6b76742a2f3a0d0ac6c1c4bbbce0bfb4393030303030");
    runFor(500);
    EXPECT_FALSE(links->MonitorReceiving);
    sim.command("timedlock 1 PC2"); // the links still read replies
    EXPECT_TRUE(waitUntil([&] { return roster.icon(1) == SeatIcon::Locked; }));
    EXPECT_FALSE(links->MonitorReceiving);
}

TEST_F(LabMonitorFaults, F1AndF4StayOffUntilTheSteppedToPictureIsShown) {
    makeClass(2, 2);
    const QImage screen = fixture(600, 400);
    ASSERT_TRUE(screen.save(dir.filePath("screen.png")));
    sim.command(QStringLiteral("monpic 1 %1").arg(dir.filePath("screen.png")));
    TPingMuf* w = open(0);
    ASSERT_NE(w, nullptr);
    w->N8Click();
    EXPECT_FALSE(enabled(w, "N1"));
    EXPECT_FALSE(enabled(w, "N5"));
    EXPECT_TRUE(enabled(w, "S1"));
    w->D1Click(); // stopping the cycle gives nothing back mid-picture
    EXPECT_FALSE(enabled(w, "N1"));
    EXPECT_FALSE(enabled(w, "N5"));
    ASSERT_TRUE(waitForPicture(w));
    EXPECT_EQ(w->picturesShown(), 2);
    EXPECT_TRUE(m->lastFault.isEmpty()) << m->lastFault.toStdString();
    EXPECT_TRUE(enabled(w, "N1"));
    EXPECT_TRUE(enabled(w, "N5"));
    EXPECT_EQ(count(words(1), build(W::ScreenMonitor())), 1);
}

TEST_F(LabMonitorFaults, AgentWithBlocksOf1000BytesStillDelivers) {
    makeClass(1, 1);
    const QImage screen = fixture(600, 400);
    ASSERT_TRUE(screen.save(dir.filePath("screen.png")));
    sim.command(QStringLiteral("monpic 0 %1").arg(dir.filePath("screen.png")));
    sim.command("monblock 0 1000");
    TPingMuf* w = open(0);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->picturesShown(), 1);
    EXPECT_TRUE(m->lastFault.isEmpty()) << m->lastFault.toStdString();
    EXPECT_EQ(w->picture().pixel(100, 100) & 0xFFFFFF, screen.pixel(100, 100) & 0xFFFFFF);
}

TEST_F(LabMonitorFaults, SeatLeavingBeforeItsSizeReplyEndsTheWait) {
    makeClass(1, 1);
    sim.command("monmute 0 on");
    roster.clearSelection();
    roster.setSelected(0, true);
    m->SpeedButton12Click();
    TPingMuf* w = m->window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(m->awaitingReply());
    EXPECT_FALSE(enabled(w, "N5"));
    sim.command("drop 0");
    ASSERT_TRUE(waitUntil([&] { return !w->Timer1().isActive(); }));
    EXPECT_FALSE(m->awaitingReply());
    EXPECT_TRUE(enabled(w, "N5"));
    EXPECT_TRUE(w->label()->text().startsWith(QStringLiteral("S1 "))) << w->label()->text().toStdString();
    EXPECT_FALSE(m->lastFault.isEmpty());
}

} // namespace
