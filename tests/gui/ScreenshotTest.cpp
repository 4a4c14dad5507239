// The real program on a virtual display: it starts on a demo classroom, a
// second start ends silently, and a
// screenshot of its main window shows the title, the seat icons, the tool
// buttons and the tiled background. The PNG is kept in the build folder.
#include "ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

using testsupport::waitFor;

struct Display {
    testsupport::OwnChild xvfb;
    QString name;
};

bool isMagenta(QRgb c) {
    return qRed(c) > 180 && qBlue(c) > 180 && qGreen(c) < 90;
}

int count(const QImage& img, QRect r, bool (*pred)(QRgb)) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += pred(img.pixel(x, y)) ? 1 : 0;
    return n;
}

TEST(Screenshot, MainWindowOnAVirtualDisplay) {
    const QString xvfbPath = QStandardPaths::findExecutable("Xvfb");
    const QString importPath = QStandardPaths::findExecutable("import");
    if (xvfbPath.isEmpty() || importPath.isEmpty())
        GTEST_SKIP() << "Xvfb or imagemagick's import is not installed";

    QTemporaryDir work;
    const QString displayFile = work.filePath("display");
    Display display;
    // Xvfb picks a free display number itself and writes it to fd 3.
    display.xvfb.p.start("sh",
                         {"-c", QString("exec '%1' -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>'%2'")
                                    .arg(xvfbPath, displayFile)});
    ASSERT_TRUE(display.xvfb.p.waitForStarted(10000));
    ASSERT_TRUE(waitFor(
        [&] {
            QFile f(displayFile);
            return f.open(QIODevice::ReadOnly) && f.readAll().endsWith('\n');
        },
        20000))
        << "Xvfb did not report a display";
    {
        QFile f(displayFile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        display.name = ":" + QString::fromLatin1(f.readAll().trimmed());
    }

    const QString home = work.filePath("home");
    ASSERT_EQ(QProcess::execute("bash", {TEACHER_DEMO_HOME_SCRIPT, home, "30", "947"}), 0);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display.name);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("TEACHER_LOCK_FILE", work.filePath("console.lock"));
    env.insert("TEACHER_REPORT_SHOWN", "1");
    QProcess console;
    console.setProcessEnvironment(env);
    console.start(TEACHER_BINARY, {"--home", home, "--password", "947"});
    ASSERT_TRUE(console.waitForStarted(10000));
    QByteArray out;
    const bool shown = waitFor(
        [&] {
            console.waitForReadyRead(50);
            out += console.readAllStandardOutput();
            return out.contains("TEACHER_SHOWN") || console.state() == QProcess::NotRunning;
        },
        30000);
    ASSERT_TRUE(shown && out.contains("TEACHER_SHOWN"))
        << out.constData() << console.readAllStandardError().constData();
    // A depth-24 screen stores 32 bits per pixel: the 32-bit format, code 7.
    EXPECT_TRUE(out.contains(" pixel_format=7\n")) << out.constData();

    // A second console on the same machine ends at once, silently.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(TEACHER_BINARY, {"--home", home, "--password", "947"});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(second.readAllStandardOutput().contains("TEACHER_SHOWN"));
    EXPECT_EQ(console.state(), QProcess::Running);

    const QString png = QStringLiteral(TEACHER_SCREENSHOT);
    QFile::remove(png);
    QProcess shot;
    shot.setProcessEnvironment(env);
    shot.start(importPath, {"-window", "root", png});
    ASSERT_TRUE(shot.waitForFinished(30000));
    console.terminate();
    if (!console.waitForFinished(10000)) console.kill();
    std::printf("screenshot: %s\n", qPrintable(png));

    const QImage img(png);
    ASSERT_FALSE(img.isNull());
    ASSERT_EQ(img.size(), QSize(1024, 768));
    // The title with its magenta shadow.
    EXPECT_GT(count(img, QRect(8, 0, 860, 40), isMagenta), 200);
    // Grey offline seat icons in the list (first row).
    EXPECT_GT(count(img, QRect(20, 50, 600, 40),
                    [](QRgb c) { return qGray(c) > 70 && qGray(c) < 110 && qRed(c) == qBlue(c); }),
              200);
    // Dark caption text on the first tool button.
    EXPECT_GT(count(img, QRect(910, 52, 85, 25), [](QRgb c) { return qGray(c) < 100; }), 30);
    // The tiled background shows at the top right, beside the title.
    QImage tile(home + "/back.bmp");
    ASSERT_FALSE(tile.isNull());
    tile = tile.convertToFormat(QImage::Format_RGB32);
    int matching = 0;
    for (int x = 1005; x < 1020; ++x)
        matching +=
            (img.pixel(x, 4) & 0xffffff) == (tile.pixel(x % tile.width(), 4 % tile.height()) & 0xffffff);
    EXPECT_GE(matching, 12);
}

} // namespace
