// A consumer destroyed while its provider delivers to a slower consumer
// (1.5 s, past the unlink time-out; "short": 0.5 s, within it). Not built by
// CMake; build by hand:
//   g++ -std=c++20 -Isrc -Itests/unit/audio tests/probes/dangling_consumer_probe.cpp \
//       src/audio/InOutPipe.cpp src/audio/PipeFormat.cpp -lpthread
// Both end in "pure virtual method called": deliver still reaches the
// consumer after (or while) it is destroyed.
#include "RecorderPipe.h"
#include <cstdio>
#include <new>
#include <thread>
using namespace audio;
struct Provider : InOutPipe {
    PipeFormat format() const override { return {}; }
    void applyFormat(const PipeFormat&, bool) override {}
    void write(const uint8_t* d, size_t n) override { deliver(d, n); }
    bool openDevice() override { return true; }
    void closeDevice() override {}
};
static int ms = 1500;
struct Slow : Recorder {
    void write(const uint8_t*, size_t) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
};
int main(int argc, char**) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc > 1) ms = 500;
    Provider p;
    p.autoActivate = false;
    Slow slow;
    alignas(Recorder) unsigned char storage[sizeof(Recorder)];
    Recorder* d = new (storage) Recorder;
    p.addConsumer(&slow);
    p.addConsumer(d);
    slow.setActive(true);
    d->setActive(true);
    p.setActive(true);
    std::thread t([&] {
        const uint8_t b[4] = {};
        p.write(b, 4);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    d->~Recorder(); // its storage stays: what deliver does with it shows
    std::puts("consumer destroyed while the provider delivers");
    t.join();
    std::puts("deliver finished without touching it");
    return 0;
}
