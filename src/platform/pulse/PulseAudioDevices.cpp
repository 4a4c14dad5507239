#include "PulseAudioDevices.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

using Clock = std::chrono::steady_clock;

// How long an open may wait for the server to confirm it.
constexpr auto OpenLimit = std::chrono::milliseconds(10000);
// The longest single poll: a wake-up that races with the start of a poll is
// lost by libpulse, so a cancel is still seen within one slice.
constexpr int64_t SliceUs = 50000;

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

// One connection to the server with one stream, driven by a main loop that
// only the calling worker runs: libpulse starts no thread of its own, and
// every wait is a bounded poll that the cancel token wakes. Tearing down
// sends the server its notices without waiting for an answer, so it is
// prompt even when the server no longer answers.
class PulseLink {
public:
    explicit PulseLink(std::shared_ptr<AudioCancel> cancel)
        : cancel_(cancel ? std::move(cancel) : std::make_shared<AudioCancel>()), ml_(pa_mainloop_new()) {
        cancel_->setWaker([ml = ml_] { pa_mainloop_wakeup(ml); });
    }
    ~PulseLink() {
        cancel_->setWaker(nullptr);
        if (stream_) {
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (ctx_) {
            pa_context_disconnect(ctx_);
            pa_context_unref(ctx_);
        }
        pa_mainloop_free(ml_);
    }
    PulseLink(const PulseLink&) = delete;
    PulseLink& operator=(const PulseLink&) = delete;

    bool open(bool record, const pa_sample_spec& ss, const pa_buffer_attr& ba, const std::string& dev,
              std::string* error) {
        const auto limit = Clock::now() + OpenLimit;
        ctx_ = pa_context_new(pa_mainloop_get_api(ml_), "teacher");
        if (!ctx_ || pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return fail(error);
        if (!runUntil([&] { return pa_context_get_state(ctx_) == PA_CONTEXT_READY; }, limit))
            return fail(error);
        stream_ = pa_stream_new(ctx_, record ? "capture" : "playback", &ss, nullptr);
        if (!stream_) return fail(error);
        const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY);
        const char* name = dev.empty() ? nullptr : dev.c_str();
        const int r = record ? pa_stream_connect_record(stream_, name, &ba, flags)
                             : pa_stream_connect_playback(stream_, name, &ba, flags, nullptr, nullptr);
        if (r < 0) return fail(error);
        if (!runUntil([&] { return pa_stream_get_state(stream_) == PA_STREAM_READY; }, limit))
            return fail(error);
        return true;
    }

    // Runs the loop until done(), the connection fails, the token is
    // cancelled or its deadline (or limit) passes.
    template <typename F> bool runUntil(F done, Clock::time_point limit = Clock::time_point::max()) {
        for (;;) {
            if (done()) return true;
            if (!alive() || cancel_->cancelled()) return false;
            const auto now = Clock::now();
            const auto stop = std::min(limit, cancel_->deadline());
            if (now >= stop) return false;
            const auto left = std::chrono::duration_cast<std::chrono::microseconds>(stop - now).count();
            if (pa_mainloop_prepare(ml_, int(std::min<int64_t>(left, SliceUs))) < 0 ||
                pa_mainloop_poll(ml_) < 0 || pa_mainloop_dispatch(ml_) < 0)
                return false;
        }
    }
    // Handles what is pending without waiting (sends written data out).
    void pump() {
        for (int i = 0; i < 8 && pa_mainloop_iterate(ml_, 0, nullptr) > 0; ++i) {
        }
    }
    bool alive() const {
        if (ctx_ && !PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx_))) return false;
        return !stream_ || PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
    }
    bool cancelled() const { return cancel_->cancelled(); }
    pa_stream* stream() const { return stream_; }

private:
    bool fail(std::string* error) {
        if (error)
            *error = cancel_->cancelled() ? std::string("cancelled")
                     : ctx_               ? pa_strerror(pa_context_errno(ctx_))
                                          : std::string("no main loop");
        return false;
    }

    std::shared_ptr<AudioCancel> cancel_;
    pa_mainloop* ml_;
    pa_context* ctx_ = nullptr;
    pa_stream* stream_ = nullptr;
};

