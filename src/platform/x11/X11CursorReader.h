#pragma once
// The pointer's image, hot spot, position and X cursor name through XFixes.
// Borrows the display connection of its owner. Main thread only.
#include "screen/ScreenGrabber.h"

typedef struct _XDisplay Display;

namespace platform {

class X11CursorReader {
public:
    explicit X11CursorReader(Display* display);
    bool available() const { return available_; }
    // An empty image when XFixes is missing or the query fails.
    screen::CursorImage read() const;

private:
    Display* display_;
    bool available_ = false;
};

} // namespace platform
