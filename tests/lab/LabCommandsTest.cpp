// The classroom commands against simulated agents in the namespace lab: the
// exact bytes each agent received, the icons that follow, and the wake-on-LAN
// datagrams the lab heard. The windows are driven as the teacher would.
// Run through run-lab.sh (ctest does).
#include "LabWait.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "base/Gbk.h"
#include "base/IniFile.h"
#include "commands/LockCommands.h"
#include "commands/MinutesEdit.h"
#include "commands/OtherCommands.h"
#include "commands/PowerCommands.h"
#include "commands/PowerWindow.h"
#include "commands/StudentInfo.h"
#include "commands/TLockf.h"
#include "commands/TMessageF.h"
#include "commands/TSxinxiF.h"
#include "commands/WireText.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using gbk::operator""_gbk;
namespace W = CommandWords;
using CommandEnvelope::build;

namespace {

using lab::waitUntil;

class LabCommands : public ::testing::Test {
protected:
    // Links closing at the end must not call a test's lambdas whose captures are gone.
    void TearDown() override { QObject::disconnect(&roster, nullptr, nullptr, nullptr); }
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "lab";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
    // n seats with the agents' addresses and MACs, all connected except `off`.
    void makeClass(int n, QList<int> off = {}) {
        std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
        for (int k = 0; k < n; ++k) {
            seats[size_t(k)].computer = QStringLiteral("PC%1").arg(k + 1, 2, 10, QLatin1Char('0')).toLatin1();
            seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
            seats[size_t(k)].student = "学生"_gbk + QByteArray::number(k + 1);
        }
        roster.reset(n, seats);
        roster.ipLookupPause = nullptr;
        ASSERT_TRUE(dir.isValid());
        IniFile(ini()).writeString("CLASS", "autologin", "0");
        links = std::make_unique<ClassroomLinks>(roster, dialogs, ini());
        links->pause = [](int) {};
        context = std::make_unique<CommandContext>(CommandContext{roster, dialogs, *links, ini(), nullptr});
        context->runModal = [this](QDialog& d) {
            ASSERT_TRUE(drive) << "a window opened unexpectedly";
            d.show();
            drive(d);
        };
        lock = std::make_unique<LockCommands>(*context);
        power = std::make_unique<PowerCommands>(*context);
        OtherCommands::Platform platform;
        platform.computerName = [] { return QByteArray("TEACHER"); };
        platform.windowTitles = [this] { return titles; };
        platform.start = [this](const QString& program) { started << program; };
        other = std::make_unique<OtherCommands>(*context, platform);
        ASSERT_TRUE(sim.start(n)) << sim.error().toStdString();
        sim.command("autoreply all off");
        for (int k : off)
            sim.command(QStringLiteral("off %1").arg(k));
        links->MenuItem25Click();
        ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == n - off.size(); }));
    }
    void select(QList<int> seats) {
        roster.clearSelection();
        for (int k : seats)
            roster.setSelected(k, true);
    }
    // Waits until every agent's link bytes are what `want` says (seat -> bytes).
    void expectLinkBytes(const std::function<QByteArray(int)>& want) {
        for (int k = 0; k < roster.seatCount(); ++k) {
            const QByteArray expected = want(k);
            EXPECT_TRUE(waitUntil([&] { return sim.linkBytes(k) == expected; }, 5000))
                << "seat " << k << ": got " << sim.linkBytes(k).toHex().toStdString() << " want "
                << expected.toHex().toStdString();
        }
    }
    // An agent takes each read as one message, so a test sends the next
    // command to a seat only once the last one has arrived (as a teacher's
    // clicks are apart). Records what `seats` should have got so far.
    void delivered(QList<int> seats, const QByteArray& bytes) {
        for (int k : seats) {
            got[k] += bytes;
            const QByteArray want = got[k];
            EXPECT_TRUE(waitUntil([&] { return sim.linkBytes(k) == want; }, 5000)) << "seat " << k;
        }
    }
    void clearAll() {
        sim.command("clear all");
        got.clear();
    }
    QString ini() const { return dir.filePath("teacher.ini"); }

    QTemporaryDir dir;
    StudentRoster roster;
    ScriptedDialogs dialogs;
    std::unique_ptr<ClassroomLinks> links;
    std::unique_ptr<CommandContext> context;
    std::unique_ptr<LockCommands> lock;
    std::unique_ptr<PowerCommands> power;
    std::unique_ptr<OtherCommands> other;
    std::function<void(QDialog&)> drive;
    QStringList titles;
    QStringList started;
    SimProcess sim;
    std::map<int, QByteArray> got;
};

