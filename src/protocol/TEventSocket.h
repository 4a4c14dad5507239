#pragma once
// One network endpoint of the console: a non-blocking TCP client or UDP
// socket driven by the Qt main loop, configured through properties and
// reporting through four signals that always run on the main thread.
//
// Thread: main thread only. Ownership: the socket object owns its Qt socket;
// the caller owns the TEventSocket (usually as a QObject child).
// Errors: Connect, Listen and Send throw TeacherError whose text names the
// operation and the system error. Signals never throw into the loop: their
// receivers must guard themselves (runGuarded).
// Error codes passed to the signals: 0 = success, otherwise
// QAbstractSocket::SocketError + 1.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <deque>

class QTcpSocket;
class QUdpSocket;
class QAbstractSocket;

enum TSocketState {
    wsInvalidState,
    wsOpened,
    wsBound,
    wsConnecting,
    wsConnected,
    wsAccepting,
    wsListening,
    wsClosed
};

class TEventSocket : public QObject {
    Q_OBJECT
public:
    explicit TEventSocket(QObject* parent = nullptr);
    ~TEventSocket() override;

    // Properties; change them only while State is wsClosed.
    QString Proto = QStringLiteral("tcp"); // "tcp" or "udp"
    QString Addr = QStringLiteral("0.0.0.0");
    QString Port = QStringLiteral("0");
    QString LocalAddr = QStringLiteral("0.0.0.0");
    QString LocalPort = QStringLiteral("0");
    bool MultiCast = false;
    QString MultiCastAddrStr;
    int MultiCastIpTTL = 1;
    bool ReuseAddr = false;
    int SendBlockSize = 1460; // bytes per UDP datagram / send-queue block
    bool LineMode = false;    // kept for completeness; no line assembly is done
    int Tag = 0;

    TSocketState State() const { return state_; }
    // True when nothing handed to Send is still queued inside this object.
    bool AllSent() const;

    // TCP: start connecting to Addr:Port (result through OnSessionConnected);
    // throws, firing nothing, when the system refuses the attempt at once.
    // UDP: bind LocalAddr:LocalPort, fire OnSessionConnected(0) before returning.
    void Connect();
    // UDP only: bind Addr:Port (shared when ReuseAddr), join MultiCastAddrStr
    // when MultiCast, fire OnSessionConnected(0) before returning.
    void Listen();
    // Closes at once; OnSessionClosed fires (synchronously) if it was open.
    // Bytes Send accepted still leave (TCP: for up to a few seconds, from the
    // loop, then the peer sees the end), though the object is closed already.
    void Close();
    // Closes from the event loop shortly after, keeping sent bytes as Close does.
    void CloseLater();
    // Hands the bytes to the kernel before returning, so each send leaves on
    // its own; what the kernel cannot take yet follows from the loop, in order.
    // Returns the count accepted. Throws when not connected (nothing is queued).
    qint64 Send(const char* data, qint64 length);
    qint64 Send(const QByteArray& data) { return Send(data.constData(), data.size()); }
    // Send of exactly the text's bytes; an empty text sends nothing, never throws.
    qint64 SendText(const QByteArray& text);
    // Reads what is available now: TCP all buffered bytes, UDP one datagram.
    QByteArray ReceiveText();
    // Reads at most size available bytes into buffer; returns the count.
    qint64 ReceiveBytes(char* buffer, qint64 size);
    // Keeps sending while dispatching events until all is sent, the socket
    // closes or timeoutMs passes. Returns AllSent().
    bool FlushQueue(int timeoutMs = 5000);

    // Sender address of the last datagram read by ReceiveText (UDP).
    QHostAddress lastSender() const { return lastSender_; }
    // The local port the socket is bound to; 0 when it is not open.
    quint16 localPort() const;

    // Unread data kept at most this large on a TCP link; beyond it the link
    // stops reading from the network until the owner reads.
    static constexpr qint64 ReadBufferLimit = 8 * 1024 * 1024;
    // How long a closed link may go on sending what it had accepted to a
    // peer that reads slowly; then the peer is cut off with a reset.
    static inline int LingerLimitMs = 5000;

signals:
    void OnSessionConnected(TEventSocket* sender, int error);
    void OnSessionClosed(TEventSocket* sender, int error);
    // Fires again from the loop while unread bytes remain; when the handler
    // read nothing from this socket, only after IdleRecheckMs.
    void OnDataAvailable(TEventSocket* sender, int error);
    void OnDnsLookupDone(TEventSocket* sender, int error);

private:
    bool isUdp() const;
    quint16 parsePort(const QString& text, const char* operation) const;
    QHostAddress parseAddress(const QString& text, const char* operation) const;
    [[noreturn]] void fail(const char* operation, const QString& systemError) const;
    // keepAccepted: a local close still delivers what Send accepted.
    void finishClose(int error, bool keepAccepted = false);
    void onTcpConnected();
    void onTcpError();
    void onReadyRead();
    void scheduleDataCheck(int delayMs);
    bool pumpUdpQueue(const char* operation);
    qint64 sendPerInterface(const QByteArray& datagram);
    void dropSocket(bool keepAccepted = false);

    TSocketState state_ = wsClosed;
    QTcpSocket* tcp_ = nullptr;
    QUdpSocket* udp_ = nullptr;
    QHostAddress udpDest_;
    quint16 udpPort_ = 0;
    std::deque<QByteArray> udpQueue_;
    QHostAddress lastSender_;
    void keepSender(qint64 n, const QHostAddress& from);
    bool dataCheckPending_ = false;
    quint64 reads_ = 0;                      // ReceiveText/ReceiveBytes calls so far
    static constexpr int IdleRecheckMs = 10; // unread data nobody took: report it again after this
    bool closing_ = false;
    // Interfaces a refused broadcast or group datagram is sent through; found once per open.
    bool lanScanned_ = false;
    bool perInterface_ = false; // the routed send was refused; use lanIndexes_
    QList<uint> lanIndexes_;
};
