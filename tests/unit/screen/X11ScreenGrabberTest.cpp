/*
 * Tests the X11 grabber against a real Xvfb server started for each case, skipping when Xvfb is
 * not installed. Each test opens its own client connection to place override-redirect windows or
 * set pointers, then reads through the grabber's separate connection. Results are polled with
 * eventually because what one connection draws reaches the other's reads only after the server has
 * handled it. The cases cover pixel formats per screen depth in shared-memory and plain modes, the
 * undefined fourth byte of 32-bit pixels, and the pointer's image, position, hot spot and name.
 */
#include "platform/x11/X11ScreenGrabber.h"
#include "ScreenTestSupport.h"
#include "XvfbServer.h"
#include "screen/FrameSender.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <thread>

using namespace screen;
using platform::X11ScreenGrabber;

namespace {

// Polls `done` until it holds or a generous deadline passes.
template <class F> bool eventually(F done) {
    // The 20-second deadline is a ceiling, not a wait: a passing check returns at once, and a
    // timeout returns false so the caller's ASSERT fails instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// XColor channels are 16-bit, so 0xFFFF is full intensity; the pixel value is asked of the server
// because on the 8-bit screen it is a colormap index, not RGB.
unsigned long pixelFor(Display* d, unsigned short r, unsigned short g, unsigned short b) {
    XColor c{};
    c.red = r, c.green = g, c.blue = b;
    c.flags = DoRed | DoGreen | DoBlue;
    XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), &c);
    return c.pixel;
}

// A borderless window at a fixed place (no window manager involved).
Window showWindow(Display* d, int x, int y, int w, int h, unsigned long background) {
    // override_redirect keeps any window manager from moving the window, and CWBackPixel makes the
    // server fill it on mapping, so nothing else is drawn.
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = background;
    const Window win =
        XCreateWindow(d, DefaultRootWindow(d), x, y, unsigned(w), unsigned(h), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, win);
    // XSync only guarantees the map was processed for this connection; the grabber's reads are
    // still polled by callers.
    XSync(d, False);
    return win;
}

} // namespace

