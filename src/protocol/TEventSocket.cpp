#include "TEventSocket.h"

#include "base/TeacherError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {
int errorCode(QAbstractSocket* s) {
    return int(s->error()) + 1;
}
constexpr int MaxDatagram = 65507;

// Hands a closed link's socket over to the loop until the bytes already
// accepted have left and the peer has seen the end. Closing at once would
// lose them: Qt drops its buffer, and the kernel answers a close with unread
// bytes in the receive queue by a reset that discards its own send queue.
void lingerThenDelete(QTcpSocket* s) {
    s->setParent(nullptr);
    s->flush();
    if (s->state() != QAbstractSocket::ConnectedState) {
        s->abort();
        s->deleteLater();
        return;
    }
    auto finish = [s] {
        s->disconnect();
        s->abort();
        s->deleteLater();
    };
    auto endWhenWritten = [s] {
        if (s->bytesToWrite() == 0) ::shutdown(int(s->socketDescriptor()), SHUT_WR);
    };
    // Given up on a peer that stopped reading: a reset, so that it cannot
    // take the cut-off stream for a whole one.
    auto cutOff = [s, finish] {
        const int fd = int(s->socketDescriptor());
        int unsent = 0;
        if (fd >= 0 && (s->bytesToWrite() > 0 || (::ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent > 0))) {
            const linger reset{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        finish();
    };
    QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
    QObject::connect(s, &QTcpSocket::bytesWritten, s, endWhenWritten);
    QObject::connect(s, &QTcpSocket::disconnected, s, finish, Qt::QueuedConnection);
    QObject::connect(s, &QAbstractSocket::errorOccurred, s, finish, Qt::QueuedConnection);
    QTimer::singleShot(TEventSocket::LingerLimitMs, s, cutOff);
    endWhenWritten();
}

// The agents' fixed ports below 1024 (555, 518, 999) need root or a lowered
// bound for unprivileged ports; say how, not only "access denied".
QString privilegedPortHint(QAbstractSocket* s, quint16 port) {
    if (s->error() != QAbstractSocket::SocketAccessError || port == 0 || port >= 1024) return {};
    return QStringLiteral(" (port %1 needs root, or: sysctl net.ipv4.ip_unprivileged_port_start=%1)")
        .arg(port);
}

// Up, running, not loopback, with an IPv4 address and the given capability.
QList<QNetworkInterface> lanInterfaces(QNetworkInterface::InterfaceFlag capability) {
    QList<QNetworkInterface> out;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        const auto f = i.flags();
        if (!(f & QNetworkInterface::IsUp) || !(f & QNetworkInterface::IsRunning) ||
            (f & QNetworkInterface::IsLoopBack) || !(f & capability))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                out << i;
                break;
            }
    }
    return out;
}

// A join without an interface needs a route to the group, which a lab LAN
// without a gateway lacks (the kernel answers ENODEV); then join on every LAN
// interface instead.
bool joinGroup(QUdpSocket* s, const QHostAddress& group) {
    if (s->joinMulticastGroup(group)) return true;
    bool joined = false;
    for (const QNetworkInterface& i : lanInterfaces(QNetworkInterface::CanMulticast))
        joined = s->joinMulticastGroup(group, i) || joined;
    return joined;
}
} // namespace

TEventSocket::TEventSocket(QObject* parent) : QObject(parent) {}

TEventSocket::~TEventSocket() {
    dropSocket();
}

bool TEventSocket::isUdp() const {
    return Proto.trimmed().compare(QLatin1String("udp"), Qt::CaseInsensitive) == 0;
}

void TEventSocket::fail(const char* operation, const QString& systemError) const {
    QString text =
        QStringLiteral("%1 (%2 %3:%4): %5").arg(QLatin1String(operation), Proto, Addr, Port, systemError);
    throw TeacherError(text.toStdString());
}

quint16 TEventSocket::parsePort(const QString& text, const char* operation) const {
    bool ok = false;
    uint v = text.trimmed().toUInt(&ok);
    if (!ok || v > 65535) fail(operation, QStringLiteral("invalid port \"%1\"").arg(text));
    return quint16(v);
}

QHostAddress TEventSocket::parseAddress(const QString& text, const char* operation) const {
    QHostAddress a;
    if (!a.setAddress(text.trimmed()) || a.protocol() != QAbstractSocket::IPv4Protocol)
        fail(operation, QStringLiteral("invalid IPv4 address \"%1\"").arg(text));
    return a;
}

bool TEventSocket::AllSent() const {
    if (tcp_) return tcp_->bytesToWrite() == 0;
    return udpQueue_.empty();
}

