// The class wall against simulated agents in the namespace lab: every tile
// equal to its agent's picture (scaled), the states of seats that cannot
// give one, the bounded time per seat, leaving in the middle of a picture,
// and the hand-over to the monitoring window. Run through run-lab.sh.
#include "LabWait.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "base/IniFile.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"
#include "viewing/ClassWall.h"
#include "viewing/ClassWallView.h"
#include "viewing/Monitoring.h"
#include "viewing/TPingMuf.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace W = CommandWords;
using CommandEnvelope::build;
using viewing::ClassWall;
using State = viewing::ClassWall::TileState;

namespace {

using lab::waitUntil;

// A desktop-like picture that differs per seat.
QImage screenOf(int seat, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor::fromHsv((seat * 47) % 360, 160, 200));
    for (int y = 0; y < h; y += 24)
        for (int x = (y / 24 + seat) % 3 * 20; x < w; x += 60)
            p.fillRect(x, y, 30, 12, QColor::fromRgb(quint32(x * 7919 + y * 104729 + seat * 31) & 0xFFFFFF));
    return image;
}

class LabClassWall : public ::testing::Test {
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
            seats[size_t(k)].computer = lab::nameOf(k);
            seats[size_t(k)].student = QStringLiteral("S%1").arg(k + 1).toLatin1();
            seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
        }
        roster.reset(n, seats);
        roster.ipLookupPause = nullptr;
        ASSERT_TRUE(dir.isValid());
        IniFile(dir.filePath("teacher.ini")).writeString("CLASS", "autologin", "0");
        links = std::make_unique<ClassroomLinks>(roster, dialogs, dir.filePath("teacher.ini"));
        monitoring = std::make_unique<viewing::Monitoring>(roster, *links, dialogs);
        monitoring->screenRect = [] { return QRect(0, 0, 640, 480); };
        wall = std::make_unique<ClassWall>(roster, *links);
        wall->seatTimeoutMs = 1500;
        wall->roundPauseMs = 100;
        // As the console joins them: one view holds picture mode at a time.
        wall->beforeOpening = [this] {
            if (auto* w = monitoring->window()) w->N3Click();
        };
        monitoring->beforeOpening = [this] { wall->close(); };
        QObject::connect(wall.get(), &ClassWall::seatChosen, monitoring.get(),
                         [this](int seat) { monitoring->openOn(seat); });
        ASSERT_TRUE(sim.start(n)) << sim.error().toStdString();
        for (int k = online; k < n; ++k)
            sim.command(QStringLiteral("off %1").arg(k));
        links->MenuItem25Click();
        ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == online; }));
    }
    void showPicture(int seat, const QImage& image) {
        const QString file = dir.filePath(QStringLiteral("screen%1.png").arg(seat));
        ASSERT_TRUE(image.save(file));
        sim.command(QStringLiteral("monpic %1 %2").arg(seat).arg(file));
    }
    QList<QByteArray> words(int agent) {
        QList<QByteArray> out;
        for (const SimRecord& r : sim.log(agent))
            if (r.channel == 'L') out << r.bytes;
        return out;
    }
    static int differing(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return -1;
        int wrong = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                wrong += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
        return wrong;
    }

    QTemporaryDir dir;
    StudentRoster roster;
    ScriptedDialogs dialogs;
    std::unique_ptr<ClassroomLinks> links;
    std::unique_ptr<viewing::Monitoring> monitoring;
    std::unique_ptr<ClassWall> wall;
    SimProcess sim;
};