TEST(X11ScreenGrabber, CapturesEveryScreenDepthInItsPixelFormat) {
    if (!fx::XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed";
    struct Case {
        const char* geometry;
        int bits;
    } cases[] = {{"320x200x24", 32}, {"320x200x16", 16}, {"320x200x15", 15}, {"320x200x8", 8}};
    for (const auto& c : cases) {
        // A fresh server per mode keeps one mode's state from leaking into the other; Auto is
        // expected to pick shared memory, PlainFetch never to.
        for (auto mode : {X11ScreenGrabber::Mode::Auto, X11ScreenGrabber::Mode::PlainFetch}) {
            SCOPED_TRACE(std::string(c.geometry) +
                         (mode == X11ScreenGrabber::Mode::Auto ? " shm" : " plain"));
            fx::XvfbServer server(c.geometry);
            ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
            Display* d = XOpenDisplay(server.display().c_str());
            ASSERT_NE(d, nullptr);
            showWindow(d, 50, 40, 100, 60, pixelFor(d, 0xFFFF, 0, 0));
            X11ScreenGrabber grabber(server.display().c_str(), mode);
            EXPECT_EQ(grabber.usingSharedMemory(), mode == X11ScreenGrabber::Mode::Auto);
            ASSERT_EQ(grabber.screenBitsPerPixel(), c.bits);
            ASSERT_EQ(grabber.screenWidth(), 320);
            // The request width goes through the pixel format code and back, the same path a
            // sender would take.
            const int bits = bitsForPixelFormatCode(pixelFormatCodeForBits(grabber.screenBitsPerPixel()));
            Picture shot;
            // Waits until a pixel inside the red window reads red, since the window appears
            // asynchronously.
            ASSERT_TRUE(eventually([&] {
                return GrabScreen(grabber, 0, 0, 320, 200, bits, shot) && shot.rgbAt(60, 50) == 0xFF0000;
            }));
            EXPECT_EQ(shot.bits, c.bits);
            // The window covers x 50 to 149 and y 40 to 99: these five reads check both inside
            // corners and the first pixel past each edge.
            EXPECT_EQ(shot.rgbAt(50, 40), 0xFF0000u);
            EXPECT_EQ(shot.rgbAt(149, 99), 0xFF0000u);
            EXPECT_EQ(shot.rgbAt(49, 40), 0x000000u);
            EXPECT_EQ(shot.rgbAt(150, 99), 0x000000u);
            EXPECT_EQ(shot.rgbAt(149, 100), 0x000000u);
            // A part of the screen lands at (0, 0) of the picture.
            Picture part;
            // A 20x20 grab at (140, 90): picture (9, 9) is screen (149, 99), the last red pixel,
            // and (10, 10) is (150, 100), outside.
            ASSERT_TRUE(GrabScreen(grabber, 140, 90, 20, 20, bits, part));
            EXPECT_EQ(part.rgbAt(9, 9), 0xFF0000u);
            EXPECT_EQ(part.rgbAt(10, 10), 0x000000u);
            // Closing the connection also destroys the window it created.
            XCloseDisplay(d);
        }
    }
}

TEST(X11ScreenGrabber, GarbageInTheFourthByteNeverLooksLikeAChange) {
    if (!fx::XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed";
    fx::XvfbServer server("1024x200x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    Display* d = XOpenDisplay(server.display().c_str());
    ASSERT_NE(d, nullptr);
    // A black window over the whole screen gives a uniform background for the change comparison.
    const Window win = showWindow(d, 0, 0, 1024, 200, 0);
    const GC gc = XCreateGC(d, win, 0, nullptr);
    // paint passes a full unsigned long, so bits above the 24-bit depth reach the server.
    auto paint = [&](unsigned long pixel) {
        XSetForeground(d, gc, pixel);
        XFillRectangle(d, win, gc, 10, 10, 100, 50);
        XSync(d, False);
    };
    X11ScreenGrabber grabber(server.display().c_str());
    fx::RecordingTransport transport;
    FrameSender sender(grabber, transport);
    sender.ChunkSize = 4096;
    Picture shot;
    // The top byte 0x5A is garbage above the green 0x00FF00; the grab must still read 0xFF00.
    paint(0x5A00FF00);
    ASSERT_TRUE(eventually(
        [&] { return GrabScreen(grabber, 0, 0, 1024, 200, 32, shot) && shot.rgbAt(20, 20) == 0xFF00; }));
    // The grabbed picture's fourth bytes must be zero whatever the server holds there.
    for (std::size_t i = 3; i < shot.data.size(); i += 4)
        ASSERT_EQ(shot.data[i], 0) << i;
    // A forced first frame, sent to the end, sets the baseline later frames are compared with.
    ASSERT_TRUE(sender.kvt_savescreen(true));
    while (sender.frameInProgress())
        sender.kvt_sendscreen();
    // The same colour with other garbage above it: nothing changed.
    for (unsigned long garbage : {0x00000000ul, 0xA5000000ul, 0xFF000000ul}) {
        paint(garbage | 0x00FF00);
        transport.calls.clear();
        EXPECT_FALSE(sender.kvt_savescreen(false)) << std::hex << garbage;
        EXPECT_EQ(transport.calls, (std::vector<std::string>{"delay"}));
    }
    // A real change still is one.
    paint(0x000000FF);
    transport.calls.clear();
    EXPECT_TRUE(sender.kvt_savescreen(false));
    // The reported rect spans the painted rows 10 to 59 across the full 1024-pixel width.
    EXPECT_EQ(sender.lastRect(), (ChangedRect{0, 10, 1024, 50}));
    XFreeGC(d, gc);
    XCloseDisplay(d);
}

TEST(X11ScreenGrabber, ReadsThePointerImageHotSpotAndName) {
    if (!fx::XvfbServer::installed()) GTEST_SKIP() << "Xvfb is not installed";
    fx::XvfbServer server("320x200x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    Display* d = XOpenDisplay(server.display().c_str());
    ASSERT_NE(d, nullptr);
    const Window win = showWindow(d, 0, 0, 320, 200, 0);
    // A transparent pointer: 1x1 pixmap with an empty mask.
    const Pixmap empty = XCreatePixmap(d, win, 1, 1, 1);
    const GC gc = XCreateGC(d, empty, 0, nullptr);
    XFillRectangle(d, empty, gc, 0, 0, 1, 1);
    XColor black{};
    const Cursor invisible = XCreatePixmapCursor(d, empty, empty, &black, &black, 0, 0);
    // XFixes names are set here so the grabber can read them back with each image.
    XFixesSetCursorName(d, invisible, "left_ptr");
    const Cursor hand = XCreateFontCursor(d, XC_hand2);
    XFixesSetCursorName(d, hand, "hand2");
    const Cursor beam = XCreateFontCursor(d, XC_xterm);
    XFixesSetCursorName(d, beam, "xterm");
    X11ScreenGrabber grabber(server.display().c_str());
    // The pointer is warped to (100, 70) inside the full-screen window, so each cursor defined on
    // that window becomes the current one.
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 100, 70);
    struct Case {
        Cursor cursor;
        const char* name;
        int id;
    } cases[] = {{hand, "hand2", 21}, {beam, "xterm", 4}, {invisible, "left_ptr", 1}};
    for (const auto& c : cases) {
        XDefineCursor(d, win, c.cursor);
        XSync(d, False);
        CursorImage image;
        // The cursor change reaches the grabber asynchronously, so the name is polled until it
        // matches.
        ASSERT_TRUE(eventually([&] {
            image = grabber.cursor();
            return image.name == c.name;
        })) << c.name;
        // The id is whatever pointerCursorId gives for the image just read.
        EXPECT_EQ(pointerCursorId(image), c.id) << c.name;
        EXPECT_EQ(image.x, 100);
        EXPECT_EQ(image.y, 70);
        // argb holds one value per pixel, and the hot spot must lie inside the image.
        EXPECT_EQ(image.argb.size(), std::size_t(image.width) * std::size_t(image.height));
        EXPECT_LT(image.hotX, image.width);
        EXPECT_LT(image.hotY, image.height);
    }
    XFreeGC(d, gc);
    XCloseDisplay(d);
}
