#pragma once
// One IPX datagram endpoint under the IPX component: the kernel's own IPX
// (AF_IPX) or IPX packets carried in UDP broadcasts. Opened, configured and
// closed on the main thread; send() may also be called from a capture thread
// while the endpoint is open (it is one sendto on a descriptor). Failures
// throw ESocketError.
#include "IpxAddress.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ipx {

struct IpxOptions {
    bool allowSendBroadcast = true;
    bool receiveHeader = false;
    bool packetTypeFiltered = false;
    std::uint32_t packetTypeFilter = 4;
    std::uint32_t sendPacketType = 4;
};

class IpxTransport {
public:
    virtual ~IpxTransport() = default;

    // Binds the local socket number and applies every option, in the order
    // send type, type filter, broadcast, receive header. Throws; closed then.
    virtual void open(std::uint16_t localSocket, const IpxOptions& options) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Applies one option at once (open only). Throws.
    virtual void applySendPacketType(std::uint32_t type) = 0;
    virtual void applyPacketTypeFilter(bool on, std::uint32_t type) = 0;
    virtual void applyAllowBroadcast(bool on) = 0;
    virtual void applyReceiveHeader(bool on) = 0;
    // One datagram to the destination. Throws.
    virtual void send(const IpxAddress& to, const char* data, std::size_t size) = 0;
    // The bound address (network, node and socket) once open.
    virtual IpxAddress localAddress() const = 0;

    // Main thread, from the loop. A packet: its bytes (with the IPX header
    // when receiveHeader is on) and the sender's address.
    std::function<void(const char* data, std::size_t size, const IpxAddress& from)> onPacket;
    std::function<void()> onWritable;
    // A receive failed: the event (1 = read) and the WinSock code.
    std::function<void(int event, int code)> onError;
};

} // namespace ipx
