// Remote tutoring and demonstration against simulated agents in the
// namespace lab: the words to every seat, the pacing of the student's frames,
// the seed handshake, the picture in the viewer against the agent's, the
// input texts of a scripted mouse and key sequence, input events from other
// machines, and frames of the wrong length. Run through run-lab.sh.
#include "LabWait.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "base/Gbk.h"
#include "base/IniFile.h"
#include "platform/FakeInputInjector.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "protocol/TEventSocket.h"
#include "roster/StudentRoster.h"
#include "viewing/TjGuangbof.h"
#include "viewing/Tutoring.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace W = CommandWords;
using CommandEnvelope::build;
using gbk::operator""_gbk;
using lab::waitUntil;
using viewing::TjGuangbof;
using viewing::Tutoring;

namespace {

const QByteArray kConsoleName = "Teacher-PC";

class LabTutor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "lab";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }

    // n seats, all agents on but those listed off.
    void makeClass(int n, QList<int> off = {}) {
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
        t = std::make_unique<Tutoring>(roster, *links, dialogs, injector);
        t->screenRect = [] { return QRect(0, 0, 640, 480); };
        t->computerName = [this] { return consoleName; };
        t->storeComputerName = [this](const QByteArray& name) { consoleName = name; };
        ASSERT_TRUE(sim.start(n)) << sim.error().toStdString();
        for (int k : off)
            sim.command(QStringLiteral("off %1").arg(k));
        sim.command("tutorsize all 320 240");
        links->MenuItem25Click();
        ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == n - off.size(); }));
    }
    void select(int seat) {
        roster.clearSelection();
        roster.setSelected(seat, true);
    }
    QList<QByteArray> words(int agent) {
        QList<QByteArray> out;
        for (const SimRecord& r : sim.log(agent))
            if (r.channel == 'L') out << r.bytes;
        return out;
    }
    // The class-channel words an agent heard, without the envelope prefix.
    QList<QByteArray> heard(int agent) {
        QList<QByteArray> out;
        for (const QByteArray& b : sim.broadcasts(agent))
            out << CommandEnvelope::body(b);
        return out;
    }
    // A figure of the agent's "tutorstat" line.
    int stat(int agent, const QString& name) {
        const QStringList lines = sim.command(QStringLiteral("tutorstat %1").arg(agent));
        if (lines.isEmpty()) return -1;
        for (const QString& field : lines.first().split(QLatin1Char(' ')))
            if (field.startsWith(name + QLatin1Char('='))) return field.mid(name.size() + 1).toInt();
        return -1;
    }
    QList<QByteArray> inputs(int agent) {
        QList<QByteArray> out;
        for (const QString& line : sim.command(QStringLiteral("inputs %1").arg(agent)))
            out << QByteArray::fromHex(line.section(QLatin1Char(' '), 2).toLatin1());
        return out;
    }
    // Pixels of the viewer that differ from the agent's last picture at the
    // top left and black elsewhere.
    int differingPixels(int agent) {
        const QString file = dir.filePath(QStringLiteral("sent%1.png").arg(agent));
        sim.command(QStringLiteral("tutorpic %1 %2").arg(agent).arg(file));
        const QImage sent(file);
        const QImage& shown = t->viewer().picture();
        if (sent.isNull() || shown.size() != QSize(640, 480)) return -1;
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb want = sent.valid(x, y) ? sent.pixel(x, y) : qRgb(0, 0, 0);
                wrong += (shown.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF);
            }
        return wrong;
    }
    void shiftF11() { QTest::keyClick(&t->viewer(), Qt::Key_F11, Qt::ShiftModifier); }

    QTemporaryDir dir;
    StudentRoster roster;
    ScriptedDialogs dialogs;
    FakeInputInjector injector;
    QByteArray consoleName = kConsoleName; // the console's LocalComputerName
    std::unique_ptr<ClassroomLinks> links;
    std::unique_ptr<Tutoring> t;
    SimProcess sim;
};

