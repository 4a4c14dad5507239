// The voice broadcast's own behaviour on fake sound devices, in a private
// network namespace (in-netns.sh) where the multicast stays on lo: how a CD
// chunk is cut into datagrams, what the tray stop does for each hint, and a
// start whose socket cannot be set up.
#include "voice/VoiceBroadcast.h"
#include "NetTestSupport.h"
#include "ScriptedDialogs.h"
#include "audio/AudioPipeSet.h"
#include "platform/FakeAudioDevices.h"
#include "protocol/CommandWords.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using voice::VoiceBroadcast;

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
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ip_mreq m{};
        m.imr_multiaddr.s_addr = inet_addr("225.1.2.6");
        ok_ = ok_ && ::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
        timeval t{0, 300000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    }
    ~GroupListener() { ::close(fd_); }
    bool ok() const { return ok_; }
    // Every datagram until none comes for 300 ms.
    std::vector<std::vector<uint8_t>> drain() {
        std::vector<std::vector<uint8_t>> out;
        std::vector<uint8_t> buf(65536);
        for (;;) {
            // recv fails once 300 ms pass with nothing received, which ends the drain; one vector
            // per datagram keeps the datagram boundaries.
            const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
            if (n < 0) return out;
            out.emplace_back(buf.begin(), buf.begin() + n);
        }
    }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// Members are built in declaration order, so the fake devices exist before the pipe set that takes
// them, and both, with the dialogs, before VoiceBroadcast.
struct Fixture {
    FakeAudioDevices devices;
    audio::AudioPipeSet pipes{devices};
    ScriptedDialogs dialogs;
    VoiceBroadcast voice{pipes, dialogs};
    QList<QByteArray> words;
    QString hint = VoiceBroadcast::TrayIdleHint();

    // The broadcast's tray hint and the words it sends to the selected machines are redirected
    // into hint and words, which the tests read.
    Fixture() {
        voice.desk.trayHint = [this] { return hint; };
        voice.desk.setTrayHint = [this](const QString& h) { hint = h; };
        voice.desk.sendToSelected = [this](const QByteArray& w) { words << w; };
    }
};

} // namespace

TEST(VoiceBroadcast, ACdChunkLeavesAsWholePiecesThenTheRest) {
    ASSERT_TRUE(nettest::privateNamespace());
    GroupListener group;
    ASSERT_TRUE(group.ok());
    Fixture f;
    f.devices.available = false; // no capture: the handler is fed by hand
    // Starting the CD broadcast connects the multicast socket, which must be connected before
    // chunks are fed.
    f.voice.CustomItem2Click();
    ASSERT_TRUE(f.voice.SVoiceSocket.connected());

    // Datagrams carry at most 4096 bytes and the rest goes in one last, shorter datagram: 7056 =
    // 4096 + 2960 and 8193 = 4096 + 4096 + 1, while an empty chunk sends nothing.
    const struct {
        size_t chunk;
        std::vector<size_t> datagrams;
    } cases[] = {
        {7056, {4096, 2960}}, {4096, {4096}}, {882, {882}}, {8193, {4096, 4096, 1}}, {0, {}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> chunk(c.chunk);
        // The pattern depends on position and chunk size, so joining the datagrams back shows that
        // none was dropped, reordered or left over from an earlier case.
        for (size_t i = 0; i < chunk.size(); ++i)
            chunk[i] = uint8_t(i * 7 + c.chunk);
        f.voice.cd_WaveInDevice1DataAvailable(chunk.data(), chunk.size());
        const auto got = group.drain();
        std::vector<size_t> sizes;
        std::vector<uint8_t> joined;
        for (const auto& d : got) {
            sizes.push_back(d.size());
            joined.insert(joined.end(), d.begin(), d.end());
        }
        EXPECT_EQ(sizes, c.datagrams) << "chunk " << c.chunk;
        EXPECT_EQ(joined, chunk) << "chunk " << c.chunk;
    }
    // The tray stop under the CD hint closes the socket again.
    f.voice.N42Click();
    EXPECT_FALSE(f.voice.SVoiceSocket.connected());
}

TEST(VoiceBroadcast, TheCapturedSoundGoesOutUntilTheTrayStopsIt) {
    ASSERT_TRUE(nettest::privateNamespace());
    GroupListener group;
    ASSERT_TRUE(group.ok());
    Fixture f;
    f.devices.paceMs = 40;
    // With the fake devices available, starting the CD broadcast opens a capture and sets the CD
    // hint.
    f.voice.CustomItem2Click();
    EXPECT_EQ(f.hint, VoiceBroadcast::CdBroadcastHint());
    // Waits for three captured chunks, which the check below expects to give at least six
    // datagrams.
    ASSERT_TRUE(nettest::waitFor([&] { return f.pipes.cd_WaveInDevice1.chunksCaptured >= 3; }));
    f.voice.N42Click();
    EXPECT_EQ(f.devices.openCaptures, 0);
    const auto got = group.drain();
    ASSERT_GE(got.size(), 6u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].size(), i % 2 ? 2960u : 4096u) << i;
    // The selected machines receive the start word and then the stop word, nothing else.
    EXPECT_EQ(f.words, QList<QByteArray>({CommandWords::VoiceBroadcastCd(), CommandWords::VoiceStop()}));
}

