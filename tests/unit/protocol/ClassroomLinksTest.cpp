// Connecting, link events, send loops and reply dispatch against fake agents
// listening on loopback addresses 127.0.0.x port 7509 (unicast only).
#include "protocol/ClassroomLinks.h"
#include "LabWait.h"
#include "ScriptedDialogs.h"
#include "base/Gbk.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "protocol/Waits.h"
#include "roster/StudentRoster.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>

using gbk::operator""_gbk;
namespace W = CommandWords;
using CommandEnvelope::build;

namespace {

// One fake StudentAgent: accepts the link and keeps what it receives.
struct FakeAgent {
    // Holds the last accepted connection only. Earlier sockets stay open and keep reading.
    QTcpServer server;
    QTcpSocket* peer = nullptr;
    // Bytes from every accepted connection are appended here in arrival order, so a reconnect adds
    // to what came before.
    QByteArray got;
    int accepted = 0;
    // All agents share port 7509, so each one needs its own loopback address. If listening fails,
    // the test is marked failed but the object still exists, and later waits on it time out.
    explicit FakeAgent(const QString& ip) {
        if (!server.listen(QHostAddress(ip), 7509)) ADD_FAILURE() << "listen " << ip.toStdString();
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // Takes every pending connection in one signal, because several may queue before the
            // handler runs.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                peer = s;
                ++accepted;
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] { got += s->readAll(); });
            }
        });
    }
};

QString seatIp(int k) {
    return QStringLiteral("127.0.0.%1").arg(40 + k);
}

class ClassroomLinksTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApp(); }
    void SetUp() override {
        roster.ipLookupPause = nullptr;
        links = std::make_unique<ClassroomLinks>(roster, dialogs, QString());
        // Each pause ClassroomLinks asks for is recorded in milliseconds instead of taken, and the
        // tests compare these lists afterwards.
        links->pause = [this](int ms) { pauses << ms; };
    }
    // n seats PC01.. with loopback addresses; agents for the seats listed.
    void makeClass(int n, std::initializer_list<int> withAgents) {
        std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
        for (int k = 0; k < n; ++k) {
            // Zero-pads k + 1 to two digits, so seat 0 is PC01 and seat 11 is PC12. Entries at n
            // and beyond stay value-initialised.
            seats[size_t(k)].computer = QStringLiteral("PC%1").arg(k + 1, 2, 10, QLatin1Char('0')).toLatin1();
            seats[size_t(k)].ip = seatIp(k).toLatin1();
            seats[size_t(k)].student = "s" + QByteArray::number(k);
        }
        roster.reset(n, seats);
        // Only the listed seats get a listening agent. Connecting to any other seat's address
        // finds nobody.
        for (int k : withAgents)
            agents[k] = std::make_unique<FakeAgent>(seatIp(k));
    }
    // Waits until every seat with an agent has left Offline and its agent has accepted a link, so
    // both ends are up before a test goes on.
    void connectAll() {
        links->MenuItem25Click();
        ASSERT_TRUE(waitUntil([&] {
            for (auto& [k, a] : agents)
                if (roster.icon(k) == SeatIcon::Offline || !a->peer) return false;
            return true;
        }));
    }

    StudentRoster roster;
    ScriptedDialogs dialogs;
    std::unique_ptr<ClassroomLinks> links;
    std::map<int, std::unique_ptr<FakeAgent>> agents;
    QList<int> pauses;
};

