/*
 * Keeps the PCM side under formatLock_ and applies a format change in four steps: close the pipe,
 * store the new spec, let configure adjust the device, and reopen if the pipe was open before. A
 * change therefore goes through closeDevice and openDevice.
 */
#include "InOutWavePipe.h"

#include "ThreadPriority.h"

namespace audio {

InOutWavePipe::~InOutWavePipe() {
    stopWorker();
}

PcmSpec InOutWavePipe::pcm() const {
    std::lock_guard g(formatLock_);
    return pcm_;
}

PipeFormat InOutWavePipe::format() const {
    return {formatTag(), pcm()};
}

void InOutWavePipe::changePcm(PcmSpec next) {
    if (next == pcm()) return;
    // The open state is read before closing, because setActive(false) clears it.
    const bool wasOpen = active();
    setActive(false);
    {
        std::lock_guard g(formatLock_);
        pcm_ = next;
    }
    configure();
    if (wasOpen) setActive(true);
}

void InOutWavePipe::set_pcm_samplesPerSec(uint32_t v) {
    PcmSpec p = pcm();
    p.rate = v;
    changePcm(p);
}

void InOutWavePipe::set_pcm_bitsPerSample(uint32_t v) {
    PcmSpec p = pcm();
    p.bits = v;
    changePcm(p);
}

void InOutWavePipe::set_pcm_numChannels(uint32_t v) {
    PcmSpec p = pcm();
    p.channels = v;
    changePcm(p);
}

void InOutWavePipe::applyFormat(const PipeFormat& f, bool reopen) {
    const bool wasOpen = active();
    // An open pipe told the format it already runs keeps running: restarting
    // the device would only lose the sound that arrives meanwhile.
    if (wasOpen && f.pcm == pcm() && !tagWouldChange(f.tag)) return;
    setActive(false);
    takeFormatTag(f.tag);
    {
        std::lock_guard g(formatLock_);
        pcm_ = f.pcm;
    }
    configure();
    if (wasOpen || reopen) setActive(true);
}

void InOutWavePipe::startWorker(std::function<void(std::shared_ptr<AudioCancel>)> body) {
    stopWorker();
    // The flag is cleared only after stopWorker has joined the old worker, so the new worker does
    // not see a stop meant for the old one.
    stop_ = false;
    auto cancel = std::make_shared<AudioCancel>();
    {
        std::lock_guard g(cancelLock_);
        cancel_ = cancel;
    }
    worker_ = std::thread([body = std::move(body), cancel] { body(cancel); });
}

void InOutWavePipe::stopWorker() {
    // The flag is raised before the token is cancelled, so a worker whose device call returns
    // through cancellation finds stopping() already true.
    stop_ = true;
    {
        std::lock_guard g(cancelLock_);
        if (cancel_) cancel_->cancel();
    }
    if (worker_.joinable()) worker_.join();
}

void InOutWavePipe::raisePriority() {
    raiseThreadPriority();
}

} // namespace audio
