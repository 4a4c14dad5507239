// The socket on loopback (TCP and UDP to 127.0.0.1); the connects to a broadcast
// and a group address are refused by the kernel before anything is sent.
#include "protocol/TEventSocket.h"
#include "LabWait.h"
#include "base/TeacherError.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

struct Events {
    QStringList log; // "connected <err>", "closed <err>", "data"
    void attach(TEventSocket& s) {
        QObject::connect(&s, &TEventSocket::OnSessionConnected, [this](TEventSocket*, int e) {
            log << QStringLiteral("connected %1").arg(e ? "err" : "0");
        });
        QObject::connect(&s, &TEventSocket::OnSessionClosed, [this](TEventSocket*, int) { log << "closed"; });
    }
};

// A peer on its own thread that records what each recv() returned, as an
// agent takes each read as one message. Optionally sends first and reads late.
class ThreadPeer {
public:
    explicit ThreadPeer(QByteArray greeting = {}, int firstReadDelayMs = 0)
        : greeting_(std::move(greeting)), delayMs_(firstReadDelayMs) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), len);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~ThreadPeer() {
        ::shutdown(listener_, SHUT_RDWR);
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
        if (fd_ >= 0) ::close(fd_);
    }
    QList<QByteArray> reads() {
        std::lock_guard<std::mutex> l(m_);
        return reads_;
    }
    QByteArray all() { return reads().join(); }
    quint16 port = 0;
    std::atomic<bool> ended{false}; // the console's side ended the stream
    std::atomic<int> endError{0};   // errno of the end; 0 for an orderly end

private:
    void run() {
        fd_ = ::accept(listener_, nullptr, nullptr);
        if (fd_ < 0) return;
        if (!greeting_.isEmpty()) {
            QThread::msleep(30); // after the console's connected event
            ::send(fd_, greeting_.constData(), size_t(greeting_.size()), 0);
        }
        if (delayMs_) QThread::msleep(ulong(delayMs_));
        char buf[65536];
        for (;;) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n < 0) endError = errno;
            if (n <= 0) break;
            std::lock_guard<std::mutex> l(m_);
            reads_ << QByteArray(buf, int(n));
        }
        ended = true;
    }
    QByteArray greeting_;
    int delayMs_;
    int listener_ = -1;
    int fd_ = -1;
    std::thread thread_;
    std::mutex m_;
    QList<QByteArray> reads_;
};

class TEventSocketTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApp(); }
    // A TCP server on loopback that keeps its accepted peers.
    std::unique_ptr<QTcpServer> server() {
        auto s = std::make_unique<QTcpServer>();
        EXPECT_TRUE(s->listen(QHostAddress::LocalHost, 0));
        return s;
    }
    static void tcpTo(TEventSocket& s, quint16 port) {
        s.Proto = "tcp";
        s.Addr = "127.0.0.1";
        s.Port = QString::number(port);
    }
    static void udpTo(TEventSocket& s, quint16 port) {
        tcpTo(s, port);
        s.Proto = "udp";
    }
};

TEST_F(TEventSocketTest, UdpConnectFiresConnectedBeforeReturning) {
    TEventSocket s;
    Events ev;
    ev.attach(s);
    udpTo(s, 9);
    s.Connect();
    EXPECT_EQ(ev.log, QStringList{"connected 0"});
    EXPECT_EQ(s.State(), wsConnected);
    s.Close();
    EXPECT_EQ(ev.log, (QStringList{"connected 0", "closed"}));
    EXPECT_EQ(s.State(), wsClosed);
}

TEST_F(TEventSocketTest, RefusedTcpConnectReportsErrorThenCloses) {
    quint16 freePort;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    TEventSocket s;
    Events ev;
    ev.attach(s);
    tcpTo(s, freePort);
    s.Connect();
    EXPECT_EQ(s.State(), wsConnecting);
    EXPECT_TRUE(ev.log.isEmpty()); // the outcome arrives later, from the loop
    ASSERT_TRUE(waitUntil([&] { return ev.log.size() >= 2; }));
    EXPECT_EQ(ev.log, (QStringList{"connected err", "closed"}));
    EXPECT_EQ(s.State(), wsClosed);
}