void TEventSocket::Connect() {
    if (state_ != wsClosed) fail("Connect", QStringLiteral("socket is already open"));
    if (!isUdp()) {
        if (Proto.trimmed().compare(QLatin1String("tcp"), Qt::CaseInsensitive) != 0)
            fail("Connect", QStringLiteral("unknown protocol"));
        QHostAddress peer = parseAddress(Addr, "Connect");
        quint16 port = parsePort(Port, "Connect");
        auto* s = new QTcpSocket(this);
        s->setReadBufferSize(ReadBufferLimit);
        tcp_ = s;
        state_ = wsConnecting;
        // Queued, so the outcome always arrives after Connect has returned.
        connect(
            s, &QTcpSocket::connected, this,
            [this, s] {
                if (s == tcp_) onTcpConnected();
            },
            Qt::QueuedConnection);
        connect(
            s, &QAbstractSocket::errorOccurred, this,
            [this, s] {
                if (s == tcp_) onTcpError();
            },
            Qt::QueuedConnection);
        connect(
            s, &QTcpSocket::disconnected, this,
            [this, s] {
                if (s == tcp_) finishClose(0);
            },
            Qt::QueuedConnection);
        connect(s, &QTcpSocket::readyRead, this, [this, s] {
            if (s == tcp_) onReadyRead();
        });
        s->connectToHost(peer, port);
        if (s->state() == QAbstractSocket::UnconnectedState) {
            // Failed inside the call (no route, a broadcast or group address):
            // that is an immediate failure, raised like invalid settings.
            const QString err = s->errorString();
            state_ = wsClosed;
            dropSocket();
            fail("Connect", err);
        }
        return;
    }
    QHostAddress dest = parseAddress(Addr, "Connect");
    quint16 port = parsePort(Port, "Connect");
    QHostAddress local = parseAddress(LocalAddr.isEmpty() ? QStringLiteral("0.0.0.0") : LocalAddr, "Connect");
    quint16 lport = parsePort(LocalPort.isEmpty() ? QStringLiteral("0") : LocalPort, "Connect");
    auto* s = new QUdpSocket(this);
    auto mode = ReuseAddr ? (QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)
                          : QAbstractSocket::BindMode(QAbstractSocket::DefaultForPlatform);
    if (!s->bind(local, lport, mode)) {
        QString err = s->errorString() + privilegedPortHint(s, lport);
        delete s;
        fail("Connect", err);
    }
    // Options only stick after bind.
    if (MultiCast || dest.isMulticast())
        s->setSocketOption(QAbstractSocket::MulticastTtlOption, MultiCastIpTTL);
    udp_ = s;
    udpDest_ = dest;
    udpPort_ = port;
    connect(s, &QUdpSocket::readyRead, this, [this, s] {
        if (s == udp_) onReadyRead();
    });
    state_ = wsConnected;
    emit OnSessionConnected(this, 0);
}

void TEventSocket::Listen() {
    if (state_ != wsClosed) fail("Listen", QStringLiteral("socket is already open"));
    if (!isUdp()) fail("Listen", QStringLiteral("only UDP listeners are supported"));
    QHostAddress local = parseAddress(Addr, "Listen");
    quint16 port = parsePort(Port, "Listen");
    QHostAddress group;
    if (MultiCast) {
        group = parseAddress(MultiCastAddrStr, "Listen");
        if (!group.isMulticast())
            fail("Listen", QStringLiteral("not a multicast group \"%1\"").arg(MultiCastAddrStr));
    }
    auto* s = new QUdpSocket(this);
    auto mode = ReuseAddr ? (QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)
                          : QAbstractSocket::BindMode(QAbstractSocket::DefaultForPlatform);
    if (!s->bind(local, port, mode)) {
        QString err = s->errorString() + privilegedPortHint(s, port);
        delete s;
        fail("Listen", err);
    }
    if (MultiCast && !joinGroup(s, group)) {
        QString err = s->errorString();
        delete s;
        fail("Listen", QStringLiteral("joining %1: %2").arg(MultiCastAddrStr, err));
    }
    s->setSocketOption(QAbstractSocket::MulticastTtlOption, MultiCastIpTTL);
    udp_ = s;
    udpPort_ = 0;
    connect(s, &QUdpSocket::readyRead, this, [this, s] {
        if (s == udp_) onReadyRead();
    });
    state_ = wsConnected;
    emit OnSessionConnected(this, 0);
}

