// Remote command, process viewer and group discussion against simulated
// agents in the namespace lab: the exact bytes each agent received, the
// viewer's list, and the discussion datagrams on UDP 555 both ways.
// Run through run-lab.sh (ctest does).
#include "LabWait.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "base/Gbk.h"
#include "base/IniFile.h"
#include "commands/ClassroomTools.h"
#include "commands/ProcessViewer.h"
#include "commands/TTaoLunf.h"
#include "commands/TYuanCf.h"
#include "commands/ToolText.h"
#include "platform/FileShares.h"
#include "platform/MediaPlayer.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

using gbk::operator""_gbk;
namespace W = CommandWords;
using CommandEnvelope::build;

namespace {

using lab::nameOf;
using lab::waitUntil;

const QByteArray kConsoleName = "ROOM-T";

// These tests make no share.
struct NoShares : FileShares {
    QString add(const QString&, const QString&) override { return QStringLiteral("not in this test"); }
    QString remove(const QString&) override { return {}; }
    QStringList list() override { return {}; }
};

class LabTools : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "lab";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
    // n seats connected to n agents; `selected` chosen; `off` switched off before connecting.
    void makeClass(int n, QList<int> selected, QList<int> off = {}) {
        std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
        for (int k = 0; k < n; ++k) {
            seats[size_t(k)].computer = nameOf(k);
            seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
            seats[size_t(k)].student = "学生"_gbk + QByteArray::number(k + 1);
        }
        roster.reset(n, seats);
        roster.ipLookupPause = nullptr;
        ASSERT_TRUE(dir.isValid());
        IniFile(dir.filePath("teacher.ini")).writeString("CLASS", "autologin", "0");
        links = std::make_unique<ClassroomLinks>(roster, dialogs, dir.filePath("teacher.ini"));
        links->pause = [](int) {};
        ASSERT_TRUE(sim.start(n)) << sim.error().toStdString();
        for (int k = 0; k < n; ++k)
            sim.command(QStringLiteral("autoreply %1 off").arg(k));
        for (int k : off)
            sim.command(QStringLiteral("off %1").arg(k));
        links->MenuItem25Click();
        ASSERT_TRUE(waitUntil([&] { return sim.linkedCount() == n - off.size(); }));
        ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == n - off.size(); }));
        for (int k : selected)
            roster.setSelected(k, true);
        ToolContext context{roster, dialogs, *links};
        context.runModal = [this](QDialog& d) {
            ASSERT_TRUE(drive) << "a window opened that the test did not expect";
            drive(d);
        };
        context.computerName = [] { return kConsoleName; };
        Cinema::Platform platform;
        platform.shares = &noShares;
        platform.makePlayer = [] { return std::unique_ptr<MediaPlayer>(); };
        tools = std::make_unique<ClassroomTools>(context, platform);
    }
    QList<QByteArray> records(int agent, char channel) {
        QList<QByteArray> out;
        for (const SimRecord& r : sim.log(agent))
            if (r.channel == channel) out << r.bytes;
        return out;
    }

    QTemporaryDir dir;
    StudentRoster roster;
    ScriptedDialogs dialogs;
    std::unique_ptr<ClassroomLinks> links;
    NoShares noShares;
    std::unique_ptr<ClassroomTools> tools;
    std::function<void(QDialog&)> drive;
    SimProcess sim;
};

