/*
 * Decides the session kind by asking fromName about each variable in turn. fromName sets its flag
 * only for the values x11 and wayland, and the first variable that sets it wins.
 */
#include "DesktopSession.h"

namespace {

SessionChoice fromName(const QString& name, const QString& variable, bool& known) {
    known = true;
    // Case and surrounding spaces are ignored, so " Wayland " matches; any other value, such as
    // "tty" or an empty one, leaves known false and the next variable is read.
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("wayland")) return {SessionKind::Wayland, variable + QStringLiteral("=wayland")};
    if (n == QLatin1String("x11")) return {SessionKind::X11, variable + QStringLiteral("=x11")};
    known = false;
    return {};
}

} // namespace

SessionChoice detectSession(const QProcessEnvironment& env) {
    bool known = false;
    SessionChoice c =
        fromName(env.value(QStringLiteral("TEACHER_SESSION")), QStringLiteral("TEACHER_SESSION"), known);
    if (known) return c;
    c = fromName(env.value(QStringLiteral("XDG_SESSION_TYPE")), QStringLiteral("XDG_SESSION_TYPE"), known);
    if (known) return c;
    // Only reached when neither variable named a kind; presence alone counts here, since its value
    // is never read.
    if (!env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
        return {SessionKind::Wayland, QStringLiteral("WAYLAND_DISPLAY is set")};
    return {SessionKind::X11, QStringLiteral("no Wayland display")};
}

QString sessionName(SessionKind kind) {
    return kind == SessionKind::Wayland ? QStringLiteral("Wayland") : QStringLiteral("X11");
}
