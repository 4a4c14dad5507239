#pragma once
// Sound in and out of a private PulseAudio daemon (with-pulse.sh) for the
// audio tests: a player into a sink, a recorder of a source, a test signal
// and the comparison of what came back.
#include "audio/ThreadPriority.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <pulse/simple.h>
#include <thread>
#include <vector>

namespace pulsetest {

using audio::raiseThreadPriority;

constexpr int Rate = 22050;

// Plays bytes into a sink on its own thread.
class Player {
public:
    Player(const char* sink, std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        thread_ = std::thread([this, sink] {
            raiseThreadPriority();
            pa_sample_spec ss{PA_SAMPLE_U8, Rate, 1};
            int err = 0;
            // Small buffers, so the "mic" sink hands out its sound steadily as a
            // microphone would, not in the large blocks a music stream allows.
            pa_buffer_attr ba;
            std::memset(&ba, 0xff, sizeof ba);
            ba.tlength = 882 * 2;
            ba.minreq = 441;
            pa_simple* s =
                pa_simple_new(nullptr, "test", PA_STREAM_PLAYBACK, sink, "tone", &ss, nullptr, &ba, &err);
            if (!s) return;
            for (size_t at = 0; at < bytes_.size(); at += 441)
                pa_simple_write(s, bytes_.data() + at, std::min<size_t>(441, bytes_.size() - at), &err);
            pa_simple_drain(s, &err);
            pa_simple_free(s);
        });
    }
    ~Player() { thread_.join(); }

private:
    std::vector<uint8_t> bytes_;
    std::thread thread_;
};

// Records a source for a fixed number of samples on its own thread.
class Recorder {
public:
    Recorder(const char* source, size_t samples) : bytes_(samples, 0x80) {
        thread_ = std::thread([this, source] {
            raiseThreadPriority();
            pa_sample_spec ss{PA_SAMPLE_U8, Rate, 1};
            pa_buffer_attr ba;
            std::memset(&ba, 0xff, sizeof ba);
            ba.fragsize = 441;
            int err = 0;
            pa_simple* s =
                pa_simple_new(nullptr, "test", PA_STREAM_RECORD, source, "rec", &ss, nullptr, &ba, &err);
            started_ = true;
            if (!s) return;
            for (size_t at = 0; at < bytes_.size(); at += 441)
                pa_simple_read(s, bytes_.data() + at, std::min<size_t>(441, bytes_.size() - at), &err);
            pa_simple_free(s);
        });
    }
    // Waits until the recording stream is connected (or failed).
    void waitStarted() {
        while (!started_)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::vector<uint8_t>& wait() {
        if (thread_.joinable()) thread_.join();
        return bytes_;
    }
    ~Recorder() { wait(); }

private:
    std::vector<uint8_t> bytes_;
    std::atomic<bool> started_{false};
    std::thread thread_;
};

// Loud noise-like bytes: any sample lost, doubled or moved shows.
inline std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 0x1234567;
    for (auto& b : v) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        b = uint8_t(0x40 + x % 0x80);
    }
    return v;
}

// The runs of recorded samples equal to the played ones (at least 441 long),
// in recording order: {played offset, length}.
inline std::vector<std::pair<size_t, size_t>> exactRuns(const std::vector<uint8_t>& played,
                                                        const std::vector<uint8_t>& rec) {
    std::vector<std::pair<size_t, size_t>> runs;
    size_t p = 0;
    for (size_t r = 0; r + 16 < rec.size();) {
        // Played offsets only move forward, so any doubling or reordering
        // leaves samples that match nothing here.
        size_t found = played.size();
        for (size_t k = p; k + 16 < played.size() && k < p + size_t(Rate); ++k)
            if (std::memcmp(&played[k], &rec[r], 16) == 0) {
                found = k;
                break;
            }
        if (found == played.size()) {
            ++r;
            continue;
        }
        size_t n = 0;
        while (found + n < played.size() && r + n < rec.size() && played[found + n] == rec[r + n])
            ++n;
        if (n >= 441) runs.emplace_back(found, n), p = found + n;
        r += n;
    }
    return runs;
}

} // namespace pulsetest
