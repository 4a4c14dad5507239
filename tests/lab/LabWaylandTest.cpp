// The real teacher program on a private headless Wayland desktop (sway,
// xdg-desktop-portal-wlr, PipeWire) broadcasting to student-sim through the
// ScreenCast portal: once the screen stops changing the seed's picture
// equals the compositor's own screenshot (grim); the restore token is kept
// and offered on the next start; a share stopped from the desktop and a
// refused share end the broadcast with one message and the students told to
// stop, as do PipeWire ending and a monitor size change the stream does
// not follow under a running share. Run through run-lab.sh; the desktop comes from
// wayland-desktop.sh.
#include "LabWait.h"
#include "SimProcess.h"
#include "base/Gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using lab::waitUntil;

// A lab that cannot run here is reported as skipped (exit 77), never as passed.
[[noreturn]] void skipLab(const std::string& why) {
    std::printf("lab_wayland_test: %s\n", why.c_str());
    std::fflush(stdout);
    std::_Exit(77);
}

const QString kDesktop = QStringLiteral(LAB_SOURCE_DIR "/wayland-desktop.sh");

class LabWayland : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "lab";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void TearDown() override {
        stopTeacher();
        for (QProcess* p : {&window1, &window2}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->terminate();
            if (!p->waitForFinished(5000)) p->kill();
            p->waitForFinished(5000);
        }
        if (desktopUp && HasFailure()) {
            // The desktop's own account of what went wrong.
            for (const char* log : {"xdpw.log", "dbus.log", "pipewire.log", "wireplumber.log", "sway.log"}) {
                QFile f(dir.filePath(QString::fromLatin1(log)));
                if (f.open(QIODevice::ReadOnly))
                    std::printf("---- %s\n%s\n", log, f.readAll().right(3000).constData());
            }
        }
        if (desktopUp) desktop({QStringLiteral("down"), dir.path()});
    }

    int desktop(const QStringList& args, QString* out = nullptr) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(kDesktop, args);
        p.waitForFinished(60000);
        if (out) *out = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    void readEnv() {
        QFile f(dir.filePath(QStringLiteral("env")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray& line : f.readAll().split('\n')) {
            const int eq = line.indexOf('=');
            if (eq > 0) deskEnv.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        user = deskEnv.value(QStringLiteral("LAB_USER"));
    }
    // Starts `program` as the desktop's user with the desktop's variables.
    void startAsUser(QProcess& p, const QStringList& command, const QProcessEnvironment& extra = {}) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        for (const QString& k : deskEnv.keys())
            env.insert(k, deskEnv.value(k));
        for (const QString& k : extra.keys())
            env.insert(k, extra.value(k));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("setpriv"),
                QStringList{QStringLiteral("--reuid"), user, QStringLiteral("--regid"), user,
                            QStringLiteral("--clear-groups")} +
                    command);
    }
    QImage screenshot() {
        const QString png = dir.filePath(QStringLiteral("grim.png"));
        QFile::remove(png);
        QProcess p;
        startAsUser(p, {QStringLiteral("grim"), png});
        p.waitForFinished(10000);
        return QImage(png);
    }
    // The seed's canvas equals the compositor's screenshot, pixel for pixel.
    bool seedEqualsScreen() {
        const QImage shot = screenshot().convertToFormat(QImage::Format_RGB32);
        if (shot.isNull()) return false;
        const QString png = dir.filePath(QStringLiteral("canvas.png"));
        QFile::remove(png);
        sim.command(QStringLiteral("canvas %1 %2").arg(seed).arg(png));
        const QImage canvas = QImage(png).convertToFormat(QImage::Format_RGB32);
        if (canvas.size() != shot.size()) return false;
        for (int y = 0; y < shot.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
            for (int x = 0; x < shot.width(); ++x)
                if ((a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF)) return false;
        }
        return true;
    }
    // The screen, smaller than the seed's picture, is its top-left corner
    // (a full frame is drawn at 0,0; the agent keeps the rest).
    bool seedShowsScreenAt00() {
        const QImage shot = screenshot().convertToFormat(QImage::Format_RGB32);
        const QString png = dir.filePath(QStringLiteral("canvas.png"));
        QFile::remove(png);
        sim.command(QStringLiteral("canvas %1 %2").arg(seed).arg(png));
        const QImage canvas = QImage(png).convertToFormat(QImage::Format_RGB32);
        if (shot.isNull() || canvas.width() < shot.width() || canvas.height() < shot.height()) return false;
        return canvas.copy(0, 0, shot.width(), shot.height()) == shot;
    }
    void startTeacher() {
        output.clear();
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        extra.insert(QStringLiteral("TEACHER_LOCK_FILE"), home.filePath(QStringLiteral("teacher.lock")));
        extra.insert(QStringLiteral("TEACHER_AUTO_BROADCAST"), QStringLiteral("normal"));
        extra.insert(QStringLiteral("TEACHER_BROADCAST_STATS"), QStringLiteral("1"));
        extra.insert(QStringLiteral("TEACHER_UNATTENDED_BOXES"), QStringLiteral("1"));
        teacher.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&teacher, &QProcess::readyRead, [this] { output += teacher.readAll(); });
        startAsUser(teacher,
                    {qEnvironmentVariable("LAB_TEACHER"), QStringLiteral("--home"), home.path(),
                     QStringLiteral("--password"), QStringLiteral("secret")},
                    extra);
        ASSERT_TRUE(teacher.waitForStarted(10000));
    }
    void stopTeacher() {
        if (teacher.state() == QProcess::NotRunning) return;
        teacher.terminate();
        if (!teacher.waitForFinished(10000)) teacher.kill();
        teacher.waitForFinished(5000);
        QObject::disconnect(&teacher, nullptr, nullptr, nullptr);
    }
    bool said(const char* text) const { return output.contains(text); }
    // The seed was told to stop the broadcast on its link since `from` bytes.
    bool seedStopped(qsizetype from) {
        return sim.linkBytes(seed).mid(from).contains(
            gbk::fromUnicode(QStringLiteral("/*kvt*/:\r\n停止广播")));
    }

    // The desktop, the class of two seats and a native Wayland window with
    // known content. Skips the whole program (exit 77) where the desktop
    // cannot run.
    void bringUp() {
        if (qEnvironmentVariable("LAB_TEACHER").isEmpty()) skipLab("needs LAB_TEACHER; skipped");
        ASSERT_TRUE(dir.isValid());
        ::chmod(dir.path().toLocal8Bit().constData(), 0755);
        QString why;
        const int rc = desktop({QStringLiteral("up"), dir.path(), QStringLiteral("1024x768")}, &why);
        if (rc == 77) skipLab(why.trimmed().toStdString());
        ASSERT_EQ(rc, 0) << why.toStdString();
        desktopUp = true;
        readEnv();
        ASSERT_FALSE(user.isEmpty());

        // The console's home belongs to the desktop's user.
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
        home = QDir(dir.filePath(QStringLiteral("home")));
        const int seats = 2;
        seed = seats - 1; // every seat is selected; the seed is the last one
        ASSERT_TRUE(sim.start(seats)) << sim.error().toStdString();
        QString ini =
            QStringLiteral("[CLASS]\r\npassword=secret\r\nIP=0\r\nautologin=0\r\nstudent_count=%1\r\n"
                           "geSpeed=1\r\nFaBaoSpeed=50\r\nDrawMouse=1\r\nCompressMode=0\r\n[STUDENT]\r\n")
                .arg(seats);
        for (int n = 1; n <= seats; ++n)
            ini += QStringLiteral("computer%1=PC0%1\r\nIP%1=%2\r\n").arg(n).arg(SimProcess::agentIp(n - 1));
        QFile f(home.filePath(QStringLiteral("teacher.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gbk::fromUnicode(ini));
        f.close();
        ASSERT_TRUE(QFile::copy(QStringLiteral(TEACHER_RESOURCES "/back.bmp"),
                                home.filePath(QStringLiteral("back.bmp"))));
        QProcess chown;
        chown.start(QStringLiteral("chown"), {QStringLiteral("-R"), user, home.path()});
        ASSERT_TRUE(chown.waitForFinished(10000));

        // A native Wayland window with known content.
        startAsUser(window1, {QStringLiteral("foot"), QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("echo broadcast from a Wayland desktop; exec sleep 600")});
        ASSERT_TRUE(window1.waitForStarted(10000));
    }

    QTemporaryDir dir;
    QDir home;
    QProcessEnvironment deskEnv;
    QString user;
    bool desktopUp = false;
    SimProcess sim;
    int seed = 0;
    QProcess teacher, window1, window2;
    QByteArray output;
};

TEST_F(LabWayland, BroadcastThroughTheScreenCastPortal) {
    bringUp();
    if (HasFatalFailure()) return;

    // First start: the share is granted without a dialog and a token kept.
    startTeacher();
    ASSERT_TRUE(waitUntil([&] { return said("TEACHER_BROADCAST started"); }, 60000)) << output.toStdString();
    EXPECT_TRUE(said("session Wayland")) << output.toStdString();
    ASSERT_TRUE(waitUntil([&] { return seedEqualsScreen(); }, 60000)) << "first picture\n"
                                                                      << output.toStdString();
    // A second window changes most of the screen.
    startAsUser(window2, {QStringLiteral("foot"), QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("echo second window; exec sleep 600")});
    ASSERT_TRUE(window2.waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return seedEqualsScreen(); }, 30000)) << "second window\n"
                                                                      << output.toStdString();
    const QString token = dir.filePath(QStringLiteral("config/teacher/screencast-restore-token"));
    // The lab's portal keeps persistent sessions: the token must be stored.
    EXPECT_TRUE(said("new token stored")) << output.toStdString();
    EXPECT_TRUE(QFile::exists(token));

    // The share stopped from the desktop: its backend goes away.
    qsizetype linkSeen = sim.linkBytes(seed).size();
    ASSERT_EQ(desktop({QStringLiteral("portal"), dir.path(), QStringLiteral("accept")}), 0);
    ASSERT_TRUE(waitUntil([&] { return said("TEACHER_BROADCAST stopped"); }, 30000)) << output.toStdString();
    EXPECT_TRUE(said("TEACHER_BOX 屏幕广播已停止")) << output.toStdString();
    ASSERT_TRUE(waitUntil([&] { return seedStopped(linkSeen); }, 10000));
    EXPECT_EQ(teacher.state(), QProcess::Running) << "the console keeps working";
    stopTeacher();

    // Second start: the kept token is offered, and the broadcast runs again.
    startTeacher();
    ASSERT_TRUE(waitUntil([&] { return said("TEACHER_BROADCAST started"); }, 60000)) << output.toStdString();
    EXPECT_TRUE(said("restore token offered")) << output.toStdString();
    ASSERT_TRUE(waitUntil([&] { return seedEqualsScreen(); }, 60000)) << "after restart\n"
                                                                      << output.toStdString();
    stopTeacher();

    // A refused share (no kept token: a restored session asks nobody): one
    // message, the students released, nothing sent as the screen.
    QFile::remove(token);
    ASSERT_EQ(desktop({QStringLiteral("portal"), dir.path(), QStringLiteral("refuse")}), 0);
    linkSeen = sim.linkBytes(seed).size();
    startTeacher();
    ASSERT_TRUE(waitUntil([&] { return said("TEACHER_BROADCAST stopped"); }, 60000)) << output.toStdString();
    EXPECT_TRUE(said("TEACHER_BOX 屏幕广播已停止")) << output.toStdString();
    EXPECT_FALSE(said("TEACHER_BROADCAST started")) << "no frame without the teacher's consent";
    ASSERT_TRUE(waitUntil([&] { return seedStopped(linkSeen); }, 10000));
    EXPECT_EQ(teacher.state(), QProcess::Running);
    stopTeacher();

    // PipeWire goes away under a running broadcast.
    ASSERT_EQ(desktop({QStringLiteral("portal"), dir.path(), QStringLiteral("accept")}), 0);
    startTeacher();
    ASSERT_TRUE(waitUntil([&] { return said("TEACHER_BROADCAST started"); }, 60000)) << output.toStdString();
    ASSERT_TRUE(waitUntil([&] { return seedEqualsScreen(); }, 60000)) << "before PipeWire ends\n"
                                                                      << output.toStdString();
    linkSeen = sim.linkBytes(seed).size();
    ASSERT_EQ(desktop({QStringLiteral("stop-pipewire"), dir.path()}), 0);
    ASSERT_TRUE(waitUntil([&] { return said("TEACHER_BROADCAST stopped"); }, 30000)) << output.toStdString();
    EXPECT_TRUE(said("TEACHER_BOX 屏幕广播已停止")) << output.toStdString();
    ASSERT_TRUE(waitUntil([&] { return seedStopped(linkSeen); }, 10000));
    EXPECT_EQ(teacher.state(), QProcess::Running);
}

