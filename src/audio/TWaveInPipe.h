#pragma once
// The capture pipe: records PCM chunks from a sound device on its own worker
// thread, computes their volume, drops steady silence and hands the rest on.
// The device is reached from the worker, so opening never waits for the sound
// server; when the device cannot be opened the pipe closes again, silently.
#include "InOutWavePipe.h"

#include <string>

namespace audio {

class TWaveInPipe : public InOutWavePipe {
public:
    explicit TWaveInPipe(AudioDevices& devices);
    ~TWaveInPipe() override;

    std::atomic<int> deviceId{-1};
    std::atomic<uint32_t> minVolumeLevel{0};
    std::atomic<uint32_t> minActiveTime{0};
    // Millisecond tick for the silence gate; replaceable in tests.
    std::function<uint64_t()> clock;

    void write(const uint8_t*, size_t) override {}
    // Volumes of the last chunk (when computed).
    std::vector<uint32_t> lastVolumes();
    std::atomic<uint64_t> chunksCaptured{0};
    std::atomic<uint64_t> chunksSuppressed{0};

protected:
    bool openDevice() override;
    void closeDevice() override;

private:
    void run(PcmSpec pcm, size_t chunk, std::shared_ptr<AudioCancel> cancel);

    AudioDevices& devices_;
    std::mutex volumesLock_;
    std::vector<uint32_t> volumes_;
};

} // namespace audio
