#pragma once
// Reads the X11 screen for the frame sender: XShm images (a plain
// XGetImage when shared memory is unavailable, e.g. a remote display), and
// the pointer through X11CursorReader. Owns its own display connection.
// Main thread only.
#include "X11CursorReader.h"
#include "screen/ScreenGrabber.h"

#include <memory>

namespace platform {

class X11ScreenGrabber : public screen::ScreenGrabber {
public:
    enum class Mode { Auto, PlainFetch };
    // Connects to `display` (nullptr: $DISPLAY); throws TeacherError when it cannot.
    explicit X11ScreenGrabber(const char* display = nullptr, Mode mode = Mode::Auto);
    ~X11ScreenGrabber() override;
    X11ScreenGrabber(const X11ScreenGrabber&) = delete;
    X11ScreenGrabber& operator=(const X11ScreenGrabber&) = delete;

    int screenWidth() const override;
    int screenHeight() const override;
    int screenBitsPerPixel() const override;
    bool grab(int left, int top, screen::Picture& picture) override;
    bool grabView(screen::ScreenView& view) override;
    screen::CursorImage cursor() override;

    bool usingSharedMemory() const;

private:
    struct State;
    std::unique_ptr<State> d_;
};

} // namespace platform
