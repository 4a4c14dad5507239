// The console core against simulated agents in the namespace lab: the exact
// bytes each agent received and the icons and captions of the roster.
// Run through run-lab.sh (ctest does).
#include "LabWait.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "base/Gbk.h"
#include "base/IniFile.h"
#include "base/TeacherError.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>

using gbk::operator""_gbk;
namespace W = CommandWords;
using CommandEnvelope::build;

namespace {

using lab::nameOf;
using lab::waitUntil;

class LabLinks : public ::testing::Test {
protected:
    // Links closing at the end must not call a test's lambdas whose captures are gone.
    void TearDown() override { QObject::disconnect(&roster, nullptr, nullptr, nullptr); }
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "lab";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    // n seats named like the agents; with addresses (fixed) or without (dynamic).
    void makeClass(int n, bool withAddresses) {
        std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
        for (int k = 0; k < n; ++k) {
            seats[size_t(k)].computer = nameOf(k);
            if (withAddresses) seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
            seats[size_t(k)].student = "s" + QByteArray::number(k + 1);
        }
        roster.reset(n, seats);
        roster.ipLookupPause = nullptr;
        ASSERT_TRUE(dir.isValid());
        IniFile(ini()).writeString("CLASS", "autologin", "0");
        links = std::make_unique<ClassroomLinks>(roster, dialogs, ini());
        links->pause = [](int) {};
        ASSERT_TRUE(sim.start(n)) << sim.error().toStdString();
        for (int k = 0; k < n; ++k)
            sim.command(QStringLiteral("autoreply %1 off").arg(k));
    }
    QString ini() const { return dir.filePath("teacher.ini"); }
    bool allOnline() { return roster.loggedInCount() == roster.seatCount(); }

    QTemporaryDir dir;
    StudentRoster roster;
    ScriptedDialogs dialogs;
    std::unique_ptr<ClassroomLinks> links;
    SimProcess sim;
};

TEST_F(LabLinks, RefreshConnectsEveryAgentByAddress) {
    makeClass(30, true);
    sim.command("off 7"); // switched off: stays Offline, no message
    links->MenuItem25Click();
    ASSERT_TRUE(
        waitUntil([&] { return roster.loggedInCount() == 29 && links->link(7).State() == wsClosed; }));
    EXPECT_EQ(roster.icon(7), SeatIcon::Offline);
    EXPECT_EQ(sim.linkedCount(), 29);
    EXPECT_TRUE(dialogs.log.isEmpty()) << dialogs.log.join("|").toStdString();
}

TEST_F(LabLinks, RefreshStopsAtASeatWhoseConnectFailsAtOnce) {
    makeClass(8, true);
    // A typing slip: the subnet's broadcast address. The kernel refuses the
    // connect inside the call, so the refresh must report it and stop there.
    roster.info(3).ip = "10.77.255.255";
    links->MenuItem25Click();
    ASSERT_EQ(dialogs.texts("message").size(), 1);
    EXPECT_TRUE(dialogs.texts("message")[0].startsWith(QStringLiteral("刷新到第（4）台计算机出错！\r\n")));
    ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == 3; }));
    for (int k = 3; k < 8; ++k)
        EXPECT_EQ(links->link(k).State(), wsClosed) << k;
    EXPECT_TRUE(links->connectMenusEnabled());
    EXPECT_EQ(sim.linkedCount(), 3);
}

TEST_F(LabLinks, AnnouncingAgentsAreAnsweredAndConnectedByName) {
    makeClass(20, false);
    ASSERT_TRUE(links->openDiscovery());
    EXPECT_TRUE(links->autoLoginChecked());
    sim.command("announce all");
    ASSERT_TRUE(waitUntil([&] { return allOnline(); }));
    for (int k = 0; k < 20; ++k) {
        EXPECT_EQ(roster.info(k).ip, SimProcess::agentIp(k).toLatin1()) << k;
        EXPECT_TRUE(roster.info(k).mac.startsWith("00.16.3E.")) << k;
    }
    ASSERT_TRUE(waitUntil([&] { return !sim.command("status").join('\n').contains("announcing=1"); }));
    // Every agent heard the answers, its own among them; the links carried nothing.
    const QString console = qEnvironmentVariable("LAB_CONSOLE_IP") + QStringLiteral(":8519");
    for (int k : {0, 19}) {
        EXPECT_TRUE(sim.broadcasts(k).contains(build(W::StopAnnouncing(), nameOf(k)))) << k;
        EXPECT_TRUE(sim.linkBytes(k).isEmpty()) << k;
        // The class channel sends from its fixed port.
        const QStringList senders = sim.broadcastSenders(k);
        EXPECT_EQ(senders.count(console), senders.size()) << senders.join(' ').toStdString();
    }
}

