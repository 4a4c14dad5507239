// Frame pipeline benchmark: capture, change detection, BMP writing,
// compression and inflate on desktop fixtures, each next to the floor
// measured in the same run (one memcmp pass for detection, libdeflate
// level 1 for compression, the raw shared-memory fetch for capture).
// With $DISPLAY set, the fixture is shown on that X screen and captured for
// real; without it the capture is a copy of the fixture. Ends with one line:
//   RESULT idle_detect_ratio=<r> full_frame_ratio=<r> band_ratio=<r>
#include "platform/x11/X11ScreenGrabber.h"
#include "screen/BmpWriter.h"
#include "screen/ChangeDetector.h"
#include "screen/FrameCompressor.h"
#include "screen/FrameSender.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>

using namespace screen;

namespace {

// One benchmark input; main takes `name` from the path between its last '-' and last '.' (for
// "desktop-1920x1080.png" that is "1920x1080"), and it becomes the "/<name>" suffix of every
// benchmark name.
struct Fixture {
    std::string name;
    Picture picture; // 32 bits
};

// Filled completely in main before registerAll; the registered lambdas hold pointers to its
// elements, so it must not grow after registration or those pointers could dangle.
std::vector<Fixture> g_fixtures;

// Returns an empty Picture when the file cannot be read, which main treats as fatal. Each pixel is
// masked to its low 24 bits, so the fourth byte of every pixel is zero, as BM_DetectView's
// unchanged case relies on.
Picture loadFixture(const std::string& path) {
    QImage image(QString::fromStdString(path));
    Picture p;
    if (image.isNull()) return p;
    image = image.convertToFormat(QImage::Format_RGB32);
    p.reset(image.width(), image.height(), 32);
    for (int y = 0; y < p.height; ++y) {
        const auto* src = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        auto* dst = reinterpret_cast<std::uint32_t*>(p.row(y));
        for (int x = 0; x < p.width; ++x)
            dst[x] = src[x] & 0xFFFFFF;
    }
    return p;
}

// For a 1080-row fixture this is 540 - 20 = 520, so the band covers rows 520 to 559. withBand,
// BM_LibdeflateBand and BM_Band all use it, so they work on the same rows.
int bandTop(const Picture& p) {
    return p.height / 2 - 20;
}

// Band of 40 rows in the middle of a picture, drawn differently.
Picture withBand(const Picture& p) {
    // A copy; the XOR flips one byte of every 4-byte pixel in the 40 band rows. The loop runs over
    // the whole stride, so every pixel of those rows differs from the original.
    Picture q = p;
    const int top = bandTop(p);
    for (int y = top; y < top + 40; ++y)
        for (std::size_t i = 0; i < p.stride; i += 4)
            q.row(y)[i] ^= 0x5A;
    return q;
}

// Every pixel different (colours inverted).
Picture inverted(const Picture& p) {
    Picture q = p;
    // Only the first three bytes of each pixel are flipped; the fourth keeps its value from
    // loadFixture.
    for (std::size_t i = 0; i < q.data.size(); i += 4)
        q.data[i] ^= 0xFF, q.data[i + 1] ^= 0xFF, q.data[i + 2] ^= 0xFF;
    return q;
}

// Drops everything the sender emits, so the frame benchmarks time capture, detection, BMP writing
// and compression but no transmission.
class NullTransport : public FrameTransport {
public:
    void sendHeader(const QByteArray&) override {}
    void sendChunk(const std::uint8_t*, std::size_t) override {}
    void pumpFor(int) override {}
    void sendEndMarker() override {}
    void startFrameDelay() override {}
};

// Capture without X: the fixture copied as a real capture copies its image.
class FixtureGrabber : public ScreenGrabber {
public:
    // Set by SenderRig and must outlive every grab. grab ignores left and top and copies the whole
    // of `shown`, so the destination picture must already hold at least that many bytes.
    const Picture* shown = nullptr;
    int screenWidth() const override { return shown->width; }
    int screenHeight() const override { return shown->height; }
    int screenBitsPerPixel() const override { return 32; }
    bool grab(int, int, Picture& picture) override {
        std::memcpy(picture.data.data(), shown->data.data(), shown->data.size());
        return true;
    }
    CursorImage cursor() override { return {}; }
};

// The X screen, with the fixture shown at its top-left corner, seen as a
// screen of the fixture's size.
class XScene : public ScreenGrabber {
public:
    // The window is full-screen and override_redirect, so the window manager neither moves nor
    // decorates it. The final XSync makes sure it is mapped before the first show.
    explicit XScene(const char* display) : grabber(display) {
        d = XOpenDisplay(display);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        win = XCreateWindow(d, DefaultRootWindow(d), 0, 0, unsigned(grabber.screenWidth()),
                            unsigned(grabber.screenHeight()), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect, &a);
        XMapRaised(d, win);
        XSync(d, False);
    }
    ~XScene() override { XCloseDisplay(d); }
    bool fits(const Picture& p) const {
        return p.width <= grabber.screenWidth() && p.height <= grabber.screenHeight();
    }
    // Puts rows [top, top + rows) of `p` on the screen (all rows by default).
    void show(const Picture& p, int top = 0, int rows = -1) {
        // From here on screenWidth/screenHeight report the fixture's size, so a FrameSender on
        // this scene sees a screen exactly as large as the fixture.
        width = p.width, height = p.height;
        if (rows < 0) rows = p.height - top;
        // The XImage wraps the Picture's own pixels with bytes_per_line set to its stride; no copy
        // is made.
        XImage* image =
            XCreateImage(d, DefaultVisual(d, DefaultScreen(d)), unsigned(DefaultDepth(d, DefaultScreen(d))),
                         ZPixmap, 0, const_cast<char*>(reinterpret_cast<const char*>(p.data.data())),
                         unsigned(p.width), unsigned(p.height), 32, int(p.stride));
        GC gc = XCreateGC(d, win, 0, nullptr);
        // Source and destination both start at row `top`, so only the requested rows travel to the
        // server; BM_Band sends just its 40 rows.
        XPutImage(d, win, gc, image, 0, top, 0, top, unsigned(p.width), unsigned(rows));
        XFreeGC(d, gc);
        // Clearing the pointer stops XDestroyImage from freeing the Picture's buffer, which the
        // XImage never owned.
        image->data = nullptr;
        XDestroyImage(image);
        // Waits until the server has drawn the rows, so the next capture sees the new content and
        // not the old.
        XSync(d, False);
    }
    int screenWidth() const override { return width; }
    int screenHeight() const override { return height; }
    int screenBitsPerPixel() const override { return grabber.screenBitsPerPixel(); }
    bool grab(int left, int top, Picture& picture) override { return grabber.grab(left, top, picture); }
    bool grabView(ScreenView& view) override { return grabber.grabView(view); }
    CursorImage cursor() override { return grabber.cursor(); }

