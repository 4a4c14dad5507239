#pragma once
// Pictures, a scripted screen and a recording transport for the frame tests.
#include "screen/FrameTransport.h"
#include "screen/Picture.h"
#include "screen/ScreenGrabber.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace screen::fx {

// A picture of random pixels (random palette for indexed formats).
inline Picture randomPicture(int w, int h, int bits, std::mt19937& rng) {
    Picture p;
    p.reset(w, h, bits);
    for (auto& entry : p.palette)
        entry = rng() & 0xFFFFFF;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (bits <= 8)
                p.setRgb(x, y, p.palette[rng() % p.palette.size()]);
            else
                p.setRgb(x, y, rng() & 0xFFFFFF);
        }
    return p;
}

// Sets pixel (x, y) to a colour the format stores differently from before.
inline void changePixel(Picture& p, int x, int y) {
    const std::uint32_t old = p.rgbAt(x, y);
    if (p.bits <= 8) {
        for (std::uint32_t c : p.palette)
            if (c != old) return p.setRgb(x, y, c);
        return;
    }
    p.setRgb(x, y, old ^ 0x808080);
}

// Shows whatever picture the test puts in `screen`.
class FakeGrabber : public ScreenGrabber {
public:
    Picture screen;
    CursorImage pointer;
    int bitsPerPixel = 32;
    int grabs = 0;
    int screenWidth() const override { return screen.width; }
    int screenHeight() const override { return screen.height; }
    int screenBitsPerPixel() const override { return bitsPerPixel; }
    bool failing = false; // the screen cannot be read
    bool grab(int left, int top, Picture& picture) override {
        ++grabs;
        if (failing) return false;
        Picture part = screen.copyRect(left, top, picture.width, picture.height);
        if (part.bits != picture.bits) return false;
        picture = std::move(part);
        return true;
    }
    CursorImage cursor() override { return pointer; }
    bool desktopDrawsPointer = false;
    bool pointerInPicture() const override { return desktopDrawsPointer; }

    // With offerView, 32-bit screens are also offered as a raw view whose
    // fourth bytes hold fresh garbage at every grab.
    bool offerView = false;
    // The view's damage answer: a source that knows nothing changed since
    // the last view says so (maybeChanged false).
    bool viewMaybeChanged = true;
    std::vector<std::uint8_t> viewBytes;
    std::mt19937 garbage{99};
    bool grabView(ScreenView& view) override {
        if (!offerView || screen.bits != 32) return false;
        ++grabs;
        viewBytes = screen.data;
        for (std::size_t i = 3; i < viewBytes.size(); i += 4)
            viewBytes[i] = std::uint8_t(garbage());
        view.data = viewBytes.data();
        view.stride = screen.stride;
        view.maybeChanged = viewMaybeChanged;
        return true;
    }
};

// Records every call as one line of a script, and the bytes of each chunk.
class RecordingTransport : public FrameTransport {
public:
    std::vector<std::string> calls;
    std::vector<QByteArray> chunks;
    QByteArray header;
    std::function<void()> duringPump;
    // Runs inside every send, as events dispatched by a waiting send would;
    // it may clear itself.
    std::function<void(const std::string& call)> duringSend;
    void runDuringSend() {
        if (auto hook = duringSend) hook(calls.back());
    }
    void sendHeader(const QByteArray& text) override {
        header = text;
        calls.push_back("header " + text.toStdString());
        runDuringSend();
    }
    void sendChunk(const std::uint8_t* data, std::size_t size) override {
        chunks.push_back(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        calls.push_back("chunk " + std::to_string(size));
        runDuringSend();
    }
    void pumpFor(int ms) override {
        calls.push_back("pump " + std::to_string(ms));
        if (duringPump) std::exchange(duringPump, nullptr)();
    }
    void sendEndMarker() override { calls.push_back("end"); }
    void startFrameDelay() override { calls.push_back("delay"); }
    QByteArray data() const {
        QByteArray all;
        for (const auto& c : chunks)
            all += c;
        return all;
    }
};

} // namespace screen::fx
