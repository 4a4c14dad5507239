/*
 * Carries IPX over UDP broadcast. Each endpoint binds the same UDP port on all addresses, and send
 * wraps the data in a 30-byte IPX header and broadcasts it. readAll passes each datagram to take,
 * which decodes the header and filters it by socket, network, node, sender and type before
 * onPacket. IPX socket numbers live only in the headers, so many endpoints share one UDP port.
 * localIpxNode picks the node number written into every header.
 */
#include "UdpIpxTransport.h"

#include "ESocketError.h"
#include "IpxHeader.h"

#include <QNetworkInterface>
#include <QSocketNotifier>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ipx {

UdpIpxTransport::UdpIpxTransport(std::uint16_t udpPort, const std::array<std::uint8_t, 6>& node)
    : udpPort_(udpPort) {
    local_.node = node;
}

UdpIpxTransport::~UdpIpxTransport() {
    *alive_ = false;
    close();
}

void UdpIpxTransport::open(std::uint16_t localSocket, const IpxOptions& options) {
    if (fd_ >= 0) return;
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw errnoError(errno);
    try {
        const int one = 1;
        // Every endpoint of the LAN's IPX shares the port; the broadcasts
        // reach each of them.
        if (::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) < 0 ||
            ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) < 0)
            throw errnoError(errno);
        // The result is not checked: the kernel may cap the request, and the socket works either
        // way.
        const int buffer = 4 * 1024 * 1024; // a whole frame of chunks arrives at once
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        sockaddr_in s{};
        s.sin_family = AF_INET;
        s.sin_port = htons(udpPort_);
        s.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&s), sizeof s) < 0) throw errnoError(errno);
    } catch (...) {
        close();
        throw;
    }
    // The IPX socket number is only recorded, for the headers and for take's destination check.
    local_.socket = localSocket;
    // Here these only store values, so they run outside the try.
    applySendPacketType(options.sendPacketType);
    applyPacketTypeFilter(options.packetTypeFiltered, options.packetTypeFilter);
    applyAllowBroadcast(options.allowSendBroadcast);
    applyReceiveHeader(options.receiveHeader);
    read_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
    QObject::connect(read_, &QSocketNotifier::activated, [this] { readAll(); });
    write_ = new QSocketNotifier(fd_, QSocketNotifier::Write);
    QObject::connect(write_, &QSocketNotifier::activated, [this] {
        write_->setEnabled(false);
        if (onWritable) onWritable();
    });
}

void UdpIpxTransport::close() {
    delete read_;
    delete write_;
    read_ = write_ = nullptr;
    if (fd_ >= 0) {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) < 0 && errno != EINTR) throw errnoError(errno);
    }
}

void UdpIpxTransport::applyPacketTypeFilter(bool on, std::uint32_t type) {
    filter_ = on;
    filterType_ = type;
}

// The tunnel cannot reach one node by its IPX number: every packet is a LAN
// broadcast, and the receivers pick theirs by the header.
void UdpIpxTransport::send(const IpxAddress& to, const char* data, std::size_t size) {
    // fd_ is read once into a local, so the check and the sendto use the same descriptor.
    const int fd = fd_;
    if (fd < 0) throw ESocketError(socketErrorText(10038), 10038);
    // Sending to the broadcast node with broadcast off fails with EACCES, as a kernel socket
    // without SO_BROADCAST would.
    if (to.node == kBroadcastNode && !allowBroadcast_) throw errnoError(EACCES);
    IpxHeader h;
    h.packetType = std::uint8_t(sendType_.load());
    h.destination = to;
    h.source = local_;
    const QByteArray packet = encodeIpxPacket(h, data, size);
    // Only data over 65505 bytes makes encoding return empty, and that is reported as EMSGSIZE.
    if (packet.isEmpty()) throw errnoError(EMSGSIZE);
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_port = htons(udpPort_);
    s.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    if (::sendto(fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<sockaddr*>(&s),
                 sizeof s) < 0)
        throw errnoError(errno);
}