template <typename T> T& as(QDialog& d) {
    return *qobject_cast<T*>(&d);
}

TEST_F(LabCommands, LockTimedLockAndUnlockReachTheSelectedOnlineAgents) {
    makeClass(8, {5});
    // Lock 1, 3 and the switched-off 5 with a two-line text.
    select({1, 3, 5});
    drive = [](QDialog& d) {
        auto& w = as<TLockf>(d);
        w.FormActivate();
        w.Memo1->setPlainText(QStringLiteral("上课了\n请安静"));
        w.BitBtn1->click();
    };
    lock->SpeedButton7Click();
    // A timed lock of 0 and 2 with the default minutes, then one with no text.
    select({0, 2});
    drive = [](QDialog& d) {
        auto& w = as<TLockf>(d);
        w.FormActivate();
        w.CheckBox1->click();
        w.Memo1->setPlainText(QStringLiteral("考试"));
        w.BitBtn1->click();
    };
    lock->SpeedButton7Click();
    EXPECT_EQ(roster.icon(0), SeatIcon::LockScheduled);
    select({6});
    drive = [](QDialog& d) {
        auto& w = as<TLockf>(d);
        w.FormActivate();
        w.CheckBox1->click();
        w.BitBtn1->click();
    };
    lock->SpeedButton7Click();
    const QByteArray locked = build(W::LockStudent(), "上课了\r\n请安静"_gbk);
    const QByteArray timed = build(W::TimedLock(), "    5" + "考试"_gbk);
    expectLinkBytes([&](int k) {
        return k == 1 || k == 3   ? locked
               : k == 0 || k == 2 ? timed
               : k == 6           ? build(W::TimedLock(), "    5")
                                  : "";
    });
    EXPECT_EQ(roster.icon(1), SeatIcon::Locked);
    EXPECT_EQ(roster.icon(5), SeatIcon::Offline);
    EXPECT_EQ(roster.icon(4), SeatIcon::Online);
    // The agent reports its timed lock in force.
    sim.command("timedlock 2 pc03");
    ASSERT_TRUE(waitUntil([&] { return roster.icon(2) == SeatIcon::Locked; }));

    // Unlock asks first; No sends nothing, Yes unlocks the online ones.
    clearAll();
    select({0, 1, 2, 5});
    lock->SpeedButton8Click();
    dialogs.confirmAnswers = {true};
    lock->SpeedButton8Click();
    EXPECT_EQ(dialogs.texts("confirm"), QStringList(2, QStringLiteral("提示信息|是否要强制解锁学生系统！")));
    expectLinkBytes([&](int k) { return k <= 2 ? build(W::UnlockStudent()) : ""; });
    for (int k : {0, 1, 2})
        EXPECT_EQ(roster.icon(k), SeatIcon::Online) << k;
    EXPECT_EQ(roster.icon(3), SeatIcon::Locked);
    EXPECT_EQ(roster.icon(5), SeatIcon::Offline);
    EXPECT_EQ(dialogs.texts("error"), QStringList());
}

TEST_F(LabCommands, NoticesAndDesktopLockCarryTheirTextWhole) {
    makeClass(4);
    select({0, 2});
    // A long notice must arrive whole; an unencodable one is refused.
    const QString longText = QStringLiteral("通知").repeated(30000) + QStringLiteral("\n完");
    drive = [&](QDialog& d) {
        auto& w = as<TMessageF>(d);
        w.FormActivate();
        w.Memo1->setPlainText(QStringLiteral("表情😀"));
        w.BitBtn1->click();
        w.Memo1->setPlainText(longText);
        w.BitBtn1->click();
        delivered({0, 2}, build(W::TeacherNotice(), gbk::fromUnicode(longText).replace("\n", "\r\n")));
        w.Memo1->clear();
        w.BitBtn1->click();
        delivered({0, 2}, build(W::TeacherNotice()));
    };
    lock->SpeedButton5Click();
    EXPECT_EQ(dialogs.texts("message"),
              (QStringList{WireText::refusedText(), QStringLiteral("消息发送成功！"),
                           QStringLiteral("消息发送成功！")}));
    lock->MenuItem13Click();
    delivered({0, 2}, build(W::DesktopLock()));
    lock->MenuItem14Click();
    const QByteArray wanted = build(W::TeacherNotice(), gbk::fromUnicode(longText).replace("\n", "\r\n")) +
                              build(W::TeacherNotice()) + build(W::DesktopLock()) + build(W::DesktopUnlock());
    expectLinkBytes([&](int k) { return k == 0 || k == 2 ? wanted : ""; });
    EXPECT_EQ(dialogs.texts("message").mid(3),
              (QStringList{QStringLiteral("桌面锁定完成！"), QStringLiteral("桌面解锁完成！")}));
    // With nothing selected the notice window does not open.
    roster.clearSelection();
    drive = nullptr;
    lock->SpeedButton5Click();
    EXPECT_EQ(dialogs.texts("message").last(), QStringLiteral("没有选定任何学生！"));
}