TEST_F(ClassroomLinksTest, RefreshConnectsOfflineAndOnlineSeatsAndStopsAtABadAddress) {
    // Seats 6 and 7 have agents that must still accept nothing, because the refresh stops at seat
    // 5 before reaching them.
    makeClass(8, {0, 1, 2, 4, 6, 7});
    roster.info(3).ip.clear();               // no address: skipped without a message
    roster.setIcon(1, SeatIcon::HandRaised); // keeps its link and icon
    roster.info(5).ip = "not an address";    // refresh stops here
    QList<bool> menuStates;
    QObject::connect(links.get(), &ClassroomLinks::connectMenusEnabledChanged,
                     [&](bool e) { menuStates << e; });
    links->MenuItem25Click();
    // The connect menus are disabled for the refresh and enabled again afterwards, although the
    // refresh stopped early.
    EXPECT_EQ(menuStates, (QList<bool>{false, true}));
    ASSERT_EQ(dialogs.texts("message").size(), 1);
    // The message numbers the failing computer as index 5 plus one.
    EXPECT_EQ(dialogs.texts("message")[0],
              QStringLiteral(
                  "刷新到第（6）台计算机出错！\r\n1、没有安装TCP/IP协议\r\n2、与教师机的IP地址不同类！\r\n"
                  "3、没有设置为指定IP地址：\r\n例如：192.168.0.5  255.255.255.0"));
    // Four are logged in: seats 0, 2 and 4 Online, plus seat 1 HandRaised, which is counted
    // without being reconnected.
    ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == 4; }));
    for (int k : {0, 2, 4})
        EXPECT_EQ(roster.icon(k), SeatIcon::Online) << k;
    EXPECT_EQ(roster.icon(1), SeatIcon::HandRaised);
    for (int k : {1, 6, 7})
        EXPECT_EQ(agents[k]->accepted, 0) << k;
    EXPECT_EQ(links->link(3).State(), wsClosed);
}

TEST_F(ClassroomLinksTest, SeatWithoutAgentNeverShowsOnline) {
    makeClass(2, {0});
    QList<int> changes;
    // Each change is recorded as seat * 10 + icon value, so 11 below stands for seat 1 reaching
    // icon value 1.
    QObject::connect(&roster, &StudentRoster::iconChanged,
                     [&](int k) { changes << k * 10 + int(roster.icon(k)); });
    QList<int> counts;
    QObject::connect(&roster, &StudentRoster::loggedInCountChanged, [&](int n) { counts << n; });
    links->MenuItem25Click();
    ASSERT_TRUE(
        waitUntil([&] { return links->link(1).State() == wsClosed && roster.icon(0) == SeatIcon::Online; }));
    EXPECT_FALSE(changes.contains(11)); // seat 1 never Online
    // Seat 0's icon change and its recount, then seat 1's failed attempt, which
    // recounts too: the caption shows the count, not its start text.
    EXPECT_EQ(counts, (QList<int>{1, 1, 1}));
    EXPECT_EQ(roster.loggedInCount(), 1);
    // A seat without a listening agent fails quietly, unlike a malformed address, which raises a
    // message.
    EXPECT_TRUE(dialogs.log.isEmpty());
}

TEST_F(ClassroomLinksTest, LockedSeatIsLockedAgainWhenItReconnects) {
    makeClass(2, {0, 1});
    connectAll();
    roster.setIcon(1, SeatIcon::Locked);
    agents[1]->peer->close(); // the student restarts the machine
    ASSERT_TRUE(waitUntil([&] { return roster.icon(1) == SeatIcon::Offline; }));
    // The seat is marked Locked while Offline, and that is what makes its reconnection send the
    // lock command.
    roster.setIcon(1, SeatIcon::Locked);
    links->SuppressNextOffline = false;
    links->link(1).Connect();
    // The bare UnlockStudent message is 18 bytes, as a later test shows, and the ten-character GBK
    // text adds 20, making 38.
    ASSERT_TRUE(waitUntil([&] { return agents[1]->got.size() >= 38; }));
    EXPECT_EQ(agents[1]->got, build(W::LockStudent(), "请不要故意重启电脑！"_gbk));
    EXPECT_EQ(roster.icon(1), SeatIcon::Locked);
}