TEST_F(LabTutor, TutoringWordsPacingAndThePictureShownEqualToTheAgents) {
    makeClass(4);
    sim.command("tutorlimit 2 3");
    select(2);
    t->SpeedButton2Click();
    EXPECT_EQ(links->CurrentActivity, QStringLiteral("遥控辅导"));
    EXPECT_TRUE(t->AckFrames);
    EXPECT_EQ(t->viewer().label()->text(), QStringLiteral("S3遥控辅导...按Shift+F11关闭!"));
    ASSERT_TRUE(waitUntil([&] { return t->framesDrawn() == 3 && stat(2, "continues") == 3; }))
        << sim.command("tutorstat 2").join(" ").toStdString() << " drawn=" << t->framesDrawn()
        << " dropped=" << t->framesDropped() << " words=" << words(2).size();
    EXPECT_EQ(words(2), QList<QByteArray>{build(W::RemoteTutoring())});
    for (int k : {0, 1, 3})
        EXPECT_EQ(words(k), QList<QByteArray>{build(W::PauseService())}) << k;
    // Every chunk answered "收完", every frame "继续", in order.
    const int acks = stat(2, "acks");
    EXPECT_GT(acks, 3); // frames of several chunks
    QList<QByteArray> paced;
    for (const QByteArray& w : heard(0))
        if (w == W::ChunkReceived() || w == W::Continue()) paced << w;
    ASSERT_EQ(paced.size(), acks + 3);
    EXPECT_EQ(paced.count(W::Continue()), 3);
    EXPECT_EQ(paced.last(), W::Continue());
    EXPECT_EQ(stat(2, "stalls"), 0);
    EXPECT_EQ(differingPixels(2), 0);

    // A frame end from another machine is not the tutored seat's: it ends
    // nothing. The seat's own (with no frame in flight) is answered "继续".
    const QString frameEnd = QString::fromLatin1(build(W::FrameEnd()).toHex());
    sim.command(QStringLiteral("inbox 0 1 %1").arg(frameEnd));
    sim.command(QStringLiteral("inbox 2 1 %1").arg(frameEnd));
    ASSERT_TRUE(waitUntil([&] { return heard(0).count(W::Continue()) == 4; }));
    EXPECT_EQ(t->framesDropped(), 1);
    EXPECT_EQ(t->framesDrawn(), 3);

    // Re-activation sends the start words again.
    t->FormActivate();
    ASSERT_TRUE(waitUntil([&] { return words(2).size() == 2 && words(0).size() == 2; }));

    shiftF11();
    EXPECT_FALSE(t->viewerOpen());
    EXPECT_TRUE(links->CurrentActivity.isEmpty());
    EXPECT_FALSE(t->AckFrames);
    EXPECT_EQ(t->WSocket().State(), wsClosed);
    EXPECT_EQ(t->WSockethook().State(), wsClosed);
    ASSERT_TRUE(waitUntil([&] { return words(2).size() == 3 && words(0).size() == 3; }));
    EXPECT_EQ(words(2).last(), build(W::StopDemonstration()));
    for (int k : {0, 1, 3})
        EXPECT_EQ(words(k).last(), build(W::ResumeService())) << k;
    // The viewer comes back for the next session, blank.
    select(1);
    t->SpeedButton2Click();
    EXPECT_TRUE(t->viewerOpen());
    EXPECT_EQ(t->viewer().picture().pixel(5, 5) & 0xFFFFFF, 0u);
    shiftF11();
}

// A desktop that cannot take the tutoring's input: the viewer itself says
// that it only shows the student's screen; elsewhere the label stays as is.
TEST_F(LabTutor, TheViewerSaysWhenTutoringOnlyWatches) {
    makeClass(3);
    const QString seat = QStringLiteral("S2遥控辅导...按Shift+F11关闭!");
    for (const QString& note : {QStringLiteral("只能观看学生屏幕，不能控制。"), QString()}) {
        t->viewOnlyNote = note;
        select(1);
        t->SpeedButton2Click();
        ASSERT_TRUE(t->viewerOpen());
        EXPECT_EQ(t->viewer().label()->text(), note.isEmpty() ? seat : seat + QLatin1Char('\n') + note);
        shiftF11();
    }
}

