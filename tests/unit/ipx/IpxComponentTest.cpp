// The IPX component without a network: properties and their defaults, the
// text forms of network and node numbers, the 30-byte header against bytes
// written from the IPX standard, what the IPX-in-UDP endpoint drops, the
// error texts, and the failures of Open.
#include "ipx/IPX.h"
#include "ipx/IpxHeader.h"
#include "ipx/NativeIpxTransport.h"
#include "ipx/UdpIpxTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <vector>

using namespace ipx;

namespace {

QByteArray hex(const char* h) {
    return QByteArray::fromHex(QByteArray(h).replace(' ', ""));
}

TEST(IpxComponent, DefaultsOfEveryPublishedProperty) {
    IPX c;
    EXPECT_TRUE(c.AllowSendBroadcast());
    EXPECT_FALSE(c.ReceiveHeader());
    EXPECT_FALSE(c.Linger());
    EXPECT_EQ(c.LingerTimeout(), 0);
    EXPECT_EQ(c.LocalSocketNumber(), 22136);
    EXPECT_EQ(c.RemoteNetworkNumber(), "00.00.00.00");
    EXPECT_EQ(c.RemoteNodeNumber(), "FF.FF.FF.FF.FF.FF");
    EXPECT_EQ(c.RemoteSocketNumber(), 22136);
    EXPECT_FALSE(c.PacketTypeFiltered());
    EXPECT_EQ(c.PacketTypeFilter(), 4u);
    EXPECT_EQ(c.SendPacketType(), 4u);
    EXPECT_FALSE(c.isOpen());
}

TEST(IpxComponent, LingerNeedsATimeout) {
    IPX c;
    c.setLinger(true);
    EXPECT_FALSE(c.Linger()) << "Linger set while LingerTimeout is 0 stays false";
    c.setLingerTimeout(30);
    c.setLinger(true);
    EXPECT_TRUE(c.Linger());
    c.setLingerTimeout(0);
    EXPECT_FALSE(c.Linger()) << "a timeout of 0 clears Linger";
}

TEST(IpxComponent, TextFormsOfNodeNumbers) {
    struct Case {
        const char* text;
        const char* bytes; // hex
        const char* readBack;
    };
    const Case cases[] = {
        {"ff-ff-ff-ff-ff-ff", "ffffffffffff", "FF.FF.FF.FF.FF.FF"},
        {"00:16:3e:4d:01:02", "00163e4d0102", "00.16.3E.4D.01.02"},
        {"", "000000000000", "00.00.00.00.00.00"},
        {"123", "230000000000", "23.00.00.00.00.00"},             // a run fills one byte with its low byte
        {"1 2 3 4 5 6 7 8", "010203040506", "01.02.03.04.05.06"}, // scanning stops when full
        {"x1yzAB", "01ab00000000", "01.AB.00.00.00.00"},          // any non-hex character ends a run
        {"123456789.7", "000700000000", "00.07.00.00.00.00"},     // too long to read: zero, place kept
        {"FFFFFFFF.1", "ff0100000000", "FF.01.00.00.00.00"},
    };
    for (const Case& k : cases) {
        IPX c;
        c.setRemoteNodeNumber(k.text);
        const QByteArray want = hex(k.bytes);
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c.destination().node.data()), 6), want) << k.text;
        EXPECT_EQ(c.RemoteNodeNumber(), QByteArray(k.readBack)) << k.text;
    }
}

TEST(IpxComponent, TextFormsOfNetworkNumbers) {
    IPX c;
    c.setRemoteNetworkNumber("1.2.3");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c.destination().network.data()), 4), hex("01020300"));
    EXPECT_EQ(c.RemoteNetworkNumber(), "01.02.03.00");
    c.setRemoteNetworkNumber("DEAD.BEEF.1.2.3");
    EXPECT_EQ(c.RemoteNetworkNumber(), "AD.EF.01.02");
    c.setRemoteNetworkNumber("no digits here!"); // 'd', 'e' and 'e' are hex: runs "d", "e", "e"
    EXPECT_EQ(c.RemoteNetworkNumber(), "0D.0E.0E.00");
}

// Written field by field from the IPX header layout: checksum FFFF, length,
// transport control, packet type 4, destination 00000000 FFFFFFFFFFFF 5678,
// source 00000001 00163E4D0101 5679 (22136 = 0x5678, MSB first), then data.
TEST(IpxHeader, EncodesTheStandardHeader) {
    IpxHeader h;
    h.destination.node = kBroadcastNode;
    h.destination.socket = 22136;
    h.source.network = {0, 0, 0, 1};
    h.source.node = {0x00, 0x16, 0x3E, 0x4D, 0x01, 0x01};
    h.source.socket = 22137;
    const QByteArray packet = encodeIpxPacket(h, "abc", 3);
    EXPECT_EQ(packet, hex("FFFF 0021 00 04 00000000 FFFFFFFFFFFF 5678 00000001 00163E4D0101 5679") + "abc");
}