TEST_F(TEventSocketTest, SendOnClosedSocketThrowsAndQueuesNothing) {
    TEventSocket s;
    EXPECT_EQ(s.SendText(QByteArray()), 0); // empty text: nothing, no error
    try {
        s.SendText("abc");
        FAIL() << "no exception";
    } catch (const TeacherError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith("Send")) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("not connected")) << e.what();
    }
    EXPECT_TRUE(s.AllSent());
}

TEST_F(TEventSocketTest, InvalidSettingsRaiseNamingTheOperation) {
    struct Case {
        const char *proto, *addr, *port;
        bool listen;
    };
    const Case cases[] = {
        {"tcp", "no.such.address", "7509", false},
        {"tcp", "10.0.0.1", "70000", false},
        {"tcp", "", "7509", false},
        {"udp", "127.0.0.1", "x", false},
        {"tcp", "0.0.0.0", "0", true},
        {"sctp", "127.0.0.1", "1", false},
        // The kernel refuses these inside connect(): no attempt is left to report later.
        {"tcp", "255.255.255.255", "7509", false},
        {"tcp", "225.1.2.8", "7509", false},
    };
    for (const Case& c : cases) {
        TEventSocket s;
        Events ev;
        ev.attach(s);
        s.Proto = c.proto;
        s.Addr = c.addr;
        s.Port = c.port;
        try {
            c.listen ? s.Listen() : s.Connect();
            ADD_FAILURE() << "no exception for " << c.proto << " " << c.addr << ":" << c.port;
        } catch (const TeacherError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(c.listen ? "Listen" : "Connect")) << e.what();
        }
        EXPECT_EQ(s.State(), wsClosed);
        QCoreApplication::processEvents();
        EXPECT_TRUE(ev.log.isEmpty()) << c.addr << ": " << ev.log.join(',').toStdString();
    }
}

TEST_F(TEventSocketTest, UdpSendSplitsIntoBlocks) {
    QUdpSocket rx;
    ASSERT_TRUE(rx.bind(QHostAddress::LocalHost, 0));
    struct Case {
        int blockSize, length;
        QList<int> sizes;
    };
    const Case cases[] = {
        {1460, 3000, {1460, 1460, 80}}, {5000, 5000, {5000}}, {150, 151, {150, 1}}, {1460, 1, {1}}};
    for (const Case& c : cases) {
        TEventSocket s;
        udpTo(s, rx.localPort());
        s.SendBlockSize = c.blockSize;
        s.Connect();
        QByteArray data(c.length, '\0');
        for (int i = 0; i < c.length; ++i)
            data[i] = char(i * 7);
        EXPECT_EQ(s.Send(data), c.length);
        QList<int> got;
        QByteArray joined;
        ASSERT_TRUE(waitUntil([&] {
            while (rx.hasPendingDatagrams()) {
                QByteArray d(int(rx.pendingDatagramSize()), '\0');
                rx.readDatagram(d.data(), d.size());
                got << d.size();
                joined += d;
            }
            return got.size() >= c.sizes.size();
        }));
        EXPECT_EQ(got, c.sizes);
        EXPECT_EQ(joined, data);
        EXPECT_TRUE(s.AllSent());
    }
}