TEST_F(ClassroomLinksTest, SeatJoiningARunningBroadcastIsTakenIn) {
    makeClass(3, {0, 1, 2});
    links->CurrentActivity = QStringLiteral("屏幕广播");
    links->BroadcastPointer = false;
    links->BroadcastVoice = true;
    int fullFrames = 0;
    links->onFullFrameDue = [&] { ++fullFrames; };
    roster.setSelected(0, true);
    roster.setSelected(2, true);
    connectAll();
    // The second command carries an option text built from BroadcastPointer and BroadcastVoice as
    // set above.
    const QByteArray expected =
        build(W::ScreenBroadcast()) + build(W::StartScreen(), "nomousetcpsendvoicezip");
    ASSERT_TRUE(waitUntil([&] {
        return agents[0]->got.size() >= expected.size() && agents[2]->got.size() >= expected.size();
    }));
    EXPECT_EQ(agents[0]->got, expected);
    EXPECT_EQ(agents[2]->got, expected);
    EXPECT_TRUE(agents[1]->got.isEmpty()); // not selected
    // Each selected seat joining the running broadcast calls onFullFrameDue once and requests one
    // 100 ms pause, so there are two of each.
    EXPECT_EQ(fullFrames, 2);
    EXPECT_TRUE(links->FullFrameDue);
    EXPECT_EQ(pauses.count(100), 2);
}

TEST_F(ClassroomLinksTest, ClosedLinkTurnsSeatOfflineUnlessSuppressed) {
    makeClass(2, {0, 1});
    connectAll();
    QList<int> counts;
    QObject::connect(&roster, &StudentRoster::loggedInCountChanged, [&](int n) { counts << n; });
    links->SuppressNextOffline = true;
    // A closed link with SuppressNextOffline set leaves seat 0 Online and clears the flag, so the
    // flag covers one close only.
    links->link(0).Close();
    EXPECT_EQ(roster.icon(0), SeatIcon::Online);
    EXPECT_FALSE(links->SuppressNextOffline);
    agents[1]->peer->close();
    ASSERT_TRUE(waitUntil([&] { return roster.icon(1) == SeatIcon::Offline; }));
    // Every close event recounts, also when the icon stayed (the suppressed one).
    EXPECT_EQ(counts.first(), 2);
    EXPECT_EQ(counts.last(), 1);
    // The suppressed close reports 2 exactly once, and seat 1's close then reports 1.
    EXPECT_EQ(counts.count(2), 1);
}

TEST_F(ClassroomLinksTest, SendLoopsChooseTheirSeats) {
    makeClass(5, {0, 1, 2, 3, 4});
    connectAll();
    agents[4]->peer->close();
    ASSERT_TRUE(waitUntil([&] { return roster.icon(4) == SeatIcon::Offline; }));
    roster.setSelected(0, true);
    roster.setSelected(2, true);
    // Seat 2 is Locked yet still reached by "selected" and "online", so for these loops Locked
    // counts as connected, unlike Offline.
    roster.setSelected(4, true); // offline: skipped even though selected
    roster.setIcon(2, SeatIcon::Locked);
    struct Case {
        const char* name;
        std::function<int(const QByteArray&)> send;
        QList<int> reached;
    };
    const Case cases[] = {
        {"selected", [&](const QByteArray& m) { return links->SendToSelected(m); }, {0, 2}},
        {"online", [&](const QByteArray& m) { return links->SendToOnline(m); }, {0, 1, 2, 3}},
        {"unselected", [&](const QByteArray& m) { return links->SendToUnselected(m); }, {1, 3}},
    };
    for (const Case& c : cases) {
        for (auto& [k, a] : agents)
            a->got.clear();
        const QByteArray m = build(W::UnlockStudent());
        // Each loop returns the number of seats it actually wrote to.
        EXPECT_EQ(c.send(m), c.reached.size()) << c.name;
        ASSERT_TRUE(waitUntil([&] {
            for (int k : c.reached)
                if (agents[k]->got.size() < m.size()) return false;
            return true;
        })) << c.name;
        PumpFor(50); // let anything sent by mistake arrive too
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(agents[k]->got, c.reached.contains(k) ? m : QByteArray()) << c.name << " seat " << k;
    }
    // Icon changes and pauses around each send.
    pauses.clear();
    QList<int> order;
    ClassroomLinks::LoopOptions o;
    o.pause = ClassroomLinks::SeatPause::Sleep1;
    o.before = [&](int k) { order << -k - 1; };
    o.after = [&](int k) { order << k + 1; };
    links->SendToSelected(build(W::LockStudent(), "x"), o);
    // before records -(k + 1) and after records k + 1, so seats 0 and 2 give -1, 1, -3, 3. Each
    // seat is wrapped by its own pair.
    EXPECT_EQ(order, (QList<int>{-1, 1, -3, 3}));
    // Sleep1 requests a 1 ms pause once per seat reached.
    EXPECT_EQ(pauses, (QList<int>{1, 1}));
}