TEST_F(LabTools, RemoteCommandSendsTheJoinedTextToSelectedOnlineSeats) {
    makeClass(4, {0, 1, 2}, {1});
    struct Case {
        int program; // -1: leave the list alone
        QString file, path;
        QByteArray payload;
    };
    const QList<Case> cases = {
        {-1, "notepad", "c:\\windows", "notepad#c:\\windows"},
        {-1, "notepad", "", "notepad#"},
        {-1, "", "", "#"},
        {-1, "  \tnotepad ", " c:\\a b \t ", "notepad # c:\\a b"},
        {1, {}, "d:\\", "zllock#d:\\"},
        {8, {}, "c:\\office", "excel#c:\\office"},
        {-1, QStringLiteral("记事本"), QStringLiteral("d:\\课件"), "记事本#d:\\课件"_gbk},
    };
    QByteArray expected;
    drive = [&](QDialog& d) {
        auto& w = static_cast<TYuanCf&>(d);
        EXPECT_EQ(w.ComboBox1->currentIndex(), 0);
        EXPECT_EQ(w.Edit1->text(), "unlock");
        EXPECT_EQ(w.ComboBox1->count(), 9);
        for (const Case& c : cases) {
            w.FormActivate();
            EXPECT_EQ(w.Edit2->text(), "c:\\windows");
            if (c.program >= 0) {
                w.ComboBox1->setCurrentIndex(c.program);
                w.ComboBox1Change(c.program);
            } else {
                w.Edit1->setText(c.file);
            }
            w.Edit2->setText(c.path);
            w.Button1Click();
            expected += build(W::RemoteCommand(), c.payload);
            // A teacher's clicks come apart: each command is its own read at the agents.
            for (int k : {0, 2})
                ASSERT_TRUE(waitUntil([&] { return sim.linkBytes(k).size() >= expected.size(); })) << k;
            EXPECT_TRUE(w.Button1->isEnabled());
            // The box was dismissed: the window is active again with the default path.
            EXPECT_EQ(w.Edit2->text(), "c:\\windows");
        }
        // A character GBK cannot hold is refused with a message, never sent as "?".
        w.Edit1->setText(QStringLiteral("note\U0001F600pad"));
        w.Button1Click();
    };
    tools->remote.MenuItem39Click();
    QStringList wanted(cases.size(), QStringLiteral("message: 【远程命令】发送完成！"));
    wanted << QStringLiteral("message: ") + ToolText::refusedText();
    EXPECT_EQ(dialogs.log, wanted);
    for (int k : {0, 2}) {
        ASSERT_TRUE(waitUntil([&] { return sim.linkBytes(k).size() >= expected.size(); })) << k;
        EXPECT_EQ(sim.linkBytes(k), expected) << k;
        // One read per command: PumpFor between seats and the link layer keep them apart.
        EXPECT_EQ(records(k, 'L').size(), cases.size()) << k;
    }
    EXPECT_TRUE(sim.linkBytes(3).isEmpty()); // not selected
}

TEST_F(LabTools, NoSeatAddressedStillReportsTheSend) {
    makeClass(2, {1}, {1});
    drive = [&](QDialog& d) { static_cast<TYuanCf&>(d).Button1Click(); };
    tools->remote.MenuItem39Click();
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("【远程命令】发送完成！")});
}

TEST_F(LabTools, ClosingTheWindowInTheMiddleOfTheSendsFinishesThemWithoutHarm) {
    makeClass(3, {0, 1, 2});
    drive = [&](QDialog& d) {
        auto& w = static_cast<TYuanCf&>(d);
        w.show();
        w.FormActivate(); // as the teacher's click found it: active, with the default path
        // Runs inside the first seat's pause: the window goes while the loop is on its way.
        QTimer::singleShot(0, &w, [&w] { w.reject(); });
        w.Edit1->setText("notepad");
        w.Button1Click();
        EXPECT_FALSE(w.isVisible());
    };
    tools->remote.MenuItem39Click();
    for (int k = 0; k < 3; ++k) {
        ASSERT_TRUE(waitUntil([&] { return !sim.linkBytes(k).isEmpty(); })) << k;
        EXPECT_EQ(sim.linkBytes(k), build(W::RemoteCommand(), "notepad#c:\\windows")) << k;
    }
}

TEST_F(LabTools, ProcessRequestNeedsExactlyOneSeat) {
    makeClass(3, {0, 1});
    tools->remote.MenuItem38Click();
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("没有选择任何学生或不能选择多个学生！")});
    roster.setSelected(0, false);
    sim.command("autoreply 1 on");
    QList<QByteArray> shown;
    drive = [&](QDialog& d) {
        shown = static_cast<Tjingchengf&>(d).shownEntries();
        d.reject();
    };
    tools->remote.MenuItem38Click();
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, (QList<QByteArray>{"explorer.exe", "notepad.exe"}));
    EXPECT_EQ(sim.linkBytes(1), build(W::ListProcesses()));
    EXPECT_TRUE(sim.linkBytes(0).isEmpty());
    EXPECT_TRUE(sim.linkBytes(2).isEmpty());
}

