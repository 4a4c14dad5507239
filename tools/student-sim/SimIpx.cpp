/*
 * Connects simulated agents to IPX carried in UDP. SimIpxEar binds the shared tunnel port, strips
 * and checks each IPX header, and hands the payload with its destination socket to its onPacket
 * callback. SimIpxAgent sorts those packets by socket: command words on 22136 steer its SimScreen,
 * frame chunks on 22137 go straight to the screen, and voice on 22138 is only counted and kept up
 * to a cap. Screen reports leave through the send callback on socket 22139.
 */
#include "SimIpx.h"

#include "ipx/IpxHeader.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QVariant>

namespace W = CommandWords;
using CommandEnvelope::build;

SimIpxAgent::SimIpxAgent(QByteArray computerName, std::function<void(const QByteArray&, std::uint16_t)> send,
                         QObject* parent)
    : QObject(parent), name_(std::move(computerName)), send_(std::move(send)),
      screen_(new SimScreen(
          [this](const QByteArray& report) {
              // The lambda returns true whether or not the packet went anywhere, so SimScreen
              // always sees its reports as sent.
              send_(report, 22139);
              return true;
          },
          this)) {}

void SimIpxAgent::onPacket(std::uint16_t socket, const QByteArray& data) {
    if (socket == 22137) return screen_->feedChunk(data);
    if (socket == 22138) {
        ++voiceDatagrams;
        // left() trims the new data to the room that is left, so heard stops at MaxHeard (11025 *
        // 60 bytes) while voiceDatagrams keeps counting every packet.
        if (heard.size() < MaxHeard) heard += data.left(MaxHeard - heard.size());
        return;
    }
    if (socket != 22136) return;
    // Only 22136 carries command envelopes. A packet with no body is ignored and does not count in
    // words.
    const QByteArray body = CommandEnvelope::body(data);
    if (body.isEmpty()) return;
    ++words;
    if (body.startsWith(W::Seed())) {
        // The name after the word must equal this agent's computer name exactly; forceSeed makes
        // every "种子" turn the seed on.
        screen_->setSeed(forceSeed || body.mid(W::Seed().size()) == name_);
    } else if (body == W::ScreenToAll()) {
        // The seed flag is read before receiveFed and set again after it, so a seed chosen before
        // the broadcast starts survives whatever receiveFed does to it.
        const bool seed = screen_->seed();
        screen_->receiveFed();
        screen_->setSeed(seed || forceSeed);
    } else if (body.startsWith(W::Coordinates())) {
        screen_->feedHeader(body.mid(W::Coordinates().size()));
    } else if (body == W::SingleFrame()) {
        screen_->frameEnd();
    } else if (body.startsWith(W::Pointer())) {
        ++pointerReports;
        lastPointer = body.mid(W::Pointer().size());
    } else if (body == W::StopScreenToAll()) {
        screen_->stopReceiving();
    }
}

SimIpxEar::SimIpxEar(quint16 port, QObject* parent) : QObject(parent), port_(port) {}

bool SimIpxEar::open(QString* error) {
    socket_ = new QUdpSocket(this);
    if (!socket_->bind(QHostAddress::AnyIPv4, port_,
                       QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error = QStringLiteral("bind IPX port %1: %2").arg(port_).arg(socket_->errorString());
        return false;
    }
    // Asks for a 4 MiB receive buffer so bursts of chunks can queue while the main thread is busy;
    // the system may grant less.
    socket_->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(4 * 1024 * 1024));
    connect(socket_, &QUdpSocket::readyRead, this, &SimIpxEar::drain);
    return true;
}

void SimIpxEar::send(const std::array<std::uint8_t, 6>& node, std::uint16_t fromSocket, std::uint16_t socket,
                     const QByteArray& data) {
    // Calls made before open() succeeds send nothing.
    if (!socket_) return;
    ipx::IpxHeader h;
    h.destination.node = ipx::kBroadcastNode;
    h.destination.socket = socket;
    h.source.node = node;
    h.source.socket = fromSocket;
    socket_->writeDatagram(ipx::encodeIpxPacket(h, data.constData(), std::size_t(data.size())),
                           QHostAddress::Broadcast, port_);
}

void SimIpxEar::drain() {
    while (socket_->hasPendingDatagrams()) {
        // Reads at most 65536 bytes per datagram. A bad header or a packet type other than 4 only
        // raises dropped.
        const QByteArray d = socket_->receiveDatagram(65536).data();
        ipx::IpxHeader h;
        if (ipx::decodeIpxPacket(d.constData(), std::size_t(d.size()), h) != ipx::IpxParse::Ok ||
            h.packetType != 4) {
            ++dropped;
            continue;
        }
        // The payload starts after the fixed IPX header. With no onPacket set, good packets are
        // thrown away without being counted.
        if (onPacket) onPacket(h.destination.socket, h.source, d.mid(int(ipx::kIpxHeaderSize)));
    }
}
