#pragma once
// IPX through the kernel's AF_IPX datagram sockets, where the kernel still
// has them (Linux removed IPX in 4.18: there socket() fails with
// EAFNOSUPPORT, which open() reports as code 10047).
#include "IpxTransport.h"

#include <memory>

class QSocketNotifier;

namespace ipx {

class NativeIpxTransport : public IpxTransport {
public:
    NativeIpxTransport() = default;
    ~NativeIpxTransport() override;

    void open(std::uint16_t localSocket, const IpxOptions& options) override;
    void close() override;
    bool isOpen() const override { return fd_ >= 0; }
    void applySendPacketType(std::uint32_t type) override;
    void applyPacketTypeFilter(bool on, std::uint32_t type) override;
    void applyAllowBroadcast(bool on) override;
    void applyReceiveHeader(bool on) override;
    void send(const IpxAddress& to, const char* data, std::size_t size) override;
    IpxAddress localAddress() const override { return local_; }

    // Whether this kernel offers the IPX address family at all.
    static bool available();

private:
    void readAll();
    // Cleared when this endpoint is destroyed, so a read loop whose event
    // closed the component stops before touching it again.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    int fd_ = -1;
    std::uint32_t sendType_ = 4;
    bool filter_ = false;
    std::uint32_t filterType_ = 4;
    bool receiveHeader_ = false;
    IpxAddress local_;
    QSocketNotifier* read_ = nullptr;
    QSocketNotifier* write_ = nullptr;
};

} // namespace ipx