TEST_F(LabLinks, ReloginMakesEveryAgentAnnounceAgain) {
    makeClass(10, false);
    ASSERT_TRUE(links->openDiscovery());
    sim.command("announce all");
    ASSERT_TRUE(waitUntil([&] { return allOnline(); }));
    sim.command("clear all");
    links->MenuItem27Click();
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("{全部重新登陆}命令发送完成！")});
    ASSERT_TRUE(waitUntil([&] { return allOnline(); }));
    const QList<QByteArray> heard = sim.broadcasts(4);
    ASSERT_FALSE(heard.isEmpty());
    EXPECT_EQ(heard.first(), build(W::Relogin()));
    EXPECT_TRUE(heard.contains(build(W::StopAnnouncing(), nameOf(4))));
}

TEST_F(LabLinks, CommandsReachExactlyTheSelectedOnlineAgents) {
    makeClass(8, true);
    sim.command("off 5");
    links->MenuItem25Click();
    ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == 7 && links->link(5).State() == wsClosed; }));
    for (int k : {1, 3, 5})
        roster.setSelected(k, true);
    ClassroomLinks::LoopOptions lock;
    lock.pause = ClassroomLinks::SeatPause::Sleep1;
    lock.after = [&](int k) { roster.setIcon(k, SeatIcon::Locked); };
    EXPECT_EQ(links->SendToSelected(build(W::LockStudent(), "上课了"_gbk), lock), 2);
    links->SendToUnselected(build(W::PauseService()));
    const QByteArray locked = build(W::LockStudent(), "上课了"_gbk);
    const QByteArray paused = build(W::PauseService());
    ASSERT_TRUE(waitUntil([&] { return sim.linkBytes(3) == locked && sim.linkBytes(7) == paused; }));
    for (int k = 0; k < 8; ++k) {
        const QByteArray want = k == 5 ? QByteArray() : (k == 1 || k == 3) ? locked : paused;
        EXPECT_EQ(sim.linkBytes(k), want) << k;
    }
    EXPECT_EQ(roster.icon(1), SeatIcon::Locked);
    EXPECT_EQ(roster.icon(0), SeatIcon::Online);
    EXPECT_EQ(roster.loggedInCount(), 7);
}

TEST_F(LabLinks, PausedSendsReachTheAgentAsSeparateReadsAndACloseLosesNothing) {
    makeClass(2, true);
    // A pause that blocks the loop, as the send loops' pauses do.
    links->pause = [](int ms) { QThread::msleep(ulong(ms)); };
    links->MenuItem25Click();
    ASSERT_TRUE(waitUntil([&] { return allOnline(); }));
    const QList<QByteArray> words = {build(W::LockStudent(), "第一"_gbk), build(W::PauseService()),
                                     build(W::LockStudent(), "第三"_gbk)};
    for (qsizetype i = 0; i < words.size(); ++i) {
        links->SendToSeat(1, words[i]);
        links->pause(1);
        ASSERT_TRUE(waitUntil([&] { return sim.log(1).size() > i; }));
    }
    // An immediate shutdown closes the link right after its command.
    links->SendToSeat(0, words[1]);
    links->link(0).Close();
    ASSERT_TRUE(waitUntil([&] { return sim.log(1).size() >= 3 && sim.linkBytes(0) == words[1]; }));
    QList<QByteArray> reads;
    for (const SimRecord& r : sim.log(1))
        if (r.channel == 'L') reads << r.bytes;
    EXPECT_EQ(reads, words); // one read per envelope; the fixture also fails on any glued read
    EXPECT_TRUE(waitUntil([&] { return sim.linkedCount() == 1; }));

    // The agent's rule seen from its side: a text that mentions the prefix is
    // one message; two envelopes in one read are a fault it reports.
    sim.command("clear 1");
    links->SendToSeat(1, build(W::TeacherNotice(), "见 /*kvt*/:\r\n 的说明"_gbk));
    ASSERT_TRUE(waitUntil([&] { return sim.log(1).size() == 1; }));
    EXPECT_TRUE(sim.command("faults 1").isEmpty());
    links->SendToSeat(1, words[0] + words[1]);
    ASSERT_TRUE(waitUntil([&] { return sim.log(1).size() == 2; }));
    EXPECT_EQ(sim.command("faults 1").size(), 1);
    sim.command("clear 1"); // shown; not a fault of this test
}

