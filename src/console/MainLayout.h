#pragma once
// Geometry of the main window's controls, found by objectName(): the design
// layout (792 x 517 client area) and the layouts for screens 1024, 800 and
// 640 pixels wide. All values in pixels, client coordinates.
#include <QSize>

class QWidget;

namespace MainLayout {

constexpr QSize DesignSize{792, 517};

// Places every control as designed and sizes the window to DesignSize.
void applyDesign(QWidget& window);
// For widths 1024, 800 and 640: moves the window to (0, 0), resizes it and
// places the controls for that screen; any other width keeps the layout.
// Returns whether the width had a layout of its own.
bool applyForScreenWidth(QWidget& window, int screenWidth);
// The sizes of those three layouts are of the framed window (the screen less
// room for a taskbar): once the window manager has framed the window, shrinks
// the client area by the frame. Returns false while the frame is not known.
bool fitFrame(QWidget& window, int screenWidth);

} // namespace MainLayout
