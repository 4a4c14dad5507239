/*
 * Converts between sample widths, measures the loudness of each channel in an interleaved chunk,
 * and runs the silence gate that decides, chunk by chunk, whether a capture passes audio on.
 */
#include "PcmSamples.h"

#include <cmath>

namespace audio {

void widen8to16(const uint8_t* in, size_t samples, int16_t* out) {
    for (size_t i = 0; i < samples; ++i)
        out[i] = int16_t((int(in[i]) - 128) * 256);
}

void narrow16to8(const int16_t* in, size_t samples, uint8_t* out) {
    for (size_t i = 0; i < samples; ++i) {
        // For example, 32767 gives 128, which is clamped to 127 and stored as byte 255; -32768
        // gives -127.5, floored to -128 and stored as byte 0.
        const int v = (int(in[i]) + 128) >> 8; // nearest step; floor keeps -32768 at -128
        out[i] = uint8_t(std::min(v, 127) + 128);
    }
}

std::vector<uint32_t> channelVolumes(const uint8_t* data, size_t bytes, const PcmSpec& pcm) {
    const uint32_t channels = std::max<uint32_t>(pcm.channels, 1);
    std::vector<uint32_t> out(channels, 0);
    const size_t sampleBytes = pcm.bits == 16 ? 2 : 1;
    const size_t frames = bytes / (sampleBytes * channels);
    if (frames == 0) return out;
    std::vector<double> sum(channels, 0.0);
    for (size_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c) {
            const size_t i = f * channels + c;
            double v;
            // Any width other than 16 is read as unsigned 8-bit and scaled to the 16-bit range, so
            // a steady byte of 192 measures 16384.
            if (sampleBytes == 1)
                v = (int(data[i]) - 128) * 256.0;
            else
                v = int16_t(uint16_t(data[2 * i]) | uint16_t(data[2 * i + 1]) << 8);
            sum[c] += v * v;
        }
    for (uint32_t c = 0; c < channels; ++c)
        out[c] = uint32_t(std::lround(std::sqrt(sum[c] / double(frames))));
    return out;
}

bool SilenceGate::pass(const std::vector<uint32_t>& volumes, uint32_t minVolumeLevel, uint32_t minActiveTime,
                       uint64_t nowMs) {
    if (minVolumeLevel == 0) {
        reset();
        return true;
    }
    // For minActiveTime ms after the first quiet chunk, every chunk passes, whether loud or quiet.
    if (quietSince_ != 0 && nowMs - quietSince_ <= minActiveTime) return true;
    bool quiet = true;
    for (uint32_t v : volumes)
        quiet = quiet && v < minVolumeLevel;
    if (silent_ && !quiet) silent_ = false, quietSince_ = 0;
    // A first quiet chunk only starts the clock, and the next quiet chunk past the hold turns the
    // gate silent. With minActiveTime 0, a quiet chunk at 100 ms passes and a quiet one at 140 ms
    // is dropped.
    if (!silent_ && quiet) {
        if (quietSince_ != 0)
            silent_ = true, quietSince_ = 0;
        else
            quietSince_ = nowMs;
    }
    return !silent_;
}

} // namespace audio