TEST_F(LabLinks, RepliesChangeIconsAndCaptions) {
    makeClass(12, true);
    links->MenuItem25Click();
    ASSERT_TRUE(waitUntil([&] { return allOnline(); }));
    QList<QByteArray> procs;
    links->onProcessList = [&](const QList<QByteArray>& l) { procs = l; };

    sim.command("hand 2");
    ASSERT_TRUE(waitUntil([&] { return roster.icon(2) == SeatIcon::HandRaised; }));
    EXPECT_TRUE(waitUntil([&] { return sim.linkBytes(2) == build(W::HandRegistered()); }));
    sim.command("rollcall 11 王五");
    ASSERT_TRUE(waitUntil([&] { return roster.info(11).student == "学生12:王五"_gbk; }));
    sim.command("timedlock 4 pc05");
    ASSERT_TRUE(waitUntil([&] { return roster.icon(4) == SeatIcon::Locked; }));
    sim.command("hand 4"); // locked: answered, icon kept
    EXPECT_TRUE(waitUntil([&] { return sim.linkBytes(4) == build(W::HandRegistered()); }));
    EXPECT_EQ(roster.icon(4), SeatIcon::Locked);
    sim.command("procs 6 explorer.exe 记事本.exe");
    ASSERT_TRUE(waitUntil([&] { return procs.size() == 2; }));
    EXPECT_EQ(procs[1], "记事本.exe"_gbk);
    sim.command("drop 9"); // the machine is switched off
    ASSERT_TRUE(waitUntil([&] { return roster.icon(9) == SeatIcon::Offline; }));
    EXPECT_EQ(roster.loggedInCount(), 11);
}

TEST_F(LabLinks, LockedSeatRestartingIsLockedAgain) {
    makeClass(3, false);
    ASSERT_TRUE(links->openDiscovery());
    sim.command("announce all");
    ASSERT_TRUE(waitUntil([&] { return allOnline(); }));
    roster.setIcon(1, SeatIcon::Locked);
    // The machine was reset without its link closing: the console still holds
    // the old link when the restarted agent announces itself.
    QList<int> icons;
    QObject::connect(&roster, &StudentRoster::iconChanged,
                     [&](int k) { icons << k * 10 + int(roster.icon(k)); });
    sim.command("clear 1");
    sim.command("announce 1");
    const QByteArray lockAgain = build(W::LockStudent(), "请不要故意重启电脑！"_gbk);
    ASSERT_TRUE(waitUntil([&] { return sim.linkBytes(1) == lockAgain; }));
    EXPECT_EQ(roster.icon(1), SeatIcon::Locked);
    EXPECT_TRUE(icons.isEmpty()) << icons.size(); // never shown Offline or Online meanwhile
}

TEST_F(LabLinks, BadInputFromAgentsIsSurvived) {
    makeClass(4, false);
    ASSERT_TRUE(links->openDiscovery());
    sim.command("announce all");
    ASSERT_TRUE(waitUntil([&] { return allOnline(); }));
    // Garbage on a link, a huge reply, a non-numeric size, and an inbox flood.
    sim.command("raw 0 " + QByteArray(70000, 'f').toHex());
    sim.command("raw 1 " + (CommandEnvelope::Prefix() + "屏幕长度"_gbk + "99999999999999999999").toHex());
    sim.command("inbox 2 2000 " +
                (CommandEnvelope::Prefix() + "我要登陆"_gbk + QByteArray(900, 'k')).toHex());
    sim.command("inbox 3 200 " + (build(W::LoginRequest(), "10.77.9.9kvtqpmNOSUCHqpmkvtxx")).toHex());
    ASSERT_TRUE(waitUntil([&] { return dialogs.texts("error").size() == 1; }));
    EXPECT_TRUE(dialogs.texts("error")[0].contains("not a valid integer"));
    // Still answering afterwards.
    sim.command("hand 3");
    ASSERT_TRUE(waitUntil([&] { return roster.icon(3) == SeatIcon::HandRaised; }));
    EXPECT_EQ(roster.loggedInCount(), 4);
    EXPECT_EQ(links->AnnouncedName, "NOSUCH");
}

