#pragma once
// Sample-level helpers of the pipes: 8/16-bit widening and narrowing, the
// per-channel volume on the 16-bit scale, and the silence gate of a capture.
#include "PipeFormat.h"

#include <cstdint>
#include <vector>

namespace audio {

// 8-bit unsigned to 16-bit signed: (u - 128) * 256. Narrowing rounds to the
// nearest 8-bit step, so widening then narrowing gives the same bytes back.
void widen8to16(const uint8_t* in, size_t samples, int16_t* out);
void narrow16to8(const int16_t* in, size_t samples, uint8_t* out);

// Root mean square per channel of one chunk, rounded, on the 16-bit scale.
std::vector<uint32_t> channelVolumes(const uint8_t* data, size_t bytes, const PcmSpec& pcm);

// Drops steady silence: with minActiveTime 0 the first quiet chunk after sound
// still passes, later quiet ones do not, and the first loud one passes again.
class SilenceGate {
public:
    // nowMs: a millisecond tick that is never 0 while running.
    bool pass(const std::vector<uint32_t>& volumes, uint32_t minVolumeLevel, uint32_t minActiveTime,
              uint64_t nowMs);
    void reset() { silent_ = false, quietSince_ = 0; }

private:
    bool silent_ = false;
    uint64_t quietSince_ = 0;
};

} // namespace audio