TEST_F(ClassroomLinksTest, PumpingLoopSeesChangesMadeByOtherHandlers) {
    makeClass(4, {0, 1, 2, 3});
    connectAll();
    roster.selectAll();
    ClassroomLinks::LoopOptions o;
    o.pause = ClassroomLinks::SeatPause::Pump1;
    // Another handler (here a timer) deselects seat 2 while the loop pumps after seat 0.
    o.after = [&](int k) {
        // The timer can only run while the loop pumps events after seat 0. The selection is
        // therefore read per seat, not fixed when the loop starts.
        if (k == 0) QTimer::singleShot(0, [&] { roster.setSelected(2, false); });
    };
    // The 3 counts seats 0, 1 and 3. Seat 2 was deselected before its turn.
    EXPECT_EQ(links->SendToSelected(build(W::UnlockStudent()), o), 3);
    ASSERT_TRUE(waitUntil([&] { return agents[3]->got.size() == 18; }));
    EXPECT_TRUE(agents[2]->got.isEmpty());
    EXPECT_EQ(agents[1]->got, build(W::UnlockStudent()));
}

TEST_F(ClassroomLinksTest, RequireSelectionRules) {
    makeClass(3, {});
    // Seat 2 stays Offline, since no agents exist and only icons matter here.
    roster.setIcon(0, SeatIcon::Online);
    roster.setIcon(1, SeatIcon::Locked);
    using R = ClassroomLinks::SelectionRule;
    struct Case {
        R rule;
        QList<int> selected;
        bool fits;
    };
    // ExactlyOneOnline accepts Locked seat 1 but not Offline seat 2. TwoOnline accepts exactly
    // seats 0 and 1, and selecting seat 2 as well makes it fail.
    const Case cases[] = {
        {R::Any, {}, false},
        {R::Any, {2}, true},
        {R::AnyNotice, {}, false},
        {R::ExactlyOne, {0, 1}, false},
        {R::ExactlyOne, {2}, true},
        {R::ExactlyOneOnline, {2}, false},
        {R::ExactlyOneOnline, {1}, true},
        {R::TwoOnline, {0, 2}, false},
        {R::TwoOnline, {0, 1}, true},
        {R::TwoOnline, {0, 1, 2}, false},
    };
    for (const Case& c : cases) {
        roster.clearSelection();
        for (int k : c.selected)
            roster.setSelected(k, true);
        dialogs.log.clear();
        EXPECT_EQ(links->RequireSelection(c.rule), c.fits) << int(c.rule);
        // A failing rule shows exactly one message, the text selectionText gives for that rule. A
        // fitting rule shows none.
        EXPECT_EQ(dialogs.texts("message"),
                  c.fits ? QStringList() : QStringList{ClassroomLinks::selectionText(c.rule)});
    }
}

