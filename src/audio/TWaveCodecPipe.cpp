/*
 * Converts audio between PCM and formatTag on a worker thread. write only queues bytes. openDevice
 * takes a snapshot of the codec and starts run, which pulls up to one source chunk at a time,
 * keeps bytes the codec left unconsumed, and delivers each non-empty result. A tag change rebuilds
 * the codec through configure, with an active pipe closed and reopened around it.
 */
#include "TWaveCodecPipe.h"

namespace audio {

TWaveCodecPipe::TWaveCodecPipe() {
    isFormatProvider = true;
}

TWaveCodecPipe::~TWaveCodecPipe() {
    leaveProviders();
    queue_.wake();
    stopWorker();
}

void TWaveCodecPipe::setFormatTag(uint32_t tag) {
    // An unchanged tag keeps the running codec and does not reopen.
    if (tag == formatTag_) return;
    const bool wasOpen = active();
    setActive(false);
    formatTag_ = tag;
    configure();
    if (wasOpen) setActive(true);
}

void TWaveCodecPipe::takeFormatTag(uint32_t tag) {
    // While formatTagImmunable is set, a tag offered by a provider is ignored.
    if (!formatTagImmunable) formatTag_ = tag;
}

bool TWaveCodecPipe::hasCodec() {
    std::lock_guard g(codecLock_);
    return codec_ != nullptr;
}

void TWaveCodecPipe::configure() {
    // A format no codec here takes leaves the pipe unable to open, rather than
    // converting with a format that no longer matches what it is told.
    std::shared_ptr<WaveCodec> next = makeWaveCodec(formatTag_, inputIsPcm, pcm());
    std::lock_guard g(codecLock_);
    codec_ = std::move(next);
}

void TWaveCodecPipe::write(const uint8_t* data, size_t size) {
    bytesReceived += size;
    queue_.append(data, size);
}

bool TWaveCodecPipe::openDevice() {
    if (!hasCodec()) configure();
    std::shared_ptr<WaveCodec> codec;
    {
        std::lock_guard g(codecLock_);
        codec = codec_;
    }
    if (!codec) return false;
    const size_t sourceChunk = chunkBytes(codec->source(), codec->source().tag == TagPcm);
    queue_.clear();
    // Bounds the queue to overNum source chunks.
    queue_.setLimit(sourceChunk * overNum);
    // The worker holds its own reference, so a later configure does not swap the codec under it.
    startWorker([this, codec, sourceChunk](std::shared_ptr<AudioCancel>) { run(codec, sourceChunk); });
    return true;
}

void TWaveCodecPipe::closeDevice() {
    requestStop();
    queue_.wake();
    stopWorker();
    queue_.clear();
}

void TWaveCodecPipe::run(std::shared_ptr<WaveCodec> codec, size_t sourceChunk) {
    if (realTime) raisePriority();
    std::vector<uint8_t> carry, in, out;
    bool start = true;
    while (!stopping()) {
        // Asks only for what tops carry up to one source chunk; a timeout loops back to check
        // stopping().
        if (!queue_.take(sourceChunk - carry.size(), in, 90)) continue;
        carry.insert(carry.end(), in.begin(), in.end());
        out.clear();
        const size_t used = codec->convert(carry.data(), carry.size(), start, out);
        // Only the first convert after an open is flagged as a start.
        start = false;
        // Unconsumed bytes stay at the front of carry. For example, with sourceChunk 4096 and used
        // 4000, 96 bytes remain and the next take asks for 4000.
        carry.erase(carry.begin(), carry.begin() + std::ptrdiff_t(used));
        if (out.empty()) continue;
        ++conversions;
        try {
            // A failing consumer costs only this output; the worker keeps running.
            deliver(out.data(), out.size());
        } catch (...) {
        }
    }
}

} // namespace audio