TEST(VoiceBroadcast, TheTrayStopFollowsTheHint) {
    ASSERT_TRUE(nettest::privateNamespace());
    const struct {
        QString hint;
        QList<QByteArray> words;
        QStringList messages;
    } cases[] = {
        {VoiceBroadcast::NormalBroadcastHint(),
         {CommandWords::VoiceNormalStop()},
         {"成功结束普通质量语音广播！"}},
        {VoiceBroadcast::CdBroadcastHint(), {CommandWords::VoiceStop()}, {"成功结束CD质量语音广播！"}},
        {VoiceBroadcast::TrayIdleHint(), {}, {}},
        {QStringLiteral("屏幕广播"), {}, {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        // Turning the wave-in on also starts the broadcast server, which is asserted so the stop
        // has a running chain to close.
        f.pipes.gb_WaveIn.setActive(true);
        ASSERT_TRUE(f.pipes.gb_BroadcastServer.active());
        f.hint = c.hint;
        f.voice.N42Click();
        // Only the two broadcast hints send a stop word and show a message; the hint returns to
        // idle for each case, recognised or not.
        EXPECT_EQ(f.words, c.words) << c.hint.toStdString();
        EXPECT_EQ(f.dialogs.texts(QStringLiteral("message")), c.messages) << c.hint.toStdString();
        EXPECT_EQ(f.hint, VoiceBroadcast::TrayIdleHint());
        // Only the normal-quality stop closes the broadcast chain.
        const bool normal = c.hint == VoiceBroadcast::NormalBroadcastHint();
        EXPECT_EQ(f.pipes.gb_WaveIn.active(), !normal) << c.hint.toStdString();
        EXPECT_EQ(f.pipes.gb_BroadcastServer.active(), !normal) << c.hint.toStdString();
        // The wave-in is switched off before this case's fixture is destroyed.
        f.pipes.gb_WaveIn.setActive(false);
    }
}

TEST(VoiceBroadcast, ASocketThatCannotBeSetUpStartsNoCaptureAndKeepsTheHint) {
    Fixture f;
    // No private namespace is needed: the unparsable port makes CustomItem2Click throw during the
    // socket setup.
    f.voice.SVoiceSocket.Port = QStringLiteral("not a port");
    EXPECT_ANY_THROW(f.voice.CustomItem2Click());
    // Nothing after the socket step ran: no capture was opened, none is active and the hint is
    // still idle.
    EXPECT_EQ(f.devices.captureOpenings, 0);
    EXPECT_FALSE(f.pipes.cd_WaveInDevice1.active());
    EXPECT_EQ(f.hint, VoiceBroadcast::TrayIdleHint());
    // The students were told and the message was shown before the socket step.
    EXPECT_EQ(f.words, QList<QByteArray>({CommandWords::VoiceBroadcastCd()}));
    EXPECT_EQ(f.dialogs.texts(QStringLiteral("message")).size(), 1);
}