TEST_F(LabLinks, AutoLoginMenuSwitchesTheListenerAndTheSetting) {
    makeClass(2, false);
    QList<bool> checks;
    QObject::connect(links.get(), &ClassroomLinks::autoLoginCheckedChanged, [&](bool c) { checks << c; });
    links->MenuItem28Click(); // on: opens both class sockets
    EXPECT_EQ(IniFile(ini()).readString("CLASS", "autologin"), "1");
    sim.command("announce 0");
    ASSERT_TRUE(waitUntil([&] { return roster.icon(0) == SeatIcon::Online; }));
    links->MenuItem28Click(); // off: the listener closes, the class channel stays
    EXPECT_EQ(IniFile(ini()).readString("CLASS", "autologin"), "0");
    EXPECT_EQ(links->LWSocket().State(), wsClosed);
    EXPECT_EQ(links->LWSocket1().State(), wsConnected);
    EXPECT_EQ(checks, (QList<bool>{true, false}));
    EXPECT_TRUE(dialogs.log.isEmpty()) << dialogs.log.join("|").toStdString();
}

TEST_F(LabLinks, AutoLoginMenuStaysOnWhenOnlyTheClassChannelFails) {
    makeClass(2, false);
    QUdpSocket squatter; // another program holds the class channel's port
    ASSERT_TRUE(squatter.bind(QHostAddress::AnyIPv4, 8519));
    links->MenuItem28Click();
    // The listener is open and the setting says on, so the entry must say on too.
    EXPECT_EQ(links->LWSocket().State(), wsConnected);
    EXPECT_EQ(IniFile(ini()).readString("CLASS", "autologin"), "1");
    EXPECT_TRUE(links->autoLoginChecked());
    ASSERT_EQ(dialogs.texts("error").size(), 1);
    EXPECT_TRUE(dialogs.texts("error")[0].startsWith("Connect")) << dialogs.texts("error")[0].toStdString();
    links->MenuItem28Click(); // off
    EXPECT_FALSE(links->autoLoginChecked());
    EXPECT_EQ(links->LWSocket().State(), wsClosed);
    squatter.close();
    links->MenuItem28Click(); // on again: now both open
    EXPECT_TRUE(links->autoLoginChecked());
    EXPECT_EQ(links->LWSocket1().State(), wsConnected);
    EXPECT_EQ(dialogs.texts("error").size(), 1);
}

TEST_F(LabLinks, RollCallAndProcessListRoundTrips) {
    makeClass(6, true);
    sim.command("autoreply all on");
    links->MenuItem25Click();
    ASSERT_TRUE(waitUntil([&] { return allOnline(); }));
    roster.selectAll();
    EXPECT_EQ(links->SendToSelected(build(W::RollCall())), 6);
    ASSERT_TRUE(waitUntil([&] {
        for (int k = 0; k < 6; ++k)
            if (roster.info(k).student !=
                "学生"_gbk + QByteArray::number(k + 1) + ":" + "学生"_gbk + QByteArray::number(k + 1))
                return false;
        return true;
    }));
    QList<QByteArray> procs;
    links->onProcessList = [&](const QList<QByteArray>& l) { procs = l; };
    roster.clearSelection();
    roster.setSelected(3, true);
    ASSERT_TRUE(links->RequireSelection(ClassroomLinks::SelectionRule::ExactlyOne));
    links->SendToSeat(links->singleSeat(), build(W::ListProcesses()));
    ASSERT_TRUE(waitUntil([&] { return !procs.isEmpty(); }));
    EXPECT_EQ(procs, (QList<QByteArray>{"explorer.exe", "notepad.exe"}));
    EXPECT_EQ(sim.linkBytes(3), build(W::RollCall()) + build(W::ListProcesses()));
}

