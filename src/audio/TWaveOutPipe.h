#pragma once
// The playback pipe: chunks written to it wait in its bounded queue; its
// worker plays them once two are waiting and keeps at most three at the
// device. Closing appends two chunks of silence and lets them play out on the
// worker, so the caller never waits for the sound to finish.
#include "InOutWavePipe.h"

namespace audio {

class TWaveOutPipe : public InOutWavePipe {
public:
    explicit TWaveOutPipe(AudioDevices& devices);
    ~TWaveOutPipe() override;

    std::atomic<int> deviceId{-1};
    void write(const uint8_t* data, size_t size) override;
    std::atomic<uint64_t> chunksPlayed{0};
    uint64_t dropped() const { return queue_.dropped.load(); }
    size_t queuedBytes() { return queue_.size(); }

protected:
    bool openDevice() override;
    void closeDevice() override;

private:
    void run(PcmSpec pcm, size_t chunk, std::shared_ptr<AudioCancel> cancel);

    AudioDevices& devices_;
    ChunkQueue queue_;
    std::atomic<bool> cutTail_{false};
};

} // namespace audio
