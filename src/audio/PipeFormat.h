#pragma once
// The format record a provider hands to its consumers and the payload of a
// stream Format message: 20 bytes, little-endian (tag, rate, bits, channels, 0).
// For a codec the tag is the compressed side, the three numbers its PCM side.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace audio {

constexpr uint32_t TagPcm = 1;
constexpr uint32_t TagGsm610 = 49;

struct PcmSpec {
    uint32_t rate = 44100;
    uint32_t bits = 16;
    uint32_t channels = 2;
    bool operator==(const PcmSpec&) const = default;
    uint32_t frameBytes() const { return bits / 8 * channels; }
};

struct PipeFormat {
    uint32_t tag = TagPcm;
    PcmSpec pcm;
    bool operator==(const PipeFormat&) const = default;

    static constexpr size_t Size = 20;
    std::array<uint8_t, Size> toBytes() const;
    // Reads a record that came from outside. Shorter input, or a PCM side no
    // device or codec here can run (rates outside 1000..192000 Hz, widths other
    // than 8 and 16 bits, 0 or more than 8 channels), gives nothing: such a
    // record would only size absurd buffers.
    static std::optional<PipeFormat> parse(const uint8_t* data, size_t size);
    static bool plausible(const PcmSpec& pcm);
};

// What a device or a codec side works in: the PCM side, or a compressed one
// with its own byte rate and block size.
struct DeviceFormat {
    uint32_t tag = TagPcm;
    PcmSpec pcm;
    uint32_t avgBytesPerSec = 0; // 0 for PCM
    uint32_t blockAlign = 0;     // 0 = unknown

    static DeviceFormat fromPcm(const PcmSpec& p) { return {TagPcm, p, 0, p.frameBytes()}; }
};

constexpr uint32_t ChunkRate = 25;

// Bytes of one 40 ms chunk of f. ownPcmSide: f is the PCM side of the device
// itself (the recorded format of a capture, the source of a codec or playback),
// where the rate adjustments for chunk counts that do not divide apply.
size_t chunkBytes(const DeviceFormat& f, bool ownPcmSide);

} // namespace audio