TEST_F(LabCommands, TimedAndImmediatePowerCommandsFollowTheIcons) {
    makeClass(6);
    roster.setIcon(1, SeatIcon::Locked);
    roster.setIcon(2, SeatIcon::HandRaised);
    select({0, 1, 2, 3});
    // Timed shutdown with the default minutes: only the seats exactly Online.
    drive = [](QDialog& d) {
        auto& w = as<TGuanjif>(d);
        w.FormActivate();
        w.CheckBox1->click();
        w.BitBtn1->click();
    };
    power->SpeedButton9Click();
    delivered({0, 3}, build(W::TimedShutdown(), "    5"));
    EXPECT_EQ(roster.icon(0), SeatIcon::ShutdownScheduled);
    EXPECT_EQ(roster.icon(1), SeatIcon::Locked);
    // Timed restart of seat 4; cancelling in the shutdown window leaves it alone.
    select({3, 4});
    drive = [](QDialog& d) {
        auto& w = as<TChongQif>(d);
        w.FormActivate();
        w.CheckBox1->click();
        w.MaskEdit1->setText(QStringLiteral("12"));
        w.BitBtn1->click();
    };
    power->MenuItem36Click();
    delivered({4}, build(W::TimedRestart(), "12   "));
    EXPECT_EQ(roster.icon(3), SeatIcon::ShutdownScheduled); // already scheduled: skipped
    EXPECT_EQ(roster.icon(4), SeatIcon::RestartScheduled);
    select({0, 3, 4});
    drive = [](QDialog& d) { as<TGuanjif>(d).BitBtn2->click(); };
    power->SpeedButton9Click();
    const QByteArray timedOff = build(W::TimedShutdown(), "    5");
    const QByteArray timedRestart = build(W::TimedRestart(), "12   ");
    const QByteArray cancel = build(W::CancelTimer());
    expectLinkBytes([&](int k) {
        switch (k) {
        case 0:
        case 3:
            return timedOff + cancel;
        case 4:
            return timedRestart;
        default:
            return QByteArray();
        }
    });
    EXPECT_EQ(roster.icon(0), SeatIcon::Online);
    EXPECT_EQ(roster.icon(3), SeatIcon::Online);
    EXPECT_EQ(roster.icon(4), SeatIcon::RestartScheduled); // the restart timer is not this window's

    // Immediate shutdown reaches every selected seat with a link, and the
    // console closes those links after the word has gone out.
    clearAll();
    select({1, 2, 3});
    drive = [](QDialog& d) {
        auto& w = as<TGuanjif>(d);
        w.FormActivate();
        w.BitBtn1->click();
    };
    power->SpeedButton9Click();
    delivered({1, 2, 3}, build(W::ShutDown()));
    for (int k : {1, 2, 3}) {
        EXPECT_EQ(roster.icon(k), SeatIcon::Offline) << k;
        EXPECT_EQ(links->link(k).State(), wsClosed) << k;
    }
    expectLinkBytes([&](int k) { return k >= 1 && k <= 3 ? build(W::ShutDown()) : ""; });
    EXPECT_TRUE(waitUntil([&] { return sim.linkedCount() == 3; }));
    // Restart keeps the link; force quit asks first.
    select({0, 4, 5});
    drive = [](QDialog& d) {
        auto& w = as<TChongQif>(d);
        w.FormActivate();
        w.BitBtn1->click();
    };
    power->MenuItem36Click();
    delivered({0, 4, 5}, build(W::Restart()));
    EXPECT_EQ(links->link(0).State(), wsConnected);
    EXPECT_EQ(roster.icon(0), SeatIcon::Offline);
    roster.setIcon(5, SeatIcon::Online); // the agent is still there
    select({5});
    dialogs.confirmAnswers = {true};
    power->MenuItem35Click();
    EXPECT_EQ(dialogs.texts("confirm"), QStringList{QStringLiteral("提示信息|是否要退出学生程序！")});
    EXPECT_EQ(roster.icon(5), SeatIcon::Offline);
    expectLinkBytes([&](int k) {
        if (k >= 1 && k <= 3) return build(W::ShutDown());
        if (k == 0 || k == 4) return build(W::Restart());
        return k == 5 ? build(W::Restart()) + build(W::LeaveClassroom()) : QByteArray();
    });
    EXPECT_EQ(dialogs.texts("error"), QStringList());
}

