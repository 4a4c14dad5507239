#include "X11HotKeys.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace {

// The lock modifiers that must not stop a hot key: none, CapsLock, NumLock, both.
constexpr unsigned kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

bool g_grabFailed = false;
int recordGrabError(Display*, XErrorEvent* e) {
    if (e->error_code == BadAccess) g_grabFailed = true;
    return 0;
}

unsigned xMask(int modifiers) {
    unsigned mask = 0;
    if (modifiers & HotKeys::Alt) mask |= Mod1Mask;
    if (modifiers & HotKeys::Control) mask |= ControlMask;
    if (modifiers & HotKeys::Shift) mask |= ShiftMask;
    return mask;
}

} // namespace

X11HotKeys::X11HotKeys(QObject* parent) : HotKeys(parent) {
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        display_ = x11->display();
        if (display_) {
            root_ = DefaultRootWindow(static_cast<Display*>(display_));
            qApp->installNativeEventFilter(this);
        }
    }
}

X11HotKeys::~X11HotKeys() {
    for (const Grab& g : std::as_const(keys_))
        ungrab(g);
    if (display_ && qApp) qApp->removeNativeEventFilter(this);
}

bool X11HotKeys::registerHotKey(int id, int modifiers, unsigned long keysym) {
    if (!display_) return false;
    auto* d = static_cast<Display*>(display_);
    const KeyCode code = XKeysymToKeycode(d, KeySym(keysym));
    if (code == 0) return false;
    unregisterHotKey(id);
    const Grab grab{code, xMask(modifiers)};
    XSync(d, False);
    g_grabFailed = false;
    auto* previous = XSetErrorHandler(recordGrabError);
    for (unsigned lock : kLockVariants)
        XGrabKey(d, code, grab.mask | lock, root_, True, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    XSetErrorHandler(previous);
    if (g_grabFailed) {
        ungrab(grab);
        return false;
    }
    keys_.insert(id, grab);
    return true;
}

void X11HotKeys::unregisterHotKey(int id) {
    const auto it = keys_.find(id);
    if (it == keys_.end()) return;
    ungrab(*it);
    keys_.erase(it);
}

void X11HotKeys::ungrab(const Grab& grab) {
    auto* d = static_cast<Display*>(display_);
    for (unsigned lock : kLockVariants)
        XUngrabKey(d, int(grab.keycode), grab.mask | lock, root_);
    XFlush(d);
}

bool X11HotKeys::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    auto* ev = static_cast<xcb_generic_event_t*>(message);
    if ((ev->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
    const unsigned mask = key->state & (ShiftMask | ControlMask | Mod1Mask);
    for (auto it = keys_.cbegin(); it != keys_.cend(); ++it) {
        if (it->keycode == key->detail && it->mask == mask) {
            emit activated(it.key());
            return true;
        }
    }
    return false;
}
