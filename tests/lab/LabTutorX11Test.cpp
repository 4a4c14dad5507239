// Remote tutoring with the real XTest injector on a private Xvfb, against
// simulated agents in the namespace lab: what the tutored seat presses on the
// console's desktop is let go when tutoring ends, and what it injects there is
// not sent back to it as the teacher's input. Run through run-lab.sh.
#include "LabWait.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "XvfbServer.h"
#include "base/IniFile.h"
#include "platform/x11/X11InputInjector.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/TEventSocket.h"
#include "roster/StudentRoster.h"
#include "viewing/TjGuangbof.h"
#include "viewing/Tutoring.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using lab::waitUntil;
using viewing::Tutoring;

namespace {

bool g_haveDisplay = false;

// Another client of the same X server: reads what is held, and moves the
// pointer as the teacher's own hand would.
class OtherClient {
public:
    OtherClient() : d_(XOpenDisplay(nullptr)) {}
    ~OtherClient() {
        if (d_) XCloseDisplay(d_);
    }
    bool keyDown(KeySym sym) {
        char keys[32];
        XQueryKeymap(d_, keys);
        const KeyCode kc = XKeysymToKeycode(d_, sym);
        return (keys[kc / 8] >> (kc % 8)) & 1;
    }
    unsigned buttons() {
        Window root, child;
        int rx, ry, wx, wy;
        unsigned mask = 0;
        XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &rx, &ry, &wx, &wy, &mask);
        return mask & (Button1Mask | Button3Mask);
    }
    void move(int x, int y) {
        XTestFakeMotionEvent(d_, -1, x, y, CurrentTime);
        XFlush(d_);
    }

private:
    Display* d_;
};

class LabTutorX11 : public ::testing::Test {
protected:
    void SetUp() override {
        if (!g_haveDisplay) GTEST_SKIP() << "needs Xvfb";
        injector = std::make_unique<X11InputInjector>();
        ASSERT_TRUE(injector->available());
        constexpr int n = 2;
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
        t = std::make_unique<Tutoring>(roster, *links, dialogs, *injector);
        ASSERT_TRUE(sim.start(n)) << sim.error().toStdString();
        sim.command("tutorsize all 320 240");
        sim.command("tutorlimit 1 1");
        links->MenuItem25Click();
        ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == n; }));
        roster.clearSelection();
        roster.setSelected(1, true);
        t->SpeedButton2Click();
        ASSERT_TRUE(waitUntil([&] { return t->framesDrawn() == 1; }));
        QTest::qWait(300); // the start words' own events settle
    }
    void TearDown() override {
        if (t && t->viewerOpen()) t->closeViewer();
    }
    // An input text from the tutored agent to the console.
    void seatSends(const QByteArray& text) {
        const QString port = QString::number(t->WSockethook().localPort());
        const QString console = qEnvironmentVariable("LAB_CONSOLE_IP", QStringLiteral("10.77.0.1"));
        sim.command(
            QStringLiteral("udpsend 1 %1 %2 %3").arg(console, port, QString::fromLatin1(text.toHex())));
    }
    QList<QByteArray> inputs() {
        QList<QByteArray> out;
        for (const QString& line : sim.command(QStringLiteral("inputs 1")))
            out << QByteArray::fromHex(line.section(QLatin1Char(' '), 2).toLatin1());
        return out;
    }

    QTemporaryDir dir;
    StudentRoster roster;
    ScriptedDialogs dialogs;
    std::unique_ptr<X11InputInjector> injector;
    std::unique_ptr<ClassroomLinks> links;
    std::unique_ptr<Tutoring> t;
    SimProcess sim;
    OtherClient x;
};

TEST_F(LabTutorX11, WhatTheSeatLeftDownIsLetGoWhenTutoringEnds) {
    for (const char* text :
         {"down:=17", "down:=16", "down:=18", "state:=512  x:=50 y:=60", "state:=513  x:=50 y:=60"})
        seatSends(text);
    ASSERT_TRUE(waitUntil([&] { return t->inputApplied() == 5; }));
    QTest::qWait(200);
    EXPECT_TRUE(x.keyDown(XK_Control_L));
    EXPECT_TRUE(x.keyDown(XK_Shift_L));
    EXPECT_TRUE(x.keyDown(XK_Alt_L));
    EXPECT_EQ(x.buttons(), unsigned(Button1Mask));
    t->closeViewer();
    EXPECT_FALSE(t->viewerOpen());
    QTest::qWait(200);
    EXPECT_FALSE(x.keyDown(XK_Control_L));
    EXPECT_FALSE(x.keyDown(XK_Shift_L));
    EXPECT_FALSE(x.keyDown(XK_Alt_L));
    EXPECT_EQ(x.buttons(), 0u);
}

TEST_F(LabTutorX11, TheSeatsOwnInputIsNotSentBackButTheTeachersIs) {
    const qsizetype before = inputs().size();
    // Its pointer, a click, a letter, and Shift+F11, which must not close the session.
    for (const char* text : {"state:=512  x:=41 y:=42", "state:=513  x:=41 y:=42", "state:=514  x:=41 y:=42",
                             "down:=65", "down:=16", "down:=122", "up:=16"})
        seatSends(text);
    ASSERT_TRUE(waitUntil([&] { return t->inputApplied() == 7; }));
    QTest::qWait(1000);
    const QList<QByteArray> echoed = inputs().mid(before);
    EXPECT_TRUE(echoed.isEmpty()) << QByteArrayList(echoed).join('|').constData();
    EXPECT_TRUE(t->viewerOpen());
    // The teacher's hand on the same desktop still reaches the student.
    x.move(100, 101);
    ASSERT_TRUE(waitUntil([&] { return inputs().contains("state:=512  x:=100 y:=101#2"); }));
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<screen::fx::XvfbServer> xvfb;
    if (screen::fx::XvfbServer::installed()) {
        xvfb = std::make_unique<screen::fx::XvfbServer>("1024x768x24");
        if (!xvfb->display().empty()) {
            qputenv("DISPLAY", QByteArray::fromStdString(xvfb->display()));
            qputenv("QT_QPA_PLATFORM", "xcb");
            g_haveDisplay = true;
        }
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