void TEventSocket::dropSocket(bool keepAccepted) {
    if (tcp_ && keepAccepted) {
        tcp_->disconnect(this);
        lingerThenDelete(tcp_);
        tcp_ = nullptr;
    }
    if (udp_ && keepAccepted && !udpQueue_.empty()) {
        // Datagrams wait only for room in the kernel's buffer: a short, bounded try.
        QDeadlineTimer deadline(100);
        while (!udpQueue_.empty() && !deadline.hasExpired()) {
            try {
                if (!pumpUdpQueue("Close")) QThread::msleep(1);
            } catch (const TeacherError&) {
                break;
            }
        }
    }
    if (tcp_) {
        tcp_->disconnect(this);
        tcp_->abort();
        tcp_->deleteLater();
        tcp_ = nullptr;
    }
    if (udp_) {
        udp_->disconnect(this);
        udp_->close();
        udp_->deleteLater();
        udp_ = nullptr;
    }
    udpQueue_.clear();
    dataCheckPending_ = false;
    lanScanned_ = false;
    perInterface_ = false;
    lanIndexes_.clear();
}

void TEventSocket::finishClose(int error, bool keepAccepted) {
    if (state_ == wsClosed) return;
    state_ = wsClosed;
    dropSocket(keepAccepted);
    emit OnSessionClosed(this, error);
}

void TEventSocket::Close() {
    if (state_ == wsClosed) {
        dropSocket();
        return;
    }
    finishClose(0, true);
}

void TEventSocket::CloseLater() {
    if (closing_) return;
    closing_ = true;
    QTimer::singleShot(0, this, [this] {
        closing_ = false;
        Close();
    });
}

void TEventSocket::onTcpConnected() {
    if (state_ != wsConnecting) return;
    // A short envelope must not wait in the kernel for the previous one's
    // acknowledgement, or two would leave in one segment.
    tcp_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    state_ = wsConnected;
    emit OnSessionConnected(this, 0);
}

void TEventSocket::onTcpError() {
    int code = errorCode(tcp_);
    if (state_ == wsConnecting) {
        QTcpSocket* s = tcp_;
        emit OnSessionConnected(this, code);
        // The handler may have closed or reopened the socket already.
        if (tcp_ == s) finishClose(code);
        return;
    }
    finishClose(code);
}

void TEventSocket::onReadyRead() {
    if (state_ != wsConnected) return;
    const quint64 before = reads_;
    emit OnDataAvailable(this, 0);
    // A handler that took nothing (a picture transfer reading another link)
    // would get the same bytes straight back: ask again a little later
    // instead of spinning the loop.
    scheduleDataCheck(reads_ == before ? IdleRecheckMs : 0);
}

void TEventSocket::scheduleDataCheck(int delayMs) {
    if (dataCheckPending_) return;
    bool more = (tcp_ && tcp_->bytesAvailable() > 0) || (udp_ && udp_->hasPendingDatagrams());
    if (!more || state_ != wsConnected) return;
    // Unread bytes remain: report them again from the loop, like a level-triggered notifier.
    dataCheckPending_ = true;
    QTimer::singleShot(delayMs, this, [this] {
        if (!dataCheckPending_) return;
        dataCheckPending_ = false;
        bool still = (tcp_ && tcp_->bytesAvailable() > 0) || (udp_ && udp_->hasPendingDatagrams());
        if (still) onReadyRead();
    });
}

bool TEventSocket::pumpUdpQueue(const char* operation) {
    while (!udpQueue_.empty() && udp_) {
        // Once the routed send was refused, go per interface straight away
        // rather than failing a system call for every datagram.
        qint64 n = perInterface_ ? -1 : udp_->writeDatagram(udpQueue_.front(), udpDest_, udpPort_);
        if (n < 0 && (perInterface_ || udp_->error() != QAbstractSocket::TemporaryError)) {
            n = sendPerInterface(udpQueue_.front());
            perInterface_ = n >= 0;
        }
        if (n >= 0) {
            udpQueue_.pop_front();
            continue;
        }
        if (udp_->error() == QAbstractSocket::TemporaryError) {
            QTimer::singleShot(1, this, [this] {
                try {
                    pumpUdpQueue("Send");
                } catch (const TeacherError&) {
                    // Reported on the next Send; the queue is already dropped.
                }
            });
            return false;
        }
        QString err = udp_->errorString();
        udpQueue_.clear();
        fail(operation, err);
    }
    return true;
}

