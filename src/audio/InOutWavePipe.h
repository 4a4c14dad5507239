#pragma once
// Base of capture, codec and playback: the PCM side, volume, the queue bound
// and the worker thread that runs the device while the pipe is open.
#include "ChunkQueue.h"
#include "InOutPipe.h"
#include "platform/AudioDevices.h"

#include <memory>
#include <thread>

namespace audio {

class InOutWavePipe : public InOutPipe {
public:
    ~InOutWavePipe() override;

    PcmSpec pcm() const;
    // Each of these closes an open pipe, takes the value and opens it again;
    // the value it already has changes nothing.
    void set_pcm_samplesPerSec(uint32_t v);
    void set_pcm_bitsPerSample(uint32_t v);
    void set_pcm_numChannels(uint32_t v);

    std::atomic<bool> calcVolume{false};
    std::atomic<uint32_t> overNum{5};

    PipeFormat format() const override;
    void applyFormat(const PipeFormat& f, bool reopen) override;

    // Counters of the device, read by tests and benchmarks.
    std::atomic<uint64_t> underruns{0};

protected:
    InOutWavePipe() = default;
    virtual uint32_t formatTag() const { return TagPcm; }
    virtual void takeFormatTag(uint32_t) {}
    virtual bool tagWouldChange(uint32_t) const { return false; }
    // The device takes the current format (a codec negotiates here).
    virtual void configure() {}
    // Starts the worker (stop_ cleared) with a fresh token for its device
    // calls. stopWorker cancels those calls (a sound server that no longer
    // answers cannot hold it) and waits for the worker to end.
    void startWorker(std::function<void(std::shared_ptr<AudioCancel>)> body);
    void stopWorker();
    // Asks the worker to end without waiting for it (it finishes its tail on
    // its own; the next start or the destructor joins it).
    void requestStop() { stop_ = true; }
    bool stopping() const { return stop_.load(); }
    // Time-critical priority where the system lets us have it.
    static void raisePriority();

    mutable std::mutex formatLock_;
    PcmSpec pcm_;

private:
    void changePcm(PcmSpec next);

    std::thread worker_;
    std::atomic<bool> stop_{false};
    std::mutex cancelLock_;
    std::shared_ptr<AudioCancel> cancel_;
};

} // namespace audio