    platform::X11ScreenGrabber grabber;
    Display* d = nullptr;
    Window win = 0;
    int width = 0, height = 0;
};

std::unique_ptr<XScene> g_scene;

// Raw XShmGetImage of a w x h rectangle: the capture floor.
class RawShm {
public:
    // Sizes a SysV segment from the image's bytes_per_line times its height and attaches it both
    // here and in the server. IPC_RMID comes only after XSync has confirmed the server's attach,
    // so the segment is destroyed once both sides have detached.
    RawShm(Display* d, int w, int h) : d_(d) {
        const int s = DefaultScreen(d);
        image_ = XShmCreateImage(d, DefaultVisual(d, s), unsigned(DefaultDepth(d, s)), ZPixmap, nullptr,
                                 &info_, unsigned(w), unsigned(h));
        info_.shmid =
            shmget(IPC_PRIVATE, std::size_t(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
        info_.shmaddr = image_->data = static_cast<char*>(shmat(info_.shmid, nullptr, 0));
        info_.readOnly = False;
        XShmAttach(d, &info_);
        XSync(d, False);
        shmctl(info_.shmid, IPC_RMID, nullptr);
    }
    // The server detaches first, and the sync confirms it before the local detach. Clearing data
    // keeps XDestroyImage from freeing shared memory.
    ~RawShm() {
        XShmDetach(d_, &info_);
        XSync(d_, False);
        shmdt(info_.shmaddr);
        image_->data = nullptr;
        XDestroyImage(image_);
    }
    // Fetches the w x h rectangle at the root's top-left corner, where XScene shows the fixture.
    void grab() { XShmGetImage(d_, DefaultRootWindow(d_), image_, 0, 0, AllPlanes); }

private:
    Display* d_;
    XImage* image_;
    XShmSegmentInfo info_{};
};

std::vector<std::uint8_t> bmpOf(const Picture& p) {
    std::vector<std::uint8_t> out;
    writeBmp(p, out);
    return out;
}

// Gives throughput from the bytes of one iteration multiplied by the iteration count.
void setBytes(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(std::int64_t(bytes) * std::int64_t(state.iterations()));
}

// ---- floors ----

void BM_MemcmpPass(benchmark::State& state, const Fixture* f) {
    // A separate equal buffer makes memcmp compare two distinct buffers over their full length,
    // since it finds no difference to stop at.
    const Picture copy = f->picture;
    for (auto _ : state)
        benchmark::DoNotOptimize(std::memcmp(f->picture.data.data(), copy.data.data(), copy.data.size()));
    setBytes(state, copy.data.size());
}

// The frames BM_FullFrame compresses in turn: the fixture and its inverse
// (libdeflate takes about twice as long on the inverse, so a floor of the
// fixture alone would not be the floor of that work).
void BM_LibdeflateFull(benchmark::State& state, const Fixture* f) {
    const std::vector<std::uint8_t> bmps[2] = {bmpOf(f->picture), bmpOf(inverted(f->picture))};
    FrameCompressor c;
    std::size_t out = 0;
    int turn = 0;
    for (auto _ : state) {
        // `turn ^= 1` alternates 1, 0, 1, ..., so the first pass compresses the inverse. `out` is
        // the size of whichever frame came last.
        const auto& bmp = bmps[turn ^= 1];
        out = c.compress(bmp.data(), bmp.size()).size();
    }
    state.counters["ratio"] = double(bmps[0].size()) / double(out);
}

// The compressor the sender uses (two cores for a full frame).
void BM_CompressFull(benchmark::State& state, const Fixture* f) {
    // Uses the overload that fills a reused output vector, so the ratio is taken from the last
    // compressed size.
    const auto bmp = bmpOf(f->picture);
    FrameCompressor c;
    std::vector<std::uint8_t> out;
    for (auto _ : state)
        c.compress(bmp.data(), bmp.size(), out);
    state.counters["ratio"] = double(bmp.size()) / double(out.size());
}

void BM_ZlibFull(benchmark::State& state, const Fixture* f) {
    const auto bmp = bmpOf(f->picture);
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameCompressor::compressWithZlib(bmp.data(), bmp.size()));
}

// The bands BM_Band compresses in turn.
void BM_LibdeflateBand(benchmark::State& state, const Fixture* f) {
    // Alternates between the original band and the altered band, both cut to full width and 40
    // rows at bandTop.
    const int top = bandTop(f->picture);
    const std::vector<std::uint8_t> bmps[2] = {
        bmpOf(f->picture.copyRect(0, top, f->picture.width, 40)),
        bmpOf(withBand(f->picture).copyRect(0, top, f->picture.width, 40))};
    FrameCompressor c;
    int turn = 0;
    for (auto _ : state) {
        const auto& bmp = bmps[turn ^= 1];
        benchmark::DoNotOptimize(c.compress(bmp.data(), bmp.size()));
    }
}

void BM_ZlibBand(benchmark::State& state, const Fixture* f) {
    // The same rows as bandTop, written out inline.
    const auto bmp = bmpOf(f->picture.copyRect(0, f->picture.height / 2 - 20, f->picture.width, 40));
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameCompressor::compressWithZlib(bmp.data(), bmp.size()));
}

void BM_CaptureRawShm(benchmark::State& state, const Fixture* f) {
    // Skipped without a display; benchmarks only registers this when a scene exists, so it is a
    // guard.
    if (!g_scene) return state.SkipWithError("no X display");
    g_scene->show(f->picture);
    // Sized to the fixture, so the floor reads exactly the pixels BM_Capture reads.
    RawShm raw(g_scene->d, f->picture.width, f->picture.height);
    for (auto _ : state)
        raw.grab();
}

// ---- the system's own steps ----

void BM_Capture(benchmark::State& state, const Fixture* f, platform::X11ScreenGrabber::Mode mode) {
    if (!g_scene) return state.SkipWithError("no X display");
    g_scene->show(f->picture);
    // Each mode gets its own grabber, so capture_shm and capture_plain time the same rectangle by
    // different fetch paths.
    platform::X11ScreenGrabber grabber(nullptr, mode);
    Picture p;
    for (auto _ : state)
        GrabScreen(grabber, 0, 0, f->picture.width, f->picture.height, 32, p);
}

// `what` picks the case. 0 leaves the frames equal; 1 flips one byte in the middle row (row 540 of
// 1080); 2 flips the first byte of row 0 and a byte near the end of the last row, so the change
// spans the whole height. Width above kBoxDetectMaxWidth chooses row detection, otherwise box
// detection.
void BM_Detect(benchmark::State& state, const Fixture* f, int what) {
    Picture cur = f->picture;
    const Picture& ref = f->picture;
    if (what == 1) cur.row(cur.height / 2)[cur.stride / 2] ^= 1;
    if (what == 2) cur.row(0)[0] ^= 1, cur.row(cur.height - 1)[cur.stride - 8] ^= 1;
    const bool rows = cur.width > kBoxDetectMaxWidth;
    ChangedRect r;
    for (auto _ : state)
        benchmark::DoNotOptimize(rows ? FindChangedRows(cur, ref, r) : FindChangedBox(cur, ref, r));
    setBytes(state, cur.data.size());
}

// The sender's detection on a raw capture that did not change, with the
// fourth bytes zero (memcmp settles every row) or garbage (every row needs
// the masked comparison).
void BM_DetectView(benchmark::State& state, const Fixture* f, bool garbage) {
    // Fourth bytes become 1 + (i/4) % 255, always between 1 and 255 and so never the zero the
    // fixture holds. The colours are unchanged, so any nonzero result is an error.
    std::vector<std::uint8_t> raw = f->picture.data;
    if (garbage)
        for (std::size_t i = 3; i < raw.size(); i += 4)
            raw[i] = std::uint8_t(1 + (i / 4) % 255);
    const ScreenView view{raw.data(), f->picture.stride};
    ChangedRect r;
    for (auto _ : state)
        if (FindChangedRows(view, f->picture, r) != 0) state.SkipWithError("unexpected change");
    setBytes(state, raw.size());
}

void BM_WriteBmp(benchmark::State& state, const Fixture* f) {
    std::vector<std::uint8_t> out;
    for (auto _ : state) {
        // clear keeps the capacity, so after the first pass the timing excludes reallocation;
        // setBytes uses the size of the last BMP.
        out.clear();
        writeBmp(f->picture, out);
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, out.size());
}

void BM_Inflate(benchmark::State& state, const Fixture* f) {
    const auto bmp = bmpOf(f->picture);
    FrameCompressor c;
    const auto z = c.compress(bmp.data(), bmp.size());
    std::vector<std::uint8_t> out;
    for (auto _ : state)
        c.inflate(z.data(), z.size(), bmp.size() + 65536, out);
    setBytes(state, bmp.size());
}

void BM_InflateZlib(benchmark::State& state, const Fixture* f) {
    const auto bmp = bmpOf(f->picture);
    const auto z = FrameCompressor::compressWithZlib(bmp.data(), bmp.size());
    std::vector<std::uint8_t> out(bmp.size());
    for (auto _ : state) {
        // Reset on each pass because uncompress overwrites n with the length it produced.
        uLongf n = uLongf(out.size());
        uncompress(out.data(), &n, z.data(), uLong(z.size()));
    }
    setBytes(state, bmp.size());
}

// The sender with the fixture on the screen (X) or as the fake screen.
struct SenderRig {
    FixtureGrabber fixture;
    NullTransport transport;
    std::unique_ptr<FrameSender> sender;
    explicit SenderRig(const Picture& first) {
        fixture.shown = &first;
        if (g_scene) g_scene->show(first);
        sender = std::make_unique<FrameSender>(g_scene ? static_cast<ScreenGrabber&>(*g_scene) : fixture,
                                               transport);
    }
    // Without X the whole picture replaces the fake screen and top/rows are ignored; with X only
    // those rows are redrawn.
    void show(const Picture& p, int top = 0, int rows = -1) {
        if (g_scene)
            g_scene->show(p, top, rows);
        else
            fixture.shown = &p;
    }
};

// The full-frame step: capture + detect + BMP + compress of a screen where
// everything changed since the last frame.
void BM_FullFrame(benchmark::State& state, const Fixture* f) {
    const Picture other = inverted(f->picture);
    SenderRig rig(f->picture);
    // The forced first frame makes the fixture the reference, so every later call compares against
    // the previous frame.
    rig.sender->kvt_savescreen(true);
    bool flip = false;
    for (auto _ : state) {
        // The screen change is excluded from timing; each flip makes every pixel differ, and
        // lastRect must span the full height.
        state.PauseTiming();
        flip = !flip;
        rig.show(flip ? other : f->picture);
        state.ResumeTiming();
        if (!rig.sender->kvt_savescreen(false) || rig.sender->lastRect().height != f->picture.height)
            state.SkipWithError("whole screen not found changed");
    }
}

// A forced full frame (kvt_savescreen(true)): capture + BMP + compress.
void BM_FullFrameForced(benchmark::State& state, const Fixture* f, bool parallel) {
    SenderRig rig(f->picture);
    // kvt_savescreen(true) sends a whole frame every time, so only the compression mode differs
    // between the two registrations.
    rig.sender->setParallelCompression(parallel);
    for (auto _ : state)
        rig.sender->kvt_savescreen(true);
}

// A capture that finds nothing changed: capture + detect.
void BM_IdleFrame(benchmark::State& state, const Fixture* f) {
    SenderRig rig(f->picture);
    rig.sender->kvt_savescreen(true);
    // Nothing is shown after the first frame, so a true return means a change was detected where
    // none exists.
    for (auto _ : state)
        if (rig.sender->kvt_savescreen(false)) state.SkipWithError("unexpected change");
}

// A changed 40-row band: capture + detect + band BMP + compress.
void BM_Band(benchmark::State& state, const Fixture* f) {
    const Picture banded = withBand(f->picture);
    SenderRig rig(f->picture);
    rig.sender->kvt_savescreen(true);
    bool flip = false;
    for (auto _ : state) {
        state.PauseTiming();
        flip = !flip;
        // Alternates the altered and original band, so every iteration finds a 40-row change at
        // bandTop.
        rig.show(flip ? banded : f->picture, bandTop(f->picture), 40); // only the band changes
        state.ResumeTiming();
        if (!rig.sender->kvt_savescreen(false) || rig.sender->lastRect().height != 40)
            state.SkipWithError("band not found");
    }
}

// Collects the median of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Keyed by the full registered name including "/<fixture>"; values are medians in
    // milliseconds, the unit every benchmark is registered with. Errored or skipped runs are not
    // stored, and get returns 0 for them.
    std::map<std::string, double> ms;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                ms[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    double get(const std::string& name) const {
        const auto it = ms.find(name);
        return it == ms.end() ? 0.0 : it->second;
    }
};

// Five repetitions with aggregates only give the median that RatioReporter collects. `reg`
// captures `n` by reference, which is safe only because it is called within the same iteration.
// Capture benchmarks need a scene at least as large as the fixture.
void registerAll() {
    for (const Fixture& f : g_fixtures) {
        const Fixture* p = &f;
        const std::string n = "/" + f.name;
        auto reg = [&](const std::string& name, auto fn) {
            benchmark::RegisterBenchmark((name + n).c_str(), fn)
                ->Unit(benchmark::kMillisecond)
                ->Repetitions(5)
                ->ReportAggregatesOnly(true)
                ->MinTime(0.1);
        };
        reg("floor_memcmp", [p](benchmark::State& s) { BM_MemcmpPass(s, p); });
        reg("floor_libdeflate_full", [p](benchmark::State& s) { BM_LibdeflateFull(s, p); });
        reg("floor_libdeflate_band", [p](benchmark::State& s) { BM_LibdeflateBand(s, p); });
        reg("compress_full", [p](benchmark::State& s) { BM_CompressFull(s, p); });
        reg("zlib1_full", [p](benchmark::State& s) { BM_ZlibFull(s, p); });
        reg("zlib1_band", [p](benchmark::State& s) { BM_ZlibBand(s, p); });
        if (g_scene && g_scene->fits(f.picture)) {
            reg("floor_capture_rawshm", [p](benchmark::State& s) { BM_CaptureRawShm(s, p); });
            reg("capture_shm",
                [p](benchmark::State& s) { BM_Capture(s, p, platform::X11ScreenGrabber::Mode::Auto); });
            reg("capture_plain",
                [p](benchmark::State& s) { BM_Capture(s, p, platform::X11ScreenGrabber::Mode::PlainFetch); });
        }
        reg("detect_nothing_changed", [p](benchmark::State& s) { BM_Detect(s, p, 0); });
        reg("detect_one_row_changed", [p](benchmark::State& s) { BM_Detect(s, p, 1); });
        reg("detect_all_changed", [p](benchmark::State& s) { BM_Detect(s, p, 2); });
        reg("detect_view_nothing_changed", [p](benchmark::State& s) { BM_DetectView(s, p, false); });
        reg("detect_view_garbage_fourth_byte", [p](benchmark::State& s) { BM_DetectView(s, p, true); });
        reg("write_bmp", [p](benchmark::State& s) { BM_WriteBmp(s, p); });
        reg("inflate", [p](benchmark::State& s) { BM_Inflate(s, p); });
        reg("inflate_zlib", [p](benchmark::State& s) { BM_InflateZlib(s, p); });
        reg("idle_frame", [p](benchmark::State& s) { BM_IdleFrame(s, p); });
        reg("full_frame", [p](benchmark::State& s) { BM_FullFrame(s, p); });
        reg("full_frame_forced", [p](benchmark::State& s) { BM_FullFrameForced(s, p, true); });
        reg("full_frame_forced_one_core", [p](benchmark::State& s) { BM_FullFrameForced(s, p, false); });
        reg("band_frame", [p](benchmark::State& s) { BM_Band(s, p); });
    }
}

} // namespace

