#include "screen/FrameSender.h"
#include "ScreenTestSupport.h"
#include "screen/BmpReader.h"
#include "screen/FrameCompressor.h"
#include "screen/FrameHeader.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace screen;
using fx::FakeGrabber;
using fx::RecordingTransport;

namespace {

// Inflates the sent frame and reads it back as a picture.
QImage sentPicture(const RecordingTransport& t) {
    const QByteArray data = t.data();
    std::vector<std::uint8_t> out;
    FrameCompressor c;
    const auto status = c.inflate(reinterpret_cast<const std::uint8_t*>(data.constData()),
                                  std::size_t(data.size()), std::size_t(64) << 20, out);
    if (status != FrameCompressor::InflateStatus::Ok) return {};
    return readBmp(out.data(), out.size());
}

bool sameAsScreenRect(const QImage& image, const Picture& screen, int left, int top) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != screen.rgbAt(left + x, top + y)) return false;
    return true;
}

// Calls kvt_sendscreen until the end marker (bounded).
void drain(FrameSender& s, RecordingTransport&) {
    for (int i = 0; i < 100000 && s.frameInProgress(); ++i)
        s.kvt_sendscreen();
}

} // namespace

TEST(FrameSender, FullFrameGoesOutAsHeaderChunksTailAndEndMarker) {
    std::mt19937 rng(1);
    for (int chunk : {1024, 2048, 4096}) {
        FakeGrabber g;
        g.screen = fx::randomPicture(200, 120, 32, rng);
        RecordingTransport t;
        FrameSender s(g, t);
        s.ChunkSize = chunk;
        ASSERT_TRUE(s.kvt_savescreen(true));
        const int size = int(s.frameStream().size());
        const int whole = size / chunk, tail = size % chunk;
        EXPECT_EQ(t.header, formatFrameHeader(size, 0, 0));
        // The first chunk leaves inside the capture, without an acknowledgement.
        ASSERT_EQ(t.calls.size(), 2u);
        drain(s, t);
        std::vector<std::string> want{"header " + t.header.toStdString()};
        for (int i = 0; i < whole; ++i)
            want.push_back("chunk " + std::to_string(chunk));
        if (tail) want.push_back("chunk " + std::to_string(tail));
        want.insert(want.end(), {"pump 1", "end"});
        EXPECT_EQ(t.calls, want);
        EXPECT_TRUE(s.frameStream().empty());
        const QImage image = sentPicture(t);
        ASSERT_EQ(image.size(), QSize(200, 120));
        EXPECT_TRUE(sameAsScreenRect(image, g.screen, 0, 0));
        // Nothing more once the frame is finished.
        const auto before = t.calls.size();
        s.kvt_sendscreen();
        EXPECT_EQ(t.calls.size(), before);
    }
}

TEST(FrameSender, ShortAndExactMultipleFrames) {
    // A flat screen compresses to far less than one chunk: everything leaves
    // inside the capture.
    FakeGrabber g;
    g.screen.reset(64, 64, 32);
    RecordingTransport t;
    FrameSender s(g, t);
    s.ChunkSize = 4096;
    ASSERT_TRUE(s.kvt_savescreen(true));
    ASSERT_EQ(t.chunks.size(), 1u);
    const auto n = std::size_t(t.chunks[0].size());
    EXPECT_EQ(t.calls, (std::vector<std::string>{"header " + std::to_string(n) + "x0y0",
                                                 "chunk " + std::to_string(n), "pump 1", "end"}));
    EXPECT_FALSE(s.frameInProgress());

    // Choose a chunk size that divides the frame exactly: no tail datagram.
    RecordingTransport t2;
    FrameSender s2(g, t2);
    s2.ChunkSize = int(n);
    ASSERT_TRUE(s2.kvt_savescreen(true));
    EXPECT_EQ(s2.tailBytes(), 0);
    EXPECT_EQ(t2.calls.size(), 2u); // header + the one whole chunk
    s2.kvt_sendscreen();
    EXPECT_EQ(t2.calls, (std::vector<std::string>{"header " + std::to_string(n) + "x0y0",
                                                  "chunk " + std::to_string(n), "pump 1", "end"}));
}