class PulseCapture : public AudioCaptureStream {
public:
    PulseCapture(std::unique_ptr<PulseLink> link, uint8_t silence)
        : link_(std::move(link)), silence_(silence) {}
    bool read(uint8_t* buf, size_t size) override {
        pa_stream* s = link_->stream();
        size_t have = 0;
        while (have < size) {
            if (link_->cancelled()) return false;
            if (!fragment_) {
                if (!link_->runUntil([&] { return pa_stream_readable_size(s) > 0; })) return false;
                const void* data = nullptr;
                size_t n = 0;
                if (pa_stream_peek(s, &data, &n) < 0) return false;
                if (n == 0) continue;
                fragment_ = static_cast<const uint8_t*>(data);
                fragmentSize_ = n;
                fragmentAt_ = 0;
                hole_ = data == nullptr;
            }
            const size_t n = std::min(size - have, fragmentSize_ - fragmentAt_);
            if (hole_)
                std::memset(buf + have, silence_, n);
            else
                std::memcpy(buf + have, fragment_ + fragmentAt_, n);
            have += n;
            fragmentAt_ += n;
            if (fragmentAt_ == fragmentSize_) {
                pa_stream_drop(s);
                fragment_ = nullptr;
            }
        }
        return true;
    }

private:
    std::unique_ptr<PulseLink> link_;
    uint8_t silence_;
    // The fragment being read (a hole reads as silence).
    const uint8_t* fragment_ = nullptr;
    size_t fragmentSize_ = 0, fragmentAt_ = 0;
    bool hole_ = false;
};

class PulsePlayback : public AudioPlaybackStream {
public:
    PulsePlayback(std::unique_ptr<PulseLink> link, const AudioPcm& pcm)
        : link_(std::move(link)), bytesPerSecond_(uint64_t(pcm.rate) * (pcm.bits / 8) * pcm.channels) {}
    bool write(const uint8_t* data, size_t size) override {
        pa_stream* s = link_->stream();
        link_->pump();
        size_t done = 0;
        while (done < size) {
            if (!link_->runUntil([&] { return pa_stream_writable_size(s) > 0; })) return false;
            const size_t n = std::min(size - done, pa_stream_writable_size(s));
            if (pa_stream_write(s, data + done, n, nullptr, 0, PA_SEEK_RELATIVE) < 0) return false;
            done += n;
        }
        link_->pump();
        const auto now = Clock::now();
        if (playedUntil_ < now) playedUntil_ = now;
        playedUntil_ +=
            std::chrono::microseconds(uint64_t(size) * 1000000 / std::max<uint64_t>(bytesPerSecond_, 1));
        return true;
    }
    // Estimated from what was written and the clock: the server's own figure
    // needs a timing update to be current.
    size_t pendingBytes() override {
        const auto now = Clock::now();
        if (playedUntil_ <= now) return 0;
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(playedUntil_ - now).count();
        return size_t(uint64_t(us) * bytesPerSecond_ / 1000000);
    }

private:
    std::unique_ptr<PulseLink> link_;
    uint64_t bytesPerSecond_;
    Clock::time_point playedUntil_{};
};

} // namespace

std::unique_ptr<AudioCaptureStream> PulseAudioDevices::openCapture(int deviceId, const AudioPcm& pcm,
                                                                   size_t chunk, int buffers,
                                                                   std::string* error,
                                                                   std::shared_ptr<AudioCancel> cancel) {
    pa_buffer_attr ba;
    std::memset(&ba, 0xff, sizeof ba);
    // Fragments of a quarter chunk: a chunk is complete soon after its last
    // sample was recorded, instead of up to one more chunk later.
    ba.fragsize = uint32_t(std::max<size_t>(chunk / 4, 1));
    ba.maxlength = uint32_t(chunk) * uint32_t(std::max(buffers, 1));
    std::string device = deviceId < 0 ? recordingSource() : deviceName(deviceId);
    if (deviceId < 0) {
        SourceReady ready;
        {
            std::lock_guard g(lock_);
            ready = ready_;
        }
        if (ready) device = ready(cancel.get());
    }
    auto link = std::make_unique<PulseLink>(std::move(cancel));
    if (!link->open(true, specOf(pcm), ba, device, error)) return nullptr;
    return std::make_unique<PulseCapture>(std::move(link), pcm.bits == 8 ? 0x80 : 0);
}

std::unique_ptr<AudioPlaybackStream> PulseAudioDevices::openPlayback(int deviceId, const AudioPcm& pcm,
                                                                     size_t chunk, int startChunks,
                                                                     int maxChunks, std::string* error,
                                                                     std::shared_ptr<AudioCancel> cancel) {
    pa_buffer_attr ba;
    std::memset(&ba, 0xff, sizeof ba);
    // The caller holds back its first write until startChunks are waiting;
    // the server starts on the first chunk.
    (void)startChunks;
    ba.tlength = uint32_t(chunk) * uint32_t(maxChunks);
    ba.prebuf = uint32_t(chunk);
    ba.minreq = uint32_t(chunk);
    auto link = std::make_unique<PulseLink>(std::move(cancel));
    if (!link->open(false, specOf(pcm), ba, deviceName(deviceId), error)) return nullptr;
    return std::make_unique<PulsePlayback>(std::move(link), pcm);
}

void PulseAudioDevices::setRecordingSource(const std::string& name, SourceReady ready) {
    std::lock_guard g(lock_);
    recordingSource_ = name;
    ready_ = std::move(ready);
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
