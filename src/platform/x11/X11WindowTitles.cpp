#include "X11WindowTitles.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace X11WindowTitles {
namespace {

QString titleOf(Display* d, Window w) {
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        const QString t = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        XFree(data);
        if (!t.isEmpty()) return t;
    }
    XTextProperty text{};
    if (XGetWMName(d, w, &text) && text.value) {
        const QString t = QString::fromLocal8Bit(reinterpret_cast<const char*>(text.value), int(text.nitems));
        XFree(text.value);
        return t;
    }
    return {};
}

} // namespace

QStringList topLevelTitles() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return {};
    QStringList out;
    Window root = DefaultRootWindow(d), parent = 0, *children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, root, &root, &parent, &children, &n)) {
        for (unsigned int i = 0; i < n; ++i) {
            QString t = titleOf(d, children[i]);
            if (t.isEmpty()) {
                // A window manager's frame: the client is one level down.
                Window r = 0, p = 0, *inner = nullptr;
                unsigned int m = 0;
                if (XQueryTree(d, children[i], &r, &p, &inner, &m)) {
                    for (unsigned int j = 0; j < m && t.isEmpty(); ++j)
                        t = titleOf(d, inner[j]);
                    if (inner) XFree(inner);
                }
            }
            if (!t.isEmpty()) out << t;
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return out;
}

} // namespace X11WindowTitles
