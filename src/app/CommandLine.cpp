/*
 * Turns main()'s arguments into a CommandLine value with QCommandLineParser, before any
 * window-system call, and supplies the help and version texts. Qt's own window-system options are
 * registered too, so the parser accepts them instead of calling them unknown. Only -platform and
 * -display are kept from these, for the display check. Help and version answers come before any
 * other check. Each problem becomes Action::Error with a single line of the form "teacher: <why>;
 * try 'teacher --help'", for main() to print with UsageExitCode.
 */
#include "CommandLine.h"

#include <QCommandLineParser>

#ifndef TEACHER_VERSION
// Used when the build does not define TEACHER_VERSION.
#define TEACHER_VERSION "0"
#endif

namespace {

// QApplication's own options; they pass through to it untouched.
const char* const kQtValueOptions[] = {"platform",      "platformpluginpath",
                                       "platformtheme", "display",
                                       "style",         "stylesheet",
                                       "geometry",      "qwindowgeometry",
                                       "qwindowtitle",  "qwindowicon",
                                       "session",       "plugin",
                                       "qmljsdebugger", "name",
                                       "title",         "visual",
                                       "ncols",         "im",
                                       "inputstyle"};
// These options take no value. Their values, like those of the options above other than platform
// and display, are accepted here and then ignored.
const char* const kQtFlagOptions[] = {"reverse", "sync", "nograb", "dograb", "widgetcount", "cmap"};

// The unknown option as it was typed ("--bogus", "-x"), for the error line.
QString asTyped(const QStringList& args, const QString& name) {
    // mid(1) skips the program name. Scanning stops at "--" because everything after it is
    // positional.
    for (const QString& arg : args.mid(1)) {
        if (arg == QLatin1String("--")) break;
        // The "=value" part and every leading dash are stripped, to compare with the bare name the
        // parser reports. For example, "-bogus=1" matches "bogus" and the function returns
        // "-bogus".
        QString bare = arg.section(QLatin1Char('='), 0, 0);
        while (bare.startsWith(QLatin1Char('-')))
            bare.remove(0, 1);
        if (arg.startsWith(QLatin1Char('-')) && bare == name) return arg.section(QLatin1Char('='), 0, 0);
    }
    // When no argument matches, the name is shown with two dashes.
    return QStringLiteral("--") + name;
}

// Makes the parser's message fit inside the error line: the first line only, trimmed, without a
// final period, with a lower-case first letter. For example, "Missing value after '--home'."
// becomes "missing value after '--home'".
QString firstLine(QString text) {
    text = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    if (!text.isEmpty()) text[0] = text[0].toLower();
    return text;
}

} // namespace

CommandLine CommandLine::parse(const QStringList& args) {
    QCommandLineParser parser;
    // Single-dash words such as "-platform xcb" are read as long options, the way Qt's own options
    // are written.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // The options get no descriptions because helpText is written by hand.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    const QCommandLineOption home(QStringLiteral("home"), QString(), QStringLiteral("DIR"));
    const QCommandLineOption password(QStringLiteral("password"), QString(), QStringLiteral("TEXT"));
    const QCommandLineOption ipxPort(QStringLiteral("ipx-port"), QString(), QStringLiteral("PORT"));
    const QCommandLineOption ipx(QStringLiteral("ipx"), QString(), QStringLiteral("MODE"));
    parser.addOptions({help, version, home, password, ipxPort, ipx});
    for (const char* name : kQtValueOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("VALUE")));
    for (const char* name : kQtFlagOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    CommandLine line;
    // Returns a copy of line marked Error with the finished message, so each check can return at
    // once.
    const auto fail = [&line](const QString& why) {
        line.action = Action::Error;
        line.error = QStringLiteral("teacher: %1; try 'teacher --help'").arg(why);
        return line;
    };
    // parse() fails on unknown options and on missing values; an unknown option is reported by
    // name before the parser's general text.
    if (!parser.parse(args)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return fail(QStringLiteral("unknown option '%1'").arg(asTyped(args, unknown.constFirst())));
        return fail(firstLine(parser.errorText()));
    }
    // Help is checked before version and before every value check, so "--help --ipx bogus" still
    // gives Help.
    if (parser.isSet(help)) {
        line.action = Action::Help;
        return line;
    }
    if (parser.isSet(version)) {
        line.action = Action::Version;
        return line;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst()));
    if (parser.isSet(home)) {
        line.home = parser.value(home);
        // "--home=" sets the option with an empty value, which is rejected here.
        if (line.home.isEmpty()) return fail(QStringLiteral("--home needs a folder"));
    }
    if (parser.isSet(ipxPort)) {
        bool ok = false;
        // Non-digits make ok false. The range check also rejects an explicit 0, even though 0 in
        // the struct means "not given".
        line.ipxPort = parser.value(ipxPort).toInt(&ok);
        if (!ok || line.ipxPort < 1 || line.ipxPort > 65535)
            return fail(QStringLiteral("--ipx-port needs a port number from 1 to 65535"));
    }
    if (parser.isSet(ipx)) {
        line.ipx = parser.value(ipx);
        // The match is exact and case-sensitive, so "UDP" is rejected.
        if (!QStringList{"auto", "native", "udp"}.contains(line.ipx))
            return fail(QStringLiteral("--ipx needs auto, native or udp"));
    }
    // passwordGiven tells an empty "--password=" apart from no option at all; an unset option's
    // value is empty.
    line.passwordGiven = parser.isSet(password);
    line.password = parser.value(password);
    // Only these two Qt options are kept, for the display check that runs before QApplication
    // exists.
    line.platform = parser.value(QStringLiteral("platform"));
    line.display = parser.value(QStringLiteral("display"));
    return line;
}

// Fixed text; it does not come from the option list above.
QString CommandLine::helpText() {
    return QStringLiteral("Usage: teacher [--home DIR] [--password TEXT]\n"
                          "The teacher's console of a networked computer lab (澜屿网络教室管理).\n"
                          "\n"
                          "Options:\n"
                          "  --home DIR       use DIR as the console's home folder (teacher.ini, back.bmp,\n"
                          "                   default.mskn, skins/ and the outside-program folders)\n"
                          "  --password TEXT  answer the start-up password prompt with TEXT (demos, tests)\n"
                          "  --ipx-port PORT  UDP port that carries IPX where the kernel has none\n"
                          "                   (default 8213, or [IPX] UdpPort in teacher.ini)\n"
                          "  --ipx MODE       auto (kernel IPX when present), native or udp\n"
                          "  -h, --help       show this help and exit\n"
                          "  -v, --version    show the version and exit\n"
                          "\n"
                          "Home folder: an installed console uses $XDG_DATA_HOME/teacher (by default\n"
                          "~/.local/share/teacher), made from the installed resources at the first start\n"
                          "and never overwritten afterwards; run from its build folder it uses the\n"
                          "program's folder. --home DIR overrides both.\n"
                          "Only one console runs per machine; a second start ends silently.\n");
}

QString CommandLine::versionText() {
    // The version string is joined to the literal at compile time.
    return QStringLiteral("teacher " TEACHER_VERSION "\n");
}