void UdpIpxTransport::readAll() {
    // 4096 bytes of data plus room for the header.
    char buffer[4096 + kIpxHeaderSize];
    const std::shared_ptr<bool> alive = alive_; // an event may close and destroy us
    // Bounded, so a flood cannot hold the loop; the notifier fires again.
    for (int k = 0; k < 256 && fd_ >= 0; ++k) {
        // MSG_TRUNC makes recv return the real datagram length even past the buffer, so an
        // oversize datagram can be seen: a 5000-byte one returns 5000, which is more than 4126,
        // and is counted.
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_TRUNC);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            if (onError) onError(1, winsockCodeForErrno(errno));
            return;
        }
        if (std::size_t(n) > sizeof buffer) { // longer than any IPX packet we take
            ++drops_.badLength;
            continue;
        }
        take(buffer, std::size_t(n));
        // take may run onPacket, which can destroy this endpoint. alive is a copied shared_ptr, so
        // this check stays valid.
        if (!*alive) return;
    }
}

void UdpIpxTransport::take(const char* data, std::size_t size) {
    IpxHeader h;
    switch (decodeIpxPacket(data, size, h)) {
    case IpxParse::Short:
        ++drops_.shortPacket;
        return;
    case IpxParse::LengthMismatch:
        ++drops_.badLength;
        return;
    case IpxParse::BadChecksum:
        ++drops_.badChecksum;
        return;
    case IpxParse::Ok:
        break;
    }
    const IpxAddress& d = h.destination;
    // An all-zero network means the local network in IPX addressing, so it is accepted alongside
    // our own number.
    const bool ourNet = d.network == std::array<std::uint8_t, 4>{} || d.network == local_.network;
    const bool ourNode = d.node == kBroadcastNode || d.node == local_.node;
    if (d.socket != local_.socket || !ourNet || !ourNode) {
        ++drops_.notForUs;
        return;
    }
    // Broadcasts come back to their sender through the shared port. Any packet carrying this
    // machine's node is dropped, including those from other local endpoints.
    if (h.source.node == local_.node) {
        ++drops_.fromSelf;
        return;
    }
    if (filter_ && h.packetType != filterType_) {
        ++drops_.wrongType;
        return;
    }
    if (!onPacket) return;
    // With receiveHeader on, the whole datagram, header included, is passed; otherwise only the
    // data after the 30 header bytes.
    if (receiveHeader_)
        onPacket(data, size, h.source);
    else
        onPacket(data + kIpxHeaderSize, size - kIpxHeaderSize, h.source);
}

// Scans the interfaces in Qt's order for the first one that is up, not loopback, and has a nonzero
// 6-byte MAC and an IPv4 address.
std::array<std::uint8_t, 6> localIpxNode(QString* why) {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto flags = i.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack)) continue;
        const QByteArray mac = QByteArray::fromHex(i.hardwareAddress().toLatin1().replace(':', ""));
        if (mac.size() != 6 || mac == QByteArray(6, '\0')) continue;
        bool hasIpv4 = false;
        for (const QNetworkAddressEntry& e : i.addressEntries())
            hasIpv4 = hasIpv4 || e.ip().protocol() == QAbstractSocket::IPv4Protocol;
        if (!hasIpv4) continue;
        std::array<std::uint8_t, 6> node{};
        std::copy(mac.begin(), mac.end(), node.begin());
        if (why) *why = QStringLiteral("MAC of %1").arg(i.name());
        return node;
    }
    quint32 ip = 0x7F000001;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
            ip = a.toIPv4Address();
            break;
        }
    if (why) *why = QStringLiteral("no LAN card: 02:00 and %1").arg(QHostAddress(ip).toString());
    return {
        0x02, 0x00, std::uint8_t(ip >> 24), std::uint8_t(ip >> 16), std::uint8_t(ip >> 8), std::uint8_t(ip)};
}

} // namespace ipx
