#pragma once
// AudioDevices for tests: capture yields chunks from a generator at a chosen
// pace; playback records what it is given and can be stalled; `hung` stands
// for a sound server that stops answering. Thread-safe.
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
    // Every open, read and write waits while set, until its call is cancelled.
    std::atomic<bool> hung{false};
    std::atomic<int> blockedCalls{0}; // calls waiting in `hung` now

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

    std::unique_ptr<AudioCaptureStream> openCapture(int, const AudioPcm&, size_t, int, std::string*,
                                                    std::shared_ptr<AudioCancel> cancel = {}) override {
        ++captureOpenings;
        if (!answers(cancel.get()) || !available) return nullptr;
        return std::make_unique<Capture>(*this, std::move(cancel));
    }
    std::unique_ptr<AudioPlaybackStream> openPlayback(int, const AudioPcm&, size_t, int, int, std::string*,
                                                      std::shared_ptr<AudioCancel> cancel = {}) override {
        if (!answers(cancel.get()) || !available) return nullptr;
        return std::make_unique<Playback>(*this, std::move(cancel));
    }

private:
    // Waits out `hung`; false when the call was cancelled meanwhile.
    bool answers(AudioCancel* cancel) {
        if (!hung) return true;
        ++blockedCalls;
        while (hung && !(cancel && cancel->cancelled()))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --blockedCalls;
        return !hung;
    }
    struct Capture : AudioCaptureStream {
        Capture(FakeAudioDevices& d, std::shared_ptr<AudioCancel> c) : d(d), cancel(std::move(c)) {
            ++d.openCaptures;
        }
        ~Capture() override { --d.openCaptures; }
        bool read(uint8_t* buf, size_t size) override {
            std::this_thread::sleep_for(std::chrono::milliseconds(d.paceMs.load()));
            if (!d.answers(cancel.get())) return false;
            d.generator(buf, size);
            return d.available;
        }
        FakeAudioDevices& d;
        std::shared_ptr<AudioCancel> cancel;
    };
    struct Playback : AudioPlaybackStream {
        Playback(FakeAudioDevices& d, std::shared_ptr<AudioCancel> c) : d(d), cancel(std::move(c)) {
            ++d.openPlaybacks;
        }
        ~Playback() override { --d.openPlaybacks; }
        bool write(const uint8_t* data, size_t size) override {
            while (d.stalled)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (!d.answers(cancel.get())) return false;
            std::lock_guard g(d.lock_);
            d.played_.insert(d.played_.end(), data, data + size);
            return true;
        }
        size_t pendingBytes() override { return 0; }
        FakeAudioDevices& d;
        std::shared_ptr<AudioCancel> cancel;
    };
    std::mutex lock_;
    std::vector<uint8_t> played_;
};
