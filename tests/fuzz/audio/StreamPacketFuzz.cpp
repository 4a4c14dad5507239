// Fuzzes what a stream client can send: datagrams into the reassembler (the
// input cut into datagrams at positions the fuzzer chooses) and every
// message's payload read as a PipeFormat, then decoded as the codec would.
#include "audio/PipeFormat.h"
#include "audio/StreamPacket.h"
#include "audio/WaveCodec.h"

#include <cstdlib>

using namespace audio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StreamPacket::Reassembler r;
    std::vector<StreamPacket::Message> out;
    // First byte: datagram length step; the rest is cut into datagrams of that size.
    if (size < 1) return 0;
    const size_t step = size_t(data[0]) * 64 + 1;
    for (size_t at = 1; at < size; at += step)
        r.feed(data + at, std::min(step, size - at), out);
    for (const StreamPacket::Message& m : out) {
        if (m.payload.size() > StreamPacket::MaxMessage) std::abort();
        const auto f = PipeFormat::parse(m.payload.data(), m.payload.size());
        if (!f) continue;
        if (!PipeFormat::plausible(f->pcm)) std::abort();
        if (chunkBytes(DeviceFormat::fromPcm(f->pcm), true) > 2000000) std::abort();
        auto dec = makeWaveCodec(f->tag, false, f->pcm);
        if (!dec) continue;
        std::vector<uint8_t> pcm;
        const size_t used = dec->convert(m.payload.data(), m.payload.size(), true, pcm);
        if (used > m.payload.size()) std::abort();
    }
    // Whatever came in, the table holds at most 128 chunks of one datagram each.
    return 0;
}
