#include "X11CursorReader.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace platform {

X11CursorReader::X11CursorReader(Display* display) : display_(display) {
    int event = 0, error = 0;
    available_ = display_ && XFixesQueryExtension(display_, &event, &error);
}

screen::CursorImage X11CursorReader::read() const {
    screen::CursorImage out;
    if (!available_) return out;
    XFixesCursorImage* image = XFixesGetCursorImage(display_);
    if (!image) return out;
    out.width = image->width;
    out.height = image->height;
    out.hotX = image->xhot;
    out.hotY = image->yhot;
    out.x = image->x;
    out.y = image->y;
    out.argb.resize(std::size_t(image->width) * image->height);
    // XFixes hands out one unsigned long per pixel, premultiplied ARGB in the low 32 bits.
    for (std::size_t i = 0; i < out.argb.size(); ++i)
        out.argb[i] = std::uint32_t(image->pixels[i]);
    if (image->name) out.name = QByteArray(image->name);
    XFree(image);
    return out;
}

} // namespace platform
