#pragma once
// The IPX side of the simulated agents, over IPX carried in UDP: one ear on
// the tunnel's port for the whole lab hands every packet to each powered-on
// agent's SimIpxAgent, which reacts to the words on socket 22136 ("种子" with
// its name makes it the seed, "屏广" starts receiving, "坐标" a frame header,
// "单帧" the frame end, "停广" the stop), takes frame chunks on 22137 and the
// voice on 22138. As the seed it reports on 22139 from its own node (its MAC).
// Main thread only.
#include "SimScreen.h"
#include "ipx/IpxAddress.h"

#include <QByteArray>
#include <QObject>
#include <functional>

class QUdpSocket;

class SimIpxAgent : public QObject {
    Q_OBJECT
public:
    // send: one IPX packet (data, destination socket) from this agent's node.
    SimIpxAgent(QByteArray computerName, std::function<void(const QByteArray&, std::uint16_t)> send,
                QObject* parent = nullptr);

    void onPacket(std::uint16_t socket, const QByteArray& data);

    SimScreen& screen() { return *screen_; }
    // Seeds by the name in "种子"; forcing makes it answer whatever the name.
    bool forceSeed = false;
    static constexpr qsizetype MaxHeard = 11025 * 60;
    QByteArray heard; // IPX voice, 8-bit PCM as it came
    qint64 voiceDatagrams = 0;
    qint64 pointerReports = 0;
    qint64 words = 0;
    QByteArray lastPointer;

private:
    QByteArray name_;
    std::function<void(const QByteArray&, std::uint16_t)> send_;
    SimScreen* screen_;
};

class SimIpxEar : public QObject {
    Q_OBJECT
public:
    explicit SimIpxEar(quint16 port, QObject* parent = nullptr);
    bool open(QString* error);
    // Sends data to socket `socket` of every node, from `node`.
    void send(const std::array<std::uint8_t, 6>& node, std::uint16_t fromSocket, std::uint16_t socket,
              const QByteArray& data);
    // Every packet taken, with its destination socket.
    std::function<void(std::uint16_t socket, const ipx::IpxAddress& from, const QByteArray& data)> onPacket;
    qint64 dropped = 0;

private:
    void drain();
    quint16 port_;
    QUdpSocket* socket_ = nullptr;
};
