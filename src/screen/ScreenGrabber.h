#pragma once
// The console's view of its own screen: a picture of a rectangle in a chosen
// pixel format, and the current pointer. The X11 implementation lives in
// platform/x11; tests feed pictures through a fake. Main thread only.
#include "Picture.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace screen {

struct CursorImage {
    int width = 0, height = 0;
    int hotX = 0, hotY = 0;          // hot spot inside the image
    int x = 0, y = 0;                // pointer position on the screen
    std::vector<std::uint32_t> argb; // premultiplied 0xAARRGGBB, row-major
    QByteArray name;                 // X cursor name, may be empty
};

// A read-only view of the whole screen in 32-bit B, G, R, X pixels whose
// fourth byte may hold anything. Valid until the next grab.
struct ScreenView {
    const std::uint8_t* data = nullptr;
    std::size_t stride = 0; // bytes per row
    // False when the grabber knows the screen equals the view it gave last
    // (its source reported no damage since), so nothing needs comparing.
    bool maybeChanged = true;
};

class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;
    virtual int screenWidth() const = 0;
    virtual int screenHeight() const = 0;
    // Bits per pixel of the screen (15 for a 5-5-5 screen); sets PixelFormatCode.
    virtual int screenBitsPerPixel() const = 0;
    // Fills `picture` (already sized width x height in its own format) with the
    // screen rectangle at (left, top). 32-bit pixels must have a zero fourth
    // byte. False when the screen cannot be read.
    virtual bool grab(int left, int top, Picture& picture) = 0;
    // Optional fast path: the whole screen without copying it out of the
    // capture buffer. False when the grabber or the screen format cannot.
    virtual bool grabView(ScreenView&) { return false; }
    // The current pointer; an empty image when it cannot be read.
    virtual CursorImage cursor() = 0;
    // Whether the desktop already draws the pointer into the grabbed
    // pictures (so there is nothing to draw on top).
    virtual bool pointerInPicture() const { return false; }

    // Makes the screen readable before a broadcast's first frame; a desktop
    // may ask the teacher's consent here, dispatching events while it waits.
    // False when the screen cannot be read: failure() says why.
    virtual bool open() { return true; }
    // Gives the screen up when a broadcast ends.
    virtual void close() {}
    virtual QString failure() const { return {}; }
    // Set by the user of the grabber: called from the event loop when an
    // opened screen is lost for good (the desktop ended the share).
    std::function<void(const QString& why)> lost;
};

// GrabScreen: nothing happens when width or height is 0; otherwise sizes
// `picture` in `bits` per pixel and copies the screen rectangle into it.
bool GrabScreen(ScreenGrabber& grabber, int left, int top, int width, int height, int bits, Picture& picture);

// Cursor id 1..22 of the pointer shape (reports send it negated): a fully
// transparent image is "none", otherwise the X cursor name decides, and an
// unknown name counts as the arrow.
int pointerCursorId(const CursorImage& cursor);

// Draws the pointer into the picture at its position minus its hot spot,
// blending the cursor's alpha; only the first kPointerCell rows and columns
// of the cursor image are drawn.
constexpr int kPointerCell = 32;
void drawPointer(Picture& picture, const CursorImage& cursor);

} // namespace screen