int main(int argc, char** argv) {
    // Initialize removes the benchmark flags from argv, so whatever remains is taken as fixture
    // paths.
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
        paths.emplace_back(argv[i]);
    if (paths.empty())
        for (const char* size : {"1920x1080", "1024x768", "800x600"})
            paths.push_back(std::string(FRAME_BENCH_FIXTURES) + "/desktop-" + size + ".png");
    for (const auto& path : paths) {
        Fixture f{
            path.substr(path.find_last_of('-') + 1, path.find_last_of('.') - path.find_last_of('-') - 1),
            loadFixture(path)};
        // Any unreadable fixture ends the run with status 1 before anything is registered.
        if (f.picture.empty()) {
            std::fprintf(stderr, "cannot read fixture %s\n", path.c_str());
            return 1;
        }
        g_fixtures.push_back(std::move(f));
    }
    // g_scene stays null when DISPLAY is unset or XScene throws; then no capture benchmarks are
    // registered and SenderRig uses FixtureGrabber.
    if (std::getenv("DISPLAY")) {
        try {
            g_scene = std::make_unique<XScene>(nullptr);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "no capture benchmarks: %s\n", e.what());
        }
    } else {
        std::fprintf(stderr, "DISPLAY not set: capture is a copy of the fixture, no capture benchmarks\n");
    }
    registerAll();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // Ratios on the first (largest) fixture.
    const std::string n = "/" + g_fixtures.front().name;
    const double memcmpMs = reporter.get("floor_memcmp" + n);
    // Without X, a capture is FixtureGrabber's memcpy, one pass over the frame, so the memcmp time
    // serves as its floor.
    const double captureFloor = g_scene ? reporter.get("floor_capture_rawshm" + n) : memcmpMs;
    const double bandBmpFloor = reporter.get("floor_libdeflate_band" + n);
    // The full-frame floor is capture plus one comparison pass plus libdeflate on the same
    // alternating frames that BM_FullFrame compresses; the band floor swaps in the band
    // compression.
    const double fullFloor = captureFloor + memcmpMs + reporter.get("floor_libdeflate_full" + n);
    const double bandFloor = captureFloor + memcmpMs + bandBmpFloor;
    auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("floors (ms, %s): memcmp %.3f capture %.3f full %.3f band %.3f\n",
                g_fixtures.front().name.c_str(), memcmpMs, captureFloor, fullFloor, bandFloor);
    // Each ratio is a measured median over its floor, so 1.00 means running at the floor. The
    // ratio lambda gives 0 when a floor is missing.
    std::printf("RESULT idle_detect_ratio=%.2f full_frame_ratio=%.2f band_ratio=%.2f\n",
                ratio(reporter.get("detect_nothing_changed" + n), memcmpMs),
                ratio(reporter.get("full_frame" + n), fullFloor),
                ratio(reporter.get("band_frame" + n), bandFloor));
    return 0;
}
