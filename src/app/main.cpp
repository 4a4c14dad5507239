// The console's entry: the command line (answered without a display), one
// instance per machine, the home folder, then the main window.
//
// Options (see CommandLine::helpText):
//   --home DIR        folder of teacher.ini, back.bmp, default.mskn and skins/
//                     (default: see ConsoleHome)
//   --password TEXT   answers the start-up password prompt with TEXT
// Environment:
//   TEACHER_LOCK_FILE     the single-instance lock file (tests run side by side)
//   TEACHER_SMB_CONF      an smb.conf for the film share instead of the machine's
//   TEACHER_REPORT_SHOWN  when set, prints "TEACHER_SHOWN rss_kb=<n> pixel_format=<code>"
//                         on stdout once the main window has finished starting up
//   TEACHER_AUTO_BROADCAST, TEACHER_BROADCAST_STATS  see AutoBroadcast.h
//   TEACHER_AUTO_VIEW  see AutoView.h
#include "AutoBroadcast.h"
#include "AutoView.h"
#include "CommandLine.h"
#include "PulseRecordingMixer.h"
#include "QuitOnSignal.h"
#include "audio/AudioPipeSet.h"
#include "base/TeacherError.h"
#include "broadcast/ScreenBroadcast.h"
#include "commands/ClassroomCommands.h"
#include "commands/ClassroomTools.h"
#include "console/BroadcastWiring.h"
#include "console/ClassWallWiring.h"
#include "console/ClassroomWiring.h"
#include "console/ConsoleHome.h"
#include "console/IpxWiring.h"
#include "console/TForm1.h"
#include "console/TrayControl.h"
#include "console/TutoringWiring.h"
#include "console/ViewingWiring.h"
#include "console/VoiceWiring.h"
#include "console/WidgetDialogs.h"
#include "platform/DesktopBackends.h"
#include "platform/DisplayCheck.h"
#include "platform/SingleInstance.h"
#include "platform/media/QtMediaPlayer.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseMixer.h"
#include "platform/share/SambaUserShares.h"
#include "platform/x11/X11WindowTitles.h"
#include "protocol/ClassroomLinks.h"
#include "viewing/ClassWall.h"
#include "viewing/Monitoring.h"
#include "viewing/Tutoring.h"
#include "voice/Intercom.h"
#include "voice/RecordingMixer.h"
#include "voice/VoiceBroadcast.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QProcessEnvironment>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = CommandLine::parse(args);
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(CommandLine::helpText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(CommandLine::versionText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "%s\n", line.error.toLocal8Bit().constData());
        return CommandLine::UsageExitCode;
    case CommandLine::Action::Run:
        break;
    }
    std::optional<DisplayCheck> display(std::in_place, line.platform, line.display);
    if (!display->problem().isEmpty()) {
        std::fprintf(stderr, "%s\n", display->problem().toLocal8Bit().constData());
        return 1;
    }

    QApplication app(argc, argv);
    quitOnSignals(app);
    display.reset();
    SingleInstance instance(SingleInstance::defaultLockPath());
    if (!instance.acquired()) return 0;
    QApplication::setApplicationName(QStringLiteral("devover"));
    // The installed desktop entry and icon (none when run from the build folder).
    QGuiApplication::setDesktopFileName(QStringLiteral("teacher"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("teacher")));

    WidgetDialogs dialogs;
    const ConsoleHome::Choice home = ConsoleHome::choose(QApplication::applicationDirPath(), line.home);
    if (!home.resources.isEmpty()) {
        if (const ConsoleHome::Failure failed = ConsoleHome::prepare(home.folder, home.resources);
            !failed.folder.isEmpty()) {
            std::fprintf(stderr, "%s\n", ConsoleHome::errorLine(failed).toLocal8Bit().constData());
            dialogs.error(ConsoleHome::messageText(failed));
            return 1;
        }
    }
    if (line.passwordGiven) dialogs.preAnswerInput(line.password);
    // The session decides where the screen, the pointer and the hot keys come from.
    const DesktopBackends desktop =
        openDesktopBackends(detectSession(QProcessEnvironment::systemEnvironment()));
    std::fprintf(stderr, "teacher: %s\n", desktop.summary.toLocal8Bit().constData());

    ConsoleEnvironment env;
    env.home = home.folder;
    env.dialogs = &dialogs;
    env.hotKeys = desktop.hotKeys.get();
    env.mouseHook = desktop.pointer.get();
    env.currentCursorName = desktop.cursorName;
    env.screenDepth = desktop.screenBits;

    TForm1 form(env);
    dialogs.setParent(&form);
    ClassroomLinks classroom(form.roster(), dialogs, form.iniPath());
    attachClassroomLinks(form, classroom);
    OtherCommands::Platform commandPlatform;
    commandPlatform.windowTitles = [] { return X11WindowTitles::topLevelTitles(); };
    commandPlatform.computerName = [&form] { return form.LocalComputerName; };
    ClassroomCommands commands(CommandContext{form.roster(), dialogs, classroom, form.iniPath(), &form},
                               commandPlatform);
    form.commands = &commands;
    ToolContext toolContext{form.roster(), dialogs, classroom, &form};
    toolContext.computerName = [&form] { return form.LocalComputerName; };
    SambaUserShares shares(qEnvironmentVariable("TEACHER_SMB_CONF"));
    Cinema::Platform cinemaPlatform;
    cinemaPlatform.shares = &shares;
    cinemaPlatform.makePlayer = [] { return std::make_unique<QtMediaPlayer>(); };
    cinemaPlatform.programDir = home.folder; // EMovie/ lies beside teacher.ini, as the resources put it
    ClassroomTools tools(toolContext, cinemaPlatform);
    form.tools = &tools;
    // The pipes reach the sound server only when a voice feature opens them.
    PulseAudioDevices soundDevices;
    audio::AudioPipeSet pipes(soundDevices);
    voice::VoiceBroadcast voiceBroadcast(pipes, dialogs);
    broadcast::ScreenBroadcast screenBroadcast(form.roster(), classroom, dialogs, form.iniPath(),
                                               *desktop.screen, broadcastTimersOf(form));
    attachScreenBroadcast(form, screenBroadcast, dialogs);
    attachAutoBroadcast(form, screenBroadcast, dialogs);
    attachVoiceBroadcast(form, voiceBroadcast, classroom, screenBroadcast);
    // The Stereo Mix is loaded into the sound server at the first voice use
    // and unloaded when this object goes, before the pipes.
    PulseMixer soundMixer(soundDevices);
    const auto selectStereoMix = [&soundMixer] {
        voice::RecordingMixer m = PulseRecordingMixer::read(soundMixer);
        voice::SelectStereoMixSource(m);
    };
    voiceBroadcast.desk.selectStereoMixSource = selectStereoMix;
    voice::Intercom intercom(pipes, voiceBroadcast, form.roster(), dialogs);
    attachIntercom(form, intercom, classroom);
    intercom.desk.selectStereoMixSource = selectStereoMix;
    intercom.desk.selectMicrophoneSource = [&soundMixer] {
        voice::RecordingMixer m = PulseRecordingMixer::read(soundMixer);
        voice::SelectMicrophoneSource(m);
    };
    screenBroadcast.desk.waveOutputReadable = [] { return PulseAudioDevices::serverPresent(); };
    ipx::IpxBroadcast ipxBroadcast(form.roster(), classroom, dialogs, screenBroadcast, *desktop.screen,
                                   &pipes.IPX_WaveInDevice1,
                                   form.findChild<QTimer*>(QStringLiteral("Timer2")));
    ipxBroadcast.setNetwork(ipxNetworkFor(form.iniPath(), line.ipx, line.ipxPort));
    attachIpxBroadcast(form, ipxBroadcast, screenBroadcast,
                       [&desktop] { return desktop.cursorName ? desktop.cursorName() : QByteArray(); });
    viewing::Monitoring monitoring(form.roster(), classroom, dialogs);
    attachMonitoring(form, monitoring);
    viewing::Tutoring tutoring(form.roster(), classroom, dialogs, *desktop.input);
    tutoring.viewOnlyNote = desktop.tutoringNote;
    attachTutoring(form, tutoring);
    viewing::ClassWall classWall(form.roster(), classroom);
    attachClassWall(form, classWall, monitoring); // after the tutoring: it closes the wall first
    monitoring.clearAckFrames = [&tutoring] { tutoring.AckFrames = false; };
    attachAutoView(form, monitoring, classWall);
    if (qEnvironmentVariableIsSet("TEACHER_REPORT_SHOWN")) {
        QObject::connect(&form, &TForm1::startedUp, &form, [&form] {
            // After the next pass of the loop the window has been painted.
            QTimer::singleShot(0, [&form] {
                std::printf("TEACHER_SHOWN rss_kb=%ld pixel_format=%d\n", residentKb(), form.PixelFormatCode);
                std::fflush(stdout);
            });
        });
    }
    form.tray().setNote(desktop.note);
    if (!desktop.unavailableKeys.isEmpty()) {
        auto tell = [&form, &desktop] {
            form.tray().notify(QStringLiteral("提示信息"),
                               QStringLiteral("此桌面不提供全局热键：%1 不可用。结束屏幕广播请单击托盘图标。")
                                   .arg(desktop.unavailableKeys.join(QStringLiteral("、"))));
        };
        // Told only once the desktop said it has none to give.
        if (desktop.whenHotKeysKnown)
            desktop.whenHotKeysKnown(&form, [tell](bool offered) {
                if (!offered) tell();
            });
        else
            QObject::connect(&form, &TForm1::startedUp, &form, tell);
    }
    form.show();
    return app.exec();
}