TEST_F(LabClassWall, TilesShowEverySeatsPictureAndTheStateOfTheOthers) {
    makeClass(6, 5); // seat 5 is off
    QList<QImage> screens;
    for (int k = 0; k < 3; ++k) {
        screens << screenOf(k, 320 + 160 * k, 240 + 120 * k);
        showPicture(k, screens.last());
    }
    sim.command("monsize 3 abc");
    sim.command("monraw 4 3000");
    wall->open();
    ASSERT_NE(wall->view(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return wall->roundsDone() >= 2; }));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const ClassWall::Tile& t = wall->tile(k);
        EXPECT_EQ(t.state, State::Shown);
        EXPECT_EQ(t.screenSize, screens[k].size());
        EXPECT_EQ(differing(t.picture, ClassWall::scaledForTile(screens[k], wall->tileSize)), 0);
        // Asked once per round, one request per block, never told to stop.
        const QList<QByteArray> w = words(k);
        EXPECT_EQ(w.count(build(W::ScreenMonitor())), 2);
        EXPECT_GT(w.count(build(W::MonitorNext())), 2);
        EXPECT_EQ(w.count(build(W::MonitorEnd())), 0);
    }
    EXPECT_EQ(wall->tile(3).state, State::BadSize);
    EXPECT_EQ(wall->tile(4).state, State::BadPicture);
    EXPECT_EQ(wall->tile(5).state, State::Offline);
    EXPECT_TRUE(words(5).isEmpty());
    EXPECT_FALSE(ClassWall::stateText(State::BadSize).isEmpty());
    // A picture changed on a seat reaches its tile in a later round.
    const QImage changed = screenOf(9, 400, 300);
    showPicture(1, changed);
    const int now = wall->roundsDone();
    ASSERT_TRUE(waitUntil([&] { return wall->roundsDone() >= now + 2; }));
    EXPECT_EQ(differing(wall->tile(1).picture, ClassWall::scaledForTile(changed, wall->tileSize)), 0);
    wall->close();
    EXPECT_EQ(wall->view(), nullptr);
    EXPECT_FALSE(links->MonitorReceiving);
    EXPECT_TRUE(dialogs.log.isEmpty()) << dialogs.log.join('\n').toStdString();
}

TEST_F(LabClassWall, SeatThatNeverFinishesGetsItsTimeAndTheWallMovesOn) {
    makeClass(3, 3);
    sim.command("monsize 1 900000"); // announces far more than it sends
    wall->open();
    ASSERT_TRUE(waitUntil([&] { return wall->roundsDone() >= 1; }));
    EXPECT_EQ(wall->tile(0).state, State::Shown);
    EXPECT_EQ(wall->tile(1).state, State::NoAnswer);
    EXPECT_EQ(wall->tile(2).state, State::Shown);
    // The seat cut short was told to stop.
    EXPECT_EQ(words(1).count(build(W::MonitorEnd())), 1);
    wall->close();
}

TEST_F(LabClassWall, LeavingMidPictureEndsPictureModeAndHandsOverCleanly) {
    makeClass(3, 3);
    sim.command("monsize 1 900000");
    wall->seatTimeoutMs = 60000;
    wall->open();
    ASSERT_TRUE(waitUntil([&] { return wall->fetchingSeat() == 1 && links->MonitorReceiving; }));
    sim.command("clear 1");
    wall->close();
    EXPECT_FALSE(links->MonitorReceiving);
    EXPECT_EQ(wall->fetchingSeat(), -1);
    ASSERT_TRUE(waitUntil([&] { return words(1).contains(build(W::MonitorEnd())); }));
    // Other seats' replies are read again.
    sim.command("timedlock 2");
    ASSERT_TRUE(waitUntil([&] { return roster.icon(2) == SeatIcon::Locked; }));
    // Nothing more is asked of anyone.
    sim.command("clear 0");
    sim.command("clear 2");
    lab::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(words(0).isEmpty());
    EXPECT_TRUE(words(2).isEmpty());

    // Back on the wall, a double click on seat 2's tile opens the monitoring
    // window there, with the links' picture mode its own again.
    sim.command("monsize 1 off");
    wall->open();
    ASSERT_TRUE(waitUntil([&] { return wall->roundsDone() >= 1; }));
    viewing::ClassWallView* v = wall->view();
    ASSERT_NE(v, nullptr);
    const QPointF centre = v->tileRect(2).center();
    QMouseEvent click(QEvent::MouseButtonDblClick, centre, v->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v, &click);
    EXPECT_FALSE(wall->isOpen());
    viewing::TPingMuf* w = monitoring->window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(roster.currentSeat, 2);
    ASSERT_TRUE(waitUntil([&] { return w->picturesShown() == 1; }));
    // Opening the wall again closes the window.
    wall->open();
    ASSERT_TRUE(waitUntil([&] { return monitoring->window() == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return wall->roundsDone() >= 1; }));
    EXPECT_EQ(wall->tile(2).state, State::Shown);
}

} // namespace

