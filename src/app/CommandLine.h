#pragma once
// The console's command line, read before anything touches the window
// system, so --help, --version and a mistyped option answer on a machine
// without a display.
#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Action { Run, Help, Version, Error };

    Action action = Action::Run;
    QString home; // --home DIR; empty when not given
    bool passwordGiven = false;
    QString password; // --password TEXT
    QString platform; // Qt's own -platform NAME, when given
    QString display;  // Qt's own -display NAME, when given
    QString error;    // Action::Error: one line for standard error
    int ipxPort = 0;  // --ipx-port PORT: UDP port of IPX carried in UDP; 0: teacher.ini or the default
    QString ipx;      // --ipx auto|native|udp; empty: auto

    // args as main() receives them, the program's name first. Qt's own
    // window-system options (-platform, -display, -style, ...) are accepted
    // and left for QApplication.
    static CommandLine parse(const QStringList& args);

    // What --help and --version print; both end in a line break.
    static QString helpText();
    static QString versionText();

    // Exit status for a command line that was not understood.
    static constexpr int UsageExitCode = 2;
};
