// The real teacher program on a private X screen watching student-sim agents:
// the monitoring window shows the agent's picture pixel for pixel on the
// screen (and F1 fetches the next one), and the class wall shows every
// agent's picture in its tile. Run through run-lab.sh.
#include "LabWait.h"
#include "SimProcess.h"
#include "XvfbServer.h"
#include "base/Gbk.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "screen/ScreenGrabber.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

using lab::waitUntil;

// Each test must call startAgents before startConsole, because xEnv and differingFromScreen
// dereference xvfb and grabber, which only startAgents creates; the console's home, its ini and
// the agents' pictures all live in dir.
class LabViewingXvfb : public ::testing::Test {
protected:
    // Creates one QCoreApplication for the whole suite and never deletes it; argc and argv are
    // static because Qt keeps references to them for the application's lifetime, so stack copies
    // would dangle.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "lab";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    // Stops the teacher only if it was started: terminate first, kill after 5 s, then a second
    // wait so the process is reaped before the QProcess member is destroyed.
    void TearDown() override {
        if (teacher.state() == QProcess::NotRunning) return;
        teacher.terminate();
        if (!teacher.waitForFinished(5000)) teacher.kill();
        teacher.waitForFinished(5000);
    }
    // Every child process (the teacher, xdotool) gets DISPLAY of the private Xvfb; QT_QPA_PLATFORM
    // is removed so an inherited platform setting cannot keep the teacher off that X screen.
    QProcessEnvironment xEnv() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb->display()));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }
    // Starts Xvfb and the agents; false when the lab lacks them.
    bool startAgents(int seats) {
        // Returns false before starting anything, so the caller can skip. Later failures are
        // EXPECTs, so it returns true even when the agents failed, and the test then fails on its
        // own checks.
        if (!screen::fx::XvfbServer::installed() || qEnvironmentVariable("LAB_TEACHER").isEmpty())
            return false;
        // A 1024x768 screen matches the pictures that desktop() and the wall test draw, so the
        // grabbed screen can be compared with a picture pixel for pixel.
        xvfb = std::make_unique<screen::fx::XvfbServer>("1024x768x24");
        EXPECT_FALSE(xvfb->display().empty());
        grabber = std::make_unique<platform::X11ScreenGrabber>(xvfb->display().c_str());
        EXPECT_TRUE(dir.isValid());
        EXPECT_TRUE(sim.start(seats)) << sim.error().toStdString();
        return true;
    }
    // Starts the console with TEACHER_AUTO_VIEW=view.
    bool startConsole(int seats, const QString& view) {
        const QString program = qEnvironmentVariable("LAB_TEACHER");
        // The ini uses CRLF line ends and is written in GBK below. Seats count from 1 and agents
        // from 0, so with seats=2 it lists computer1=PC01 with IP1=agentIp(0) and computer2=PC02
        // with IP2=agentIp(1).
        QString ini =
            QStringLiteral("[CLASS]\r\npassword=secret\r\nIP=0\r\nautologin=0\r\nstudent_count=%1\r\n"
                           "[STUDENT]\r\n")
                .arg(seats);
        for (int n = 1; n <= seats; ++n)
            ini += QStringLiteral("computer%1=PC0%1\r\nIP%1=%2\r\n").arg(n).arg(SimProcess::agentIp(n - 1));
        QFile f(dir.filePath("teacher.ini"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gbk::fromUnicode(ini));
        f.close();
        QFile::copy(QStringLiteral(TEACHER_RESOURCES "/back.bmp"), dir.filePath("back.bmp"));
        QProcessEnvironment env = xEnv();
        // Keeps the lock file inside the temporary home; TEACHER_AUTO_VIEW picks which view the
        // console opens by itself.
        env.insert(QStringLiteral("TEACHER_LOCK_FILE"), dir.filePath("teacher.lock"));
        env.insert(QStringLiteral("TEACHER_AUTO_VIEW"), view);
        teacher.setProcessEnvironment(env);
        // The teacher's stderr goes straight to the test's stderr; only stdout is parsed.
        teacher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Collects each complete stdout line, trimmed, into lines. A partial line stays in
        // QProcess's buffer until its newline arrives, and lines only grows when Qt delivers this
        // signal.
        QObject::connect(&teacher, &QProcess::readyReadStandardOutput, [this] {
            while (teacher.canReadLine())
                lines << QString::fromUtf8(teacher.readLine()).trimmed();
        });
        teacher.start(program, {"--home", dir.path(), "--password", "secret"});
        return teacher.waitForStarted(10000);
    }
    // Saves the image as a PNG in the temporary directory and has the sim serve it as that agent's
    // screen via monpic; the ASSERT here ends only this helper, not the test.
    void showPicture(int agent, const QImage& image) {
        const QString file = dir.filePath(QStringLiteral("screen%1.png").arg(agent));
        ASSERT_TRUE(image.save(file));
        sim.command(QStringLiteral("monpic %1 %2").arg(agent).arg(file));
    }
    // Matches the prefix against every stdout line seen so far, so a later line never hides an
    // earlier one.
    bool hasLine(const QString& prefix) {
        for (const QString& l : std::as_const(lines))
            if (l.startsWith(prefix)) return true;
        return false;
    }
    // Pixels of the screen below the top band (the seat's label) that differ from the picture.
    int differingFromScreen(const QImage& picture, int top) {
        screen::Picture shot;
        if (!screen::GrabScreen(*grabber, 0, 0, grabber->screenWidth(), grabber->screenHeight(), 32, shot))
            return -1;
        int wrong = 0;
        for (int y = top; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                wrong += shot.rgbAt(x, y) != (picture.pixel(x, y) & 0xFFFFFF);
        return wrong;
    }
    // Runs xdotool on the private display and returns its trimmed stdout, waiting at most 10 s.
    QString xdotool(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(xEnv());
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(10000);
        return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    }

    std::unique_ptr<screen::fx::XvfbServer> xvfb;
    std::unique_ptr<platform::X11ScreenGrabber> grabber;
    QTemporaryDir dir;
    SimProcess sim;
    QProcess teacher;
    // The teacher's trimmed stdout lines in arrival order, filled by the readyRead handler.
    QStringList lines;
};

// Background hue is seed*70 mod 360 (70 for seed 1, 140 for seed 2). On top go 40x16 blocks every
// 80 px, in rows 32 px apart, with odd rows shifted by 40; each block is coloured by a hash of x,
// y and seed. The two seeds give different pictures, and any shift or scaling shows up.
QImage desktop(int seed) {
    QImage image(1024, 768, QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor::fromHsv(seed * 70 % 360, 120, 220));
    for (int y = 0; y < 768; y += 32)
        for (int x = (y / 32 % 2) * 40; x < 1024; x += 80)
            p.fillRect(x, y, 40, 16,
                       QColor::fromRgb(quint32(x * 2654435761u ^ y * 40503u ^ seed) & 0xFFFFFF));
    return image;
}

TEST_F(LabViewingXvfb, MonitoringWindowShowsTheAgentsScreenAndF1FetchesTheNext) {
    if (QStandardPaths::findExecutable("xdotool").isEmpty()) GTEST_SKIP() << "needs xdotool";
    const QImage first = desktop(1);
    const QImage second = desktop(2);
    if (!startAgents(2)) GTEST_SKIP() << "needs Xvfb and LAB_TEACHER";
    showPicture(0, first);
    ASSERT_TRUE(startConsole(2, QStringLiteral("monitor")));
    // Agent 0's first picture is set before the console starts, so the monitoring window's first
    // fetch (shown=1) must display it.
    ASSERT_TRUE(waitUntil([&] { return hasLine(QStringLiteral("TEACHER_VIEW shown=1")); }, 60000));
    // The label naming the seat lies in the top band; everything else is the picture.
    ASSERT_TRUE(waitUntil([&] { return differingFromScreen(first, 40) == 0; }, 10000))
        << differingFromScreen(first, 40) << " pixels differ";
    // Agent 0's picture changes before F1, so the fetch that F1 triggers can only pass by showing
    // the new picture.
    showPicture(0, second);
    // Finds the monitoring window by its title; search may print several ids, one per line, and
    // the first is taken.
    const QString window = xdotool({"search", "--name", QStringLiteral("屏幕监看")}).section('\n', 0, 0);
    ASSERT_FALSE(window.isEmpty());
    // --sync waits until focus has actually moved, so the F1 keystroke reaches the monitoring
    // window rather than whatever had focus.
    xdotool({"windowfocus", "--sync", window});
    xdotool({"key", "F1"});
    ASSERT_TRUE(waitUntil([&] { return hasLine(QStringLiteral("TEACHER_VIEW shown=2")); }, 30000));
    ASSERT_TRUE(waitUntil([&] { return differingFromScreen(second, 40) == 0; }, 10000))
        << differingFromScreen(second, 40) << " pixels differ";
}

TEST_F(LabViewingXvfb, ClassWallShowsEveryAgentsPictureInItsTile) {
    const int seats = 4;
    if (!startAgents(seats)) GTEST_SKIP() << "needs Xvfb and LAB_TEACHER";
    // Each agent shows a solid picture in its own hue (0, 80, 160 and 240 for k=0..3), so a tile
    // showing the wrong seat is caught.
    QList<QRgb> colours;
    for (int k = 0; k < seats; ++k) {
        colours << (QColor::fromHsv(k * 80, 200, 230).rgb() & 0xFFFFFF);
        QImage solid(1024, 768, QImage::Format_RGB32);
        solid.fill(colours.last());
        showPicture(k, solid);
    }
    ASSERT_TRUE(startConsole(seats, QStringLiteral("wall")));
    ASSERT_TRUE(waitUntil([&] { return hasLine(QStringLiteral("TEACHER_VIEW round=2")); }, 60000));
    QString round;
    // Keeps the last round=2 line if more than one was printed.
    for (const QString& l : std::as_const(lines))
        if (l.startsWith(QStringLiteral("TEACHER_VIEW round=2"))) round = l;
    // Each tile is listed as seat:x,y,w,h; in screen coordinates.
    const QRegularExpression tileRe(QStringLiteral("(\\d+):(\\d+),(\\d+),(\\d+),(\\d+);"));
    int checked = 0;
    for (auto it = tileRe.globalMatch(round); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int seat = m.captured(1).toInt();
        const QRect r(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                      m.captured(5).toInt());
        SCOPED_TRACE(seat);
        ASSERT_LT(seat, seats);
        // Tiles wider than 40 px keep the sampled middle region from being empty.
        ASSERT_GT(r.width(), 40);
        screen::Picture shot;
        // The middle of the tile (the picture is fitted with its aspect kept).
        const QRect middle(r.center().x() - r.width() / 4, r.center().y() - r.height() / 4, r.width() / 2,
                           r.height() / 2);
        ASSERT_TRUE(
            screen::GrabScreen(*grabber, middle.x(), middle.y(), middle.width(), middle.height(), 32, shot));
        int wrong = 0;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                wrong += shot.rgbAt(x, y) != colours[seat];
        EXPECT_EQ(wrong, 0);
        ++checked;
    }
    // Each of the seats must appear as a tile in that round line.
    EXPECT_EQ(checked, seats);
}

} // namespace