TEST_F(LabCommands, WakeOnLanSendsOnePacketPerSwitchedOffSeat) {
    makeClass(6, {0, 1, 2, 4, 5});
    roster.info(0).mac = " 00.e0.4c.12.34.56 ";
    roster.info(1).mac = "00-16-3E-4D-01-02"; // dashes, as other tools write it
    roster.info(2).mac = "00.16.3E.4D.01.03";
    roster.info(3).mac = "00.16.3E.4D.01.04"; // has a link: no packet
    roster.info(4).mac = "00.16.3E.4D.0G.05"; // G: the run stops here
    roster.info(5).mac = "00.16.3E.4D.01.06";
    roster.selectAll();
    power->SpeedButton13Click();
    EXPECT_EQ(dialogs.texts("error"), QStringList{QStringLiteral("输入的不是十六进制！")});
    EXPECT_FALSE(dialogs.texts("message").contains(QStringLiteral("开机信号发送完成！")));
    auto magic = [](const char* hex) {
        return QByteArray(6, char(0xff)) + QByteArray::fromHex(hex).repeated(16);
    };
    const QList<QByteArray> want{magic("00e04c123456"), magic("00163e4d0102"), magic("00163e4d0103")};
    QList<SimRecord> heard;
    ASSERT_TRUE(waitUntil([&] { return (heard = sim.wakes()).size() >= 3; }, 5000));
    QList<QByteArray> bytes;
    for (const SimRecord& r : heard) {
        bytes << r.bytes;
        EXPECT_EQ(r.from, qEnvironmentVariable("LAB_CONSOLE_IP") + QStringLiteral(":7902"));
    }
    EXPECT_EQ(bytes, want);
    EXPECT_EQ(bytes[0].size(), 102);
    // Mended MAC: the seat is woken again, the socket stays open.
    roster.info(4).mac = "00.16.3e.4d.01.05";
    roster.clearSelection();
    roster.setSelected(4, true);
    power->SpeedButton13Click();
    EXPECT_EQ(dialogs.texts("message").last(), QStringLiteral("开机信号发送完成！"));
    ASSERT_TRUE(waitUntil([&] { return sim.wakes().size() == 4; }, 5000));
    EXPECT_EQ(sim.wakes().last().bytes, magic("00163e4d0105"));
    EXPECT_EQ(power->KJWSocket().State(), wsConnected);
}

