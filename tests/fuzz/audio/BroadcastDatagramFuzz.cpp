// Fuzzes what a voice broadcast receiver reads: one datagram, checked and
// parsed; a datagram that parses must rebuild to the same bytes apart from
// the filler.
#include "audio/BroadcastDatagram.h"

#include <cstdlib>
#include <cstring>

using namespace audio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto p = BroadcastDatagram::parse(data, size);
    if (!p) return 0;
    std::vector<uint8_t> again(data, data + size); // same filler
    if (p->kind == BroadcastDatagram::Parsed::Kind::Format) {
        if (size != BroadcastDatagram::FormatSize) std::abort();
        BroadcastDatagram::buildFormat(again, p->changed, p->generation, p->format);
    } else {
        if (p->payloadSize == 0 || p->payloadSize > BroadcastDatagram::MaxPayload) std::abort();
        if (p->payload + p->payloadSize > data + size) std::abort();
        if (p->stream != 0) return 0; // other streams are not rebuilt here
        const std::vector<uint8_t> payload(p->payload, p->payload + p->payloadSize);
        if (BroadcastDatagram::buildData(again, payload.data(), payload.size(), p->sequence, p->generation) !=
            size)
            std::abort();
    }
    if (std::memcmp(again.data(), data, size) != 0 && (data[1] & 0x1C) == 0) std::abort();
    return 0;
}
