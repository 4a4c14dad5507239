/*
 * Supplies the codecs that makeWaveCodec() chooses from: a PCM pass-through and a GSM 6.10 encoder
 * and decoder. Each fills source_ and destination_ in its constructor, and each convert() handles
 * only whole blocks. The GSM pair each own a GsmHandle whose state carries over between calls, so
 * consecutive chunks form one stream; passing start recreates that state.
 */
#include "WaveCodec.h"

#include "PcmSamples.h"

#include <cstring>
#include <gsm.h>

namespace audio {

namespace {

// One block is 320 samples in two frames of 160, packed into 65 bytes.
constexpr size_t GsmSamples = 320;
constexpr size_t GsmBlock = 65;

class PcmPassThrough : public WaveCodec {
public:
    explicit PcmPassThrough(const PcmSpec& pcm) { source_ = destination_ = DeviceFormat::fromPcm(pcm); }
    size_t convert(const uint8_t* src, size_t size, bool, std::vector<uint8_t>& out) override {
        // Integer division drops a partial frame at the end. For example, 10 bytes at a block
        // align of 4 copies 8 and reports 8 used, leaving 2 for the caller.
        const size_t whole = size / source_.blockAlign * source_.blockAlign;
        out.insert(out.end(), src, src + whole);
        return whole;
    }
};

class GsmHandle {
public:
    GsmHandle() { reset(); }
    ~GsmHandle() { gsm_destroy(g_); }
    GsmHandle(const GsmHandle&) = delete;
    GsmHandle& operator=(const GsmHandle&) = delete;
    // Destroys any earlier state and creates a fresh one with the WAV49 option, so the encoder and
    // decoder both use the 65-byte packing.
    void reset() {
        if (g_) gsm_destroy(g_);
        g_ = gsm_create();
        int one = 1;
        gsm_option(g_, GSM_OPT_WAV49, &one);
    }
    gsm get() const { return g_; }

private:
    gsm g_ = nullptr;
};

class GsmEncoder : public WaveCodec {
public:
    explicit GsmEncoder(const PcmSpec& pcm) {
        source_ = DeviceFormat::fromPcm(pcm);
        destination_ = gsmFormat(pcm.rate);
    }
    size_t convert(const uint8_t* src, size_t size, bool start, std::vector<uint8_t>& out) override {
        if (start) handle_.reset();
        const size_t sampleBytes = source_.pcm.bits / 8;
        // Counts whole blocks only. For example, 1000 bytes of 16-bit PCM, at 640 bytes a block,
        // gives one block, and 640 is returned.
        const size_t blocks = size / (GsmSamples * sampleBytes);
        gsm_signal pcm[GsmSamples];
        for (size_t b = 0; b < blocks; ++b) {
            const uint8_t* in = src + b * GsmSamples * sampleBytes;
            // gsm_signal samples are 16-bit, so 8-bit input is widened first, while 16-bit input
            // is copied as is.
            if (sampleBytes == 1)
                widen8to16(in, GsmSamples, pcm);
            else
                std::memcpy(pcm, in, sizeof pcm);
            const size_t at = out.size();
            out.resize(at + GsmBlock);
            // The WAVE form packs two frames as 32 then 33 bytes.
            gsm_encode(handle_.get(), pcm, out.data() + at);
            gsm_encode(handle_.get(), pcm + 160, out.data() + at + 32);
        }
        return blocks * GsmSamples * sampleBytes;
    }

private:
    GsmHandle handle_;
};

class GsmDecoder : public WaveCodec {
public:
    explicit GsmDecoder(const PcmSpec& pcm) {
        source_ = gsmFormat(pcm.rate);
        destination_ = DeviceFormat::fromPcm(pcm);
    }
    size_t convert(const uint8_t* src, size_t size, bool start, std::vector<uint8_t>& out) override {
        if (start) handle_.reset();
        const size_t sampleBytes = destination_.pcm.bits / 8;
        const size_t blocks = size / GsmBlock;
        gsm_signal pcm[GsmSamples];
        for (size_t b = 0; b < blocks; ++b) {
            // Decoding reads the halves the other way round: 33 then 32 bytes.
            uint8_t block[GsmBlock];
            std::memcpy(block, src + b * GsmBlock, GsmBlock);
            // A block that fails to decode becomes 320 zero samples rather than ending the stream,
            // so the output always has one decoded block for each block consumed.
            if (gsm_decode(handle_.get(), block, pcm) < 0 ||
                gsm_decode(handle_.get(), block + 33, pcm + 160) < 0)
                std::memset(pcm, 0, sizeof pcm);
            const size_t at = out.size();
            out.resize(at + GsmSamples * sampleBytes);
            if (sampleBytes == 1)
                narrow16to8(pcm, GsmSamples, out.data() + at);
            else
                std::memcpy(out.data() + at, pcm, sizeof pcm);
        }
        // Returns the compressed bytes used. For example, 140 bytes hold two blocks, so 130 are
        // used and 10 are left for the caller.
        return blocks * GsmBlock;
    }

private:
    GsmHandle handle_;
};

} // namespace

DeviceFormat gsmFormat(uint32_t rate) {
    DeviceFormat f;
    f.tag = TagGsm610;
    f.pcm = {rate, 0, 1};
    // For example, 8000 Hz gives 8000 * 65 / 320 = 1625 bytes a second; the 64-bit product keeps
    // large rates from overflowing.
    f.avgBytesPerSec = uint32_t(uint64_t(rate) * GsmBlock / GsmSamples);
    f.blockAlign = GsmBlock;
    return f;
}

std::unique_ptr<WaveCodec> makeWaveCodec(uint32_t formatTag, bool inputIsPcm, const PcmSpec& pcm) {
    // An implausible PCM format gets no codec, whatever the tag.
    if (!PipeFormat::plausible(pcm)) return nullptr;
    if (formatTag == TagPcm) return std::make_unique<PcmPassThrough>(pcm);
    // GSM is mono only here; a request with more channels falls through to nullptr.
    if (formatTag == TagGsm610 && pcm.channels == 1) {
        if (inputIsPcm) return std::make_unique<GsmEncoder>(pcm);
        return std::make_unique<GsmDecoder>(pcm);
    }
    return nullptr;
}

} // namespace audio
