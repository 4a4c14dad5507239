// The screen broadcast over IPX carried in UDP against simulated agents in
// the namespace lab: the words on socket 22136, the pacing by the seed's
// reports on 22139, the receivers' pictures against the teacher's screen,
// the voice on 22138, the stop, and the faults (a seed that is not the one
// named, a flood of reports, bad datagrams, and the failures to open or send).
#include "../unit/screen/ScreenTestSupport.h"
#include "LabWait.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "base/Gbk.h"
#include "base/IniFile.h"
#include "broadcast/ScreenBroadcast.h"
#include "ipx/IpxBroadcast.h"
#include "ipx/IpxHeader.h"
#include "ipx/NativeIpxTransport.h"
#include "ipx/UdpIpxTransport.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <random>

using gbk::operator""_gbk;
namespace W = CommandWords;
using broadcast::ScreenBroadcast;
using CommandEnvelope::build;
using ipx::IPX;
using ipx::IpxBroadcast;

namespace {

using lab::waitUntil;

constexpr quint16 kPort = 8213;

void runFor(int ms) {
    waitUntil([] { return false; }, ms);
}

void paintBlocks(screen::Picture& p, std::mt19937& rng, int left, int top, int w, int h) {
    for (int y = top; y < top + h; y += 16)
        for (int x = left; x < left + w; x += 24) {
            const std::uint32_t c = rng() & 0xFFFFFF;
            for (int yy = y; yy < std::min(y + 16, top + h); ++yy)
                for (int xx = x; xx < std::min(x + 24, left + w); ++xx)
                    p.setRgb(xx, yy, c);
        }
}

// The agents' MAC, as student-sim gives it: 00.16.3E and the low three bytes of the address.
QByteArray macOf(int agent) {
    const quint32 a = QHostAddress(SimProcess::agentIp(agent)).toIPv4Address();
    return QStringLiteral("00.16.3E.%1.%2.%3")
        .arg(a >> 16 & 0xff, 2, 16, QLatin1Char('0'))
        .arg(a >> 8 & 0xff, 2, 16, QLatin1Char('0'))
        .arg(a & 0xff, 2, 16, QLatin1Char('0'))
        .toUpper()
        .toLatin1();
}

// Every IPX packet on the tunnel's port, as the console's namespace hears it.
struct Tap {
    QUdpSocket socket;
    struct Packet {
        ipx::IpxHeader header;
        QByteArray data;
    };
    QList<Packet> packets;
    bool open() {
        if (!socket.bind(QHostAddress::AnyIPv4, kPort,
                         QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
            return false;
        QObject::connect(&socket, &QUdpSocket::readyRead, [this] {
            while (socket.hasPendingDatagrams()) {
                const QByteArray d = socket.receiveDatagram(65536).data();
                Packet p;
                if (ipx::decodeIpxPacket(d.constData(), std::size_t(d.size()), p.header) != ipx::IpxParse::Ok)
                    continue;
                p.data = d.mid(30);
                packets << p;
            }
        });
        return true;
    }
    QList<QByteArray> on(std::uint16_t socketNumber) const {
        QList<QByteArray> out;
        for (const Packet& p : packets)
            if (p.header.destination.socket == socketNumber) out << p.data;
        return out;
    }
};

// A screen that can be read only between open() and close(), as a desktop
// that shares it only on request (a Wayland portal).
struct SharedOnRequest : screen::fx::FakeGrabber {
    bool needsOpen = false;
    bool refuse = false;
    bool opened = false;
    int opens = 0;
    bool open() override {
        ++opens;
        opened = !refuse;
        return opened;
    }
    QString failure() const override { return refuse ? QStringLiteral("教师拒绝了屏幕共享。") : QString(); }
    void close() override { opened = false; }
    bool grab(int left, int top, screen::Picture& picture) override {
        if (needsOpen && !opened) return ++grabs, false;
        return FakeGrabber::grab(left, top, picture);
    }
    bool grabView(screen::ScreenView& view) override {
        if (needsOpen && !opened) return false;
        return FakeGrabber::grabView(view);
    }
};

class LabIpx : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "lab";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    void makeClass(int n, ipx::IpxNetwork network = udp()) {
        std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
        for (int k = 0; k < n; ++k) {
            seats[size_t(k)].computer = QStringLiteral("PC%1").arg(k + 1, 2, 10, QLatin1Char('0')).toLatin1();
            seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
            seats[size_t(k)].mac = k == otherCardSeat ? QByteArray("00.16.3E.AA.AA.AA") : macOf(k);
        }
        roster.reset(n, seats);
        roster.ipLookupPause = nullptr;
        ASSERT_TRUE(dir.isValid());
        IniFile(ini()).writeString("CLASS", "autologin", "0");
        links = std::make_unique<ClassroomLinks>(roster, dialogs, ini());
        grabber.screen.reset(640, 480, 32);
        paintBlocks(grabber.screen, rng, 0, 0, 640, 480);
        b = std::make_unique<ScreenBroadcast>(roster, *links, dialogs, ini(), grabber);
        b->desk.stopIpxBroadcast = [this] { x->IPX1Click(); };
        b->desk.ipxScreenLost = [this](const QString& why) { x->screenLost(why); };
        x = std::make_unique<IpxBroadcast>(roster, *links, dialogs, *b, grabber, nullptr);
        x->setNetwork(network);
        x->desk.setTrayHint = [this](const QString& h) { hint = h; };
        x->desk.showTransport = [this](const QString& d) { transport = d; };
        x->desk.pointerReport = [] { return std::optional<QByteArray>("state:=512  x:=10 y:=20#2"); };
        ASSERT_TRUE(tap.open());
        ASSERT_TRUE(sim.start(n)) << sim.error().toStdString();
    }
    static ipx::IpxNetwork udp() {
        ipx::IpxNetwork n;
        n.mode = ipx::IpxNetwork::Udp;
        n.udpPort = kPort;
        return n;
    }
    // This seat's roster MAC is of another card than its IPX tunnel runs on.
    int otherCardSeat = -1;
    // Yes, then the seed number.
    void start(const QString& seed) {
        dialogs.confirmAnswers.push_back(true);
        dialogs.inputAnswers.push_back(seed);
        x->CustomItem9Click();
    }
    QString ini() const { return dir.filePath("teacher.ini"); }

    bool canvasEqual(int agent) {
        const QString png = dir.filePath(QStringLiteral("canvas%1.png").arg(agent));
        QFile::remove(png);
        sim.command(QStringLiteral("ipxcanvas %1 %2").arg(agent).arg(png));
        const QImage canvas(png);
        const screen::Picture& s = grabber.screen;
        if (canvas.isNull() || canvas.width() != s.width || canvas.height() != s.height) return false;
        for (int y = 0; y < s.height; ++y) {
            const auto* row = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
            for (int xx = 0; xx < s.width; ++xx)
                if ((row[xx] & 0xFFFFFF) != s.rgbAt(xx, y)) return false;
        }
        return true;
    }
    bool allEqual(const QList<int>& agents, int boundMs = 30000) {
        const bool ok = waitUntil(
            [&] {
                for (int k : agents)
                    if (!canvasEqual(k)) return false;
                return true;
            },
            boundMs);
        if (!ok)
            for (int k : agents)
                std::fprintf(stderr, "%s ignored=%d frame=%d\n",
                             qPrintable(sim.command(QStringLiteral("ipxframes %1").arg(k)).join(' ')),
                             x->reportsIgnored(), int(x->sender().frameInProgress()));
        return ok;
    }
    qint64 stat(int agent, const char* name) {
        const QStringList lines = sim.command(QStringLiteral("ipxframes %1").arg(agent));
        if (lines.isEmpty()) return -1;
        const QString key = QString::fromLatin1(name) + QLatin1Char('=');
        const int at = lines[0].indexOf(key);
        return at < 0 ? -1 : lines[0].mid(at + key.size()).section(QLatin1Char(' '), 0, 0).toLongLong();
    }
    void changeScreen() { paintBlocks(grabber.screen, rng, 100, 60, 200, 150); }

    QTemporaryDir dir;
    StudentRoster roster;
    ScriptedDialogs dialogs;
    std::unique_ptr<ClassroomLinks> links;
    SharedOnRequest grabber;
    std::unique_ptr<ScreenBroadcast> b;
    std::unique_ptr<IpxBroadcast> x;
    Tap tap;
    SimProcess sim;
    std::mt19937 rng{2026};
    QString hint;
    QString transport;
};

TEST_F(LabIpx, SeedThreePacesAndEveryReceiverPaintsTheTeachersScreen) {
    makeClass(6);
    start(QStringLiteral("3"));
    ASSERT_TRUE(x->running()) << dialogs.log.join('\n').toStdString();
    EXPECT_EQ(b->BroadcastMode, ScreenBroadcast::IpxBroadcast);
    EXPECT_TRUE(transport.startsWith(QStringLiteral("IPX in UDP port 8213"))) << transport.toStdString();
    EXPECT_EQ(hint, QStringLiteral("屏幕广播（注意：单击图标结束广播）"));
    EXPECT_EQ(b->jiantimer().interval(), 10);
    EXPECT_TRUE(x->Timer2().isActive());

    ASSERT_TRUE(allEqual({0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(stat(2, "seed"), 1);
    EXPECT_EQ(stat(0, "seed"), 0);
    changeScreen();
    ASSERT_TRUE(allEqual({0, 2, 5}));
    EXPECT_TRUE(waitUntil([&] { return stat(4, "pointers") > 0; })) << "Timer2's pointer reports";

    // The words on 22136, in order: the seed's name first, then the start.
    const QList<QByteArray> words = tap.on(22136);
    ASSERT_GE(words.size(), 3);
    EXPECT_EQ(words[0], build(W::Seed(), "PC03"));
    EXPECT_EQ(words[1], build(W::ScreenToAll()));
    EXPECT_TRUE(words[2].startsWith(build(W::Coordinates())));
    // Chunks of 1024 bytes on 22137; every packet of type 4 from one node to all.
    for (const Tap::Packet& p : tap.packets) {
        if (p.header.destination.socket == 22137) {
            EXPECT_LE(p.data.size(), 1024);
        }
        EXPECT_EQ(p.header.destination.node, ipx::kBroadcastNode);
        EXPECT_EQ(p.header.packetType, 4);
        EXPECT_EQ(p.header.checksum, 0xFFFF);
    }
    // Each frame: "坐标" with its size, whole 1024-byte chunks, the tail, "单帧".
    int frames = 0;
    for (qsizetype k = 0; k < tap.packets.size(); ++k) {
        const QByteArray& d = tap.packets[k].data;
        if (tap.packets[k].header.destination.socket != 22136 || !d.startsWith(build(W::Coordinates())))
            continue;
        const qsizetype size = d.mid(build(W::Coordinates()).size()).split('x').value(0).toLongLong();
        QList<qsizetype> chunks;
        qsizetype j = k + 1;
        // Pointer reports may come between (Timer2 runs during the pauses).
        auto pointer = [&](qsizetype at) { return tap.packets[at].data.startsWith(build(W::Pointer())); };
        for (; j < tap.packets.size() && (tap.packets[j].header.destination.socket != 22136 || pointer(j));
             ++j)
            if (tap.packets[j].header.destination.socket == 22137) chunks << tap.packets[j].data.size();
        if (j == tap.packets.size()) break; // the last frame is still going
        EXPECT_EQ(tap.packets[j].data, build(W::SingleFrame()));
        QList<qsizetype> want(size / 1024, 1024);
        if (size % 1024) want << size % 1024;
        EXPECT_EQ(chunks, want) << "frame of " << size << " bytes";
        ++frames;
    }
    EXPECT_GE(frames, 2);
    // The console heard its own packets and left them.
    ASSERT_NE(x->SC_IPX().udpTransport(), nullptr);
    EXPECT_GT(x->SC_IPX().udpTransport()->drops().fromSelf, 0u);

    b->TrayIcon1Click(); // the tray icon reaches the IPX stop
    EXPECT_FALSE(b->BroadcastRunning);
    EXPECT_FALSE(x->Timer2().isActive());
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("成功停止IPX/SPX屏幕广播！")});
    EXPECT_EQ(hint, QStringLiteral("devover"));
    for (IPX* i : {&x->SC_IPX(), &x->Screen_IPX(), &x->Voice_IPX(), &x->RC_IPX()})
        EXPECT_FALSE(i->isOpen()) << i->objectName().toStdString();
    EXPECT_TRUE(waitUntil([&] { return tap.on(22136).contains(build(W::StopScreenToAll())); }));
    EXPECT_TRUE(waitUntil([&] { return stat(3, "receiving") == 0; }));
}

// A screen shared only on request (the Wayland session's) is opened at the
// start and closed at the stop.
TEST_F(LabIpx, ScreenSharedOnRequestIsOpenedForTheBroadcast) {
    makeClass(3);
    grabber.needsOpen = true;
    start(QStringLiteral("1"));
    ASSERT_TRUE(x->running()) << dialogs.log.join('\n').toStdString();
    EXPECT_EQ(grabber.opens, 1);
    EXPECT_TRUE(allEqual({0, 1, 2}));
    b->TrayIcon1Click();
    EXPECT_FALSE(grabber.opened);
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("成功停止IPX/SPX屏幕广播！")});
}

// A share refused at the start, or lost while running: the stop procedure
// with one box saying why, the students told to stop, the sockets closed.
TEST_F(LabIpx, ARefusedOrLostScreenEndsTheBroadcastWithOneBox) {
    makeClass(2);
    grabber.needsOpen = true;
    const QString why = QStringLiteral("屏幕共享已在桌面上结束。");
    for (const bool refused : {true, false}) {
        SCOPED_TRACE(refused ? "refused" : "lost");
        dialogs.log.clear();
        const qsizetype stopsBefore = tap.on(22136).count(build(W::StopScreenToAll()));
        grabber.refuse = refused;
        start(QStringLiteral("1"));
        if (!refused) {
            ASSERT_TRUE(x->running());
            ASSERT_TRUE(allEqual({0, 1}));
            ASSERT_TRUE(grabber.lost);
            grabber.opened = false;
            grabber.lost(why);
        }
        EXPECT_FALSE(x->running());
        EXPECT_FALSE(b->BroadcastRunning);
        EXPECT_EQ(dialogs.texts("message"),
                  QStringList{QStringLiteral("屏幕广播已停止：") + (refused ? grabber.failure() : why)});
        for (IPX* i : {&x->SC_IPX(), &x->Screen_IPX(), &x->Voice_IPX(), &x->RC_IPX()})
            EXPECT_FALSE(i->isOpen()) << i->objectName().toStdString();
        EXPECT_TRUE(
            waitUntil([&] { return tap.on(22136).count(build(W::StopScreenToAll())) > stopsBefore; }));
        EXPECT_FALSE(grabber.opened);
    }
}

TEST_F(LabIpx, RefusedStartAndBadSeedNumbersSendNothing) {
    makeClass(2);
    struct Case {
        bool yes;
        QString seed; // null: cancelled
        QString box;
    };
    const Case cases[] = {
        {false, QStringLiteral("1"), QString()},
        {true, QString(), QString()},
        {true, QStringLiteral("0"), QStringLiteral("选择种子机超界！")},
        {true, QStringLiteral("101"), QStringLiteral("选择种子机超界！")},
        {true, QStringLiteral("abc"), QStringLiteral("选择种子机错误！")},
        {true, QStringLiteral("2.5"), QStringLiteral("选择种子机错误！")},
    };
    for (const Case& k : cases) {
        dialogs.log.clear();
        dialogs.confirmAnswers.push_back(k.yes);
        if (k.yes) dialogs.inputAnswers.push_back(k.seed);
        x->CustomItem9Click();
        EXPECT_EQ(dialogs.texts("message"), k.box.isEmpty() ? QStringList() : QStringList{k.box})
            << k.seed.toStdString();
        EXPECT_FALSE(x->SC_IPX().isOpen());
        EXPECT_FALSE(b->BroadcastRunning);
    }
    EXPECT_EQ(dialogs.texts("confirm").value(0), QStringLiteral("提示信息|是否要用IPX/SPX协议屏幕广播？"));
    runFor(300);
    EXPECT_TRUE(tap.packets.isEmpty());
}

// Agent 1 claims to be the seed although "种子" named PC03, and then floods
// reports: only the named seed's reports pace, and the pictures stay right.
TEST_F(LabIpx, ReportsFromAnotherMachineAndAFloodAreIgnored) {
    makeClass(4);
    sim.command(QStringLiteral("ipxseed 1 on"));
    start(QStringLiteral("3"));
    ASSERT_TRUE(x->running());
    ASSERT_TRUE(allEqual({0, 1, 2, 3}));
    EXPECT_GT(x->reportsIgnored(), 0);
    const int ignoredBefore = x->reportsIgnored();
    sim.command(QStringLiteral("ipxflood 2 3000")); // the real seed, out of turn
    sim.command(QStringLiteral("ipxflood 0 3000"));
    changeScreen();
    ASSERT_TRUE(allEqual({0, 1, 2, 3}));
    changeScreen();
    ASSERT_TRUE(allEqual({0, 3}));
    // Some of the flood may be lost in the socket buffers; what came was not taken.
    EXPECT_GT(x->reportsIgnored(), ignoredBefore + 100);
    std::fprintf(stderr, "flood: %d reports ignored\n", x->reportsIgnored() - ignoredBefore);
    x->IPX1Click();
}

// The seed goes silent (its reports lost): the broadcast starts again with a
// full frame after the wait, and goes on when the seed answers again.
TEST_F(LabIpx, ASilentSeedDoesNotStallTheBroadcast) {
    makeClass(3);
    x->setPaceTimeout(300, 1200);
    start(QStringLiteral("2"));
    ASSERT_TRUE(x->running());
    ASSERT_TRUE(allEqual({0, 1, 2}));
    sim.command(QStringLiteral("ipxseedmode 1 silent"));
    changeScreen();
    ASSERT_TRUE(waitUntil([&] { return x->paceRestarts() >= 2; }, 10000));
    sim.command(QStringLiteral("ipxseedmode 1 normal"));
    ASSERT_TRUE(allEqual({0, 1, 2}));
    // Stopped while the seed is silent: the next broadcast waits the short time again.
    sim.command(QStringLiteral("ipxseedmode 1 silent"));
    changeScreen();
    const int restarts = x->paceRestarts();
    ASSERT_TRUE(waitUntil([&] { return x->paceRestarts() >= restarts + 2; }, 10000));
    EXPECT_GT(x->paceWaitMs(), 300);
    x->IPX1Click();
    EXPECT_EQ(x->paceWaitMs(), 300);
}

// The seed's tunnel runs on another card than the roster's MAC for it: the
// node that answers the first chunk paces, and no wait runs out.
TEST_F(LabIpx, ASeedOnAnotherCardStillPaces) {
    otherCardSeat = 1;
    makeClass(3);
    x->setPaceTimeout(5000, 8000);
    start(QStringLiteral("2"));
    ASSERT_TRUE(x->running());
    ASSERT_TRUE(allEqual({0, 1, 2}));
    changeScreen();
    ASSERT_TRUE(allEqual({0, 1, 2}));
    EXPECT_EQ(x->paceRestarts(), 0);
    x->IPX1Click();
}

// Datagrams on the tunnel's port that are not IPX packets of ours.
TEST_F(LabIpx, BadDatagramsAreCountedAndDropped) {
    makeClass(2);
    start(QStringLiteral("1"));
    ASSERT_TRUE(x->running());
    ASSERT_TRUE(allEqual({0, 1}));
    QUdpSocket noise;
    ASSERT_TRUE(noise.bind(QHostAddress::AnyIPv4, 0));
    ipx::IpxHeader h;
    h.destination.node = ipx::kBroadcastNode;
    h.destination.socket = 22139;
    h.source.node = {0x00, 0x16, 0x3E, 0x77, 0x77, 0x77};
    const QByteArray report = build(W::ContinueBroadcast());
    const QByteArray good = ipx::encodeIpxPacket(h, report.constData(), std::size_t(report.size()));
    ipx::IpxHeader typed = h;
    typed.packetType = 17;
    const QList<QByteArray> bad = {
        good.left(10), good + "tail", good.left(40),
        ipx::encodeIpxPacket(typed, report.constData(), std::size_t(report.size())), QByteArray(3000, 'x')};
    for (int round = 0; round < 20; ++round)
        for (const QByteArray& d : bad)
            noise.writeDatagram(d, QHostAddress::Broadcast, kPort);
    const ipx::IpxDrops& drops = x->RC_IPX().udpTransport()->drops();
    ASSERT_TRUE(waitUntil([&] {
        return drops.shortPacket >= 20 && drops.badLength >= 60 && drops.wrongType >= 20;
    })) << drops.shortPacket
        << " " << drops.badLength << " " << drops.wrongType;
    changeScreen();
    ASSERT_TRUE(allEqual({0, 1}));
    x->IPX1Click();
}

// The voice of the broadcast: a 441-byte chunk every 40 ms of an 1 kHz tone,
// as the capture hands it over, heard by every agent as it was sent.
TEST_F(LabIpx, VoiceReachesTheAgentsAsRawPcm) {
    makeClass(3);
    start(QStringLiteral("1"));
    ASSERT_TRUE(x->running());
    QByteArray tone;
    for (int k = 0; k < 441 * 25; ++k)
        tone += char(128 + int(std::lround(100 * std::sin(2 * M_PI * 1000.0 * k / 11025.0))));
    for (int at = 0; at < tone.size(); at += 441) {
        x->IPX_WaveInDevice1DataAvailable(reinterpret_cast<const std::uint8_t*>(tone.constData()) + at, 441);
        runFor(5);
    }
    ASSERT_TRUE(waitUntil([&] { return stat(1, "heard") == tone.size(); }, 10000))
        << sim.command(QStringLiteral("ipxframes 1")).join(' ').toStdString() << " tap "
        << tap.on(22138).size();
    const QString file = dir.filePath("heard.raw");
    sim.command(QStringLiteral("ipxvoice 1 %1").arg(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), tone);
    EXPECT_EQ(stat(1, "voice"), 25) << "one datagram per 441-byte chunk";
    for (const QByteArray& d : tap.on(22138))
        EXPECT_EQ(d.size(), 441);
    EXPECT_EQ(x->voiceSendFailures(), 0u);
    x->IPX1Click();
}

TEST_F(LabIpx, OpeningFailuresLeaveTheBroadcastForTheTrayToStop) {
    makeClass(2);
    // Another program holds the port without sharing it: SC_IPX cannot open.
    QUdpSocket holder;
    ASSERT_TRUE(holder.bind(QHostAddress::AnyIPv4, 0, QUdpSocket::DontShareAddress));
    ipx::IpxNetwork taken = udp();
    taken.udpPort = holder.localPort();
    x->setNetwork(taken);
    start(QStringLiteral("1"));
    EXPECT_EQ(dialogs.texts("message"),
              QStringList{QStringLiteral("打开IPX/SPX协议错误！:The specified address is already in use")});
    EXPECT_TRUE(b->BroadcastRunning) << "stays set: the tray icon's stop ends it";
    EXPECT_FALSE(x->SC_IPX().isOpen());
    dialogs.log.clear();
    b->TrayIcon1Click();
    EXPECT_FALSE(b->BroadcastRunning);
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("成功停止IPX/SPX屏幕广播！")});
    EXPECT_EQ(dialogs.texts("error"), QStringList());

    // Kernel IPX on a kernel without it: the address family is missing.
    if (!ipx::NativeIpxTransport::available()) {
        ipx::IpxNetwork native;
        native.mode = ipx::IpxNetwork::Native;
        x->setNetwork(native);
        dialogs.log.clear();
        start(QStringLiteral("1"));
        EXPECT_EQ(dialogs.texts("message"),
                  QStringList{
                      QStringLiteral("打开IPX/SPX协议错误！:The specified address family is not supported")});
        x->IPX1Click();
    }

    // Sending refused: broadcasts are not allowed on SC_IPX.
    x->setNetwork(udp());
    x->SC_IPX().setAllowSendBroadcast(false);
    dialogs.log.clear();
    start(QStringLiteral("1"));
    EXPECT_EQ(dialogs.texts("error"), QStringList{QStringLiteral("Permission denied")});
    EXPECT_TRUE(tap.on(22136).isEmpty());
    dialogs.log.clear();
    x->IPX1Click(); // the stop word cannot leave either: the sockets close, then its error
    EXPECT_EQ(dialogs.texts("error"), QStringList{QStringLiteral("Permission denied")});
    EXPECT_FALSE(x->SC_IPX().isOpen());
    EXPECT_FALSE(x->RC_IPX().isOpen());
}

} // namespace
