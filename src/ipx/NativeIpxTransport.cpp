/*
 * Puts a kernel AF_IPX datagram socket behind IpxTransport. Open binds the socket and applies the
 * options, and two QSocketNotifiers on the main loop drive reads and a one-shot writable signal.
 * readAll hands each datagram to onPacket, with a locally rebuilt header when asked. Packet-type
 * filtering and header rebuilding happen in user space, from the type the kernel reports per
 * datagram.
 */
#include "NativeIpxTransport.h"

#include "ESocketError.h"
#include "IpxHeader.h"

#include <QSocketNotifier>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netipx/ipx.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ipx {

namespace {
sockaddr_ipx toSockaddr(const IpxAddress& a) {
    sockaddr_ipx s{};
    s.sipx_family = AF_IPX;
    std::uint32_t net = 0;
    // memcpy keeps the four network bytes in their stored order with no byte swap, unlike the
    // socket number.
    std::memcpy(&net, a.network.data(), 4); // kept in network order
    s.sipx_network = net;
    std::memcpy(s.sipx_node, a.node.data(), 6);
    s.sipx_port = htons(a.socket);
    return s;
}
IpxAddress fromSockaddr(const sockaddr_ipx& s) {
    IpxAddress a;
    std::memcpy(a.network.data(), &s.sipx_network, 4);
    std::memcpy(a.node.data(), s.sipx_node, 6);
    a.socket = ntohs(s.sipx_port);
    return a;
}
} // namespace

NativeIpxTransport::~NativeIpxTransport() {
    *alive_ = false;
    close();
}

// A probe only: one plain socket is made and closed at once, and a failure means the family is
// missing.
bool NativeIpxTransport::available() {
    const int fd = ::socket(AF_IPX, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void NativeIpxTransport::open(std::uint16_t localSocket, const IpxOptions& options) {
    // If the endpoint is already open this does nothing, and the new options are not applied.
    if (fd_ >= 0) return;
    fd_ = ::socket(AF_IPX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw errnoError(errno);
    try {
        IpxAddress bindTo;
        bindTo.socket = localSocket;
        sockaddr_ipx s = toSockaddr(bindTo);
        // Network and node are zero, so the kernel fills them in; getsockname then reads back the
        // address actually bound.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&s), sizeof s) < 0) throw errnoError(errno);
        sockaddr_ipx bound{};
        socklen_t len = sizeof bound;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&bound), &len) < 0) throw errnoError(errno);
        local_ = fromSockaddr(bound);
        applySendPacketType(options.sendPacketType);
        applyPacketTypeFilter(options.packetTypeFiltered, options.packetTypeFilter);
        applyAllowBroadcast(options.allowSendBroadcast);
        applyReceiveHeader(options.receiveHeader);
    } catch (...) {
        close();
        throw;
    }
    // Notifiers are made only after every option succeeded, so a failed open leaves none behind.
    read_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
    QObject::connect(read_, &QSocketNotifier::activated, [this] { readAll(); });
    write_ = new QSocketNotifier(fd_, QSocketNotifier::Write);
    QObject::connect(write_, &QSocketNotifier::activated, [this] {
        write_->setEnabled(false); // once per open, as "can send again"
        if (onWritable) onWritable();
    });
}

void NativeIpxTransport::close() {
    delete read_;
    delete write_;
    read_ = write_ = nullptr;
    // fd_ is reset before ::close, so the endpoint reports closed even when close throws; EINTR
    // counts as closed.
    if (fd_ >= 0) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) < 0 && errno != EINTR) throw errnoError(errno);
    }
}

// Linux's IPX kept the packet type in the socket's ipx_type (IPX_TYPE).
void NativeIpxTransport::applySendPacketType(std::uint32_t type) {
    // Stored even while closed, because send also stamps it into each destination address.
    sendType_ = type;
    if (fd_ < 0) return;
    int v = int(type);
    if (::setsockopt(fd_, SOL_IPX, IPX_TYPE, &v, sizeof v) < 0) throw errnoError(errno);
}

// No kernel filter here: packets of other types are dropped as they are read.
void NativeIpxTransport::applyPacketTypeFilter(bool on, std::uint32_t type) {
    filter_ = on;
    filterType_ = type;
}

void NativeIpxTransport::applyAllowBroadcast(bool on) {
    if (fd_ < 0) return;
    int v = on ? 1 : 0;
    if (::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &v, sizeof v) < 0) throw errnoError(errno);
}

// The kernel strips the header; with the option on it is rebuilt from the
// sender's address and the packet type.
void NativeIpxTransport::applyReceiveHeader(bool on) {
    receiveHeader_ = on;
}

void NativeIpxTransport::send(const IpxAddress& to, const char* data, std::size_t size) {
    if (fd_ < 0) throw ESocketError(socketErrorText(10038), 10038);
    sockaddr_ipx s = toSockaddr(to);
    s.sipx_type = std::uint8_t(sendType_);
    if (::sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&s), sizeof s) < 0) throw errnoError(errno);
}

void NativeIpxTransport::readAll() {
    char buffer[4096];
    const std::shared_ptr<bool> alive = alive_; // an event may close and destroy us
    // Bounded, so a flood cannot hold the loop; the notifier fires again.
    for (int k = 0; k < 256 && *alive && fd_ >= 0; ++k) {
        sockaddr_ipx from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            if (onError) onError(1, winsockCodeForErrno(errno));
            return;
        }
        // Drops any datagram whose reported type differs from the filter before onPacket sees it.
        if (filter_ && from.sipx_type != filterType_) continue;
        const IpxAddress sender = fromSockaddr(from);
        if (!onPacket) continue;
        if (!receiveHeader_) {
            onPacket(buffer, std::size_t(n), sender);
            continue;
        }
        // The rebuilt header carries the bound local address as destination, the sender as source
        // and the received type. Checksum and hops keep their defaults, 0xFFFF and 0.
        IpxHeader h;
        h.packetType = from.sipx_type;
        h.destination = local_;
        h.source = sender;
        const QByteArray whole = encodeIpxPacket(h, buffer, std::size_t(n));
        onPacket(whole.constData(), std::size_t(whole.size()), sender);
    }
}

} // namespace ipx
