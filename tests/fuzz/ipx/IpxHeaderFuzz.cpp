// IPX-in-UDP datagrams as anyone on the LAN may send them, and network or
// node number texts.
#include "ipx/IpxAddress.h"
#include "ipx/IpxHeader.h"
#include "ipx/UdpIpxTransport.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const char* bytes = reinterpret_cast<const char*>(data);
    ipx::IpxHeader h;
    if (ipx::decodeIpxPacket(bytes, size, h) == ipx::IpxParse::Ok) {
        // A packet taken survives encoding again byte for byte.
        const QByteArray again =
            ipx::encodeIpxPacket(h, bytes + ipx::kIpxHeaderSize, size - ipx::kIpxHeaderSize);
        if (std::size_t(again.size()) != size || std::memcmp(again.constData(), bytes, size) != 0)
            std::abort();
    }
    ipx::UdpIpxTransport transport(8213, {2, 0, 0, 0, 0, 1});
    transport.onPacket = [size](const char*, std::size_t n, const ipx::IpxAddress&) {
        if (n + ipx::kIpxHeaderSize != size) std::abort(); // the data are what the header says
    };
    transport.take(bytes, size);
    std::uint8_t node[6];
    ipx::bytesFromText(QByteArray(bytes, qsizetype(size)), node, 6);
    return 0;
}