// The broadcast stopped (the share closed) while the share waits for the
// portal or for its first frame: open() gives up at once, without touching
// the closed stream.
TEST_F(LabWayland, AStopWhileTheShareWaitsForItsFirstFrame) {
    bringUp();
    if (HasFatalFailure()) return;
    for (const QString& when : {QString(), QStringLiteral("early")}) {
        SCOPED_TRACE(when.toStdString());
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment extra;
        extra.insert(QStringLiteral("HOME"), home.path());
        QStringList command{qEnvironmentVariable("LAB_STOP_PROBE")};
        if (!when.isEmpty()) command << when;
        startAsUser(probe, command, extra);
        ASSERT_TRUE(probe.waitForStarted(10000));
        ASSERT_TRUE(probe.waitForFinished(60000));
        const QByteArray said = probe.readAll();
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << said.toStdString();
        EXPECT_EQ(probe.exitCode(), 0) << said.toStdString();
        EXPECT_TRUE(said.contains("open returned 0, closed during open 1")) << said.toStdString();
    }
}

// The portal stops answering (its process paused): the console's event loop
// runs on while it waits, the wait ends as "no portal", and a broadcast
// started meanwhile ends with one box rather than hanging.
TEST_F(LabWayland, APortalThatDoesNotAnswerHoldsNothing) {
    bringUp();
    if (HasFatalFailure()) return;
    QProcess ask;
    ask.setProcessChannelMode(QProcess::MergedChannels);
    startAsUser(ask,
                {QStringLiteral("dbus-send"), QStringLiteral("--session"), QStringLiteral("--print-reply"),
                 QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"),
                 QStringLiteral("string:org.freedesktop.portal.Desktop")});
    ASSERT_TRUE(ask.waitForFinished(10000));
    const QString reply = QString::fromUtf8(ask.readAll());
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("uint32 (\\d+)")).match(reply);
    ASSERT_TRUE(m.hasMatch()) << reply.toStdString();
    const pid_t portal = pid_t(m.captured(1).toInt());
    ASSERT_GT(portal, 1);
    // The portal belongs to this run's desktop user.
    ASSERT_EQ(::kill(portal, SIGSTOP), 0);
    const auto resume = qScopeGuard([portal] { ::kill(portal, SIGCONT); });

    QProcess probe;
    probe.setProcessChannelMode(QProcess::MergedChannels);
    startAsUser(probe, {qEnvironmentVariable("LAB_BLOCK_PROBE")});
    ASSERT_TRUE(probe.waitForFinished(60000));
    const QString probeSaid = QString::fromUtf8(probe.readAll());
    std::printf("%s", qPrintable(probeSaid));
    EXPECT_TRUE(probeSaid.contains(QStringLiteral("available()=0"))) << probeSaid.toStdString();
    const QRegularExpressionMatch ticks =
        QRegularExpression(QStringLiteral("ticks while waiting (\\d+)")).match(probeSaid);
    ASSERT_TRUE(ticks.hasMatch()) << probeSaid.toStdString();
    EXPECT_GT(ticks.captured(1).toInt(), 0) << "the event loop stood still while the portal was asked";

    startTeacher();
    ASSERT_TRUE(waitUntil([&] { return said("TEACHER_BROADCAST stopped"); }, 60000)) << output.toStdString();
    EXPECT_TRUE(said("TEACHER_BOX 屏幕广播已停止")) << output.toStdString();
    EXPECT_FALSE(said("TEACHER_BROADCAST started"));
}

