/*
 * Runs tables of argument lists through CommandLine::parse, always behind the program name
 * "teacher". The tables cover accepted forms of the home, password, platform and IPX options, Qt's
 * own options passed through, and --help or --version overriding whatever else is given. They also
 * check one-line errors that name the bad argument and end with a hint, and the fixed opening and
 * closing of the help and version text.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Action = CommandLine::Action;

TEST(CommandLine, OptionsTheConsoleUnderstands) {
    struct Case {
        QStringList args;
        Action action;
        QString home, password, platform;
    };
    // Options accept both "--opt value" and "--opt=value". Platform is also accepted with a single
    // dash, as Qt spells it.
    const Case cases[] = {
        {{}, Action::Run, {}, {}, {}},
        {{"--home", "/srv/class"}, Action::Run, "/srv/class", {}, {}},
        {{"--home=/srv/class", "--password", "947"}, Action::Run, "/srv/class", "947", {}},
        {{"-platform", "offscreen"}, Action::Run, {}, {}, "offscreen"},
        {{"--platform=offscreen", "-style", "Fusion"}, Action::Run, {}, {}, "offscreen"},
        // Qt's own, passed on to it.
        {{"-name", "lab", "-title", "x", "-plugin", "evdevmouse", "-widgetcount"}, Action::Run, {}, {}, {}},
        {{"--help"}, Action::Help, {}, {}, {}},
        {{"-h"}, Action::Help, {}, {}, {}},
        {{"--home", "/x", "--version"}, Action::Version, {}, {}, {}},
        {{"-v"}, Action::Version, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // Labels each failure with the argument list that caused it.
        SCOPED_TRACE(qPrintable(c.args.join(' ')));
        const CommandLine line = CommandLine::parse(QStringList{"teacher"} + c.args);
        EXPECT_EQ(line.action, c.action) << qPrintable(line.error);
        // For Help and Version the other fields are not checked.
        if (c.action != Action::Run) continue;
        EXPECT_EQ(line.home, c.home);
        EXPECT_EQ(line.password, c.password);
        // passwordGiven must be set exactly when the case supplies a password.
        EXPECT_EQ(line.passwordGiven, !c.password.isEmpty());
        EXPECT_EQ(line.platform, c.platform);
    }
}

TEST(CommandLine, MistakesGiveOneLineWithAHint) {
    const struct {
        QStringList args;
        const char* names;
    } cases[] = {
        {{"--bogus"}, "'--bogus'"},     {{"-x"}, "'-x'"}, {{"--home"}, "'--home'"}, {{"--home="}, "--home"},
        {{"class.ini"}, "'class.ini'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.args.join(' ')));
        const CommandLine line = CommandLine::parse(QStringList{"teacher"} + c.args);
        ASSERT_EQ(line.action, Action::Error);
        EXPECT_TRUE(line.error.startsWith("teacher: ")) << qPrintable(line.error);
        EXPECT_TRUE(line.error.contains(c.names)) << qPrintable(line.error);
        EXPECT_TRUE(line.error.endsWith("try 'teacher --help'")) << qPrintable(line.error);
        // The error must fit on one line, with no line break anywhere.
        EXPECT_FALSE(line.error.contains('\n'));
    }
}

TEST(CommandLine, HelpAndVersionEndInALineBreak) {
    EXPECT_TRUE(CommandLine::helpText().startsWith("Usage: teacher "));
    EXPECT_TRUE(CommandLine::helpText().endsWith('\n'));
    EXPECT_TRUE(CommandLine::versionText().startsWith("teacher "));
    EXPECT_TRUE(CommandLine::versionText().endsWith('\n'));
}

} // namespace

namespace {

TEST(CommandLine, IpxTransportOptions) {
    struct Case {
        QStringList args;
        Action action;
        int port;
        QString mode;
    };
    // A port of 0 means none was given. Given ports must lie between 1 and 65535, so 0, 65536 and
    // "port" are errors, and the mode must be udp or native.
    const Case cases[] = {
        {{}, Action::Run, 0, {}},
        {{"--ipx-port", "21300"}, Action::Run, 21300, {}},
        {{"--ipx-port=213", "--ipx", "udp"}, Action::Run, 213, "udp"},
        {{"--ipx", "native"}, Action::Run, 0, "native"},
        {{"--ipx-port", "0"}, Action::Error, 0, {}},
        {{"--ipx-port", "65536"}, Action::Error, 0, {}},
        {{"--ipx-port", "port"}, Action::Error, 0, {}},
        {{"--ipx", "spx"}, Action::Error, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.args.join(' ')));
        const CommandLine line = CommandLine::parse(QStringList{"teacher"} + c.args);
        ASSERT_EQ(line.action, c.action) << qPrintable(line.error);
        if (c.action == Action::Error) {
            // Every IPX error message must name the option it came from.
            EXPECT_TRUE(line.error.contains("--ipx")) << qPrintable(line.error);
            continue;
        }
        EXPECT_EQ(line.ipxPort, c.port);
        EXPECT_EQ(line.ipx, c.mode);
    }
}

} // namespace
