#include "platform/DisplayCheck.h"

#include <X11/Xlib.h>

DisplayCheck::DisplayCheck(const QString& platform, const QString& display) {
    const QString chosen = !platform.isEmpty() ? platform : qEnvironmentVariable("QT_QPA_PLATFORM");
    // Qt takes the first name of a ';'-separated list; "xcb:opt" carries options.
    const QString name = chosen.section(QLatin1Char(';'), 0, 0).section(QLatin1Char(':'), 0, 0).trimmed();
    if (!name.isEmpty() && name != QLatin1String("xcb")) return;
    const QString target = !display.isEmpty() ? display : qEnvironmentVariable("DISPLAY");
    if (target.isEmpty()) {
        // A Wayland session without Xwayland: the console draws through X11,
        // so say so in one line rather than let Qt abort looking for a plugin.
        problem_ =
            !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                ? QStringLiteral("teacher: no X display (DISPLAY is not set); in a Wayland session the "
                                 "console needs Xwayland")
                : QStringLiteral("teacher: no display (DISPLAY is not set); start the console in a "
                                 "desktop session, or set QT_QPA_PLATFORM=offscreen");
        return;
    }
    connection_ = XOpenDisplay(target.toLocal8Bit().constData());
    if (!connection_) problem_ = QStringLiteral("teacher: cannot open the X display '%1'").arg(target);
}

DisplayCheck::~DisplayCheck() {
    if (connection_) XCloseDisplay(static_cast<Display*>(connection_));
}
