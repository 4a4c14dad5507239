// The real teacher program on a private X screen broadcasting to student-sim:
// after the screen (real windows: text typed, a window moved, everything
// covered) stops changing, the seed's and every receiver's picture equal the
// screen pixel for pixel. Run through run-lab.sh.
#include "SimProcess.h"
#include "XvfbServer.h"
#include "base/Gbk.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "screen/ScreenGrabber.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

namespace {

bool waitUntil(const std::function<bool()>& done, int boundMs = 30000) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    return true;
}

class LabTeacherXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "lab";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void TearDown() override {
        for (QProcess* p : {&teacher, &xterm1, &xterm2}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
            p->waitForFinished(5000);
        }
    }
    QProcessEnvironment xEnv() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(xvfb->display()));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return env;
    }
    bool run(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(xEnv());
        p.start(args[0], args.mid(1));
        return p.waitForFinished(10000) && p.exitCode() == 0;
    }
    QString xdotool(const QStringList& args) {
        QProcess p;
        p.setProcessEnvironment(xEnv());
        p.start(QStringLiteral("xdotool"), args);
        p.waitForFinished(10000);
        return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    }
    void startXterm(QProcess& p, const QStringList& args) {
        p.setProcessEnvironment(xEnv());
        p.start(QStringLiteral("xterm"), args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // Every named agent's canvas equals the X screen as it is now.
    bool canvasesEqualScreen(const QList<int>& agents) {
        screen::Picture shot;
        if (!screen::GrabScreen(*grabber, 0, 0, grabber->screenWidth(), grabber->screenHeight(), 32, shot))
            return false;
        for (int k : agents) {
            const QString png = dir.filePath(QStringLiteral("canvas%1.png").arg(k));
            QFile::remove(png);
            sim.command(QStringLiteral("canvas %1 %2").arg(k).arg(png));
            const QImage canvas(png);
            if (canvas.width() != shot.width || canvas.height() != shot.height) return false;
            for (int y = 0; y < shot.height; ++y) {
                const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
                for (int x = 0; x < shot.width; ++x)
                    if ((row[x] & 0xFFFFFF) != shot.rgbAt(x, y)) return false;
            }
        }
        return true;
    }

    std::uint32_t pixelAt(int x, int y) {
        screen::Picture p;
        return screen::GrabScreen(*grabber, x, y, 1, 1, 32, p) ? p.rgbAt(0, 0) : 0xFF000000u;
    }
    bool screenHas(std::uint32_t colour) {
        screen::Picture shot;
        if (!screen::GrabScreen(*grabber, 0, 0, grabber->screenWidth(), grabber->screenHeight(), 32, shot))
            return false;
        for (int y = 0; y < shot.height; ++y)
            for (int x = 0; x < shot.width; ++x)
                if (shot.rgbAt(x, y) == colour) return true;
        return false;
    }

    std::unique_ptr<screen::fx::XvfbServer> xvfb;
    std::unique_ptr<platform::X11ScreenGrabber> grabber;
    QTemporaryDir dir;
    SimProcess sim;
    QProcess teacher, xterm1, xterm2;
};

TEST_F(LabTeacherXvfb, ReceiversPaintExactlyTheTeachersScreen) {
    const QString program = qEnvironmentVariable("LAB_TEACHER");
    if (!screen::fx::XvfbServer::installed() || program.isEmpty() ||
        QStandardPaths::findExecutable("xterm").isEmpty() ||
        QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "needs Xvfb, xterm, xdotool and LAB_TEACHER";
    xvfb = std::make_unique<screen::fx::XvfbServer>("1024x768x24");
    ASSERT_FALSE(xvfb->display().empty());
    grabber = std::make_unique<platform::X11ScreenGrabber>(xvfb->display().c_str());
    ASSERT_TRUE(dir.isValid());

    const int seats = 4;
    ASSERT_TRUE(sim.start(seats)) << sim.error().toStdString();
    QString ini =
        QStringLiteral("[CLASS]\r\npassword=secret\r\nIP=0\r\nautologin=0\r\nstudent_count=%1\r\n"
                       "geSpeed=1\r\nFaBaoSpeed=50\r\nDrawMouse=0\r\nCompressMode=0\r\n[STUDENT]\r\n")
            .arg(seats);
    for (int n = 1; n <= seats; ++n)
        ini += QStringLiteral("computer%1=PC0%1\r\nIP%1=%2\r\n").arg(n).arg(SimProcess::agentIp(n - 1));
    QFile f(dir.filePath("teacher.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gbk::fromUnicode(ini));
    f.close();
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEACHER_RESOURCES "/back.bmp"), dir.filePath("back.bmp")));

    startXterm(xterm1, {"-geometry", "60x15+40+40", "-bg", "white", "-fg", "black", "-title", "work"});
    QProcessEnvironment env = xEnv();
    env.insert(QStringLiteral("TEACHER_LOCK_FILE"), dir.filePath("teacher.lock"));
    env.insert(QStringLiteral("TEACHER_AUTO_BROADCAST"), QStringLiteral("normal"));
    teacher.setProcessEnvironment(env);
    teacher.setProcessChannelMode(QProcess::ForwardedChannels);
    teacher.start(program, {"--home", dir.path(), "--password", "secret"});
    ASSERT_TRUE(teacher.waitForStarted(10000));

    // Every seat is selected; the seed is the last one.
    const QList<int> all{3, 0, 1, 2};
    ASSERT_TRUE(waitUntil([&] { return canvasesEqualScreen(all); }, 60000)) << "first picture";
    const QString work = xdotool({"search", "--name", "^work$"});
    ASSERT_FALSE(work.isEmpty());
    xdotool({"windowfocus", "--sync", work});
    xdotool({"type", "--delay", "50", "echo broadcast to the class"});
    xdotool({"key", "Return"});
    ASSERT_TRUE(waitUntil([&] { return canvasesEqualScreen(all); })) << "text typed";
    xdotool({"windowmove", "--sync", work, "400", "300"});
    ASSERT_TRUE(waitUntil([&] { return canvasesEqualScreen(all); })) << "window moved";
    EXPECT_EQ(pixelAt(405, 305), 0xFFFFFFu); // the white terminal is there now
    startXterm(xterm2, {"-geometry", "200x80+0+0", "-bg", "navy", "-fg", "yellow", "-e", "top"});
    // The covering terminal first paints its background, its text a little
    // later: compare once both are on the screen, so the real content is what
    // the receivers must show.
    ASSERT_TRUE(waitUntil([&] { return screenHas(0x000080) && screenHas(0xFFFF00); })) << "terminal drawn";
    ASSERT_TRUE(waitUntil([&] { return canvasesEqualScreen(all); })) << "everything changed";
}

// Run with a private sound server (with-pulse.sh): the console loads its
// Stereo Mix when the screen broadcast's voice starts and unloads it when it
// is told to end (SIGTERM), leaving the server's modules and defaults as they were.
TEST_F(LabTeacherXvfb, TheConsoleLeavesTheSoundServerAsItFoundIt) {
    const QString program = qEnvironmentVariable("LAB_TEACHER");
    if (!screen::fx::XvfbServer::installed() || program.isEmpty() ||
        qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "needs Xvfb, LAB_TEACHER and a private sound server";
    auto server = [] {
        QString out;
        for (const QStringList& args : {QStringList{"list", "short", "modules"},
                                        QStringList{"get-default-sink"}, QStringList{"get-default-source"}}) {
            QProcess p;
            p.start(QStringLiteral("pactl"), args);
            p.waitForFinished(10000);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        return out;
    };
    xvfb = std::make_unique<screen::fx::XvfbServer>("640x480x24");
    ASSERT_FALSE(xvfb->display().empty());
    ASSERT_TRUE(dir.isValid());
    const int seats = 2;
    ASSERT_TRUE(sim.start(seats)) << sim.error().toStdString();
    QString ini = QStringLiteral("[CLASS]\r\npassword=secret\r\nIP=0\r\nautologin=0\r\nstudent_count=%1\r\n"
                                 "geSpeed=1\r\nFaBaoSpeed=50\r\nSendvoice=1\r\n[STUDENT]\r\n")
                      .arg(seats);
    for (int n = 1; n <= seats; ++n)
        ini += QStringLiteral("computer%1=PC0%1\r\nIP%1=%2\r\n").arg(n).arg(SimProcess::agentIp(n - 1));
    QFile f(dir.filePath("teacher.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(gbk::fromUnicode(ini));
    f.close();

    ASSERT_TRUE(QFile::copy(QStringLiteral(TEACHER_RESOURCES "/back.bmp"), dir.filePath("back.bmp")));
    const QString before = server();
    QProcessEnvironment env = xEnv();
    env.insert(QStringLiteral("TEACHER_LOCK_FILE"), dir.filePath("teacher.lock"));
    env.insert(QStringLiteral("TEACHER_AUTO_BROADCAST"), QStringLiteral("normal"));
    teacher.setProcessEnvironment(env);
    teacher.setProcessChannelMode(QProcess::ForwardedChannels);
    teacher.start(program, {"--home", dir.path(), "--password", "secret"});
    ASSERT_TRUE(teacher.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return server().count(QStringLiteral("teacher_mix_")) == 3; }, 60000))
        << server().toStdString();
    teacher.terminate();
    ASSERT_TRUE(teacher.waitForFinished(15000));
    EXPECT_EQ(teacher.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server(), before);
}

} // namespace
