#pragma once
// AudioDevices for tests: capture yields chunks from a generator at a chosen
// pace; playback records what it is given and can be stalled. Thread-safe.
#include "AudioDevices.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class FakeAudioDevices : public AudioDevices {
public:
    // Fills one chunk; called on the capture worker.
    std::function<void(uint8_t* buf, size_t size)> generator = [](uint8_t* b, size_t n) {
        std::fill(b, b + n, uint8_t(0x80));
    };
    std::atomic<int> paceMs{5};
    std::atomic<bool> available{true}; // false: every open fails, as with no sound server
    std::atomic<bool> stalled{false};  // playback writes block while set

    std::vector<uint8_t> played() {
        std::lock_guard g(lock_);
        return played_;
    }
    size_t playedSize() {
        std::lock_guard g(lock_);
        return played_.size();
    }
    std::atomic<int> openCaptures{0}, openPlaybacks{0}; // open now
    std::atomic<int> captureOpenings{0};                // ever

    std::unique_ptr<AudioCaptureStream> openCapture(int, const AudioPcm&, size_t, int,
                                                    std::string*) override {
        ++captureOpenings;
        if (!available) return nullptr;
        return std::make_unique<Capture>(*this);
    }
    std::unique_ptr<AudioPlaybackStream> openPlayback(int, const AudioPcm&, size_t, int, int,
                                                      std::string*) override {
        if (!available) return nullptr;
        return std::make_unique<Playback>(*this);
    }

private:
    struct Capture : AudioCaptureStream {
        explicit Capture(FakeAudioDevices& d) : d(d) { ++d.openCaptures; }
        ~Capture() override { --d.openCaptures; }
        bool read(uint8_t* buf, size_t size) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(d.paceMs.load()));
            d.generator(buf, size);
            return d.available;
        }
        FakeAudioDevices& d;
    };
    struct Playback : AudioPlaybackStream {
        explicit Playback(FakeAudioDevices& d) : d(d) { ++d.openPlaybacks; }
        ~Playback() override { --d.openPlaybacks; }
        bool write(const uint8_t* data, size_t size) override {
            while (d.stalled)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard g(d.lock_);
            d.played_.insert(d.played_.end(), data, data + size);
            return true;
        }
        size_t pendingBytes() override { return 0; }
        FakeAudioDevices& d;
    };
    std::mutex lock_;
    std::vector<uint8_t> played_;
};