TEST_F(LabTools, ProcessViewerShowsTheReplySortedAndSendsTheCloseWords) {
    makeClass(3, {0, 2});
    int windows = 0;
    QList<QByteArray> shown;
    std::function<void(Tjingchengf&)> act;
    drive = [&](QDialog& d) {
        auto& w = static_cast<Tjingchengf&>(d);
        ++windows;
        shown = w.shownEntries();
        EXPECT_TRUE(w.Edit1->text().isEmpty());
        act(w);
    };
    auto reply = [&](const QByteArray& list, const std::function<void(Tjingchengf&)>& what) {
        act = what;
        const int before = windows;
        sim.command(QStringLiteral("raw 0 ") + QString::fromLatin1(build(W::ListProcesses(), list).toHex()));
        return waitUntil([&] { return windows == before + 1; });
    };

    // Zero entries: an empty list; nothing chosen, so "关闭进程" says so and the window stays.
    ASSERT_TRUE(reply("", [&](Tjingchengf& w) {
        w.Button1Click();
        EXPECT_FALSE(w.result() == QDialog::Accepted);
        EXPECT_EQ(dialogs.texts("message").size(), 1);
        w.reject();
    }));
    EXPECT_TRUE(shown.isEmpty());

    // Entries shown but none chosen: the focus makes one current without
    // selecting it; nothing may be closed on that.
    ASSERT_TRUE(reply("b.exe\r\na.exe", [&](Tjingchengf& w) {
        w.ListBox1->setCurrentRow(0, QItemSelectionModel::NoUpdate);
        w.Button1Click();
        EXPECT_FALSE(w.result() == QDialog::Accepted);
        EXPECT_EQ(dialogs.texts("message").size(), 2);
        w.reject();
    }));

    // One entry, any line break: chosen, it is sent to every selected seat.
    ASSERT_TRUE(reply("记事本.exe\n"_gbk, [&](Tjingchengf& w) {
        w.ListBox1->setCurrentRow(0);
        w.ListBox1Click();
        EXPECT_EQ(w.Edit1->text(), QStringLiteral("记事本.exe"));
        w.Button1Click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
    }));
    EXPECT_EQ(shown, QList<QByteArray>{"记事本.exe"_gbk});

    // 300 entries in reverse order, CR, LF and CR LF mixed: shown sorted;
    // "关闭类" with the edited class name, then with an empty field.
    QByteArrayList many;
    for (int i = 299; i >= 0; --i)
        many << "proc" + QByteArray::number(1000 + i) + (i % 3 == 0 ? "\r" : i % 3 == 1 ? "\n" : "\r\n");
    ASSERT_TRUE(reply(many.join(), [&](Tjingchengf& w) {
        w.ListBox1->setCurrentRow(5);
        w.ListBox1Click();
        w.Edit1->setText(w.Edit1->text() + QStringLiteral("类"));
        w.Button2Click();
    }));
    ASSERT_EQ(shown.size(), 300);
    for (int i = 0; i < 300; ++i)
        EXPECT_EQ(shown[i], "proc" + QByteArray::number(1000 + i)) << i;
    ASSERT_TRUE(reply("a\r\nB", [&](Tjingchengf& w) { w.Button2Click(); }));
    EXPECT_EQ(shown, (QList<QByteArray>{"a", "B"}));

    const QByteArray expected = build(W::CloseProcess(), "记事本.exe"_gbk) +
                                build(W::CloseWindowClass(), "proc1005类"_gbk) + build(W::CloseWindowClass());
    for (int k : {0, 2}) {
        ASSERT_TRUE(waitUntil([&] { return sim.linkBytes(k).size() >= expected.size(); })) << k;
        EXPECT_EQ(sim.linkBytes(k), expected) << k;
    }
    EXPECT_TRUE(sim.linkBytes(1).isEmpty());
}

