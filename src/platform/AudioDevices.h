#pragma once
// Sound devices as the audio pipes need them: a capture stream that yields
// PCM chunks and a playback stream that takes them. Both are used only from
// one pipe's worker thread; every call may block for about one chunk, so none
// is ever made on the Qt main thread. Concrete classes are chosen in app/.
//
// A sound server that stops answering must not hold the thread that closes a
// pipe: every open, read and write waits only until its AudioCancel is
// cancelled (from any thread) or its deadline passes, and then fails.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

struct AudioPcm {
    uint32_t rate = 44100;
    uint32_t bits = 16; // 8 = unsigned, 16 = signed little-endian
    uint32_t channels = 2;
};

// Abandons the device calls of one worker. Shared by the worker's streams and
// whoever may close the pipe, so either side may go first.
class AudioCancel {
public:
    using Clock = std::chrono::steady_clock;

    void cancel() {
        std::lock_guard g(lock_);
        cancelled_ = true;
        if (waker_) waker_();
    }
    bool cancelled() const {
        std::lock_guard g(lock_);
        return cancelled_ || Clock::now() >= deadline_;
    }
    // After t the calls fail as if cancelled (bounds a closing pipe's tail).
    void cancelAt(Clock::time_point t) {
        std::lock_guard g(lock_);
        deadline_ = t;
        if (waker_) waker_();
    }
    Clock::time_point deadline() const {
        std::lock_guard g(lock_);
        return cancelled_ ? Clock::time_point::min() : deadline_;
    }
    // How a blocked device is woken; called under the token's lock, so it
    // must only signal. A device clears it (nullptr) before it goes away.
    void setWaker(std::function<void()> w) {
        std::lock_guard g(lock_);
        waker_ = std::move(w);
    }

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
    Clock::time_point deadline_ = Clock::time_point::max();
    std::function<void()> waker_;
};

class AudioCaptureStream {
public:
    virtual ~AudioCaptureStream() = default;
    // Fills buf with exactly size bytes; false when the stream has failed or
    // was cancelled.
    virtual bool read(uint8_t* buf, size_t size) = 0;
};

class AudioPlaybackStream {
public:
    virtual ~AudioPlaybackStream() = default;
    // Queues size bytes; blocks while the device already holds its limit.
    virtual bool write(const uint8_t* data, size_t size) = 0;
    // Bytes written but not yet heard (an estimate).
    virtual size_t pendingBytes() = 0;
};

class AudioDevices {
public:
    virtual ~AudioDevices() = default;
    // deviceId -1: the server's default; n >= 0: the device with that number.
    // chunk: bytes of one 40 ms chunk; capture keeps `buffers` chunks queued,
    // playback starts once startChunks are waiting and holds at most maxChunks.
    // cancel (optional) abandons the open and, later, the stream's calls.
    virtual std::unique_ptr<AudioCaptureStream> openCapture(int deviceId, const AudioPcm& pcm, size_t chunk,
                                                            int buffers, std::string* error,
                                                            std::shared_ptr<AudioCancel> cancel = {}) = 0;
    virtual std::unique_ptr<AudioPlaybackStream> openPlayback(int deviceId, const AudioPcm& pcm, size_t chunk,
                                                              int startChunks, int maxChunks,
                                                              std::string* error,
                                                              std::shared_ptr<AudioCancel> cancel = {}) = 0;
};
