#include "PulseAudioDevices.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

pa_sample_spec specOf(const AudioPcm& pcm) {
    pa_sample_spec s;
    s.format = pcm.bits == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
    s.rate = pcm.rate;
    s.channels = uint8_t(pcm.channels);
    return s;
}

std::string deviceName(int deviceId) {
    return deviceId < 0 ? std::string() : std::to_string(deviceId);
}

class PulseCapture : public AudioCaptureStream {
public:
    explicit PulseCapture(pa_simple* s) : s_(s) {}
    ~PulseCapture() override { pa_simple_free(s_); }
    bool read(uint8_t* buf, size_t size) override {
        int err = 0;
        return pa_simple_read(s_, buf, size, &err) == 0;
    }

private:
    pa_simple* s_;
};

class PulsePlayback : public AudioPlaybackStream {
public:
    explicit PulsePlayback(pa_simple* s, const AudioPcm& pcm)
        : s_(s), bytesPerSecond_(uint64_t(pcm.rate) * (pcm.bits / 8) * pcm.channels) {}
    ~PulsePlayback() override { pa_simple_free(s_); }
    bool write(const uint8_t* data, size_t size) override {
        int err = 0;
        if (pa_simple_write(s_, data, size, &err) != 0) return false;
        const auto now = Clock::now();
        if (playedUntil_ < now) playedUntil_ = now;
        playedUntil_ +=
            std::chrono::microseconds(uint64_t(size) * 1000000 / std::max<uint64_t>(bytesPerSecond_, 1));
        return true;
    }
    // Estimated from what was written and the clock: asking the server
    // (pa_simple_get_latency) can wait for its next timing update, a second
    // or more, while the worker should be refilling.
    size_t pendingBytes() override {
        const auto now = Clock::now();
        if (playedUntil_ <= now) return 0;
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(playedUntil_ - now).count();
        return size_t(uint64_t(us) * bytesPerSecond_ / 1000000);
    }

private:
    using Clock = std::chrono::steady_clock;
    pa_simple* s_;
    uint64_t bytesPerSecond_;
    Clock::time_point playedUntil_{};
};

} // namespace

std::unique_ptr<AudioCaptureStream> PulseAudioDevices::openCapture(int deviceId, const AudioPcm& pcm,
                                                                   size_t chunk, int buffers,
                                                                   std::string* error) {
    const pa_sample_spec ss = specOf(pcm);
    pa_buffer_attr ba;
    std::memset(&ba, 0xff, sizeof ba);
    ba.fragsize = uint32_t(chunk);
    ba.maxlength = uint32_t(chunk) * uint32_t(buffers);
    const std::string dev = deviceId < 0 ? recordingSource() : deviceName(deviceId);
    int err = 0;
    pa_simple* s = pa_simple_new(nullptr, "teacher", PA_STREAM_RECORD, dev.empty() ? nullptr : dev.c_str(),
                                 "capture", &ss, nullptr, &ba, &err);
    if (!s) {
        if (error) *error = pa_strerror(err);
        return nullptr;
    }
    return std::make_unique<PulseCapture>(s);
}

std::unique_ptr<AudioPlaybackStream> PulseAudioDevices::openPlayback(int deviceId, const AudioPcm& pcm,
                                                                     size_t chunk, int startChunks,
                                                                     int maxChunks, std::string* error) {
    const pa_sample_spec ss = specOf(pcm);
    pa_buffer_attr ba;
    std::memset(&ba, 0xff, sizeof ba);
    // The caller holds back its first write until startChunks are waiting;
    // the server starts on the first chunk. (A server-side prebuf of two
    // chunks could stall with the latency-adjusted buffer.)
    (void)startChunks;
    ba.tlength = uint32_t(chunk) * uint32_t(maxChunks);
    ba.prebuf = uint32_t(chunk);
    ba.minreq = uint32_t(chunk);
    const std::string dev = deviceName(deviceId);
    int err = 0;
    pa_simple* s = pa_simple_new(nullptr, "teacher", PA_STREAM_PLAYBACK, dev.empty() ? nullptr : dev.c_str(),
                                 "playback", &ss, nullptr, &ba, &err);
    if (!s) {
        if (error) *error = pa_strerror(err);
        return nullptr;
    }
    return std::make_unique<PulsePlayback>(s, pcm);
}

void PulseAudioDevices::setRecordingSource(const std::string& name) {
    std::lock_guard g(lock_);
    recordingSource_ = name;
}

std::string PulseAudioDevices::recordingSource() const {
    std::lock_guard g(lock_);
    return recordingSource_;
}

bool PulseAudioDevices::serverPresent() {
    struct stat st {};
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server) {
        const std::string s(server);
        // A TCP server cannot be looked at without waiting: take it as there.
        if (s.rfind("unix:", 0) != 0) return true;
        return ::stat(s.substr(5).c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    const std::string path = std::string(runtime) + "/pulse/native";
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}