TEST(IpxHeader, DecodesAndRefuses) {
    const QByteArray good =
        hex("FFFF 0020 03 04 00000000 FFFFFFFFFFFF 5679 00000000 00163E4D0101 5679") + "hi";
    IpxHeader h;
    ASSERT_EQ(decodeIpxPacket(good.constData(), std::size_t(good.size()), h), IpxParse::Ok);
    EXPECT_EQ(h.length, 32);
    EXPECT_EQ(h.transportControl, 3);
    EXPECT_EQ(h.packetType, 4);
    EXPECT_EQ(h.destination.socket, 22137);
    EXPECT_EQ(h.destination.node, kBroadcastNode);
    EXPECT_EQ(h.source.node, (std::array<std::uint8_t, 6>{0x00, 0x16, 0x3E, 0x4D, 0x01, 0x01}));

    struct Case {
        QByteArray bytes;
        IpxParse want;
    };
    const std::vector<Case> cases = {
        {good.left(29), IpxParse::Short},
        {QByteArray(), IpxParse::Short},
        {good + "x", IpxParse::LengthMismatch},    // datagram longer than the length field
        {good.left(31), IpxParse::LengthMismatch}, // shorter
        {hex("FFFF 001D") + good.mid(4, 26), IpxParse::LengthMismatch}, // 29 < header size, whole 30 bytes
        {hex("1234") + good.mid(2), IpxParse::BadChecksum},
    };
    for (const Case& k : cases)
        EXPECT_EQ(decodeIpxPacket(k.bytes.constData(), std::size_t(k.bytes.size()), h), k.want)
            << k.bytes.toHex().constData();
}

TEST(IpxHeader, RoundTripsEveryLengthUpToAChunk) {
    QByteArray data(1024, '\0');
    for (int k = 0; k < data.size(); ++k)
        data[k] = char(k * 7);
    for (int n : {0, 1, 441, 1023, 1024}) {
        IpxHeader h;
        h.packetType = 4;
        h.destination.socket = 22138;
        const QByteArray p = encodeIpxPacket(h, data.constData(), std::size_t(n));
        IpxHeader back;
        ASSERT_EQ(decodeIpxPacket(p.constData(), std::size_t(p.size()), back), IpxParse::Ok);
        EXPECT_EQ(back.length, 30 + n);
        EXPECT_EQ(p.mid(30), data.left(n));
    }
}

// The endpoint of socket 22139 on node 02:00:0A:00:00:01, fed datagrams by hand.
TEST(UdpIpxTransport, DropsWhatIsNotForIt) {
    const std::array<std::uint8_t, 6> self{2, 0, 10, 0, 0, 1};
    UdpIpxTransport t(8213, self);
    // Not opened: the socket number is 0; the tests address socket 0.
    std::vector<QByteArray> delivered;
    t.onPacket = [&](const char* d, std::size_t n, const IpxAddress&) {
        delivered.emplace_back(d, qsizetype(n));
    };
    auto packet = [&](std::uint8_t type, std::array<std::uint8_t, 6> from, std::uint16_t socket,
                      std::array<std::uint8_t, 6> to = kBroadcastNode) {
        IpxHeader h;
        h.packetType = type;
        h.destination.node = to;
        h.destination.socket = socket;
        h.source.node = from;
        return encodeIpxPacket(h, "data", 4);
    };
    const std::array<std::uint8_t, 6> other{0x00, 0x16, 0x3E, 0x4D, 0x01, 0x03};
    t.applyPacketTypeFilter(true, 4);
    const std::vector<QByteArray> feed = {
        packet(4, other, 0),                     // taken
        packet(4, other, 0).left(12),            // short
        packet(4, other, 0) + "trailing",        // length disagrees
        packet(17, other, 0),                    // wrong packet type
        packet(4, self, 0),                      // our own
        packet(4, other, 22137),                 // another socket
        packet(4, other, 0, {1, 2, 3, 4, 5, 6}), // another node
        packet(4, other, 0, self),               // to our node: taken
    };
    for (const QByteArray& d : feed)
        t.take(d.constData(), std::size_t(d.size()));
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], "data");
    EXPECT_EQ(t.drops().shortPacket, 1u);
    EXPECT_EQ(t.drops().badLength, 1u);
    EXPECT_EQ(t.drops().wrongType, 1u);
    EXPECT_EQ(t.drops().fromSelf, 1u);
    EXPECT_EQ(t.drops().notForUs, 2u);
}

