#pragma once
// One conversion direction of a codec pipe: PCM into a compressed tag
// (encoder) or back (decoder). Tag 1 hands the PCM on unchanged; tag 49 is
// GSM 6.10 in its WAVE form (65-byte blocks of 320 mono samples), with 8-bit
// PCM widened before encoding and narrowed after decoding.
#include "PipeFormat.h"

#include <memory>
#include <vector>

namespace audio {

class WaveCodec {
public:
    virtual ~WaveCodec() = default;
    const DeviceFormat& source() const { return source_; }
    const DeviceFormat& destination() const { return destination_; }
    // Converts the whole blocks at the front of src and appends the result to
    // out; returns the source bytes used (the rest is carried by the caller).
    // start: the first call after opening (a stream starts afresh).
    virtual size_t convert(const uint8_t* src, size_t size, bool start, std::vector<uint8_t>& out) = 0;

protected:
    DeviceFormat source_, destination_;
};

// The codec for formatTag at the given PCM side, or nothing when no codec here
// handles that tag and PCM format.
std::unique_ptr<WaveCodec> makeWaveCodec(uint32_t formatTag, bool inputIsPcm, const PcmSpec& pcm);

// The compressed side of GSM 6.10 at a PCM rate.
DeviceFormat gsmFormat(uint32_t rate);

} // namespace audio