TEST_F(TEventSocketTest, TcpCommandsBackToBackArriveInOrderAndPeerCloseIsReported) {
    auto srv = server();
    TEventSocket s;
    Events ev;
    ev.attach(s);
    tcpTo(s, srv->serverPort());
    s.Connect();
    ASSERT_TRUE(waitUntil([&] { return s.State() == wsConnected; }));
    ASSERT_TRUE(waitUntil([&] { return srv->hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> peer(srv->nextPendingConnection());
    s.SendText("/*kvt*/:\r\nA");
    s.SendText("/*kvt*/:\r\nB");
    QByteArray got;
    ASSERT_TRUE(waitUntil([&] {
        got += peer->readAll();
        return got.size() >= 22;
    }));
    EXPECT_EQ(got, "/*kvt*/:\r\nA/*kvt*/:\r\nB");

    // Two replies in one segment come out of one ReceiveText.
    QByteArray received;
    QObject::connect(&s, &TEventSocket::OnDataAvailable,
                     [&](TEventSocket* x, int) { received += x->ReceiveText(); });
    peer->write("one");
    peer->write("two");
    peer->flush();
    ASSERT_TRUE(waitUntil([&] { return received.size() >= 6; }));
    EXPECT_EQ(received, "onetwo");

    peer->close();
    ASSERT_TRUE(waitUntil([&] { return s.State() == wsClosed; }));
    EXPECT_EQ(ev.log, (QStringList{"connected 0", "closed"}));
    EXPECT_THROW(s.SendText("x"), TeacherError);
}

TEST_F(TEventSocketTest, EachSendLeavesOnItsOwnBeforeTheNextEvenWhenTheLoopIsBlocked) {
    ThreadPeer peer;
    TEventSocket s;
    tcpTo(s, peer.port);
    s.Connect();
    ASSERT_TRUE(waitUntil([&] { return s.State() == wsConnected; }));
    // The send loops pause without running the loop between seats and words:
    // each word must reach the peer while the loop stays blocked.
    const QList<QByteArray> words = {"/*kvt*/:\r\nAAAA", "/*kvt*/:\r\nBB", "/*kvt*/:\r\nC"};
    for (qsizetype i = 0; i < words.size(); ++i) {
        s.SendText(words[i]);
        EXPECT_TRUE(s.AllSent());
        QDeadlineTimer bound(10000);
        while (peer.reads().size() <= i && !bound.hasExpired())
            QThread::msleep(1);
    }
    EXPECT_EQ(peer.reads(), words);
}

TEST_F(TEventSocketTest, CloseRightAfterSendStillDeliversAndEndsTheStream) {
    struct Case {
        const char* name;
        QByteArray greeting; // bytes the peer sent that the console never read
        int peerReadDelayMs; // a slow reader makes the kernel buffers fill
        qint64 size;
    };
    const Case cases[] = {
        {"short command", {}, 0, 20},
        {"unread reply pending", "reply the console never read", 0, 20},
        {"more than the kernel buffers", {}, 300, 24 * 1024 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ThreadPeer peer(c.greeting, c.peerReadDelayMs);
        TEventSocket s;
        Events ev;
        ev.attach(s);
        tcpTo(s, peer.port);
        s.Connect();
        ASSERT_TRUE(waitUntil([&] { return s.State() == wsConnected; }));
        QThread::msleep(100); // the loop does not run: a greeting stays in the kernel, unread
        QByteArray data(int(c.size), 'x');
        data.replace(0, 10, "/*kvt*/:\r\n");
        EXPECT_EQ(s.Send(data), c.size);
        s.Close();
        EXPECT_EQ(s.State(), wsClosed);
        EXPECT_EQ(ev.log, (QStringList{"connected 0", "closed"}));
        ASSERT_TRUE(waitUntil([&] { return peer.ended.load(); }, 20000));
        EXPECT_EQ(peer.all().size(), c.size);
        EXPECT_EQ(peer.all(), data);
    }
}

TEST_F(TEventSocketTest, APeerThatStopsReadingIsCutOffWithAResetNotAnOrderlyEnd) {
    const int saved = TEventSocket::LingerLimitMs;
    TEventSocket::LingerLimitMs = 200;
    {
        ThreadPeer peer({}, 1500); // reads only long after the limit
        auto s = std::make_unique<TEventSocket>();
        tcpTo(*s, peer.port);
        s->Connect();
        ASSERT_TRUE(waitUntil([&] { return s->State() == wsConnected; }));
        const QByteArray data(32 * 1024 * 1024, 'x');
        s->Send(data);
        s->Close();
        s.reset(); // the owner may go; the closing socket lives on by itself
        ASSERT_TRUE(waitUntil([&] { return peer.ended.load(); }, 20000));
        EXPECT_LT(peer.all().size(), data.size());
        EXPECT_EQ(peer.endError.load(), ECONNRESET);
    }
    TEventSocket::LingerLimitMs = saved;
}

TEST_F(TEventSocketTest, DataEventRepeatsWhileDatagramsRemainUnread) {
    TEventSocket s;
    s.Proto = "udp";
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 port = probe.localPort();
    probe.close();
    s.Addr = "127.0.0.1";
    s.Port = QString::number(port);
    s.Listen();
    QList<QByteArray> got;
    // The handler takes one datagram per event, as the inbox does.
    QObject::connect(&s, &TEventSocket::OnDataAvailable,
                     [&](TEventSocket* x, int) { got << x->ReceiveText(); });
    QUdpSocket tx;
    for (const char* d : {"a", "bb", "ccc"})
        tx.writeDatagram(QByteArray(d), QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return got.size() >= 3; }));
    EXPECT_EQ(got, (QList<QByteArray>{"a", "bb", "ccc"}));
}

TEST_F(TEventSocketTest, AReadThatFindsNothingKeepsTheLastSender) {
    TEventSocket s;
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 port = probe.localPort();
    probe.close();
    udpTo(s, port);
    s.Listen();
    QUdpSocket tx;
    ASSERT_TRUE(tx.bind(QHostAddress::LocalHost, 0));
    // Each way of reading, then the same again with nothing pending.
    for (bool bytes : {false, true}) {
        tx.writeDatagram(QByteArray("one"), QHostAddress::LocalHost, port);
        char buffer[16];
        ASSERT_TRUE(waitUntil([&] {
            return (bytes ? s.ReceiveBytes(buffer, sizeof buffer) > 0 : !s.ReceiveText().isEmpty());
        }));
        EXPECT_TRUE(s.lastSender().isEqual(QHostAddress::LocalHost, QHostAddress::ConvertV4MappedToIPv4));
        if (bytes)
            EXPECT_EQ(s.ReceiveBytes(buffer, sizeof buffer), 0);
        else
            EXPECT_TRUE(s.ReceiveText().isEmpty());
        EXPECT_TRUE(s.lastSender().isEqual(QHostAddress::LocalHost, QHostAddress::ConvertV4MappedToIPv4))
            << (bytes ? "ReceiveBytes" : "ReceiveText");
    }
}

TEST_F(TEventSocketTest, HandlerThatReadsNothingIsAskedAgainWithoutSpinning) {
    TEventSocket s;
    QUdpSocket probe;
    ASSERT_TRUE(probe.bind(QHostAddress::LocalHost, 0));
    const quint16 port = probe.localPort();
    probe.close();
    udpTo(s, port);
    s.Listen();
    int calls = 0;
    bool take = false;
    QList<QByteArray> got;
    // Like a picture transfer that serves another link: it leaves this one's data unread.
    QObject::connect(&s, &TEventSocket::OnDataAvailable, [&](TEventSocket* x, int) {
        ++calls;
        if (take) got << x->ReceiveText();
    });
    QUdpSocket tx;
    tx.writeDatagram(QByteArray("held"), QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return calls >= 1; }));
    // Spinning would call the handler on nearly every pass of the loop.
    const int before = calls;
    for (int i = 0; i < 200; ++i)
        QCoreApplication::processEvents();
    EXPECT_LT(calls - before, 100);
    take = true; // the data is still reported, and now taken
    ASSERT_TRUE(waitUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(got, QList<QByteArray>{"held"});
}

TEST_F(TEventSocketTest, FlushQueueGivesUpWhenThePeerStopsReading) {
    auto srv = server();
    TEventSocket s;
    tcpTo(s, srv->serverPort());
    s.Connect();
    ASSERT_TRUE(waitUntil([&] { return s.State() == wsConnected && srv->hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> peer(srv->nextPendingConnection()); // never reads
    peer->setReadBufferSize(1);
    const QByteArray big(64 * 1024 * 1024, 'x');
    s.Send(big);
    EXPECT_FALSE(s.FlushQueue(300));
    EXPECT_EQ(s.State(), wsConnected);
    s.Close();
    EXPECT_TRUE(s.AllSent()); // closing drops the queue
}

TEST_F(TEventSocketTest, CloseLaterClosesFromTheLoop) {
    TEventSocket s;
    Events ev;
    ev.attach(s);
    udpTo(s, 9);
    s.Connect();
    s.CloseLater();
    EXPECT_EQ(s.State(), wsConnected);
    ASSERT_TRUE(waitUntil([&] { return s.State() == wsClosed; }));
    EXPECT_EQ(ev.log, (QStringList{"connected 0", "closed"}));
}

} // namespace