TEST(ESocketError, TextsAndCodes) {
    const std::pair<int, const char*> cases[] = {
        {10013, "Permission denied"},
        {10047, "The specified address family is not supported"},
        {10048, "The specified address is already in use"},
        {10055, "No buffer space is available. The socket cannot be created"},
        {11004, "No Data"},
        {10000, "Not a WinSock error"},
        {0, "Not a WinSock error"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(socketErrorText(code), QString::fromLatin1(text)) << code;
    EXPECT_EQ(winsockCodeForErrno(EAFNOSUPPORT), 10047);
    EXPECT_EQ(winsockCodeForErrno(EADDRINUSE), 10048);
    EXPECT_EQ(winsockCodeForErrno(EACCES), 10013);
    EXPECT_EQ(winsockCodeForErrno(ENETUNREACH), 10051);
}

// This kernel has no IPX (removed in Linux 4.18): kernel IPX fails with the
// address-family error, and Auto falls back to IPX in UDP and says so.
TEST(IpxComponent, OpenWithoutKernelIpx) {
    if (NativeIpxTransport::available()) GTEST_SKIP() << "this kernel has IPX";
    IPX c;
    IpxNetwork native;
    native.mode = IpxNetwork::Native;
    c.setNetwork(native);
    try {
        c.Open();
        FAIL() << "Open succeeded";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.code(), 10047);
        EXPECT_EQ(e.message(), "The specified address family is not supported");
    }
    EXPECT_FALSE(c.isOpen());
    EXPECT_THROW(c.SendPacket("x", 1), ESocketError) << "sending on a closed component";
}

// Another program holds the tunnel's port without sharing it.
TEST(IpxComponent, OpenWhenThePortIsTaken) {
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
    IPX c;
    IpxNetwork udp;
    udp.mode = IpxNetwork::Udp;
    udp.udpPort = holder.localPort();
    c.setNetwork(udp);
    try {
        c.Open();
        FAIL() << "Open succeeded";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.code(), 10048);
        EXPECT_EQ(e.message(), "The specified address is already in use");
    }
    EXPECT_FALSE(c.isOpen());
    EXPECT_NO_THROW(c.Close());
}

} // namespace

namespace {

// Auto on a kernel without IPX runs the tunnel and says why; the options set
// while open are applied at once, and Close leaves it closed.
TEST(IpxComponent, AutoFallsBackToUdpAndSaysWhy) {
    if (NativeIpxTransport::available()) GTEST_SKIP() << "this kernel has IPX";
    quint16 port = 0;
    {
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress::AnyIPv4, 0));
        port = probe.localPort();
    }
    IPX c;
    IpxNetwork n;
    n.udpPort = port;
    c.setNetwork(n);
    c.setLocalSocketNumber(22139);
    c.Open();
    ASSERT_TRUE(c.isOpen());
    EXPECT_TRUE(c.transportDescription().startsWith(QStringLiteral("IPX in UDP port %1").arg(port)))
        << c.transportDescription().toStdString();
    EXPECT_TRUE(c.transportDescription().contains(QStringLiteral("the kernel has no IPX")));
    EXPECT_EQ(c.localAddress().socket, 22139);
    ASSERT_NE(c.udpTransport(), nullptr);
    c.setAllowSendBroadcast(false); // at once: a broadcast is now refused
    try {
        c.SendPacket("x", 1);
        FAIL() << "sent a broadcast that is not allowed";
    } catch (const ESocketError& e) {
        EXPECT_EQ(e.code(), 10013);
    }
    c.Open(); // already open: nothing happens
    EXPECT_TRUE(c.isOpen());
    c.Close();
    EXPECT_FALSE(c.isOpen());
    EXPECT_EQ(c.udpTransport(), nullptr);
}

} // namespace

namespace {

// The component may be closed, or closed and opened again, from its own
// events while the endpoint is still reading a burst of packets: the burst
// stops there and nothing of the closed endpoint is touched again.
TEST(IpxComponent, ClosedFromItsOwnReceiveEvent) {
    static int argc = 1;
    static char name[] = "ipx_test";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app; // the endpoint reads from a Qt event loop
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);
    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "close and open again" : "close");
        quint16 port = 0;
        {
            QUdpSocket probe;
            ASSERT_TRUE(probe.bind(QHostAddress::AnyIPv4, 0));
            port = probe.localPort();
        }
        IPX c;
        IpxNetwork n;
        n.mode = IpxNetwork::Udp;
        n.udpPort = port;
        n.nodeGiven = true;
        n.node = {2, 0, 1, 1, 1, 1};
        c.setNetwork(n);
        c.setLocalSocketNumber(22139);
        int got = 0;
        c.OnReceiveData = [&](IPX* s, const char*, int, const IpxAddress&, int) {
            ++got;
            s->Close();
            if (reopen) s->Open();
        };
        c.Open();
        IpxHeader h;
        h.destination.node = kBroadcastNode;
        h.destination.socket = 22139;
        h.source.node = {2, 0, 9, 9, 9, 9};
        const QByteArray packet = encodeIpxPacket(h, "report", 6);
        QUdpSocket tx;
        for (int k = 0; k < 3; ++k) // loopback unicast; all queued before the first read
            ASSERT_EQ(tx.writeDatagram(packet, QHostAddress::LocalHost, port), packet.size());
        QElapsedTimer t;
        t.start();
        while (got == 0 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        EXPECT_EQ(got, 1) << "the burst went on after the component closed";
        EXPECT_EQ(c.isOpen(), reopen);
    }
}

} // namespace
