#pragma once
// Sound devices as the audio pipes need them: a capture stream that yields
// PCM chunks and a playback stream that takes them. Both are used only from
// one pipe's worker thread; every call may block for about one chunk, so none
// is ever made on the Qt main thread. Concrete classes are chosen in app/.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct AudioPcm {
    uint32_t rate = 44100;
    uint32_t bits = 16; // 8 = unsigned, 16 = signed little-endian
    uint32_t channels = 2;
};

class AudioCaptureStream {
public:
    virtual ~AudioCaptureStream() = default;
    // Fills buf with exactly size bytes; false when the stream has failed.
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
    virtual std::unique_ptr<AudioCaptureStream> openCapture(int deviceId, const AudioPcm& pcm, size_t chunk,
                                                            int buffers, std::string* error) = 0;
    virtual std::unique_ptr<AudioPlaybackStream> openPlayback(int deviceId, const AudioPcm& pcm, size_t chunk,
                                                              int startChunks, int maxChunks,
                                                              std::string* error) = 0;
};