TEST_F(LabTools, HugeProcessRepliesNeitherCrashNorHang) {
    makeClass(1, {0});
    int windows = 0;
    qsizetype longest = 0;
    bool sorted = true;
    drive = [&](QDialog& d) {
        ++windows;
        const QList<QByteArray> e = static_cast<Tjingchengf&>(d).shownEntries();
        for (qsizetype i = 0; i < e.size(); ++i) {
            longest = std::max(longest, e[i].size());
            if (i > 0 && QString::compare(QString::fromLatin1(e[i - 1]), QString::fromLatin1(e[i]),
                                          Qt::CaseInsensitive) > 0)
                sorted = false;
        }
        d.reject();
    };
    // 10 000 entries, then one 100 KB line. The link takes each read as one
    // message: a reply longer than one read shows what its first read held.
    QStringList entries;
    for (int i = 0; i < 10000; ++i)
        entries << QStringLiteral("p%1.exe").arg((i * 7919) % 10000);
    sim.command(QStringLiteral("procs 0 ") + entries.join(' '));
    ASSERT_TRUE(waitUntil([&] { return windows >= 1; }));
    EXPECT_TRUE(sorted);
    sim.command(QStringLiteral("procs 0 ") + QString(100 * 1024, QLatin1Char('x')));
    ASSERT_TRUE(waitUntil([&] { return longest > 1000; }));
    EXPECT_TRUE(dialogs.texts("error").isEmpty()) << dialogs.log.join("|").toStdString();
}

// ---- Group discussion ----

class LabDiscussion : public LabTools {
protected:
    // Opens the discussion with seats 0 and 2 selected (1 is off) and runs `inside` while it is shown.
    void discuss(const std::function<void(TTaoLunf&)>& inside) {
        drive = [&](QDialog& d) {
            auto& w = static_cast<TTaoLunf&>(d);
            w.show();
            ASSERT_TRUE(waitUntil([&] { return w.TalkSocket->State() != wsClosed; }));
            inside(w);
        };
        tools->discussion.SpeedButton6Click();
    }
    QList<QByteArray> heard(int agent) { return records(agent, 'D'); }
    static bool shows(TTaoLunf& w, const QString& text) { return w.Memo2->toPlainText().contains(text); }
};

TEST_F(LabDiscussion, NeedsASelection) {
    makeClass(2, {});
    tools->discussion.SpeedButton6Click();
    EXPECT_EQ(dialogs.texts("message"), QStringList{QStringLiteral("没有选择任何学生！")});
}

