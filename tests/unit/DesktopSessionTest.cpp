#include "platform/DesktopSession.h"
#include "platform/DesktopBackends.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* teacherSession;
    const char* xdgSessionType;
    const char* waylandDisplay;
    SessionKind expected;
};

QProcessEnvironment environment(const Case& c) {
    QProcessEnvironment env;
    if (c.teacherSession)
        env.insert(QStringLiteral("TEACHER_SESSION"), QString::fromLatin1(c.teacherSession));
    if (c.xdgSessionType)
        env.insert(QStringLiteral("XDG_SESSION_TYPE"), QString::fromLatin1(c.xdgSessionType));
    if (c.waylandDisplay)
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.waylandDisplay));
    return env;
}

} // namespace

TEST(DesktopSession, TheEnvironmentChoosesTheSessionAndX11IsTheDefault) {
    const Case cases[] = {
        {nullptr, nullptr, nullptr, SessionKind::X11},           // CI, Xvfb
        {nullptr, "x11", nullptr, SessionKind::X11},             // an X11 login
        {nullptr, "wayland", "wayland-0", SessionKind::Wayland}, // GNOME on Wayland
        {nullptr, "wayland", nullptr, SessionKind::Wayland},
        {nullptr, "x11", "wayland-0", SessionKind::X11},     // a nested compositor inside X11
        {nullptr, "tty", "wayland-1", SessionKind::Wayland}, // sway started from a console login
        {nullptr, "tty", nullptr, SessionKind::X11},
        {nullptr, "", "", SessionKind::X11},
        {nullptr, " Wayland ", nullptr, SessionKind::Wayland},
        {"x11", "wayland", "wayland-0", SessionKind::X11}, // forced for a run
        {"wayland", nullptr, nullptr, SessionKind::Wayland},
        {"bogus", "wayland", nullptr, SessionKind::Wayland}, // an unknown override is ignored
    };
    for (const Case& c : cases) {
        const SessionChoice choice = detectSession(environment(c));
        EXPECT_EQ(choice.kind, c.expected) << (c.teacherSession ? c.teacherSession : "-") << " "
                                           << (c.xdgSessionType ? c.xdgSessionType : "-") << " "
                                           << (c.waylandDisplay ? c.waylandDisplay : "-");
        EXPECT_FALSE(choice.reason.isEmpty());
    }
}

// A Wayland session without tutoring input says so where the teacher looks:
// in the tutoring viewer as well as the tray.
TEST(DesktopSession, WaylandTutoringSaysItOnlyWatches) {
    const DesktopBackends wayland = openDesktopBackends({SessionKind::Wayland, QStringLiteral("test")});
    EXPECT_EQ(wayland.kind, SessionKind::Wayland);
    EXPECT_TRUE(wayland.tutoringNote.contains(QStringLiteral("不能控制")))
        << wayland.tutoringNote.toStdString();
    EXPECT_FALSE(wayland.note.isEmpty());
}