TEST_F(LabCommands, OtherCommandsSendTheirWords) {
    makeClass(5, {4});
    select({1, 2, 4});
    other->MenuItem10Click(); // NetMeeting not running: nothing sent
    titles = {QStringLiteral("netmeeting"), QStringLiteral("Microsoft NetMeeting - 未在通话中")};
    const std::pair<void (OtherCommands::*)(), QByteArray> steps[] = {
        {&OtherCommands::MenuItem10Click, build(W::CallMeeting(), "TEACHER")},
        {&OtherCommands::MenuItem11Click, build(W::CloseMeeting())},
        {&OtherCommands::MenuItem16Click, build(W::FullScreenShare())},
        {&OtherCommands::MenuItem32Click, build(W::Resolution640())},
        {&OtherCommands::MenuItem33Click, build(W::Resolution800())},
        {&OtherCommands::MenuItem40Click, build(W::RollCall())},
        {&OtherCommands::SkinButton2Click, build(W::NetworkRestore())},
    };
    for (const auto& [entry, bytes] : steps) {
        ((*other).*entry)();
        delivered({1, 2}, bytes);
    }
    if (HasFatalFailure()) return;
    // Interfaces are only ever added inside the lab's own namespace.
    QProcess identify;
    identify.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("identify")});
    ASSERT_TRUE(identify.waitForFinished(5000));
    ASSERT_FALSE(identify.readAllStandardOutput().trimmed().isEmpty()) << "not inside the lab's namespace";
    // A second adapter in the console's namespace (both ends up, so it has a carrier), and one that is down.
    for (const char* cmd :
         {"ip link add lab1 type veth peer name lab1p", "ip addr add 10.88.0.1/24 dev lab1",
          "ip link set lab1 up", "ip link set lab1p up", "ip link add lab2 type veth peer name lab2p",
          "ip addr add 10.99.0.1/24 dev lab2"})
        ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromLatin1(cmd)}),
                  0)
            << cmd;
    // File transfer reaches every online seat, selected or not.
    other->MenuItem34Click();
    const QByteArray list = qEnvironmentVariable("LAB_CONSOLE_IP").toLatin1() + "\r\n10.88.0.1\r\n";
    const QByteArray selected = build(W::CallMeeting(), "TEACHER") + build(W::CloseMeeting()) +
                                build(W::FullScreenShare()) + build(W::Resolution640()) +
                                build(W::Resolution800()) + build(W::RollCall()) + build(W::NetworkRestore());
    expectLinkBytes([&](int k) {
        if (k == 4) return QByteArray();
        return (k == 1 || k == 2 ? selected : QByteArray()) + build(W::FileTransfer(), list);
    });
    EXPECT_EQ(dialogs.texts("message"),
              (QStringList{QStringLiteral("请先运行本机的NetMeeting,并设置为自动接收呼叫！"),
                           QStringLiteral("全屏显示共享的程序完成！"),
                           QStringLiteral("学生机640*480屏幕设置完成！"),
                           QStringLiteral("学生屏幕800*600完成！"), QStringLiteral("学生点名信息发送成功！"),
                           QStringLiteral("【启动网络还原】远程命令发送完成！")}));
    EXPECT_EQ(started, QStringList{QDir(dir.path()).filePath("ftp/ftpsrv")});
    const IniFile ftp(dir.filePath("ftp/aftpsrv.ini"));
    EXPECT_EQ(ftp.readString("CLASS", "StudentCount"), "5");
    EXPECT_EQ(ftp.readString("STUDENT", "Student3"), "学生3"_gbk);
    EXPECT_EQ(ftp.readString("STUDENT", "IP5"), SimProcess::agentIp(4).toLatin1());
}

TEST_F(LabCommands, SavedStudentInformationAsksEveryAgentToLogInAgain) {
    makeClass(3);
    ASSERT_TRUE(links->openDiscovery());
    sim.command("clear all");
    StudentInfo info(*context);
    select({1});
    // The address typed again with a blank: a change by exact comparison, so the
    // link closes, and auto-login brings the seat back after the request.
    drive = [](QDialog& d) {
        auto& w = as<TSxinxiF>(d);
        w.Edit4->setText(w.Edit4->text() + QStringLiteral(" "));
        w.BitBtn1->click();
    };
    QList<SeatIcon> icons;
    QObject scope; // the connection ends with this test, not with the fixture's roster
    QObject::connect(&roster, &StudentRoster::iconChanged, &scope, [&](int k) {
        if (k == 1) icons << roster.icon(1);
    });
    info.ListView1DblClick();
    EXPECT_EQ(icons.value(0), SeatIcon::Offline);
    EXPECT_EQ(roster.info(1).ip, SimProcess::agentIp(1).toLatin1());
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(waitUntil([&] {
            const QList<QByteArray> heard = sim.broadcasts(k);
            return !heard.isEmpty() && heard.first() == build(W::Relogin());
        })) << k;
    ASSERT_TRUE(waitUntil([&] { return roster.icon(1) == SeatIcon::Online && sim.linkedCount() == 3; }));
    EXPECT_EQ(dialogs.log, QStringList());

    // Without auto-login the class channel is closed: the request still goes out.
    links->LWSocket1().Close();
    sim.command("clear all");
    info.ListView1DblClick();
    EXPECT_TRUE(waitUntil([&] { return sim.broadcasts(2).contains(build(W::Relogin())); }));
    EXPECT_EQ(dialogs.log, QStringList());
}

} // namespace