// A desktop of its own: the wlr backend 0.7 shares nothing more after its
// monitor changed size.
TEST_F(LabWayland, AMonitorSizeChangeIsAFullFrameOrAClearEnd) {
    bringUp();
    if (HasFatalFailure()) return;
    // Two tiled windows: their border moves with the monitor's width.
    startAsUser(window2, {QStringLiteral("foot"), QStringLiteral("sh"), QStringLiteral("-c"),
                          QStringLiteral("echo second window; exec sleep 600")});
    ASSERT_TRUE(window2.waitForStarted(10000));
    // The monitor changes size mid-broadcast: the receivers get the whole
    // new screen, or, where the desktop's stream stops sending (the wlr
    // backend 0.7 does), the broadcast ends with one message, never frozen.
    startTeacher();
    ASSERT_TRUE(waitUntil([&] { return said("TEACHER_BROADCAST started"); }, 60000)) << output.toStdString();
    ASSERT_TRUE(waitUntil([&] { return seedEqualsScreen(); }, 60000)) << "before the resize\n"
                                                                      << output.toStdString();
    const qsizetype linkSeen = sim.linkBytes(seed).size();
    ASSERT_EQ(desktop({QStringLiteral("resize"), dir.path(), QStringLiteral("800x600")}), 0);
    ASSERT_TRUE(waitUntil([&] { return said("TEACHER_BROADCAST stopped") || seedShowsScreenAt00(); }, 30000))
        << output.toStdString();
    if (said("TEACHER_BROADCAST stopped")) {
        EXPECT_TRUE(said("TEACHER_BOX 屏幕广播已停止")) << output.toStdString();
        ASSERT_TRUE(waitUntil([&] { return seedStopped(linkSeen); }, 10000));
        std::printf("note: the desktop's stream did not follow the new monitor size; the broadcast ended\n");
    } else {
        std::printf("note: the new monitor size reached the seed as a full frame\n");
    }
}

} // namespace
