/*
 * Wraps one IPX socket behind an IpxTransport chosen at Open from the program-wide IpxNetwork:
 * either the kernel's IPX or IPX carried in UDP. Setters store into options_ and, while the socket
 * is open, also push the change through applyNow. options_ is handed whole to the transport at the
 * next Open. The transport's packet, writable and error callbacks are forwarded to the public On*
 * events, and Close detaches them before the transport goes away.
 */
#include "IPX.h"

#include "NativeIpxTransport.h"
#include "UdpIpxTransport.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ipx {

// The remote starts as the broadcast node on socket 22136, the same number localSocket_ defaults
// to.
IPX::IPX(QObject* parent) : QObject(parent) {
    remote_.node = kBroadcastNode;
    remote_.socket = 22136;
}

IPX::~IPX() {
    try {
        Close();
    } catch (const ESocketError&) {
    }
}

std::unique_ptr<IpxTransport> IPX::makeTransport() {
    auto udp = [this](const QString& why) {
        QString nodeWhy = QStringLiteral("given");
        // localIpxNode writes its reason into nodeWhy; a given node keeps the word "given".
        const auto node = network_.nodeGiven ? network_.node : localIpxNode(&nodeWhy);
        description_ = QStringLiteral("IPX in UDP port %1 (%2; node %3, %4)")
                           .arg(network_.udpPort)
                           .arg(why, QString::fromLatin1(textFromBytes(node.data(), 6)), nodeWhy);
        return std::unique_ptr<IpxTransport>(new UdpIpxTransport(network_.udpPort, node));
    };
    // Udp and Native are forced with no fallback, so a failing native open throws out of Open.
    // Only Auto probes the kernel.
    switch (network_.mode) {
    case IpxNetwork::Udp:
        return udp(QStringLiteral("chosen"));
    case IpxNetwork::Native:
        description_ = QStringLiteral("kernel IPX");
        return std::make_unique<NativeIpxTransport>();
    case IpxNetwork::Auto:
        break;
    }
    if (NativeIpxTransport::available()) {
        description_ = QStringLiteral("kernel IPX");
        return std::make_unique<NativeIpxTransport>();
    }
    // errno is read straight after the failed probe, so its reason is the one quoted in the
    // description.
    const int error = errno;
    return udp(QStringLiteral("the kernel has no IPX: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
}

void IPX::Open() {
    // A second Open on an open socket keeps the running transport and its settings.
    if (isOpen()) return;
    transport_ = makeTransport();
    transport_->onPacket = [this](const char* data, std::size_t size, const IpxAddress& from) {
        if (OnReceiveData) OnReceiveData(this, data, int(size), from, kIpxAddressLength);
    };
    transport_->onWritable = [this] {
        if (OnSendDataEmpty) OnSendDataEmpty(this);
    };
    transport_->onError = [this](int event, int code) {
        if (OnErrorHappened) OnErrorHappened(this, event, code, socketErrorText(code));
    };
    // A failed open drops the transport, so isOpen stays false and the next Open builds a fresh
    // one.
    try {
        transport_->open(localSocket_, options_);
    } catch (...) {
        transport_.reset();
        throw;
    }
    local_ = transport_->localAddress();
}

void IPX::Close() {
    if (!transport_) return;
    // The handle is gone afterwards whatever the close says.
    std::unique_ptr<IpxTransport> t = std::move(transport_);
    // The callbacks are cleared before close(), so nothing the close triggers reaches the events.
    t->onPacket = nullptr;
    t->onWritable = nullptr;
    t->onError = nullptr;
    t->close();
}

void IPX::SendPacket(const char* data, int length) {
    // Sending needs an open transport; otherwise it throws code 10038, "The descriptor is not a
    // socket". A negative length is sent as zero bytes.
    if (!transport_ || !transport_->isOpen()) throw ESocketError(socketErrorText(10038), 10038);
    transport_->send(remote_, data, std::size_t(std::max(length, 0)));
}

template <typename F> void IPX::applyNow(F&& apply) {
    // While the socket is closed, a change lives only in options_ and reaches the transport at the
    // next Open.
    if (isOpen()) apply(*transport_);
}

void IPX::setAllowSendBroadcast(bool on) {
    options_.allowSendBroadcast = on;
    applyNow([on](IpxTransport& t) { t.applyAllowBroadcast(on); });
}

void IPX::setReceiveHeader(bool on) {
    options_.receiveHeader = on;
    applyNow([on](IpxTransport& t) { t.applyReceiveHeader(on); });
}

void IPX::setLingerTimeout(std::uint16_t t) {
    lingerTimeout_ = t;
    // A zero timeout forces Linger off, and setLinger also refuses to turn it on, so Linger being
    // true implies a nonzero timeout.
    if (t == 0) linger_ = false;
}

QByteArray IPX::RemoteNetworkNumber() const {
    return textFromBytes(remote_.network.data(), 4);
}

void IPX::setRemoteNetworkNumber(const QByteArray& text) {
    bytesFromText(text, remote_.network.data(), 4);
}

QByteArray IPX::RemoteNodeNumber() const {
    return textFromBytes(remote_.node.data(), 6);
}

void IPX::setRemoteNodeNumber(const QByteArray& text) {
    bytesFromText(text, remote_.node.data(), 6);
}

void IPX::setPacketTypeFiltered(bool on) {
    options_.packetTypeFiltered = on;
    applyNow([this](IpxTransport& t) {
        // Both filter fields are read when the lambda runs, so the transport always receives the
        // pair together.
        t.applyPacketTypeFilter(options_.packetTypeFiltered, options_.packetTypeFilter);
    });
}

void IPX::setPacketTypeFilter(std::uint32_t type) {
    options_.packetTypeFilter = type;
    applyNow([this](IpxTransport& t) {
        t.applyPacketTypeFilter(options_.packetTypeFiltered, options_.packetTypeFilter);
    });
}

void IPX::setSendPacketType(std::uint32_t type) {
    options_.sendPacketType = type;
    applyNow([type](IpxTransport& t) { t.applySendPacketType(type); });
}

const UdpIpxTransport* IPX::udpTransport() const {
    // Returns null when the socket is closed or when the kernel transport runs.
    return dynamic_cast<const UdpIpxTransport*>(transport_.get());
}

} // namespace ipx
