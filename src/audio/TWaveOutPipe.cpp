#include "TWaveOutPipe.h"

#include "platform/AudioDevices.h"

#include <chrono>
#include <string>

namespace audio {

TWaveOutPipe::TWaveOutPipe(AudioDevices& devices) : devices_(devices) {}

TWaveOutPipe::~TWaveOutPipe() {
    leaveProviders();
    requestStop();
    queue_.wake();
    stopWorker();
}

void TWaveOutPipe::write(const uint8_t* data, size_t size) {
    bytesReceived += size;
    queue_.append(data, size);
}

bool TWaveOutPipe::openDevice() {
    const PcmSpec p = pcm();
    if (!PipeFormat::plausible(p)) return false;
    const size_t chunk = chunkBytes(DeviceFormat::fromPcm(p), true);
    // A previous close may still be playing out its tail: a new opening
    // (often a format change) cuts it short rather than wait for it.
    cutTail_ = true;
    stopWorker();
    cutTail_ = false;
    queue_.clear();
    queue_.setLimit(chunk * overNum);
    startWorker([this, p, chunk](std::shared_ptr<AudioCancel> cancel) { run(p, chunk, std::move(cancel)); });
    return true;
}

void TWaveOutPipe::closeDevice() {
    requestStop();
    queue_.wake();
}

void TWaveOutPipe::run(PcmSpec p, size_t chunk, std::shared_ptr<AudioCancel> cancel) {
    raisePriority();
    std::string error;
    auto stream = devices_.openPlayback(deviceId, {p.rate, p.bits, p.channels}, chunk, 2, 3, &error, cancel);
    if (!stream) {
        if (!stopping()) markClosed();
        return;
    }
    std::vector<uint8_t> buf;
    while (!stopping()) {
        // An idle device starts again only once two chunks are waiting.
        const size_t want = stream->pendingBytes() == 0 ? 2 * chunk : chunk;
        if (queue_.take(want, buf, 40)) {
            if (!stream->write(buf.data(), buf.size())) {
                if (!stopping()) markClosed();
                return;
            }
            chunksPlayed += want / chunk;
        } else if (stream->pendingBytes() == 0) {
            ++underruns;
        }
    }
    // Closing: what is queued and two chunks of silence play out, within 500 ms
    // of writing and 500 ms of waiting; a server that stops answering cannot
    // stretch that, since every device call ends at the deadline.
    const auto start = std::chrono::steady_clock::now();
    cancel->cancelAt(start + std::chrono::milliseconds(1100));
    const std::vector<uint8_t> silence(chunk, p.bits == 8 ? 0x80 : 0);
    queue_.append(silence.data(), silence.size());
    queue_.append(silence.data(), silence.size());
    const auto deadline = start + std::chrono::milliseconds(500);
    while (!cutTail_ && std::chrono::steady_clock::now() < deadline && queue_.take(chunk, buf, 0))
        if (!stream->write(buf.data(), buf.size())) break;
    for (int i = 0; i < 10 && !cutTail_ && stream->pendingBytes() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    queue_.clear();
}

} // namespace audio