TEST_F(LabDiscussion, LinesGoBothWaysInGbkAndTheEndIsBroadcastOnce) {
    makeClass(4, {0, 1, 2}, {1});
    const QByteArray participants = "教师机:ROOM-T\r\n学生1:>PC01\r\n学生3:>PC03\r\n"_gbk;
    const QByteArray teacherLine = "ROOM-T:>你好，同学们\r\n第二行"_gbk;
    const QByteArray nonGbk = "PC03:>\x81\x30\xff bad";
    const QByteArray big = "PC01:>" + QByteArray(60000, 'z');
    discuss([&](TTaoLunf& w) {
        EXPECT_EQ(w.Memo1->toPlainText(), gbk::toUnicode(participants).replace("\r\n", "\n"));
        // The teacher's line, typed with a line break; an empty one is the bare name.
        w.Memo3->setPlainText(QStringLiteral("你好，同学们\n第二行"));
        w.Button1Click();
        EXPECT_TRUE(w.Memo3->toPlainText().isEmpty());
        // Enter alone breaks the line in the input box; Ctrl+Enter sends (here the empty line).
        QTest::keyClick(w.Memo3, Qt::Key_Return);
        EXPECT_EQ(w.Memo3->toPlainText(), "\n");
        w.Memo3->clear();
        QTest::keyClick(w.Memo3, Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(waitUntil([&] { return heard(2).size() >= 2; }));
        // A student's line, a line with bytes that are not GBK, one of 60 000 bytes.
        sim.command("talk 2 老师好");
        ASSERT_TRUE(waitUntil([&] { return shows(w, QStringLiteral("PC03:>老师好")); }));
        // The teacher's own line is shown once, from the local copy: the socket
        // was not listening while the broadcast left.
        EXPECT_EQ(w.Memo2->toPlainText().count(QStringLiteral("ROOM-T:>你好")), 1);
        // A host that takes no part is shown too: the port is the class's, and lines are not parsed.
        sim.command("talk 3 旁听");
        ASSERT_TRUE(waitUntil([&] { return shows(w, QStringLiteral("PC04:>旁听")); }));
        sim.command(QStringLiteral("talkhex 2 ") + QString::fromLatin1(nonGbk.toHex()));
        ASSERT_TRUE(waitUntil([&] { return shows(w, QStringLiteral(" bad")); }));
        sim.command(QStringLiteral("talkhex 0 ") + QString::fromLatin1(big.toHex()));
        ASSERT_TRUE(waitUntil([&] { return shows(w, QString(60000, QLatin1Char('z'))); }));
        // A line longer than one block leaves as several datagrams, in order.
        const QString longText(3000, QLatin1Char('L'));
        w.Memo3->setPlainText(longText);
        w.Button1Click();
        auto longParts = [&] {
            QList<QByteArray> out;
            for (const QByteArray& d : heard(2))
                if (d.startsWith("ROOM-T:>L") || (!d.isEmpty() && d.count('L') == d.size())) out << d;
            return out;
        };
        ASSERT_TRUE(waitUntil([&] { return longParts().size() >= 3; }));
        const QList<QByteArray> parts = longParts();
        EXPECT_EQ(parts.size(), 3);
        EXPECT_EQ(parts.value(0).size(), 1460);
        EXPECT_EQ(parts.value(1).size(), 1460);
        EXPECT_EQ(parts.join(), "ROOM-T:>" + longText.toLatin1());
        // Text GBK cannot hold is refused, nothing sent.
        w.Memo3->setPlainText(QStringLiteral("\U0001F600"));
        w.Button1Click();
        EXPECT_EQ(dialogs.texts("message"), QStringList{ToolText::refusedText()});
        w.Button2->click();
        EXPECT_FALSE(w.running());
    });
    const QByteArray end = build(W::EndDiscussion());
    for (int k : {0, 2}) {
        EXPECT_EQ(sim.linkBytes(k), build(W::GroupDiscussion(), participants)) << k;
        ASSERT_TRUE(waitUntil([&] { return heard(k).contains(end); })) << k;
        const QList<QByteArray> d = heard(k);
        EXPECT_TRUE(d.contains(teacherLine)) << k;
        EXPECT_TRUE(d.contains("ROOM-T:>")) << k;
        EXPECT_EQ(d.count(end), 1) << k;
        EXPECT_FALSE(d.contains(QByteArray("ROOM-T:>?"))) << k;
    }
    EXPECT_TRUE(sim.linkBytes(1).isEmpty());
    EXPECT_TRUE(sim.linkBytes(3).isEmpty());
    EXPECT_TRUE(dialogs.texts("error").isEmpty()) << dialogs.log.join("|").toStdString();
}

TEST_F(LabDiscussion, EveryWayOfClosingBroadcastsTheEnd) {
    makeClass(1, {0});
    const QByteArray end = build(W::EndDiscussion());
    const QList<std::function<void(TTaoLunf&)>> ways = {
        [](TTaoLunf& w) { w.Button2->click(); }, // 关闭(&C)
        [](TTaoLunf& w) { w.close(); },          // title-bar button
        [](TTaoLunf& w) { w.reject(); },         // Escape
        [](TTaoLunf&) {},                        // the console ends with it open
    };
    for (int i = 0; i < ways.size(); ++i) {
        discuss(ways[i]);
        ASSERT_TRUE(waitUntil([&] { return heard(0).count(end) == i + 1; })) << i;
        // Each start is its own read at the agent, as a teacher's next discussion would be.
        ASSERT_TRUE(waitUntil([&] { return records(0, 'L').size() == i + 1; })) << i;
    }
    // Nothing more arrives later (no second end from a destructor).
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(heard(0).count(end), ways.size());
}

} // namespace