TEST_F(ClassroomLinksTest, RepliesOnTheLinkAreDispatched) {
    makeClass(12, {0, 1, 11});
    connectAll();
    roster.setIcon(1, SeatIcon::Locked);
    // A raised hand is answered on the seat named by the address inside it.
    agents[1]->peer->write(build(W::RaiseHand(), seatIp(0).toLatin1()));
    ASSERT_TRUE(waitUntil([&] { return roster.icon(0) == SeatIcon::HandRaised; }));
    EXPECT_EQ(agents[0]->got, build(W::HandRegistered()));
    agents[1]->peer->write(build(W::RaiseHand(), seatIp(1).toLatin1()));
    ASSERT_TRUE(waitUntil([&] { return agents[1]->got.size() >= 18; }));
    // Locked seat 1 still gets its 18-byte answer, but its icon is not replaced by HandRaised.
    EXPECT_EQ(roster.icon(1), SeatIcon::Locked);

    // The roll call is assembled by hand with the address between the prefix and the command word.
    agents[11]->peer->write(CommandEnvelope::Prefix() + seatIp(11).toLatin1() + W::RollCall() + "王五"_gbk);
    // The stored name joins "学生" with the seat number, index 11 plus one, and the name sent.
    ASSERT_TRUE(waitUntil([&] { return roster.info(11).student == "学生12:王五"_gbk; }));

    QList<QByteArray> lines;
    links->onProcessList = [&](const QList<QByteArray>& l) { lines = l; };
    agents[0]->peer->write(build(W::ListProcesses(), "a.exe\r\nb.exe"));
    // The reply text is split at CRLF into one entry per line.
    ASSERT_TRUE(waitUntil([&] { return lines.size() == 2; }));

    agents[0]->peer->write(build(W::ScreenLength(), "x12"));
    // A length that is not a number produces one error dialog quoting the bad text, and it is not
    // stored.
    ASSERT_TRUE(waitUntil([&] { return dialogs.texts("error").size() == 1; }));
    EXPECT_TRUE(dialogs.texts("error")[0].contains("x12"));
    agents[0]->peer->write(build(W::ScreenLength(), "4096"));
    ASSERT_TRUE(waitUntil([&] { return links->StudentFrameLength == 4096; }));
}

TEST_F(ClassroomLinksTest, PictureModeServesTheMonitoredSeatAndHoldsOtherReplies) {
    makeClass(2, {0, 1});
    connectAll();
    roster.currentSeat = 0;
    links->MonitorReceiving = true;
    QList<QByteArray> handed; // link handed over, "=", what was read from it
    // Records the handed link's object name and what was read from it, so the test can tell which
    // link the monitor read.
    links->onMonitorData = [&](TEventSocket& l) {
        handed << l.objectName().toLatin1() + "=" + l.ReceiveText();
    };
    agents[0]->peer->write("block-1");
    // Seat 0 is the current seat, and its link's object name is WSocket1.
    ASSERT_TRUE(waitUntil([&] { return handed.contains("WSocket1=block-1"); }));
    // Seat 1's event during the transfer is spent on seat 0's link; its reply waits.
    agents[1]->peer->write(build(W::RaiseHand(), seatIp(1).toLatin1()));
    // The empty read shows that seat 1's readable event led to a read of seat 0's link, which had
    // nothing new.
    ASSERT_TRUE(waitUntil([&] { return handed.contains("WSocket1="); }));
    // Seat 1's raise-hand stays unread, so its icon is unchanged while MonitorReceiving is set.
    EXPECT_EQ(roster.icon(1), SeatIcon::Online);
    for (const QByteArray& h : handed)
        EXPECT_TRUE(h.startsWith("WSocket1=")) << h.toStdString();
    links->MonitorReceiving = false; // the picture is complete
    // Once MonitorReceiving is cleared, the held reply is processed: seat 1 is marked and
    // answered.
    ASSERT_TRUE(waitUntil([&] { return roster.icon(1) == SeatIcon::HandRaised; }));
    EXPECT_EQ(agents[1]->got, build(W::HandRegistered()));
}

