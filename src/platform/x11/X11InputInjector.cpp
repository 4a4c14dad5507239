#include "X11InputInjector.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

X11InputInjector::X11InputInjector() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* d = x11 ? x11->display() : nullptr;
    int event = 0, error = 0, major = 0, minor = 0;
    if (d && XTestQueryExtension(d, &event, &error, &major, &minor)) display_ = d;
}

unsigned long X11InputInjector::keysymOf(int vk) {
    if (vk >= 0x30 && vk <= 0x39) return XK_0 + unsigned(vk - 0x30);
    // Lower case: Shift comes as its own key event.
    if (vk >= 0x41 && vk <= 0x5A) return XK_a + unsigned(vk - 0x41);
    if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + unsigned(vk - 0x60);
    if (vk >= 0x70 && vk <= 0x87) return XK_F1 + unsigned(vk - 0x70);
    if (vk >= 0x25 && vk <= 0x28) return XK_Left + unsigned(vk - 0x25);
    switch (vk) {
    case 0x08:
        return XK_BackSpace;
    case 0x09:
        return XK_Tab;
    case 0x0D:
        return XK_Return;
    case 0x10:
    case 0xA0:
        return XK_Shift_L;
    case 0xA1:
        return XK_Shift_R;
    case 0x11:
    case 0xA2:
        return XK_Control_L;
    case 0xA3:
        return XK_Control_R;
    case 0x12:
    case 0xA4:
        return XK_Alt_L;
    case 0xA5:
        return XK_Alt_R;
    case 0x13:
        return XK_Pause;
    case 0x14:
        return XK_Caps_Lock;
    case 0x1B:
        return XK_Escape;
    case 0x20:
        return XK_space;
    case 0x21:
        return XK_Prior;
    case 0x22:
        return XK_Next;
    case 0x23:
        return XK_End;
    case 0x24:
        return XK_Home;
    case 0x2C:
        return XK_Print;
    case 0x2D:
        return XK_Insert;
    case 0x2E:
        return XK_Delete;
    case 0x5B:
        return XK_Super_L;
    case 0x5C:
        return XK_Super_R;
    case 0x5D:
        return XK_Menu;
    case 0x6A:
        return XK_KP_Multiply;
    case 0x6B:
        return XK_KP_Add;
    case 0x6D:
        return XK_KP_Subtract;
    case 0x6E:
        return XK_KP_Decimal;
    case 0x6F:
        return XK_KP_Divide;
    case 0x90:
        return XK_Num_Lock;
    case 0x91:
        return XK_Scroll_Lock;
    case 0xBA:
        return XK_semicolon;
    case 0xBB:
        return XK_equal;
    case 0xBC:
        return XK_comma;
    case 0xBD:
        return XK_minus;
    case 0xBE:
        return XK_period;
    case 0xBF:
        return XK_slash;
    case 0xC0:
        return XK_grave;
    case 0xDB:
        return XK_bracketleft;
    case 0xDC:
        return XK_backslash;
    case 0xDD:
        return XK_bracketright;
    case 0xDE:
        return XK_apostrophe;
    default:
        return 0;
    }
}

void X11InputInjector::movePointer(int x, int y) {
    if (!display_) return;
    auto* d = static_cast<Display*>(display_);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XFlush(d);
}

void X11InputInjector::button(Button which, bool down) {
    if (!display_) return;
    auto* d = static_cast<Display*>(display_);
    XTestFakeButtonEvent(d, which == Button::Left ? 1 : 3, down ? True : False, CurrentTime);
    XFlush(d);
}

void X11InputInjector::key(int virtualKey, bool down) {
    if (!display_) return;
    auto* d = static_cast<Display*>(display_);
    const unsigned long sym = keysymOf(virtualKey);
    if (sym == 0) return;
    const KeyCode code = XKeysymToKeycode(d, sym);
    if (code == 0) return;
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
    XFlush(d);
}
