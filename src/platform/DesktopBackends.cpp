/*
 * Builds the backends for the detected session: openDesktopBackends picks openX11 or openWayland,
 * and each fills one DesktopBackends value with owned screen, pointer, hot-key and input objects
 * plus texts for the log and the teacher. On X11 a screen grabber whose constructor throws
 * TeacherError is replaced by NoScreen. On Wayland the pointer hook is built over the portal
 * grabber. The portal checks are started only when a QCoreApplication exists, and their answers
 * arrive later from the event loop.
 */
#include "DesktopBackends.h"

#include "base/TeacherError.h"
#include "wayland/NoGlobalHotKeys.h"
#include "wayland/NoInputInjector.h"
#include "wayland/PortalHotKeys.h"
#include "wayland/PortalPointerHook.h"
#include "wayland/PortalScreenGrabber.h"
#include "wayland/ScreenCastPortal.h"
#include "x11/X11HotKeys.h"
#include "x11/X11InputInjector.h"
#include "x11/X11PointerHook.h"
#include "x11/X11ScreenGrabber.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

// Stands in for the screen where no X display can be read: every capture
// fails, so a broadcast sends nothing.
class NoScreen : public screen::ScreenGrabber {
public:
    int screenWidth() const override { return 0; }
    int screenHeight() const override { return 0; }
    // openX11 never reads this figure from NoScreen, so screenBits keeps its default.
    int screenBitsPerPixel() const override { return 32; }
    bool grab(int, int, screen::Picture&) override { return false; }
    screen::CursorImage cursor() override { return {}; }
};

DesktopBackends openX11(const SessionChoice& session) {
    DesktopBackends b;
    b.kind = SessionKind::X11;
    auto hook = std::make_unique<X11PointerHook>();
    X11PointerHook* raw = hook.get();
    // The raw pointer is taken before the hook moves into b.pointer, so cursorName calls into the
    // object that b.pointer owns and is usable only while b.pointer holds it.
    b.cursorName = [raw] { return raw->currentCursorName(); };
    b.pointer = std::move(hook);
    b.hotKeys = std::make_unique<X11HotKeys>();
    b.input = std::make_unique<X11InputInjector>();
    try {
        auto grabber = std::make_unique<platform::X11ScreenGrabber>();
        // Read before the move, from the grabber that just opened the display.
        b.screenBits = grabber->screenBitsPerPixel();
        b.screen = std::move(grabber);
    } catch (const TeacherError&) {
        // screenBits stays 0 here, which the struct treats as unknown.
        b.screen = std::make_unique<NoScreen>();
    }
    b.summary = QStringLiteral(
                    "session X11 (%1): screen XShm, pointer XFixes, hot keys XGrabKey, tutoring input XTest")
                    .arg(session.reason);
    return b;
}

DesktopBackends openWayland(const SessionChoice& session) {
    DesktopBackends b;
    b.kind = SessionKind::Wayland;
    auto grabber =
        std::make_unique<platform::PortalScreenGrabber>(platform::ScreenCastPortal::defaultTokenFile());
    // The hook is given the grabber object itself; the move into b.screen on the next line hands
    // over ownership but not the object.
    b.pointer = std::make_unique<platform::PortalPointerHook>(*grabber);
    b.screen = std::move(grabber);
    b.screenBits = 32;
    // Always empty, which cursor_table::idForName maps to the arrow.
    b.cursorName = [] { return QByteArray(); };
    // Listed as unavailable until the GlobalShortcuts portal answers that it offers hot keys.
    b.unavailableKeys = {QStringLiteral("F11"), QStringLiteral("Alt+Shift+Backspace")};
    b.input = std::make_unique<NoInputInjector>();
    // Asked from the event loop: a portal that does not answer must not
    // hold the console's start.
    if (QCoreApplication::instance()) {
        auto keys = std::make_unique<platform::PortalHotKeys>(QDBusConnection::sessionBus());
        platform::PortalHotKeys* portal = keys.get();
        // The portal object is its own context, so this log line stays connected while b.hotKeys
        // holds the portal.
        QObject::connect(portal, &platform::PortalHotKeys::checked, portal, [](bool offered) {
            std::fprintf(stderr, "teacher: GlobalShortcuts portal %s\n",
                         offered ? "found: hot keys through the desktop" : "not found: no hot keys");
        });
        // Single-shot, so known runs at most once; a caller that connects after checked was
        // already emitted only hears a later emission.
        b.whenHotKeysKnown = [portal](QObject* context, std::function<void(bool)> known) {
            QObject::connect(portal, &platform::PortalHotKeys::checked, context, std::move(known),
                             Qt::SingleShotConnection);
        };
        // Started only after both connections exist, so neither the log line nor whenHotKeysKnown
        // can miss the answer.
        portal->start();
        b.hotKeys = std::move(keys);
    } else {
        // Without an application there is no event loop to receive the portal's answer.
        b.hotKeys = std::make_unique<NoGlobalHotKeys>();
    }
    if (QCoreApplication::instance())
        platform::ScreenCastPortal::checkAvailable(QCoreApplication::instance(), [](bool found) {
            std::fprintf(stderr, "teacher: ScreenCast portal %s\n",
                         found ? "found" : "not found: a broadcast cannot read the screen");
        });
    b.summary =
        QStringLiteral("session Wayland (%1): screen ScreenCast portal + PipeWire, pointer from the "
                       "stream (its cursor metadata where the portal offers it), hot keys GlobalShortcuts "
                       "portal where offered, else none (%2 unavailable), tutoring input none (no "
                       "RemoteDesktop portal used)")
            .arg(session.reason, b.unavailableKeys.join(QStringLiteral(", ")));
    b.tutoringNote = QStringLiteral("只能观看学生屏幕，不能控制（此 Wayland 桌面不提供远程控制）。");
    // The keys are joined with the Chinese enumeration comma for this note, and with ", " in the
    // log summary.
    b.note = QStringLiteral("Wayland 桌面：屏幕经桌面门户共享；热键 %1 不可用，请单击托盘图标结束广播；"
                            "遥控辅导只能观看学生屏幕，不能控制。")
                 .arg(b.unavailableKeys.join(QStringLiteral("、")));
    return b;
}

} // namespace

DesktopBackends openDesktopBackends(const SessionChoice& session) {
    // Any kind other than Wayland opens X11.
    return session.kind == SessionKind::Wayland ? openWayland(session) : openX11(session);
}
