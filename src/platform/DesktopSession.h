#pragma once
// Which kind of desktop session the console runs in, read once at start
// from the environment: TEACHER_SESSION (x11 or wayland) when set, else
// XDG_SESSION_TYPE, else WAYLAND_DISPLAY. Anything unclear is X11, the
// console's home ground.
#include <QProcessEnvironment>
#include <QString>

enum class SessionKind { X11, Wayland };

struct SessionChoice {
    SessionKind kind = SessionKind::X11;
    QString reason; // which variable decided, for the log
};

SessionChoice detectSession(const QProcessEnvironment& env);
QString sessionName(SessionKind kind);