TEST_F(LabLinks, DiscoveryFailureIsReportedAndTheEntryStaysChecked) {
    makeClass(2, false);
    QUdpSocket squatter; // another program holds the class channel's port
    ASSERT_TRUE(squatter.bind(QHostAddress::AnyIPv4, 8519));
    EXPECT_FALSE(links->openDiscovery());
    EXPECT_TRUE(links->autoLoginChecked());
    EXPECT_EQ(links->LWSocket1().State(), wsClosed);
    EXPECT_EQ(ClassroomLinks::discoveryFailedText(),
              QStringLiteral("网络IP初始化失败！检查网卡IP是否正常或是否有连接交换机！"));
    squatter.close();
    EXPECT_TRUE(links->openDiscovery()); // a later try succeeds and reopens the listener
    EXPECT_EQ(links->LWSocket().State(), wsConnected);
}

// Run by no-gateway.sh: a LAN whose only route is the subnet's, as in a lab
// without a gateway. Announcements must still arrive and be answered.
TEST(NoGateway, ClassChannelsWorkWithoutADefaultRoute) {
    if (qEnvironmentVariableIsEmpty("LAB_NO_GATEWAY")) GTEST_SKIP() << "needs no-gateway.sh";
    int argc = 1;
    char arg0[] = "lab";
    char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    StudentRoster roster;
    std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
    seats[0].computer = "PC01";
    roster.reset(1, seats);
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    ClassroomLinks links(roster, dialogs, dir.filePath("teacher.ini"));
    QUdpSocket agentEar; // what every agent hears on 7519
    ASSERT_TRUE(agentEar.bind(QHostAddress::AnyIPv4, 7519, QUdpSocket::ShareAddress));
    ASSERT_TRUE(links.openDiscovery());
    EXPECT_EQ(links.LWSocket().State(), wsConnected);

    TEventSocket agentMouth; // an agent announcing to the group
    agentMouth.Proto = "udp";
    agentMouth.Addr = "225.1.2.8";
    agentMouth.Port = "1525";
    agentMouth.MultiCast = true;
    agentMouth.Connect();
    // Twice: the second of each send takes the path the first one found.
    QList<QByteArray> answers;
    for (int i = 0; i < 2; ++i)
        agentMouth.SendText(build(W::LoginRequest(), "10.9.0.1kvtqpmpc01qpmkvt00.16.3E.00.00.01"));
    ASSERT_TRUE(waitUntil(
        [&] {
            while (agentEar.hasPendingDatagrams()) {
                QByteArray d(int(agentEar.pendingDatagramSize()), '\0');
                agentEar.readDatagram(d.data(), d.size());
                answers << d;
            }
            return answers.size() >= 2;
        },
        10000));
    EXPECT_EQ(answers, QList<QByteArray>(2, build(W::StopAnnouncing(), "PC01")));
    EXPECT_EQ(roster.info(0).ip, "10.9.0.1");
    EXPECT_TRUE(dialogs.log.isEmpty()) << dialogs.log.join("|").toStdString();
}

// The socket layer's multicast roles, inside the console's namespace.
TEST(LabSockets, MulticastSenderReachesListenersSharingThePort) {
    int argc = 1;
    char arg0[] = "lab";
    char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    TEventSocket a, b, tx;
    QList<QByteArray> gotA, gotB;
    for (auto [s, got] : {std::pair{&a, &gotA}, std::pair{&b, &gotB}}) {
        s->Proto = "udp";
        s->Addr = "0.0.0.0";
        s->Port = "12399";
        s->MultiCast = true;
        s->MultiCastAddrStr = "225.1.2.9";
        s->ReuseAddr = true;
        s->Listen();
        QObject::connect(s, &TEventSocket::OnDataAvailable,
                         [got](TEventSocket* x, int) { *got << x->ReceiveText(); });
    }
    tx.Proto = "udp";
    tx.Addr = "225.1.2.9";
    tx.Port = "12399";
    tx.MultiCast = true;
    tx.MultiCastIpTTL = 1;
    tx.SendBlockSize = 1000;
    tx.Connect();
    tx.Send(QByteArray(2500, 'm'));
    ASSERT_TRUE(waitUntil([&] { return gotA.size() >= 3 && gotB.size() >= 3; }));
    for (const auto& got : {gotA, gotB})
        EXPECT_EQ(got,
                  (QList<QByteArray>{QByteArray(1000, 'm'), QByteArray(1000, 'm'), QByteArray(500, 'm')}));
    // A listener that does not share the port cannot join it.
    TEventSocket c;
    c.Proto = "udp";
    c.Addr = "0.0.0.0";
    c.Port = "12399";
    EXPECT_THROW(c.Listen(), TeacherError);
}

} // namespace
