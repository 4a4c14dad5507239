// The intercom's own behaviour on fake sound devices, in a private network
// namespace (in-netns.sh) where the relay's multicast stays on lo: the
// selection rules and their messages, the words and boxes of every path in
// their order, the relay with its silence gate, a second start while one
// runs, failures that must not leave the conversation running, the
// microphone switch, and the list of the console's addresses.
#include "voice/Intercom.h"
#include "NetTestSupport.h"
#include "ScriptedDialogs.h"
#include "audio/AudioPipeSet.h"
#include "base/Gbk.h"
#include "base/TeacherError.h"
#include "platform/FakeAudioDevices.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"
#include "voice/VoiceBroadcast.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using voice::Intercom;
using voice::VoiceBroadcast;
namespace W = CommandWords;
using CommandEnvelope::build;

namespace {

// A member of 225.1.2.6:666 on this namespace's lo.
class GroupListener {
public:
    GroupListener() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(666);
        // ok_ holds only if both bind and the group join succeed; the receive timeout is not
        // checked.
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ip_mreq m{};
        m.imr_multiaddr.s_addr = inet_addr("225.1.2.6");
        ok_ = ok_ && ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
        // A 300 ms receive timeout lets drain end once the group falls quiet.
        timeval t{0, 300000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    }
    ~GroupListener() { ::close(fd_); }
    bool ok() const { return ok_; }
    // Collects one vector per datagram until recv fails, normally on the timeout after the last
    // one; 65536 bytes fits any UDP datagram.
    std::vector<std::vector<uint8_t>> drain() {
        std::vector<std::vector<uint8_t>> out;
        std::vector<uint8_t> buf(65536);
        for (;;) {
            const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
            if (n < 0) return out;
            out.emplace_back(buf.begin(), buf.begin() + n);
        }
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// The information box of the intercom stays open while whileOpen runs.
struct BoxDialogs : ScriptedDialogs {
    std::function<void()> whileOpen;
    // Logs the box as "box: title|text" and runs whileOpen before returning, so test code runs
    // while the intercom waits on the box.
    void information(const QString& text, const QString& title) override {
        log << QStringLiteral("box: ") + title + QLatin1Char('|') + text;
        if (whileOpen) whileOpen();
    }
};

// Members are built in declaration order, which follows their dependencies: pipes use devices, the
// sender uses pipes and dialogs, the intercom uses all.
struct Fixture {
    FakeAudioDevices devices;
    audio::AudioPipeSet pipes{devices};
    BoxDialogs dialogs;
    StudentRoster roster;
    VoiceBroadcast sender{pipes, dialogs};
    Intercom intercom{pipes, sender, roster, dialogs};
    // Everything the intercom did, in order: words with their addressees and
    // the recording-line choices.
    QStringList events;
    // The microphone switch reads and flips this text through the desk callbacks.
    QString caption = QStringLiteral("关闭学生话筒");

    // Seats are named 学生1, 学生2 and so on in GBK; seats listed in offline get the offline icon, the
    // rest online.
    explicit Fixture(int seats = 4, QList<int> offline = {}) {
        std::array<SeatInfo, StudentRoster::MaxSeats> info{};
        for (int k = 0; k < seats; ++k)
            info[size_t(k)].student = gbk::fromUnicode(QStringLiteral("学生%1").arg(k + 1));
        roster.reset(seats, info);
        for (int k = 0; k < seats; ++k)
            roster.setIcon(k, offline.contains(k) ? SeatIcon::Offline : SeatIcon::Online);
        // Each sent message is recorded as its addressee plus the envelope body in Unicode, e.g.
        // "seat2 停止对讲".
        auto word = [](const QByteArray& m) { return gbk::toUnicode(CommandEnvelope::body(m)); };
        auto& d = intercom.desk;
        d.sendToSeat = [this, word](int seat, const QByteArray& m) {
            events << QStringLiteral("seat%1 ").arg(seat) + word(m);
        };
        d.sendToSelected = [this, word](const QByteArray& m) {
            events << QStringLiteral("selected ") + word(m);
        };
        d.sendToUnselected = [this, word](const QByteArray& m) {
            events << QStringLiteral("others ") + word(m);
        };
        d.selectStereoMixSource = [this] { events << QStringLiteral("stereo mix"); };
        d.selectMicrophoneSource = [this] { events << QStringLiteral("microphone"); };
        d.localIpListText = [] { return QByteArray("10.77.0.1\r\n"); };
        d.microphoneCaption = [this] { return caption; };
        d.setMicrophoneCaption = [this](const QString& c) { caption = c; };
        // Pauses are recorded, not slept, so their place among the words is checked.
        d.pause = [this](int ms) { events << QStringLiteral("pause %1").arg(ms); };
    }
    void select(QList<int> seats) {
        roster.clearSelection();
        for (int k : seats)
            roster.setSelected(k, true);
    }
    // True only when all five pipes of the chain are inactive.
    bool chainClosed() {
        return !pipes.waveIn.active() && !pipes.codecIn.active() && !pipes.ipServer.active() &&
               !pipes.codecOut.active() && !pipes.waveOut.active();
    }
};

} // namespace

// The table shows the teacher path needs exactly one selected seat, and it online; the students
// path counts only online selected seats and needs exactly two, so {0, 1, 3} with seat 1 offline
// starts.
TEST(Intercom, ASelectionThatDoesNotFitShowsItsMessageAndStartsNothing) {
    const QString one = QStringLiteral("没有选择任何学生或不能选择多个学生！");
    const QString two = QStringLiteral("需要选2个都登陆的学生！");
    const struct {
        bool teacher;
        QList<int> selected;
        QList<int> offline;
        QString message; // empty: the intercom starts
    } cases[] = {
        {true, {}, {}, one},         {true, {1, 2}, {}, one},   {true, {1}, {1}, one},
        {true, {1, 2}, {2}, one},    {true, {2}, {}, {}},       {false, {}, {}, two},
        {false, {1}, {}, two},       {false, {0, 1}, {1}, two}, {false, {0, 1, 2}, {}, two},
        {false, {0, 1, 3}, {1}, {}}, {false, {1, 3}, {}, {}},
    };
    for (const auto& c : cases) {
        Fixture f(4, c.offline);
        f.select(c.selected);
        bool open = false;
        // The server pipe being active while the box is open is the sign a case started.
        f.dialogs.whileOpen = [&] { open = f.pipes.ipServer.active(); };
        c.teacher ? f.intercom.CustomItem3Click() : f.intercom.CustomItem4Click();
        const QString what =
            QStringLiteral("%1 %2").arg(c.teacher ? "teacher" : "students").arg(c.selected.size());
        if (c.message.isEmpty()) {
            EXPECT_TRUE(open) << what.toStdString();
            EXPECT_TRUE(f.dialogs.texts(QStringLiteral("message")).isEmpty()) << what.toStdString();
            continue;
        }
        // A refusal shows just its message and leaves no word sent, no capture opened and the
        // chain closed.
        EXPECT_EQ(f.dialogs.log, QStringList{QStringLiteral("message: ") + c.message}) << what.toStdString();
        EXPECT_TRUE(f.events.isEmpty()) << what.toStdString();
        EXPECT_EQ(f.devices.captureOpenings, 0) << what.toStdString();
        EXPECT_TRUE(f.chainClosed()) << what.toStdString();
    }
}

TEST(Intercom, EveryPathSaysItsWordsAndShowsItsBoxesInOrder) {
    ASSERT_TRUE(nettest::privateNamespace());
    const QString t = QStringLiteral("提示信息");
    const struct {
        bool teacher, relay;
        QStringList events, log;
    } cases[] = {
        {true,
         true,
         {"stereo mix", "others 语音转播", "seat2 语音对讲10.77.0.1\r\n", "seat2 停止对讲", "pause 1",
          "others 停止语音"},
         {"confirm: " + t + "|与〖学生3〗语音对讲！是否要转播？",
          "box: " + t + "|开始带转播的师生对讲...！按“确定”结束与〖学生3〗的对讲！"}},
        {true,
         false,
         {"microphone", "seat2 语音对讲10.77.0.1\r\n", "seat2 停止对讲", "pause 1"},
         {"confirm: " + t + "|与〖学生3〗语音对讲！是否要转播？",
          "box: " + t + "|开始师生对讲...！按“确定”结束与〖学生3〗的对讲！"}},
        {false,
         true,
         {"stereo mix", "others 语音转播", "selected 语音对讲10.77.0.1\r\n", "selected 停止对讲", "pause 1",
          "others 停止语音"},
         {"confirm: " + t + "|〖学生1〗与〖学生4〗语音对讲！是否要转播？",
          "box: " + t + "|开始带转播的学生对讲...！按“确定”结束〖学生1〗与〖学生4〗的对讲！"}},
        {false,
         false,
         {"microphone", "selected 语音对讲10.77.0.1\r\n", "selected 停止对讲", "pause 1"},
         {"confirm: " + t + "|〖学生1〗与〖学生4〗语音对讲！是否要转播？",
          "box: " + t + "|开始学生对讲...！按“确定”结束〖学生1〗与〖学生4〗的对讲！"}},
    };
    for (const auto& c : cases) {
        Fixture f(4);
        f.select(c.teacher ? QList<int>{2} : QList<int>{0, 3});
        // The single confirm answer decides whether the conversation is relayed to the other
        // seats.
        f.dialogs.confirmAnswers = {c.relay};
        int clients = 0;
        bool relaySocket = false;
        f.dialogs.whileOpen = [&] {
            // The conversation runs while the box is open.
            EXPECT_TRUE(nettest::waitFor([&] { return f.pipes.waveIn.chunksCaptured > 0; }));
            EXPECT_TRUE(f.pipes.ipServer.active() && f.pipes.codecOut.active() && f.pipes.waveOut.active());
            // One client for the teacher path, two for the students path.
            clients = f.pipes.ipServer.maxClients;
            relaySocket = f.sender.SVoiceSocket.connected();
            f.events << QStringLiteral("(box)");
        };
        c.teacher ? f.intercom.CustomItem3Click() : f.intercom.CustomItem4Click();
        QStringList want = c.events;
        // The box opens after the start word and before the stop word, so "(box)" is expected
        // right after the start word.
        for (qsizetype i = 0; i < want.size(); ++i)
            if (want[i].contains(QStringLiteral("语音对讲"))) want.insert(i + 1, QStringLiteral("(box)"));
        EXPECT_EQ(f.events, want);
        EXPECT_EQ(f.dialogs.log, c.log);
        EXPECT_EQ(clients, c.teacher ? 1 : 2);
        EXPECT_EQ(relaySocket, c.relay);
        EXPECT_EQ(f.intercom.RelayOn, c.relay);
        // Once the box closes, every pipe, the relay socket and the capture device are released.
        EXPECT_TRUE(f.chainClosed());
        EXPECT_FALSE(f.sender.SVoiceSocket.connected());
        EXPECT_FALSE(f.intercom.running());
        EXPECT_EQ(f.devices.openCaptures, 0);
    }
}

TEST(Intercom, TheRelaySendsEachLoudChunkAndOneQuietOneThenNothingAndNothingWithoutRelay) {
    ASSERT_TRUE(nettest::privateNamespace());
    GroupListener group;
    ASSERT_TRUE(group.ok());
    Fixture f;
    f.select({1});
    // Ten loud chunks (a square wave, volume far above 300), then silence.
    std::atomic<int> chunks{0};
    // Chunk byte values around 0x80: ten square-wave chunks of 0x20 and 0xE0 with a 20-byte
    // period, then constant 0x80 silence; the count is atomic since capture may call the generator
    // off the test thread.
    f.devices.generator = [&](uint8_t* b, size_t n) {
        const bool loud = chunks++ < 10;
        for (size_t i = 0; i < n; ++i)
            b[i] = loud ? uint8_t(i % 20 < 10 ? 0x20 : 0xE0) : uint8_t(0x80);
    };
    // The box stays open until more than 20 chunks exist, so at least ten silent ones reach the
    // gate.
    f.dialogs.whileOpen = [&] { EXPECT_TRUE(nettest::waitFor([&] { return chunks > 20; })); };
    // The first run relays, the second does not.
    f.dialogs.confirmAnswers = {true, false};
    f.intercom.CustomItem3Click();
    const auto relayed = group.drain();
    // Eleven datagrams: the ten loud chunks and one quiet one; the later quiet chunks are held
    // back. Each is 882 bytes, and its first byte tells loud 0x20 from quiet 0x80.
    ASSERT_EQ(relayed.size(), 11u);
    for (size_t i = 0; i < relayed.size(); ++i) {
        ASSERT_EQ(relayed[i].size(), 882u) << i;
        EXPECT_EQ(relayed[i][0], i < 10 ? 0x20 : 0x80) << i;
    }

    // The next intercom without relay multicasts nothing and tells the others nothing.
    chunks = 0;
    f.events.clear();
    f.intercom.CustomItem3Click();
    EXPECT_TRUE(group.drain().empty());
    EXPECT_FALSE(f.events.join(QLatin1Char(',')).contains(QStringLiteral("others")));
}

// Both starts attempted while the box is open are ignored, so only one confirm is shown and only
// the first run's words are sent.
TEST(Intercom, ASecondStartWhileOneRunsDoesNothing) {
    Fixture f;
    f.select({1});
    f.dialogs.whileOpen = [&] {
        f.select({0, 1});
        f.intercom.CustomItem4Click();
        f.select({1});
        f.intercom.CustomItem3Click();
    };
    f.intercom.CustomItem3Click();
    EXPECT_EQ(f.dialogs.texts(QStringLiteral("confirm")).size(), 1);
    EXPECT_EQ(f.events,
              QStringList({"microphone", "seat1 语音对讲10.77.0.1\r\n", "seat1 停止对讲", "pause 1"}));
    // After the first has ended the next one starts.
    f.dialogs.whileOpen = {};
    f.intercom.CustomItem3Click();
    EXPECT_EQ(f.dialogs.texts(QStringLiteral("confirm")).size(), 2);
}

TEST(Intercom, FailuresEndTheHandlerWithoutLeavingTheConversationRunning) {
    ASSERT_TRUE(nettest::privateNamespace());
    {
        // The relay socket cannot be set up: no intercom starts.
        Fixture f;
        f.select({1});
        // An unusable port fails the relay socket after the stereo mix choice and before any
        // capture opens.
        f.sender.SVoiceSocket.Port = QStringLiteral("not a port");
        f.dialogs.confirmAnswers = {true};
        EXPECT_THROW(f.intercom.CustomItem3Click(), TeacherError);
        EXPECT_EQ(f.events, QStringList{"stereo mix"});
        EXPECT_EQ(f.devices.captureOpenings, 0);
        EXPECT_TRUE(f.chainClosed());
        EXPECT_FALSE(f.intercom.running());
    }
    {
        // The start word cannot be sent on the seat's link.
        Fixture f;
        f.select({1});
        f.dialogs.confirmAnswers = {true};
        // A throwing seat link aborts after the others were told to listen, so they must be told
        // to stop and no box is shown.
        f.intercom.desk.sendToSeat = [](int, const QByteArray&) { throw TeacherError("link closed"); };
        EXPECT_THROW(f.intercom.CustomItem3Click(), TeacherError);
        EXPECT_TRUE(f.chainClosed());
        EXPECT_FALSE(f.sender.SVoiceSocket.connected());
        EXPECT_FALSE(f.intercom.running());
        EXPECT_TRUE(f.dialogs.texts(QStringLiteral("box")).isEmpty());
        // The others were told to listen to the relay: they are told to stop.
        EXPECT_EQ(f.events, QStringList({"stereo mix", "others 语音转播", "others 停止语音"}));
        // A later intercom starts normally.
        f.intercom.desk.sendToSeat = [](int, const QByteArray&) {};
        // Without relay the later run still reaches its confirm, the second one shown.
        f.dialogs.confirmAnswers = {false};
        f.intercom.CustomItem3Click();
        EXPECT_EQ(f.dialogs.texts(QStringLiteral("confirm")).size(), 2);
    }
    {
        // The student's link goes down during the conversation: the end goes on without its word.
        Fixture f;
        f.select({1});
        f.dialogs.confirmAnswers = {true};
        // The seat going offline during the box makes the end skip the seat's stop word but keep
        // the pause and the others' stop.
        f.dialogs.whileOpen = [&] { f.roster.setIcon(1, SeatIcon::Offline); };
        f.intercom.CustomItem3Click();
        EXPECT_EQ(f.events, QStringList({"stereo mix", "others 语音转播", "seat1 语音对讲10.77.0.1\r\n",
                                         "pause 1", "others 停止语音"}));
        EXPECT_TRUE(f.chainClosed());
        EXPECT_FALSE(f.sender.SVoiceSocket.connected());
    }
    {
        // No sound devices at all: the words and boxes all the same, the chain closed after.
        Fixture f;
        // Even without sound devices four events are recorded, and the chain ends closed.
        f.devices.available = false;
        f.select({1});
        f.intercom.CustomItem3Click();
        EXPECT_EQ(f.events.size(), 4);
        EXPECT_TRUE(f.chainClosed());
    }
}

TEST(Intercom, TheMicrophoneSwitchSendsTheSameWordAndFlipsTheCaption) {
    Fixture f;
    // The selection check is supplied here; it shows its own message and refuses when nothing is
    // selected.
    f.intercom.desk.requireSelection = [&] {
        if (f.roster.selectionCount() > 0) return true;
        f.dialogs.message(QStringLiteral("没有选择任何学生！"));
        return false;
    };
    f.intercom.MenuItem17Click();
    EXPECT_TRUE(f.events.isEmpty());
    f.select({0, 2});
    f.intercom.MenuItem17Click();
    EXPECT_EQ(f.caption, QStringLiteral("打开学生话筒"));
    f.intercom.MenuItem17Click();
    EXPECT_EQ(f.caption, QStringLiteral("关闭学生话筒"));
    // Both clicks send the same word; only the caption and the completion message differ, the
    // message naming the caption before the flip.
    EXPECT_EQ(f.events, QStringList({"selected 关闭话筒", "selected 关闭话筒"}));
    EXPECT_EQ(f.dialogs.texts(QStringLiteral("message")),
              QStringList({"没有选择任何学生！", "关闭学生话筒完成！", "打开学生话筒完成！"}));
}

// Last: it adds interfaces to the namespace and removes them again.
TEST(Intercom, TheAddressListHoldsEveryRunningNonLoopbackIpv4AddressEachWithCrLf) {
    ASSERT_TRUE(nettest::privateNamespace());
    // At first only lo exists, so the list is empty.
    EXPECT_EQ(Intercom::LocalIpListText(), QByteArray()); // lo only
    // tv0: two IPv4 addresses and an IPv6 one; tv1 (its peer) down, so tv0 has no carrier yet.
    const int made = std::system("ip link add tv0 type veth peer name tv1 && "
                                 "ip addr add 10.9.8.7/24 dev tv0 && ip addr add 10.9.8.8/24 dev tv0 && "
                                 "ip addr add fd00::7/64 dev tv0 && ip addr add 10.9.9.9/24 dev tv1 && "
                                 "ip link set tv0 up");
    // Making interfaces needs privileges; when the commands fail the test is skipped.
    if (made != 0) GTEST_SKIP() << "interfaces cannot be made here";
    struct Case {
        const char* step;
        QByteArray expected;
    };
    // An interface counts only while up with carrier; the IPv6 address never appears, and each
    // IPv4 one ends with CRLF.
    const Case cases[] = {
        {"true", QByteArray()}, // up, no carrier
        {"ip link set tv1 up",
         "10.9.9.9\r\n10.9.8.7\r\n10.9.8.8\r\n"}, // both running; the peer was made first
        {"ip link set tv0 down", QByteArray()},   // down; tv1 loses carrier
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::system(c.step), 0) << c.step;
        // The carrier comes up asynchronously after a link is set up.
        QByteArray text;
        // Up to 200 polls 10 ms apart, about two seconds for the carrier to change.
        for (int i = 0; i < 200; ++i) {
            text = Intercom::LocalIpListText();
            if (text == c.expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(text, c.expected) << c.step;
    }
    // Deleting tv0 also deletes its veth peer tv1.
    EXPECT_EQ(std::system("ip link del tv0"), 0);
}
