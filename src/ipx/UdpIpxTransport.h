#pragma once
// IPX carried in UDP on the LAN, for kernels without IPX: every IPX packet
// is a whole 30-byte IPX header (checksum 0xFFFF, big-endian fields) and its
// data inside one UDP broadcast to 255.255.255.255 on one fixed port, the
// way the IPX tunnels of DOS emulators carry it. Every endpoint of every
// program on the LAN shares that port (SO_REUSEADDR); each takes only the
// packets addressed to its socket number and node (or the broadcast node),
// on network 0 or its own. The node number is the LAN card's MAC address.
#include "IpxTransport.h"

#include <QString>
#include <atomic>
#include <memory>

class QSocketNotifier;

namespace ipx {

// Above 1023 so a console run by an ordinary user can bind it.
constexpr std::uint16_t kDefaultIpxUdpPort = 8213;

// Datagrams the endpoint did not deliver, by reason.
struct IpxDrops {
    std::atomic<std::uint64_t> shortPacket{0}; // fewer than 30 bytes
    std::atomic<std::uint64_t> badLength{0};   // length field disagrees with the datagram
    std::atomic<std::uint64_t> badChecksum{0}; // a checksum other than 0xFFFF
    std::atomic<std::uint64_t> wrongType{0};   // packet type filtered out
    std::atomic<std::uint64_t> fromSelf{0};    // our own node sent it
    std::atomic<std::uint64_t> notForUs{0};    // another socket, node or network
    std::uint64_t total() const {
        return shortPacket + badLength + badChecksum + wrongType + fromSelf + notForUs;
    }
};

class UdpIpxTransport : public IpxTransport {
public:
    // node: this machine's IPX node number (see localIpxNode).
    UdpIpxTransport(std::uint16_t udpPort, const std::array<std::uint8_t, 6>& node);
    ~UdpIpxTransport() override;

    void open(std::uint16_t localSocket, const IpxOptions& options) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    void applySendPacketType(std::uint32_t type) override { sendType_ = type; }
    void applyPacketTypeFilter(bool on, std::uint32_t type) override;
    void applyAllowBroadcast(bool on) override { allowBroadcast_ = on; }
    void applyReceiveHeader(bool on) override { receiveHeader_ = on; }
    void send(const IpxAddress& to, const char* data, std::size_t size) override;
    IpxAddress localAddress() const override { return local_; }

    const IpxDrops& drops() const { return drops_; }
    std::uint16_t udpPort() const { return udpPort_; }
    // Takes one received datagram as the socket would (tests feed it directly).
    void take(const char* data, std::size_t size);

private:
    void readAll();
    // Cleared when this endpoint is destroyed, so a read loop whose event
    // closed the component stops before touching it again.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::uint16_t udpPort_;
    int fd_ = -1;
    std::atomic<std::uint32_t> sendType_{4};
    std::atomic<bool> allowBroadcast_{true};
    bool filter_ = false;
    std::uint32_t filterType_ = 4;
    bool receiveHeader_ = false;
    IpxAddress local_;
    IpxDrops drops_;
    QSocketNotifier* read_ = nullptr;
    QSocketNotifier* write_ = nullptr;
};

// This machine's IPX node: the MAC of the first running LAN card with an
// IPv4 address; without one, 02:00 and the first non-loopback IPv4 address
// (or 127.0.0.1), a locally administered number. `why` names the source.
std::array<std::uint8_t, 6> localIpxNode(QString* why = nullptr);

} // namespace ipx