TEST_F(LabTutor, ScriptedMouseAndKeysReachTheTutoredAgentAsInputTexts) {
    makeClass(2);
    sim.command("tutorlimit 1 1");
    select(1);
    t->SpeedButton2Click();
    ASSERT_TRUE(waitUntil([&] { return t->framesDrawn() == 1; }));
    TjGuangbof& v = t->viewer();
    // Sent directly: QTest makes no move when the pointer is already there.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 50), QPointF(100, 50), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&v, &move);
    QTest::mousePress(&v, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mouseRelease(&v, Qt::LeftButton, {}, QPoint(100, 50));
    QTest::mousePress(&v, Qt::RightButton, {}, QPoint(200, 120));
    QTest::mouseRelease(&v, Qt::RightButton, {}, QPoint(200, 120));
    // The menu key opens the (empty) menu too.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(3, 4), QPoint(3, 4));
    QCoreApplication::sendEvent(&v, &menu);
    QTest::keyClick(&v, Qt::Key_A);
    QTest::keyPress(&v, Qt::Key_Control);
    QTest::keyRelease(&v, Qt::Key_Control);
    QTest::keyClick(&v, Qt::Key_F11); // without Shift: forwarded
    QTest::keyClick(&v, Qt::Key_Escape);
    const QList<QByteArray> expected = {"state:=512  x:=100 y:=50#2",
                                        "state:=513  x:=100 y:=50#2",
                                        "state:=514  x:=100 y:=50#2",
                                        "state:=513  x:=200 y:=120#2",
                                        "state:=514  x:=200 y:=120#2",
                                        "state:=516  x:=200 y:=120#2",
                                        "state:=517  x:=200 y:=120#2",
                                        "state:=516  x:=3 y:=4#2",
                                        "state:=517  x:=3 y:=4#2",
                                        "down:=65",
                                        "down:=17",
                                        "up:=17",
                                        "down:=122",
                                        "down:=27"};
    ASSERT_TRUE(waitUntil([&] { return inputs(1).size() >= expected.size(); }))
        << QByteArrayList(inputs(1)).join('|').toStdString();
    EXPECT_EQ(inputs(1), expected);
    // Shift goes down as a key; F11 with it closes and is not forwarded, and
    // the student's Shift is released before the session ends.
    shiftF11();
    EXPECT_FALSE(t->viewerOpen());
    EXPECT_EQ(inputs(1), (expected + QList<QByteArray>{"down:=16", "up:=16"}));
    EXPECT_TRUE(inputs(0).isEmpty()); // the other seat was never tutored
}

TEST_F(LabTutor, InputEventsAreAppliedOnlyFromTheTutoredSeatWhileTutoring) {
    makeClass(2);
    sim.command("tutorlimit 1 1");
    select(1);
    t->SpeedButton2Click();
    ASSERT_TRUE(waitUntil([&] { return t->framesDrawn() == 1; }));
    const QString port = QString::number(t->WSockethook().localPort());
    const QString console = qEnvironmentVariable("LAB_CONSOLE_IP", QStringLiteral("10.77.0.1"));
    auto send = [&](int agent, const QByteArray& text) {
        sim.command(QStringLiteral("udpsend %1 %2 %3 %4")
                        .arg(agent)
                        .arg(console, port, QString::fromLatin1(text.toHex())));
    };
    send(0, "down:=65");
    send(0, "state:=512  x:=7 y:=9");
    ASSERT_TRUE(waitUntil([&] { return t->inputRefused() == 2; }));
    send(1, "down:=66");
    send(1, "state:=512  x:=7 y:=9");
    send(1, "state:=513  x:=7 y:=9");
    ASSERT_TRUE(waitUntil([&] { return t->inputApplied() == 3; }));
    EXPECT_EQ(injector.calls, (QStringList{"key 66 down", "key 66 up", "move 7 9", "left down"}));
    shiftF11();
    // The button the seat left down is let go with the session.
    EXPECT_EQ(injector.calls.mid(4), QStringList{"left up"});
    // Not tutoring any more: the same seat's text is refused.
    t->inputEventFrom(QHostAddress(SimProcess::agentIp(1)), "down:=67");
    EXPECT_EQ(t->inputApplied(), 3);
    EXPECT_EQ(injector.calls.size(), 5);
}

TEST_F(LabTutor, DemonstrationPreparesTheClassHandshakesAndRelaysEachFrame) {
    makeClass(5, {3});
    sim.command("tutorlimit 2 3");
    select(2);
    // The pauses asked for while the start and closing words go out.
    QList<int> pauses;
    bool recording = false;
    t->pause = [&](int ms) {
        if (recording) pauses << ms;
        QThread::msleep(ulong(ms));
    };
    recording = true;
    t->SpeedButton11Click();
    EXPECT_EQ(links->CurrentActivity, QStringLiteral("示范教学"));
    EXPECT_EQ(roster.currentSeat, 2);
    // No seat caption in front: the whole class sees who demonstrates.
    EXPECT_EQ(t->viewer().label()->text(), QStringLiteral("示范教学...按Shift+F11关闭!"));
    ASSERT_TRUE(waitUntil([&] { return t->AckFrames; }));
    recording = false;
    // 3 ms after every seat (5), 500 ms, 2 ms after every online seat (4);
    // the relayed frame ends' 100 ms pauses come on top.
    pauses.removeAll(100);
    pauses.removeAll(10);
    EXPECT_EQ(pauses, (QList<int>{3, 3, 3, 3, 3, 500, 2, 2, 2, 2}));
    // The handshake lowered the console's own name, which later words use.
    EXPECT_EQ(consoleName, QByteArray("teacher-pc"));
    // Input events go to the console only while tutoring: the demonstrator
    // drives nothing.
    const int refused = t->inputRefused();
    t->inputEventFrom(QHostAddress(SimProcess::agentIp(2)), "down:=65");
    t->inputEventFrom(QHostAddress(SimProcess::agentIp(2)), "state:=513  x:=1 y:=1");
    EXPECT_EQ(t->inputRefused(), refused + 2);
    EXPECT_TRUE(injector.calls.isEmpty());
    ASSERT_TRUE(waitUntil([&] { return stat(2, "frames") == 3 && stat(2, "continues") == 3; }));
    for (int k : {0, 1, 4})
        EXPECT_EQ(words(k),
                  (QList<QByteArray>{build(W::ScreenBroadcast()), build(W::StartScreen(), "nomousetcpzip")}))
            << k;
    EXPECT_EQ(words(2), QList<QByteArray>{build(W::Demonstration())});
    // The console named itself in lower case, and the demonstrator confirmed it.
    EXPECT_TRUE(heard(0).contains(W::ClientSeed() + "teacher-pc"));
    const QStringList stat2 = sim.command("tutorstat 2");
    ASSERT_FALSE(stat2.isEmpty());
    EXPECT_TRUE(stat2.first().contains(QStringLiteral("seed=") +
                                       QString::fromLatin1(QByteArray("teacher-pc").toHex())));
    // Each frame end was relayed to the class: the receivers show the last frame.
    EXPECT_GE(heard(0).count(W::FrameEnd()), 3);
    ASSERT_TRUE(waitUntil([&] { return differingPixels(2) == 0; }));
    const QString file = dir.filePath("receiver.png");
    sim.command(QStringLiteral("canvas 0 %1").arg(file));
    const QImage receiver(file);
    const QImage sent(dir.filePath("sent2.png"));
    ASSERT_EQ(receiver.size(), sent.size());
    EXPECT_EQ(receiver.convertToFormat(QImage::Format_RGB32), sent.convertToFormat(QImage::Format_RGB32));

    pauses.clear();
    recording = true;
    shiftF11();
    recording = false;
    // 100 ms between the resume and stop words, then 3 ms after every seat.
    EXPECT_EQ(pauses, (QList<int>{100, 3, 3, 3, 3, 3}));
    EXPECT_FALSE(t->viewerOpen());
    EXPECT_EQ(links->CurrentActivity, QStringLiteral("示范教学")); // stays until another activity
    ASSERT_TRUE(waitUntil([&] { return words(2).size() == 2 && words(4).size() == 4; }));
    EXPECT_EQ(words(2).last(), build(W::StopDemonstration()));
    for (int k : {0, 1, 4})
        EXPECT_EQ(words(k).mid(2), (QList<QByteArray>{build(W::ResumeService()), build(W::StopBroadcast())}))
            << k;
}

TEST_F(LabTutor, AWordThatCannotBeSentAtTheCloseLeavesNoSeatPaused) {
    makeClass(4);
    sim.command("tutorlimit 1 1");
    select(1);
    t->SpeedButton2Click();
    ASSERT_TRUE(waitUntil([&] { return t->framesDrawn() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return words(3).contains(build(W::PauseService())); }));
    // Seat 0's link is gone while the roster still shows it online (its
    // handlers cut off, so nothing marks the seat).
    links->link(0).disconnect();
    links->link(0).Close();
    ASSERT_TRUE(roster.isOnline(0));
    shiftF11();
    EXPECT_FALSE(t->viewerOpen());
    EXPECT_TRUE(links->CurrentActivity.isEmpty());
    EXPECT_EQ(dialogs.log.size(), 1) << dialogs.log.join('|').toStdString();
    // The seats after the broken one are resumed all the same.
    for (int k : {2, 3})
        ASSERT_TRUE(waitUntil([&] { return words(k).contains(build(W::ResumeService())); })) << k;
    ASSERT_TRUE(waitUntil([&] { return words(1).contains(build(W::StopDemonstration())); }));
}

TEST_F(LabTutor, ASeedConfirmationNamingAnotherMachineLeavesTheConsoleSilent) {
    makeClass(2);
    sim.command("seedname 1 other-pc");
    sim.command("tutorstall 1 100");
    select(1);
    t->SpeedButton11Click();
    // Unpaced, the demonstrator's frames still reach the viewer.
    ASSERT_TRUE(waitUntil([&] { return t->framesDrawn() >= 2 && t->seedRefused() >= 1; }));
    EXPECT_FALSE(t->AckFrames);
    EXPECT_TRUE(t->viewer().label()->text().contains(QStringLiteral("种子机：other-pc")));
    for (const QByteArray& w : heard(0)) {
        EXPECT_NE(w, W::ChunkReceived());
        EXPECT_NE(w, W::Continue());
    }
    EXPECT_EQ(stat(1, "acks"), 0);
    // The console's own name, in any letter case, starts the acknowledgements.
    sim.command(QStringLiteral("inbox 1 1 %1")
                    .arg(QString::fromLatin1(build("(TEACHER-pc)"_gbk + W::Seed()).toHex())));
    ASSERT_TRUE(waitUntil([&] { return t->AckFrames && stat(1, "acks") > 0; }));
    shiftF11();
}

TEST_F(LabTutor, FramesOfTheWrongLengthAreDroppedAndTheFlowGoesOn) {
    makeClass(1);
    sim.command("tutorbad 0 1");
    select(0);
    t->SpeedButton2Click();
    ASSERT_TRUE(waitUntil([&] { return t->framesDropped() >= 3 && stat(0, "continues") >= 3; }));
    EXPECT_EQ(t->framesDrawn(), 0);
    EXPECT_EQ(t->viewer().picture().pixel(5, 5) & 0xFFFFFF, 0u);
    EXPECT_EQ(stat(0, "stalls"), 0); // every frame still got its "继续"
    sim.command("tutorbad 0 0");
    ASSERT_TRUE(waitUntil([&] { return t->framesDrawn() >= 1; }))
        << sim.command("tutorstat 0").join(" ").toStdString() << " drawn=" << t->framesDrawn()
        << " dropped=" << t->framesDropped();
    shiftF11();
}

} // namespace
