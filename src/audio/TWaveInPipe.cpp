/*
 * Captures PCM from a sound device on a worker thread. openDevice checks the format and starts
 * run, which opens the capture stream, reads fixed-size chunks, measures channel volumes when
 * asked, and delivers the chunks the silence gate passes. A failed open or read marks the pipe
 * closed unless a stop is under way.
 */
#include "TWaveInPipe.h"

#include "PcmSamples.h"
#include "platform/AudioDevices.h"

#include <chrono>

namespace audio {

TWaveInPipe::TWaveInPipe(AudioDevices& devices) : devices_(devices) {
    isFormatProvider = true;
    // A millisecond tick from the steady clock, offset by one so it never returns 0.
    clock = [] {
        return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count()) +
               1;
    };
}

TWaveInPipe::~TWaveInPipe() {
    leaveProviders();
    stopWorker();
}

std::vector<uint32_t> TWaveInPipe::lastVolumes() {
    std::lock_guard g(volumesLock_);
    return volumes_;
}

bool TWaveInPipe::openDevice() {
    const PcmSpec p = pcm();
    if (!PipeFormat::plausible(p)) return false;
    const size_t chunk = chunkBytes(DeviceFormat::fromPcm(p), true);
    startWorker([this, p, chunk](std::shared_ptr<AudioCancel> cancel) { run(p, chunk, std::move(cancel)); });
    return true;
}

void TWaveInPipe::closeDevice() {
    stopWorker();
}

void TWaveInPipe::run(PcmSpec p, size_t chunk, std::shared_ptr<AudioCancel> cancel) {
    raisePriority();
    std::string error;
    auto stream = devices_.openCapture(deviceId, {p.rate, p.bits, p.channels}, chunk, 5, &error, cancel);
    if (!stream) {
        // During a stop, the failure is not reported as a close.
        if (!stopping()) markClosed();
        return;
    }
    SilenceGate gate;
    std::vector<uint8_t> buf(chunk);
    while (!stopping()) {
        if (!stream->read(buf.data(), buf.size())) {
            if (!stopping()) markClosed();
            return;
        }
        ++chunksCaptured;
        const uint32_t threshold = minVolumeLevel;
        bool pass = true;
        // Volumes are computed when calcVolume is set or a threshold is in force. With neither,
        // the gate is reset and every chunk passes.
        if (calcVolume || threshold != 0) {
            std::vector<uint32_t> v = channelVolumes(buf.data(), buf.size(), p);
            pass = gate.pass(v, threshold, minActiveTime, clock());
            std::lock_guard g(volumesLock_);
            // lastVolumes() keeps the last computed values while volumes are not measured.
            volumes_ = std::move(v);
        } else {
            gate.reset();
        }
        if (!pass) {
            // Gated chunks are counted but never delivered.
            ++chunksSuppressed;
            continue;
        }
        try {
            deliver(buf.data(), buf.size());
        } catch (...) {
            // A handler's failure ends this chunk only.
        }
    }
}

} // namespace audio
