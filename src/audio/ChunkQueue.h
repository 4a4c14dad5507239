#pragma once
// The bounded input queue of a codec or playback device. Producers append
// from their own threads and never block longer than the lock time-out;
// data that would go past the bound is dropped and counted, so a stalled
// consumer costs old audio, not memory. One worker takes from it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace audio {

class ChunkQueue {
public:
    // limit: bytes it may hold (overNum chunks).
    void setLimit(size_t limit);
    // Appends unless the lock is not had within 60 ms or the queue already
    // holds more than its limit; returns whether it was kept.
    bool append(const uint8_t* data, size_t size);
    // Waits up to waitMs for at least `want` bytes; moves exactly `want` bytes
    // into out (replacing it) when there are, else returns false.
    bool take(size_t want, std::vector<uint8_t>& out, int waitMs);
    size_t size();
    void clear();
    // Wakes a waiting take (closing).
    void wake();

    std::atomic<uint64_t> dropped{0};
    std::atomic<uint64_t> droppedBytes{0};

private:
    std::timed_mutex lock_;
    std::condition_variable_any ready_;
    std::vector<uint8_t> bytes_;
    size_t head_ = 0;
    size_t limit_ = 0;
};

} // namespace audio