namespace {
void doubleClickTile(viewing::ClassWallView* v, int seat) {
    const QPointF centre = v->tileRect(seat).center();
    QMouseEvent click(QEvent::MouseButtonDblClick, centre, v->mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(v, &click);
}

// A double click while the wall waits for a seat's size reply: that late
// reply is not the monitored seat's picture.
TEST_F(LabClassWall, LateWallReplyAfterADoubleClickIsNotTakenByTheWindow) {
    makeClass(3, 3);
    wall->seatTimeoutMs = 60000;
    wall->open();
    ASSERT_TRUE(waitUntil([&] { return wall->roundsDone() >= 1; }));
    ASSERT_TRUE(waitUntil([&] { return wall->fetchingSeat() == 1 && !links->MonitorReceiving; }));
    ASSERT_NE(wall->view(), nullptr);
    doubleClickTile(wall->view(), 2);
    viewing::TPingMuf* w = monitoring->window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(waitUntil([&] { return w->picturesShown() == 1 && !links->MonitorReceiving; }));
    lab::waitUntil([] { return false; }, 500);
    EXPECT_EQ(w->picturesShown(), 1);
    EXPECT_TRUE(monitoring->lastFault.isEmpty()) << monitoring->lastFault.toStdString();
    EXPECT_FALSE(links->MonitorReceiving);
}

// The wall opened right after the monitoring window asked seat 0.
TEST_F(LabClassWall, WallOpenedWhileTheWindowAwaitsItsPictureStillShowsThatSeat) {
    makeClass(2, 2);
    roster.clearSelection();
    roster.setSelected(0, true);
    monitoring->SpeedButton12Click();
    ASSERT_NE(monitoring->window(), nullptr);
    wall->open();
    ASSERT_TRUE(waitUntil([&] { return wall->roundsDone() >= 1; }));
    EXPECT_EQ(wall->tile(0).state, State::Shown);
    EXPECT_EQ(wall->tile(1).state, State::Shown);
    wall->close();
    EXPECT_FALSE(links->MonitorReceiving);
}

// A seat cut short by its time-out while a piece is on the way comes back.
TEST_F(LabClassWall, SeatTimedOutMidBlockRecoversInLaterRounds) {
    makeClass(2, 2);
    showPicture(0, screenOf(0, 600, 400));
    sim.command("monsplit 0 on");
    wall->seatTimeoutMs = 40;
    wall->open();
    ASSERT_TRUE(waitUntil([&] { return wall->roundsDone() >= 1; }));
    wall->seatTimeoutMs = 3000;
    const int from = wall->roundsDone();
    ASSERT_TRUE(waitUntil([&] { return wall->roundsDone() >= from + 3; }, 30000));
    EXPECT_EQ(wall->tile(0).state, State::Shown);
    EXPECT_EQ(wall->tile(1).state, State::Shown);
    wall->close();
}

// An offline tile has nothing to watch: the wall stays and the seat is named.
TEST_F(LabClassWall, DoubleClickOnAnOfflineTileKeepsTheWall) {
    makeClass(3, 2); // seat 2 is off
    QList<int> chosen;
    QObject::connect(wall.get(), &ClassWall::seatChosen, [&](int seat) { chosen << seat; });
    wall->open();
    ASSERT_TRUE(waitUntil([&] { return wall->roundsDone() >= 1; }));
    doubleClickTile(wall->view(), 2);
    EXPECT_EQ(chosen, QList<int>{2});
    EXPECT_TRUE(wall->isOpen());
    EXPECT_EQ(monitoring->window(), nullptr);
    wall->close();
}

// An agent whose blocks are 1000 bytes still fills its tile.
TEST_F(LabClassWall, AgentWithBlocksOf1000BytesIsShown) {
    makeClass(1, 1);
    const QImage screen = screenOf(0, 600, 400);
    showPicture(0, screen);
    sim.command("monblock 0 1000");
    wall->open();
    ASSERT_TRUE(waitUntil([&] { return wall->roundsDone() >= 1; }));
    EXPECT_EQ(wall->tile(0).state, State::Shown);
    EXPECT_EQ(differing(wall->tile(0).picture, ClassWall::scaledForTile(screen, wall->tileSize)), 0);
    wall->close();
}
} // namespace
