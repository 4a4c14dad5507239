#pragma once
// The codec pipe: converts the chunks written to it on its own worker thread,
// PCM into formatTag (inputIsPcm) or formatTag into PCM, and hands the result
// on. Without a codec for its tag and PCM side it cannot open.
#include "InOutWavePipe.h"
#include "WaveCodec.h"

namespace audio {

class TWaveCodecPipe : public InOutWavePipe {
public:
    TWaveCodecPipe();
    ~TWaveCodecPipe() override;

    uint32_t formatTag() const override { return formatTag_.load(); }
    void setFormatTag(uint32_t tag);
    std::atomic<bool> inputIsPcm{true};
    std::atomic<bool> formatTagImmunable{true};
    std::atomic<bool> realTime{false};

    void write(const uint8_t* data, size_t size) override;
    bool hasCodec();
    std::atomic<uint64_t> conversions{0};
    uint64_t dropped() const { return queue_.dropped.load(); }

protected:
    void takeFormatTag(uint32_t tag) override;
    bool tagWouldChange(uint32_t tag) const override { return !formatTagImmunable && tag != formatTag_; }
    void configure() override;
    bool openDevice() override;
    void closeDevice() override;

private:
    void run(std::shared_ptr<WaveCodec> codec, size_t sourceChunk);

    std::atomic<uint32_t> formatTag_{TagPcm};
    std::mutex codecLock_;
    std::shared_ptr<WaveCodec> codec_;
    ChunkQueue queue_;
};

} // namespace audio