TEST(FrameSender, ChangedRegionIsSentAndBecomesTheReference) {
    std::mt19937 rng(9);
    struct Case {
        const char* what;
        int width, height;
        std::pair<int, int> pixel;
        ChangedRect want;
    } cases[] = {
        {"box on a narrow screen", 800, 60, {123, 45}, {123, 45, 1, 1}},
        {"band on a wide screen", 1024, 40, {1023, 17}, {0, 17, 1024, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeGrabber g;
        g.screen = fx::randomPicture(c.width, c.height, 32, rng);
        RecordingTransport t;
        FrameSender s(g, t);
        s.ChunkSize = 4096;
        ASSERT_TRUE(s.kvt_savescreen(true));
        drain(s, t);

        fx::changePixel(g.screen, c.pixel.first, c.pixel.second);
        t.calls.clear(), t.chunks.clear();
        ASSERT_TRUE(s.kvt_savescreen(false));
        drain(s, t);
        EXPECT_EQ(s.lastRect(), c.want);
        EXPECT_EQ(t.header, formatFrameHeader(std::int64_t(t.data().size()), c.want.left, c.want.top));
        const QImage image = sentPicture(t);
        ASSERT_EQ(image.size(), QSize(c.want.width, c.want.height));
        EXPECT_TRUE(sameAsScreenRect(image, g.screen, c.want.left, c.want.top));
        EXPECT_TRUE(s.screenBitmap() == g.screen);
    }
}

TEST(FrameSender, NothingChangedSendsNothingAndArmsTheFrameDelay) {
    std::mt19937 rng(6);
    FakeGrabber g;
    g.screen = fx::randomPicture(900, 30, 32, rng);
    RecordingTransport t;
    FrameSender s(g, t);
    s.ChunkSize = 1024;
    ASSERT_TRUE(s.kvt_savescreen(true));
    // Leave the frame in progress: a capture without change must not touch it.
    const int left = s.fullChunksLeft();
    const auto stream = s.frameStream();
    t.calls.clear();
    EXPECT_FALSE(s.kvt_savescreen(false));
    EXPECT_EQ(t.calls, (std::vector<std::string>{"delay"}));
    EXPECT_EQ(s.fullChunksLeft(), left);
    EXPECT_EQ(s.frameStream(), stream);
}

TEST(FrameSender, AnUnreadableScreenSendsNothingAndTriesAgainLater) {
    std::mt19937 rng(14);
    FakeGrabber g;
    g.screen = fx::randomPicture(900, 30, 32, rng);
    g.failing = true;
    RecordingTransport t;
    FrameSender s(g, t);
    for (bool full : {true, false}) {
        t.calls.clear();
        EXPECT_FALSE(s.kvt_savescreen(full));
        EXPECT_EQ(t.calls, (std::vector<std::string>{"delay"}));
    }
    g.failing = false;
    EXPECT_TRUE(s.kvt_savescreen(false)); // no reference yet: the whole screen
    EXPECT_EQ(s.lastRect(), (ChangedRect{0, 0, 900, 30}));
}

TEST(FrameSender, ANewFrameReplacesTheOneInProgress) {
    std::mt19937 rng(8);
    FakeGrabber g;
    g.screen = fx::randomPicture(900, 100, 32, rng);
    RecordingTransport t;
    FrameSender s(g, t);
    s.ChunkSize = 1024;
    ASSERT_TRUE(s.kvt_savescreen(true));
    ASSERT_GT(s.fullChunksLeft(), 2);
    fx::changePixel(g.screen, 5, 50);
    t.calls.clear(), t.chunks.clear();
    ASSERT_TRUE(s.kvt_savescreen(false));
    drain(s, t);
    EXPECT_EQ(t.header.left(t.header.indexOf('x')).toLongLong(), t.data().size());
    const QImage image = sentPicture(t);
    ASSERT_EQ(image.size(), QSize(900, 1));
    EXPECT_TRUE(sameAsScreenRect(image, g.screen, 0, 50));
}

TEST(FrameSender, ACaptureDuringThePumpIsNotClobberedByTheEndOfTheOldFrame) {
    std::mt19937 rng(12);
    FakeGrabber g;
    g.screen.reset(64, 64, 32);
    RecordingTransport t;
    FrameSender s(g, t);
    s.ChunkSize = 1024;
    t.duringPump = [&] {
        g.screen = fx::randomPicture(64, 64, 32, rng);
        s.kvt_savescreen(true);
    };
    ASSERT_TRUE(s.kvt_savescreen(true));
    // The second frame started inside the pump and is still in progress,
    // with its bytes intact; the old frame's end marker was not sent over it.
    ASSERT_TRUE(s.frameInProgress());
    EXPECT_FALSE(s.frameStream().empty());
    EXPECT_EQ(std::count(t.calls.begin(), t.calls.end(), "end"), 0);
    // Collect only the second frame: its chunks follow its header.
    const QByteArray header = t.header;
    t.chunks.erase(t.chunks.begin());
    drain(s, t);
    EXPECT_EQ(std::count(t.calls.begin(), t.calls.end(), "end"), 1);
    EXPECT_EQ(header.left(header.indexOf('x')).toLongLong(), t.data().size());
    const QImage image = sentPicture(t);
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_TRUE(sameAsScreenRect(image, g.screen, 0, 0));
}

TEST(FrameSender, ACaptureDuringAnySendLeavesTheNewFrameWhole) {
    // The header send and the tail send can wait and dispatch events (F11 in
    // slide mode, a stray continue request) that start the next frame.
    for (const std::string when : {"header", "tail"}) {
        SCOPED_TRACE(when);
        std::mt19937 rng(21);
        FakeGrabber g;
        g.screen = fx::randomPicture(64, 64, 32, rng);
        RecordingTransport t;
        FrameSender s(g, t);
        s.ChunkSize = 1024;
        std::size_t newHeaderAt = 0;
        t.duringSend = [&](const std::string& call) {
            const bool hit = when == "header" ? call.rfind("header", 0) == 0
                                              : call.rfind("chunk", 0) == 0 && call != "chunk 1024";
            if (!hit) return;
            t.duringSend = nullptr;
            g.screen = fx::randomPicture(64, 64, 32, rng);
            ASSERT_TRUE(s.kvt_savescreen(true));
            newHeaderAt = t.calls.size() - 2; // its header, then its first chunk
        };
        ASSERT_TRUE(s.kvt_savescreen(true));
        for (int i = 0; i < 1000 && newHeaderAt == 0 && s.frameInProgress(); ++i)
            s.kvt_sendscreen();
        ASSERT_GT(newHeaderAt, 0u);
        // After the new header only its own first chunk went out: the rest waits
        // for the seed's reports, and the old frame sent no end marker over it.
        EXPECT_EQ(std::vector<std::string>(t.calls.begin() + long(newHeaderAt) + 1, t.calls.end()),
                  std::vector<std::string>{"chunk 1024"});
        ASSERT_TRUE(s.frameInProgress());
        const QByteArray header = t.header;
        const std::size_t firstChunk = t.chunks.size() - 1;
        drain(s, t);
        QByteArray sent;
        for (std::size_t i = firstChunk; i < t.chunks.size(); ++i)
            sent += t.chunks[i];
        EXPECT_EQ(header.left(header.indexOf('x')).toLongLong(), sent.size());
        EXPECT_EQ(std::count(t.calls.begin(), t.calls.end(), "end"), 1);
        t.chunks.erase(t.chunks.begin(), t.chunks.begin() + long(firstChunk));
        const QImage image = sentPicture(t);
        ASSERT_EQ(image.size(), QSize(64, 64));
        EXPECT_TRUE(sameAsScreenRect(image, g.screen, 0, 0));
    }
}

TEST(FrameSender, DrawsThePointerAtPositionMinusHotSpot) {
    FakeGrabber g;
    g.screen.reset(100, 50, 32);
    g.pointer.width = 2, g.pointer.height = 2;
    g.pointer.hotX = 1, g.pointer.hotY = 1;
    g.pointer.x = 10, g.pointer.y = 20;
    // Opaque red, fully transparent, half-transparent white (premultiplied), opaque green.
    g.pointer.argb = {0xFFFF0000, 0x00000000, 0x80808080, 0xFF00FF00};
    RecordingTransport t;
    FrameSender s(g, t);
    s.DrawMouse = true;
    ASSERT_TRUE(s.kvt_savescreen(true));
    const Picture& shot = s.screenBitmap();
    EXPECT_EQ(shot.rgbAt(9, 19), 0xFF0000u);
    EXPECT_EQ(shot.rgbAt(10, 19), 0x000000u);
    EXPECT_EQ(shot.rgbAt(9, 20), 0x808080u);
    EXPECT_EQ(shot.rgbAt(10, 20), 0x00FF00u);
    EXPECT_EQ(shot.rgbAt(11, 21), 0x000000u);
    // The fourth byte of 32-bit pixels stays zero.
    for (std::size_t i = 3; i < shot.data.size(); i += 4)
        ASSERT_EQ(shot.data[i], 0) << i;
}

// Where the desktop draws the pointer into the pictures (a screen-cast
// stream without cursor metadata), drawing it again would show two.
TEST(FrameSender, APointerTheDesktopAlreadyDrewIsNotDrawnAgain) {
    std::mt19937 rng(41);
    for (const bool view : {false, true}) {
        FakeGrabber g;
        g.offerView = view;
        g.desktopDrawsPointer = true;
        g.screen = fx::randomPicture(64, 48, 32, rng);
        g.pointer.width = g.pointer.height = 4;
        g.pointer.x = g.pointer.y = 10;
        g.pointer.argb.assign(16, 0xFF00FF00u);
        RecordingTransport t;
        FrameSender s(g, t);
        s.DrawMouse = true;
        ASSERT_TRUE(s.kvt_savescreen(true));
        drain(s, t);
        EXPECT_TRUE(s.screenBitmap() == g.screen) << "view " << view;
    }
}

TEST(FrameSender, APointerLargerThanItsCellIsCutTo32By32) {
    FakeGrabber g;
    g.screen.reset(200, 200, 32);
    g.pointer.width = 64, g.pointer.height = 48; // a high-DPI theme
    g.pointer.hotX = 4, g.pointer.hotY = 2;
    g.pointer.x = 50, g.pointer.y = 60;
    g.pointer.argb.assign(64 * 48, 0xFFFFFFFF);
    RecordingTransport t;
    FrameSender s(g, t);
    s.DrawMouse = true;
    ASSERT_TRUE(s.kvt_savescreen(true));
    int painted = 0, left = 200, top = 200, right = -1, bottom = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (s.screenBitmap().rgbAt(x, y) == 0xFFFFFFu) {
                ++painted;
                left = std::min(left, x), top = std::min(top, y);
                right = std::max(right, x), bottom = std::max(bottom, y);
            }
    EXPECT_EQ(painted, 32 * 32);
    EXPECT_EQ(std::tuple(left, top, right, bottom), std::tuple(46, 58, 77, 89));
}

TEST(FrameSender, PixelFormatCodeSetsTheBmpDepth) {
    std::mt19937 rng(13);
    for (int code : {3, 4, 5, 6, 7}) {
        const int bits = bitsForPixelFormatCode(code);
        FakeGrabber g;
        g.screen = fx::randomPicture(50, 20, bits, rng);
        RecordingTransport t;
        FrameSender s(g, t);
        s.PixelFormatCode = code;
        s.ChunkSize = 4096;
        ASSERT_TRUE(s.kvt_savescreen(true)) << code;
        drain(s, t);
        const QImage image = sentPicture(t);
        ASSERT_EQ(image.size(), QSize(50, 20)) << code;
        EXPECT_TRUE(sameAsScreenRect(image, g.screen, 0, 0)) << code;
    }
}

TEST(FrameSender, TheRawViewPathSendsTheSameFramesAndIgnoresGarbageBytes) {
    std::mt19937 rng(31);
    FakeGrabber g;
    g.offerView = true;
    g.screen = fx::randomPicture(1030, 60, 32, rng);
    RecordingTransport t;
    FrameSender s(g, t);
    s.ChunkSize = 2048;
    ASSERT_TRUE(s.kvt_savescreen(true));
    drain(s, t);
    EXPECT_TRUE(s.screenBitmap() == g.screen); // fourth bytes cleared
    QImage image = sentPicture(t);
    ASSERT_EQ(image.size(), QSize(1030, 60));
    EXPECT_TRUE(sameAsScreenRect(image, g.screen, 0, 0));

    // New garbage only: nothing changed.
    t.calls.clear(), t.chunks.clear();
    EXPECT_FALSE(s.kvt_savescreen(false));
    EXPECT_EQ(t.calls, (std::vector<std::string>{"delay"}));

    // Rows 20..22 change: a band over the full width.
    for (int x : {0, 500, 1029})
        fx::changePixel(g.screen, x, 20 + x % 3);
    ASSERT_TRUE(s.kvt_savescreen(false));
    drain(s, t);
    EXPECT_EQ(s.lastRect(), (ChangedRect{0, 20, 1030, 3}));
    image = sentPicture(t);
    ASSERT_EQ(image.size(), QSize(1030, 3));
    EXPECT_TRUE(sameAsScreenRect(image, g.screen, 0, 20));
    EXPECT_TRUE(s.screenBitmap() == g.screen);
}

// A source with damage regions (a PipeWire stream) says when nothing changed:
// then nothing is compared or sent, yet a full frame or a new screen size
// still sends the whole screen.
TEST(FrameSender, AViewWithoutDamageIsNotExaminedButFullFramesAndNewSizesGoOut) {
    std::mt19937 rng(37);
    FakeGrabber g;
    g.offerView = true;
    g.screen = fx::randomPicture(900, 40, 32, rng);
    RecordingTransport t;
    FrameSender s(g, t);
    ASSERT_TRUE(s.kvt_savescreen(true));
    drain(s, t);

    g.viewMaybeChanged = false;
    fx::changePixel(g.screen, 3, 3); // trusted: the source saw no damage
    t.calls.clear(), t.chunks.clear();
    EXPECT_FALSE(s.kvt_savescreen(false));
    EXPECT_EQ(t.calls, (std::vector<std::string>{"delay"}));

    ASSERT_TRUE(s.kvt_savescreen(true));
    drain(s, t);
    EXPECT_EQ(s.lastRect(), (ChangedRect{0, 0, 900, 40}));
    EXPECT_TRUE(s.screenBitmap() == g.screen);

    g.screen = fx::randomPicture(700, 50, 32, rng); // the monitor's size changed
    t.calls.clear(), t.chunks.clear();
    ASSERT_TRUE(s.kvt_savescreen(false));
    drain(s, t);
    EXPECT_EQ(s.lastRect(), (ChangedRect{0, 0, 700, 50}));
    const QImage image = sentPicture(t);
    ASSERT_EQ(image.size(), QSize(700, 50));
    EXPECT_TRUE(sameAsScreenRect(image, g.screen, 0, 0));
}

TEST(FrameSender, NarrowScreensSendTheSameBoxesFromTheViewAsFromACopy) {
    // Two senders see the same screens, one through the raw view (with
    // garbage fourth bytes), one through plain copies: byte-identical frames.
    struct Step {
        std::vector<std::pair<int, int>> changed; // x, y
        ChangedRect want;                         // empty: nothing changed
    };
    const Step steps[] = {
        {{{100, 10}, {130, 12}}, {100, 10, 31, 3}},
        {{}, {}},
        {{{0, 0}}, {0, 0, 1, 1}},
        {{{639, 59}, {600, 30}}, {600, 30, 40, 30}},
        {{{0, 5}, {639, 5}}, {0, 5, 640, 1}},
    };
    std::mt19937 rng(41);
    FakeGrabber viewed, copied;
    viewed.offerView = true;
    viewed.screen = copied.screen = fx::randomPicture(640, 60, 32, rng);
    RecordingTransport tv, tc;
    FrameSender sv(viewed, tv), sc(copied, tc);
    ASSERT_TRUE(sv.kvt_savescreen(true));
    ASSERT_TRUE(sc.kvt_savescreen(true));
    EXPECT_EQ(sv.frameStream(), sc.frameStream());
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::PrintToString(step.changed));
        for (const auto& [x, y] : step.changed)
            fx::changePixel(viewed.screen, x, y);
        copied.screen = viewed.screen;
        tv.chunks.clear(), tc.chunks.clear();
        const int grabsBefore = viewed.grabs;
        const bool started = sv.kvt_savescreen(false);
        EXPECT_EQ(viewed.grabs, grabsBefore + 1); // one view, no second capture
        ASSERT_EQ(started, step.want.width > 0);
        ASSERT_EQ(sc.kvt_savescreen(false), started);
        if (!started) continue;
        EXPECT_EQ(sv.lastRect(), step.want);
        EXPECT_EQ(sc.lastRect(), step.want);
        EXPECT_EQ(sv.frameStream(), sc.frameStream());
        drain(sv, tv);
        const QImage image = sentPicture(tv);
        ASSERT_EQ(image.size(), QSize(step.want.width, step.want.height));
        EXPECT_TRUE(sameAsScreenRect(image, viewed.screen, step.want.left, step.want.top));
        EXPECT_TRUE(sv.screenBitmap() == viewed.screen);
    }
}

TEST(FrameSender, PointerIdsComeFromTheNameUnlessTheImageIsInvisible) {
    struct Case {
        std::vector<std::uint32_t> argb;
        const char* name;
        int id;
    } cases[] = {
        {{0x00000000, 0x00000000}, "xterm", 1}, // fully transparent: none, whatever the name
        {{0x00000000, 0xFF000000}, "xterm", 4},
        {{0xFF000000}, "hand2", 21},
        {{0xFF000000}, "", 2},
        {{0xFF000000}, "some-app-cursor", 2},
        {{}, "xterm", 4}, // no image read: the name still counts
        {{}, "", 2},
    };
    for (const auto& c : cases) {
        CursorImage image;
        image.width = int(c.argb.size()), image.height = c.argb.empty() ? 0 : 1;
        image.argb = c.argb;
        image.name = c.name;
        EXPECT_EQ(pointerCursorId(image), c.id) << c.name << " " << c.argb.size();
    }
}
