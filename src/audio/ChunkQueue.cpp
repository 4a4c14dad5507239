/*
 * Holds queued audio as one byte vector with a read offset, head_. append adds at the end, and
 * take copies from head_ forward and advances it. The consumed front is cut away only when an
 * append would otherwise grow the vector past its capacity.
 */
#include "ChunkQueue.h"

#include <chrono>

namespace audio {

using namespace std::chrono_literals;

void ChunkQueue::setLimit(size_t limit) {
    std::lock_guard g(lock_);
    limit_ = limit;
    bytes_.reserve(limit + limit / 4);
}

bool ChunkQueue::append(const uint8_t* data, size_t size) {
    std::unique_lock g(lock_, 60ms);
    // The bound is checked before adding, so the queue can pass its limit by up to one chunk;
    // setLimit reserves a quarter more than the limit for that.
    if (!g.owns_lock() || bytes_.size() - head_ > limit_) {
        ++dropped;
        droppedBytes += size;
        return false;
    }
    if (head_ > 0 && bytes_.size() + size > bytes_.capacity()) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + std::ptrdiff_t(head_));
        head_ = 0;
    }
    bytes_.insert(bytes_.end(), data, data + size);
    g.unlock();
    ready_.notify_one();
    return true;
}

bool ChunkQueue::take(size_t want, std::vector<uint8_t>& out, int waitMs) {
    std::unique_lock g(lock_, std::chrono::milliseconds(waitMs));
    if (!g.owns_lock()) return false;
    if (bytes_.size() - head_ < want)
        ready_.wait_for(g, std::chrono::milliseconds(waitMs), [&] { return bytes_.size() - head_ >= want; });
    if (bytes_.size() - head_ < want || want == 0) return false;
    out.assign(bytes_.begin() + std::ptrdiff_t(head_), bytes_.begin() + std::ptrdiff_t(head_ + want));
    head_ += want;
    // An emptied queue resets to the start, so in the usual case append never needs to erase the
    // consumed front.
    if (head_ == bytes_.size()) bytes_.clear(), head_ = 0;
    return true;
}

size_t ChunkQueue::size() {
    std::lock_guard g(lock_);
    return bytes_.size() - head_;
}

void ChunkQueue::clear() {
    std::lock_guard g(lock_);
    bytes_.clear();
    head_ = 0;
}

void ChunkQueue::wake() {
    ready_.notify_all();
}

} // namespace audio