TEST_F(ClassroomLinksTest, ReplyTableOnTheRoster) {
    makeClass(4, {});
    for (int k = 0; k < 4; ++k)
        roster.setIcon(k, SeatIcon::Online);
    roster.info(2).computer = " pc03 ";
    // The name " pc03 " still matches "pc03", so this lookup tolerates the surrounding blanks and
    // the case difference.
    links->handleReply(build(W::TimedLock(), "pc03"));
    EXPECT_EQ(roster.icon(2), SeatIcon::Locked);
    links->handleReply(build(W::TimedLock(), "nobody"));
    // Unknown names and addresses match no seat and leave every icon as it was.
    links->handleReply(CommandEnvelope::Prefix() + "10.9.9.9" + W::RollCall() + "x");
    links->handleReply(build(W::RaiseHand(), "10.9.9.9"));
    for (int k : {0, 1, 3})
        EXPECT_EQ(roster.icon(k), SeatIcon::Online);
    int size = -1;
    links->onMonitorPicture = [&](int s) { size = s; };
    links->handleReply(build(W::ScreenMonitor(), "123456"));
    // The number in the reply text reaches onMonitorPicture as an int.
    EXPECT_EQ(size, 123456);
}

TEST_F(ClassroomLinksTest, AnnouncementIsAnsweredAndConnectsTheNamedSeat) {
    makeClass(5, {});
    roster.info(1).ip.clear();
    roster.info(4).computer = "PC02";  // a second seat with the same name: never chosen
    roster.info(3).computer = "PC04 "; // trailing blank: does not match
    QUdpSocket classRx;
    ASSERT_TRUE(classRx.bind(QHostAddress::LocalHost, 0));
    // The class channel is pointed at classRx, so the answers to announcements can be read back
    // here.
    TEventSocket& channel = links->LWSocket1();
    channel.Proto = "udp";
    channel.Addr = "127.0.0.1";
    channel.Port = QString::number(classRx.localPort());
    channel.Connect();
    FakeAgent agent(QStringLiteral("127.0.0.61"));
    auto announce = [&](const QByteArray& ip, const QByteArray& name) {
        // The announcement carries the address, the name and a MAC, separated by the two fixed
        // delimiters.
        links->handleInboxDatagram(
            build(W::LoginRequest(), ip + "kvtqpm" + name + "qpmkvt" + "00.16.3E.00.00.3D"));
    };
    auto answers = [&] {
        QList<QByteArray> got;
        // Waits up to 2 s for the first datagram, then drains whatever has arrived. A timeout
        // simply returns an empty list.
        waitUntil([&] { return classRx.hasPendingDatagrams(); }, 2000);
        while (classRx.hasPendingDatagrams()) {
            QByteArray d(int(classRx.pendingDatagramSize()), '\0');
            classRx.readDatagram(d.data(), d.size());
            got << d;
        }
        return got;
    };
    announce("127.0.0.61", "pc02");
    // The lower-case announcement "pc02" matches seat 1, whose name is PC02.
    EXPECT_EQ(answers(), QList<QByteArray>{build(W::StopAnnouncing(), "PC02")});
    // The announced address and MAC replace what the seat had, and the seat is then connected to
    // that address.
    EXPECT_EQ(roster.info(1).ip, "127.0.0.61");
    EXPECT_EQ(roster.info(1).mac, "00.16.3E.00.00.3D");
    ASSERT_TRUE(waitUntil([&] { return roster.icon(1) == SeatIcon::Online && agent.accepted == 1; }));
    // Seat 4 has the same name, but only the first match is taken.
    EXPECT_EQ(roster.icon(4), SeatIcon::Offline);

    // Already connected: reconnected without flashing Offline.
    QList<int> changes;
    QObject::connect(&roster, &StudentRoster::iconChanged, [&](int k) { changes << k; });
    announce("127.0.0.61", "PC02");
    ASSERT_TRUE(waitUntil([&] { return agent.accepted == 2 && links->link(1).State() == wsConnected; }));
    // No icon change at all: the reconnect happens without an Offline step.
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_EQ(answers().size(), 1);

    announce("127.0.0.62", "PC04"); // trailing blank in the roster
    announce("127.0.0.63", "ZZ99"); // no such seat
    EXPECT_EQ(answers(),
              (QList<QByteArray>{build(W::StopAnnouncing(), "PC04"), build(W::StopAnnouncing(), "ZZ99")}));
    // Neither name matched, yet both were answered.
    EXPECT_EQ(links->link(3).State(), wsClosed);
    EXPECT_EQ(links->AnnouncedName, "ZZ99");
    // These keep the last announcement, matched or not.
    EXPECT_EQ(links->AnnouncedIp, "127.0.0.63");

    announce("999.1.1.1", "PC03"); // the seat's connect fails: the message names seat 3
    // PC03 is seat index 2, shown as 3. The example address in this message differs from the
    // refresh message's.
    EXPECT_EQ(dialogs.texts("message").value(0),
              QStringLiteral(
                  "刷新到第（3）台计算机出错！\r\n1、没有安装TCP/IP协议\r\n2、与教师机的IP地址不同类！\r\n"
                  "3、没有设置为指定IP地址：\r\n例如：192.168.100.5  255.255.255.0"));

    // A well-formed announcement of an empty name: only a seat without a name matches.
    announce("127.0.0.64", "");
    // Seat 0 is still named PC01 at this point, so the empty name matches nothing and its link
    // stays closed.
    EXPECT_EQ(links->link(0).State(), wsClosed);
    roster.info(0).computer.clear();
    announce("127.0.0.61", "");
    // After seat 0's name is cleared, the same empty announcement matches it, and seat 0 takes the
    // announced address.
    ASSERT_TRUE(waitUntil([&] { return roster.icon(0) == SeatIcon::Online && agent.accepted == 3; }));
    EXPECT_EQ(roster.info(0).ip, "127.0.0.61");
    // Without its delimiters an announcement names no seat at all.
    links->handleInboxDatagram(build(W::LoginRequest(), "127.0.0.61"));
    // The accepted count is unchanged, so no seat was connected.
    EXPECT_EQ(agent.accepted, 3);
    // Drains any answers so they cannot leak into the next check.
    answers();

    // A connected seat announced with an address that cannot be connected: its
    // link is gone, so it must not keep looking online.
    announce("not-an-address", "PC02");
    // The second message of the test, from the failed connect.
    EXPECT_EQ(dialogs.texts("message").size(), 2);
    EXPECT_EQ(links->link(1).State(), wsClosed);
    EXPECT_EQ(roster.icon(1), SeatIcon::Offline);
    // The failed reconnect leaves no pending suppression behind.
    EXPECT_FALSE(links->SuppressNextOffline);
}