qint64 TEventSocket::sendPerInterface(const QByteArray& datagram) {
    // Without a route (a LAN with no gateway) a broadcast or group datagram
    // is refused (ENETUNREACH); naming the interface needs no route.
    const bool broadcast = udpDest_ == QHostAddress(QHostAddress::Broadcast);
    if (!broadcast && !udpDest_.isMulticast()) return -1;
    if (!lanScanned_) {
        lanScanned_ = true;
        for (const QNetworkInterface& i :
             lanInterfaces(broadcast ? QNetworkInterface::CanBroadcast : QNetworkInterface::CanMulticast))
            lanIndexes_ << uint(i.index());
    }
    qint64 sent = -1;
    for (uint index : std::as_const(lanIndexes_)) {
        QNetworkDatagram d(datagram, udpDest_, udpPort_);
        d.setInterfaceIndex(index);
        if (udp_->writeDatagram(d) >= 0) sent = datagram.size();
    }
    return sent;
}

qint64 TEventSocket::Send(const char* data, qint64 length) {
    if (state_ != wsConnected) fail("Send", QStringLiteral("not connected"));
    if (length <= 0) return 0;
    if (tcp_) {
        qint64 n = tcp_->write(data, length);
        // Straight to the kernel: an agent takes each read as one message, so
        // bytes left for the loop would leave glued to the next send. What the
        // kernel cannot take yet stays queued, in order, for the loop.
        if (n >= 0) tcp_->flush();
        if (n < 0 || tcp_->state() != QAbstractSocket::ConnectedState) {
            finishClose(errorCode(tcp_));
            return -1;
        }
        return n;
    }
    if (!udp_) fail("Send", QStringLiteral("not connected"));
    if (udpPort_ == 0) fail("Send", QStringLiteral("a listener has no destination"));
    qint64 block = std::clamp<qint64>(SendBlockSize, 1, MaxDatagram);
    for (qint64 off = 0; off < length; off += block)
        udpQueue_.emplace_back(data + off, int(std::min(block, length - off)));
    pumpUdpQueue("Send");
    return length;
}

qint64 TEventSocket::SendText(const QByteArray& text) {
    if (text.isEmpty()) return 0;
    return Send(text);
}

QByteArray TEventSocket::ReceiveText() {
    ++reads_;
    if (tcp_) {
        if (tcp_->bytesAvailable() > 0) return tcp_->readAll();
        return tcp_->read(255);
    }
    if (!udp_) return {};
    // With nothing reported pending, still ask for up to 255 bytes: the read
    // is also what re-arms the socket's read notification.
    const qint64 size = udp_->hasPendingDatagrams() ? udp_->pendingDatagramSize() : 255;
    QByteArray buf(int(std::clamp<qint64>(size, 0, MaxDatagram)), Qt::Uninitialized);
    QHostAddress from;
    const qint64 n = udp_->readDatagram(buf.data(), buf.size(), &from);
    keepSender(n, from);
    buf.resize(int(std::max<qint64>(n, 0)));
    return buf;
}

quint16 TEventSocket::localPort() const {
    if (tcp_) return tcp_->localPort();
    return udp_ ? udp_->localPort() : 0;
}

// A read that found no datagram names no sender: the last one stays, as
// handlers that read more than once ask for it after the last read.
void TEventSocket::keepSender(qint64 n, const QHostAddress& from) {
    if (n >= 0 && !from.isNull()) lastSender_ = from;
}

qint64 TEventSocket::ReceiveBytes(char* buffer, qint64 size) {
    ++reads_;
    if (size <= 0) return 0;
    qint64 n = 0;
    if (tcp_) {
        n = tcp_->read(buffer, size);
    } else if (udp_) {
        // Read even when nothing is reported pending: the read is what
        // re-arms the read notification (a spurious event left it off, and
        // the next datagram then went unannounced).
        QHostAddress from;
        n = udp_->readDatagram(buffer, size, &from);
        keepSender(n, from);
    }
    return std::max<qint64>(n, 0);
}

bool TEventSocket::FlushQueue(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!AllSent() && state_ == wsConnected && !deadline.hasExpired()) {
        QEventLoop loop;
        QTimer tick;
        tick.setSingleShot(true);
        connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (tcp_) {
            connect(tcp_, &QTcpSocket::bytesWritten, &loop, &QEventLoop::quit);
            tcp_->flush();
        } else if (udp_) {
            try {
                pumpUdpQueue("FlushQueue");
            } catch (const TeacherError&) {
                return false;
            }
        }
        connect(this, &TEventSocket::OnSessionClosed, &loop, &QEventLoop::quit);
        if (AllSent() || state_ != wsConnected) break;
        tick.start(std::clamp<qint64>(deadline.remainingTime(), 0, 10));
        loop.exec();
    }
    return AllSent();
}
