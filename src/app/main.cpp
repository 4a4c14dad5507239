// The console's entry: one instance per machine, then the main window.
//
// Options (for demos, tests and benchmarks; the console itself needs none):
//   --home DIR        folder of teacher.ini, back.bmp, default.mskn and skins/
//                     (default: the folder of the program file)
//   --password TEXT   answers the start-up password prompt with TEXT
// Environment:
//   TEACHER_LOCK_FILE     the single-instance lock file (tests run side by side)
//   TEACHER_REPORT_SHOWN  when set, prints "TEACHER_SHOWN rss_kb=<n> pixel_format=<code>"
//                         on stdout once the main window has finished starting up
//   TEACHER_AUTO_BROADCAST, TEACHER_BROADCAST_STATS  see AutoBroadcast.h
#include "AutoBroadcast.h"
#include "base/TeacherError.h"
#include "broadcast/ScreenBroadcast.h"
#include "console/BroadcastWiring.h"
#include "console/ClassroomWiring.h"
#include "console/TForm1.h"
#include "console/WidgetDialogs.h"
#include "platform/SingleInstance.h"
#include "platform/x11/X11HotKeys.h"
#include "platform/x11/X11PointerHook.h"
#include "platform/x11/X11ScreenGrabber.h"
#include "protocol/ClassroomLinks.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// Bits per pixel of the screen as the capture reads it: 32 on a depth-24 X
// screen (Qt reports the depth, 24), so the window's pixel-format code
// matches the frames. 0 (Qt's figure) without an X display.
int screenBitsPerPixel() {
    try {
        return platform::X11ScreenGrabber().screenBitsPerPixel();
    } catch (const TeacherError&) {
        return 0;
    }
}

// Stands in for the screen where no X display can be read: every capture
// fails, so a broadcast sends nothing.
class NoScreen : public screen::ScreenGrabber {
public:
    int screenWidth() const override { return 0; }
    int screenHeight() const override { return 0; }
    int screenBitsPerPixel() const override { return 32; }
    bool grab(int, int, screen::Picture&) override { return false; }
    screen::CursorImage cursor() override { return {}; }
};

std::unique_ptr<screen::ScreenGrabber> openScreen() {
    try {
        return std::make_unique<platform::X11ScreenGrabber>();
    } catch (const TeacherError&) {
        return std::make_unique<NoScreen>();
    }
}

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SingleInstance instance(SingleInstance::defaultLockPath());
    if (!instance.acquired()) return 0;
    QApplication::setApplicationName(QStringLiteral("devover"));

    QCommandLineParser parser;
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("Console home folder."),
                                        QStringLiteral("DIR"));
    const QCommandLineOption passwordOption(QStringLiteral("password"),
                                            QStringLiteral("Answer the password prompt (demos, tests)."),
                                            QStringLiteral("TEXT"));
    parser.addOption(homeOption);
    parser.addOption(passwordOption);
    parser.addHelpOption();
    parser.process(app);

    WidgetDialogs dialogs;
    if (parser.isSet(passwordOption)) dialogs.preAnswerInput(parser.value(passwordOption));
    X11HotKeys hotKeys;
    X11PointerHook pointerHook;

    ConsoleEnvironment env;
    env.home = parser.isSet(homeOption) ? parser.value(homeOption) : QApplication::applicationDirPath();
    env.dialogs = &dialogs;
    env.hotKeys = &hotKeys;
    env.mouseHook = &pointerHook;
    env.currentCursorName = [&pointerHook] { return pointerHook.currentCursorName(); };
    env.screenDepth = screenBitsPerPixel();

    TForm1 form(env);
    dialogs.setParent(&form);
    ClassroomLinks classroom(form.roster(), dialogs, form.iniPath());
    attachClassroomLinks(form, classroom);
    const std::unique_ptr<screen::ScreenGrabber> screenGrabber = openScreen();
    broadcast::ScreenBroadcast screenBroadcast(form.roster(), classroom, dialogs, form.iniPath(),
                                               *screenGrabber, broadcastTimersOf(form));
    attachScreenBroadcast(form, screenBroadcast, dialogs);
    attachAutoBroadcast(form, screenBroadcast, dialogs);
    if (qEnvironmentVariableIsSet("TEACHER_REPORT_SHOWN")) {
        QObject::connect(&form, &TForm1::startedUp, &form, [&form] {
            // After the next pass of the loop the window has been painted.
            QTimer::singleShot(0, [&form] {
                std::printf("TEACHER_SHOWN rss_kb=%ld pixel_format=%d\n", residentKb(), form.PixelFormatCode);
                std::fflush(stdout);
            });
        });
    }
    form.show();
    return app.exec();
}