TEST_F(ClassroomLinksTest, ReloginClosesEverySeatAndNeedsTheClassChannel) {
    makeClass(2, {0, 1});
    connectAll();
    // Every seat's link is closed, but the class channel was never connected, so the send fails
    // with one error dialog and no message.
    links->MenuItem27Click(); // the class channel is closed: the send fails visibly
    EXPECT_EQ(roster.loggedInCount(), 0);
    EXPECT_EQ(dialogs.texts("error").size(), 1);
    EXPECT_TRUE(dialogs.texts("message").isEmpty());
    // A single 5 ms pause is requested.
    EXPECT_EQ(pauses, QList<int>{5});
}

TEST_F(ClassroomLinksTest, CloseAtExitClosesConnectedLinksFromTheLoop) {
    makeClass(3, {0, 2});
    connectAll();
    pauses.clear();
    links->closeAtExit();
    // One 5 ms pause per connected seat, 0 and 2. Seat 1 never connected and gets none.
    EXPECT_EQ(pauses, (QList<int>{5, 5}));          // the inbox is closed already: no 50 ms wait
    // The links are closed later from the event loop, not inside closeAtExit.
    EXPECT_EQ(links->link(0).State(), wsConnected); // deferred
    ASSERT_TRUE(
        waitUntil([&] { return links->link(0).State() == wsClosed && links->link(2).State() == wsClosed; }));
    // The agent's own end sees the disconnect, so the close really went out over the link.
    ASSERT_TRUE(waitUntil([&] { return agents[0]->peer->state() != QAbstractSocket::ConnectedState; }));
}

} // namespace
