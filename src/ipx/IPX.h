#pragma once
// The IPX datagram component: one IPX socket with its published properties,
// events delivered from the Qt main loop, and the options applied at once
// while open. Under it runs the kernel's IPX where there is one, else IPX
// carried in UDP (see IpxNetwork). Main thread, except SendPacket, which a
// capture thread may call while the socket is open and no property changes.
// Errors throw ESocketError.
#include "ESocketError.h"
#include "IpxAddress.h"
#include "IpxTransport.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace ipx {

class UdpIpxTransport;

// Which transport the components open, chosen once for the program.
struct IpxNetwork {
    enum Mode { Auto, Native, Udp };
    Mode mode = Auto;
    std::uint16_t udpPort = 8213;
    bool nodeGiven = false; // else the LAN card's MAC
    std::array<std::uint8_t, 6> node{};
};

class IPX : public QObject {
    Q_OBJECT
public:
    // Create: the defaults below. Linux needs no socket library start-up.
    explicit IPX(QObject* parent = nullptr);
    // Destroy: Close, ignoring its error.
    ~IPX() override;

    void setNetwork(const IpxNetwork& network) { network_ = network; }

    void Open();
    void Close();
    void SendPacket(const char* data, int length);
    void SendPacket(const QByteArray& data) { SendPacket(data.constData(), int(data.size())); }
    bool isOpen() const { return transport_ && transport_->isOpen(); }

    // Published properties, in their order.
    bool AllowSendBroadcast() const { return options_.allowSendBroadcast; }
    void setAllowSendBroadcast(bool on);
    bool ReceiveHeader() const { return options_.receiveHeader; }
    void setReceiveHeader(bool on);
    bool Linger() const { return linger_; }
    void setLinger(bool on) { linger_ = on && lingerTimeout_ != 0; }
    std::uint16_t LingerTimeout() const { return lingerTimeout_; }
    void setLingerTimeout(std::uint16_t t);
    std::uint16_t LocalSocketNumber() const { return localSocket_; }
    void setLocalSocketNumber(std::uint16_t n) { localSocket_ = n; }
    QByteArray RemoteNetworkNumber() const;
    void setRemoteNetworkNumber(const QByteArray& text);
    QByteArray RemoteNodeNumber() const;
    void setRemoteNodeNumber(const QByteArray& text);
    std::uint16_t RemoteSocketNumber() const { return remote_.socket; }
    void setRemoteSocketNumber(std::uint16_t n) { remote_.socket = n; }
    bool PacketTypeFiltered() const { return options_.packetTypeFiltered; }
    void setPacketTypeFiltered(bool on);
    std::uint32_t PacketTypeFilter() const { return options_.packetTypeFilter; }
    void setPacketTypeFilter(std::uint32_t type);
    std::uint32_t SendPacketType() const { return options_.sendPacketType; }
    void setSendPacketType(std::uint32_t type);

    // Events; each may stay empty.
    std::function<void(IPX* sender, const char* buffer, int length, const IpxAddress& from, int fromLength)>
        OnReceiveData;
    std::function<void(IPX* sender)> OnSendDataEmpty;
    std::function<void(IPX* sender, int eventWord, int errorCode, const QString& errorMsg)> OnErrorHappened;

    // The local network and node numbers learnt at Open.
    IpxAddress localAddress() const { return local_; }
    const IpxAddress& destination() const { return remote_; }
    // After Open: the transport that runs and why ("IPX in UDP port 8213:
    // the kernel has no IPX"); empty before.
    QString transportDescription() const { return description_; }
    // The UDP transport while it runs (its drop counts), else null.
    const UdpIpxTransport* udpTransport() const;

private:
    std::unique_ptr<IpxTransport> makeTransport();
    template <typename F> void applyNow(F&& apply);

    IpxNetwork network_;
    IpxOptions options_;
    bool linger_ = false;
    std::uint16_t lingerTimeout_ = 0;
    std::uint16_t localSocket_ = 22136;
    IpxAddress remote_;
    IpxAddress local_;
    std::unique_ptr<IpxTransport> transport_;
    QString description_;
};

} // namespace ipx
