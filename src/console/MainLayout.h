#pragma once
// Geometry of the main window's controls, found by objectName(): the design
// layout (792 x 517 client area) and the layouts for screens 1024, 800 and
// 640 pixels wide. All values in pixels, client coordinates.
#include <QRect>
#include <QSize>

class QWidget;

namespace MainLayout {

constexpr QSize DesignSize{792, 517};

// Places every control as designed and sizes the window to DesignSize.
void applyDesign(QWidget& window);
// For widths 1024, 800 and 640: resizes the window and places the controls
// for that screen (the caller moves it to the screen's corner); any other
// width keeps the layout.
// Returns whether the width had a layout of its own.
bool applyForScreenWidth(QWidget& window, int screenWidth);
// Screens wider than 1024: the 1024 layout grown to `framed` (the size of the
// framed window, the screen's available area). The title stays at the top
// left, the count caption and the button column at the right edge, the name
// panels and the two buttons along the bottom; the list takes what is gained.
void applyWide(QWidget& window, QSize framed);
// Lays the window out for a screen (device-independent pixels) from the design
// layout: the three width layouts, the wide layout, or the design layout.
// Returns the size the framed window must take, empty for the design layout.
QSize applyForScreen(QWidget& window, QSize screen, QRect available);
// Those framed sizes include the window manager's frame: once it is known,
// shrinks the client area by it, never so far that a control is cut off.
// Returns false while the frame is not known.
bool fitFrame(QWidget& window, QSize framed);

} // namespace MainLayout
