#pragma once
// Titles of the desktop's top-level windows, in the X server's stacking order
// (bottom first), read from an X connection of its own. Under a reparenting
// window manager the client window inside each frame is read. UTF-8
// _NET_WM_NAME is preferred to WM_NAME. Empty without an X display.
#include <QStringList>

namespace X11WindowTitles {
QStringList topLevelTitles();
}
