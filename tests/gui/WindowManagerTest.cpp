// The real program under a real window manager, checked on what desktops
// read: the Motif hints must keep the close function (GNOME, KDE and Xfce
// honour them), the framed window of the 1024 layout is 1024 x 741 at (0, 0),
// and a close request from the window manager reaches the confirmation.
#include "ChildProcess.h"
#include "XvfbServer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>
// Xlib's macros (None, Bool, Status) must come after gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using testsupport::waitFor;
using Child = testsupport::OwnChild;

std::vector<long> longs(::Display* d, Window w, const char* property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> out;
    if (XGetWindowProperty(d, w, XInternAtom(d, property, False), 0, 64, False, type, &actual, &format,
                           &count, &after, &data) == Success &&
        data && format == 32)
        out.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data) XFree(data);
    return out;
}

std::string utf8Name(::Display* d, Window w) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string out;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after,
                           &data) == Success &&
        data)
        out.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return out;
}

// The managed client windows whose title contains `part`.
std::vector<Window> clientsNamed(::Display* d, const std::string& part) {
    std::vector<Window> out;
    for (long w : longs(d, DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW))
        if (utf8Name(d, Window(w)).find(part) != std::string::npos) out.push_back(Window(w));
    return out;
}

TEST(WindowManager, TheConsoleCanBeClosedAndItsFramedWindowHasTheLayoutSize) {
    const QString openbox = QStandardPaths::findExecutable("openbox");
    if (!screen::fx::XvfbServer::installed() || openbox.isEmpty())
        GTEST_SKIP() << "Xvfb or openbox is not installed";
    screen::fx::XvfbServer server("1024x768x24");
    ASSERT_FALSE(server.display().empty());
    const QString displayName = QString::fromStdString(server.display());
    std::unique_ptr<::Display, int (*)(::Display*)> x(XOpenDisplay(server.display().c_str()), XCloseDisplay);
    ASSERT_TRUE(x);
    ::Display* d = x.get();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", displayName);
    Child wm;
    wm.p.setProcessEnvironment(env);
    wm.p.start(openbox, {"--sm-disable"});
    ASSERT_TRUE(wm.p.waitForStarted(10000));
    ASSERT_TRUE(waitFor(
        [&] { return !longs(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).empty(); },
        20000));

    QTemporaryDir work;
    const QString home = work.filePath("home");
    ASSERT_EQ(QProcess::execute("bash", {TEACHER_DEMO_HOME_SCRIPT, home, "10", "947"}), 0);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("TEACHER_LOCK_FILE", work.filePath("console.lock"));
    Child console;
    console.p.setProcessEnvironment(env);
    console.p.start(TEACHER_BINARY, {"--home", home, "--password", "947"});
    ASSERT_TRUE(console.p.waitForStarted(10000));

    std::vector<Window> found;
    ASSERT_TRUE(waitFor([&] { return !(found = clientsNamed(d, "教师机")).empty(); }, 30000))
        << console.p.readAllStandardError().constData();
    const Window w = found.front();

    // _MOTIF_WM_HINTS: flags, functions, decorations, ...; bit 0 of the flags
    // says the functions field counts; bit 0 of the functions means "all but
    // the listed ones".
    const std::vector<long> motif = longs(d, w, "_MOTIF_WM_HINTS", AnyPropertyType);
    if (motif.size() >= 2 && (motif[0] & 1)) {
        constexpr long kAll = 1, kClose = 0x20, kMinimize = 0x08;
        const bool all = motif[1] & kAll;
        EXPECT_NE(bool(motif[1] & kClose), all) << "the close function is missing";
        EXPECT_NE(bool(motif[1] & kMinimize), all) << "the minimise function is missing";
    }

    // The framed window: 1024 x 741 at (0, 0), as the 1024 layout gives it.
    struct Outer {
        int x, y, w, h;
        bool operator==(const Outer&) const = default;
    };
    auto outer = [&]() -> std::optional<Outer> {
        const std::vector<long> extents = longs(d, w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        XWindowAttributes a;
        Window child;
        int rx = 0, ry = 0;
        if (extents.size() != 4 || !XGetWindowAttributes(d, w, &a) ||
            !XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &rx, &ry, &child))
            return std::nullopt;
        return Outer{rx - int(extents[0]), ry - int(extents[2]), a.width + int(extents[0] + extents[1]),
                     a.height + int(extents[2] + extents[3])};
    };
    std::optional<Outer> last;
    EXPECT_TRUE(waitFor(
        [&] {
            return (last = outer()) && *last == Outer{0, 0, 1024, 741};
        },
        20000))
        << (last ? QStringLiteral("%1,%2 %3x%4").arg(last->x).arg(last->y).arg(last->w).arg(last->h)
                 : QStringLiteral("no frame"))
               .toStdString();

    // A close request as a window manager sends it: the confirmation comes up.
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
    EXPECT_TRUE(waitFor([&] { return !clientsNamed(d, "提示信息").empty(); }, 20000));
}

} // namespace
