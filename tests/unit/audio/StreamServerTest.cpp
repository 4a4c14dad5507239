// The intercom's stream server on the wire, against peers on loopback
// addresses: admission, the Hello exchange, chunking, Bye, bad input and a
// flood. Runs in a private namespace (in-netns.sh).
#include "NetTestSupport.h"
#include "RecorderPipe.h"
#include "audio/StreamPeer.h"
#include "audio/TIPStreamServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace audio;
using nettest::waitFor;
using Raw = std::vector<std::vector<uint8_t>>;

namespace {

const PipeFormat Gsm{TagGsm610, {22050, 8, 1}};

struct Server {
    TIPStreamServer server;
    Recorder out;
    Server(int maxClients = 2) {
        server.setPort("0");
        server.maxClients = maxClients;
        server.setConsumer(&out);
        server.applyFormat(Gsm, false);
        server.setActive(true);
    }
    UdpPeer address() { return {nettest::Loopback, server.boundPort()}; }
};

// Everything that arrives within waitMs (and until quiet for 50 ms).
Raw collect(StreamPeer& p, int waitMs = 300, int quietMs = 50) {
    Raw raw;
    std::vector<StreamPacket::Message> m;
    p.receive(m, waitMs, &raw);
    while (p.receive(m, quietMs, &raw) > 0) {
    }
    return raw;
}

std::vector<uint8_t> header(uint8_t cmd, uint16_t seq, uint8_t index, uint16_t size, uint16_t crc) {
    return {cmd,   uint8_t(crc),  uint8_t(crc >> 8), uint8_t(seq), uint8_t(seq >> 8),
            index, uint8_t(size), uint8_t(size >> 8)};
}

} // namespace

TEST(StreamServer, HelloIsAnsweredWithHelloAndFormatThenAudioFlows) {
    Server s;
    ASSERT_TRUE(s.server.active());
    StreamPeer a, quiet;
    ASSERT_TRUE(a.open(nettest::Loopback, s.address()));
    ASSERT_TRUE(quiet.open(nettest::Loopback, s.address()));
    // A peer admitted by another message gets no audio until its Hello.
    ASSERT_TRUE(quiet.send(StreamCommand::TextData, reinterpret_cast<const uint8_t*>("hi"), 2));
    ASSERT_TRUE(a.send(StreamCommand::Hello));
    const Raw r = collect(a);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0], header(StreamCommand::Hello, 1, 0x80, 0, 0));
    ASSERT_EQ(r[1].size(), 28u);
    EXPECT_EQ(r[1][0], StreamCommand::Format);
    EXPECT_EQ(r[1][3], 2);
    EXPECT_EQ(PipeFormat::parse(r[1].data() + 8, 20), Gsm);
    ASSERT_TRUE(waitFor([&] { return s.server.clientCount() == 2; }));

    // 7992 bytes go as one chunk, 7993 as two (7992 and 1, indices 0 and 0x81).
    std::vector<uint8_t> big(7993, 0x5A);
    s.server.write(big.data(), 7992);
    s.server.write(big.data(), 7993);
    const Raw audio = collect(a);
    ASSERT_EQ(audio.size(), 3u);
    EXPECT_EQ(audio[0].size(), 8000u);
    EXPECT_EQ(audio[0][5], 0x80);
    EXPECT_EQ(audio[1].size(), 8000u);
    EXPECT_EQ(audio[1][5], 0x00);
    EXPECT_EQ(audio[2].size(), 9u);
    EXPECT_EQ(audio[2][5], 0x81);
    EXPECT_EQ(audio[1][3] | audio[1][4] << 8, 4);
    EXPECT_TRUE(collect(quiet, 100).empty());

    // Closing says Bye to every client.
    s.server.setActive(false);
    const Raw bye = collect(a);
    ASSERT_EQ(bye.size(), 1u);
    EXPECT_EQ(bye[0][0], StreamCommand::Bye);
    EXPECT_EQ(s.server.clientCount(), 0);
}

TEST(StreamServer, ThirdPeerGetsExactlyRefused) {
    Server s;
    StreamPeer p[3];
    for (auto& x : p)
        ASSERT_TRUE(x.open(nettest::Loopback, s.address()));
    ASSERT_TRUE(p[0].send(StreamCommand::Hello));
    ASSERT_TRUE(p[1].send(StreamCommand::Hello));
    ASSERT_TRUE(waitFor([&] { return s.server.clientCount() == 2; }));
    ASSERT_TRUE(p[2].send(StreamCommand::Hello));
    const Raw r = collect(p[2]);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (std::vector<uint8_t>{3, 0, 0, 1, 0, 0x80, 0, 0}));
    EXPECT_EQ(s.server.clientCount(), 2);
}

TEST(StreamServer, AudioBeforeFormatIsNotHeardAndBadFormatsAreNotApplied) {
    Server s;
    StreamPeer a;
    ASSERT_TRUE(a.open(nettest::Loopback, s.address()));
    const uint8_t sound[130] = {1, 2, 3};
    ASSERT_TRUE(a.send(StreamCommand::Audio, sound, sizeof sound));
    // A format no codec could run is not applied, and the audio after it is
    // not heard either: the decoder would take it for another format.
    const auto giant = PipeFormat{TagGsm610, {0xFFFFFFFF, 8, 1}}.toBytes();
    const size_t formatsBefore = s.out.formatCount();
    ASSERT_TRUE(a.send(StreamCommand::FormatAlt, giant.data(), giant.size()));
    const uint8_t unheard[40] = {5, 5, 5};
    ASSERT_TRUE(a.send(StreamCommand::Audio, unheard, sizeof unheard));
    const auto good = Gsm.toBytes();
    ASSERT_TRUE(a.send(StreamCommand::Format, good.data(), good.size()));
    ASSERT_TRUE(waitFor([&] { return s.out.formatCount() == formatsBefore + 1; }));
    ASSERT_TRUE(a.send(StreamCommand::AudioAlt, sound, sizeof sound));
    ASSERT_TRUE(waitFor([&] { return s.out.received() >= sizeof sound; }));
    // A good format, then a bad one: its audio is dropped again.
    ASSERT_TRUE(a.send(StreamCommand::Format, giant.data(), giant.size()));
    ASSERT_TRUE(a.send(StreamCommand::Audio, unheard, sizeof unheard));
    ASSERT_TRUE(a.send(StreamCommand::Hello)); // answered after the two above are handled
    ASSERT_EQ(collect(a).size(), 2u);
    EXPECT_EQ(s.out.received(), sizeof sound);
    EXPECT_EQ(s.server.lastReceivedFormat(), Gsm);
    std::lock_guard g(s.out.lock);
    EXPECT_EQ(s.out.formats.back(), Gsm);
    EXPECT_EQ(s.out.data[0], 1);
}

TEST(StreamServer, ByeThenAgainIsANewPeer) {
    Server s(1);
    StreamPeer a, b;
    ASSERT_TRUE(a.open(nettest::Loopback, s.address()));
    ASSERT_TRUE(b.open(nettest::Loopback, s.address()));
    ASSERT_TRUE(a.send(StreamCommand::Hello));
    EXPECT_EQ(collect(a).size(), 2u);
    ASSERT_TRUE(a.send(StreamCommand::Bye));
    ASSERT_TRUE(waitFor([&] { return s.server.clientCount() == 0; }));
    // Room again: b is admitted, and a (back again) is refused.
    ASSERT_TRUE(b.send(StreamCommand::Hello));
    EXPECT_EQ(collect(b).size(), 2u);
    ASSERT_TRUE(b.send(StreamCommand::Bye));
    ASSERT_TRUE(waitFor([&] { return s.server.clientCount() == 0; }));
    a.sequence = 0;
    ASSERT_TRUE(a.send(StreamCommand::Hello));
    const Raw again = collect(a);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0][3], 1); // numbering starts afresh
}

TEST(StreamServer, HelloRightAfterByeIsAnsweredAsANewPeer) {
    Server s(1);
    for (int trial = 0; trial < 10; ++trial) {
        SCOPED_TRACE(trial);
        StreamPeer a;
        ASSERT_TRUE(a.open(nettest::Loopback, s.address()));
        ASSERT_TRUE(a.send(StreamCommand::Hello));
        ASSERT_EQ(collect(a).size(), 2u);
        ASSERT_TRUE(a.send(StreamCommand::Bye));
        a.sequence = 0; // a new session numbers afresh
        a.reassembler = {};
        ASSERT_TRUE(a.send(StreamCommand::Hello)); // at once, before the old record has gone
        const Raw again = collect(a);
        ASSERT_EQ(again.size(), 2u);
        EXPECT_EQ(again[0][0], StreamCommand::Hello);
        ASSERT_TRUE(a.send(StreamCommand::Bye));
        ASSERT_TRUE(waitFor([&] { return s.server.clientCount() == 0; }));
    }
}

// A student ending its speech sends its last audio and Bye in one burst:
// every message before the Bye reaches the consumer before the record goes.
TEST(StreamServer, AudioJustBeforeByeIsAllHeard) {
    const uint8_t block[65] = {1, 2, 3};
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        Server s;
        StreamPeer a;
        ASSERT_TRUE(a.open(nettest::Loopback, s.address()));
        const auto f = Gsm.toBytes();
        ASSERT_TRUE(a.send(StreamCommand::Format, f.data(), f.size()));
        for (int i = 0; i < 20; ++i)
            ASSERT_TRUE(a.send(StreamCommand::Audio, block, sizeof block));
        ASSERT_TRUE(a.send(StreamCommand::Bye));
        ASSERT_TRUE(waitFor([&] { return s.server.messagesReceived == 22; })) << s.server.messagesReceived;
        ASSERT_TRUE(waitFor([&] { return s.server.clientCount() == 0; }));
        EXPECT_EQ(s.out.received(), 20 * sizeof block);
        EXPECT_EQ(s.server.datagramsDropped, 0u);
    }
}

// A student whose port stops listening without a Bye: the port-unreachable
// reports for the audio sent to it end its record, and its place is free.
TEST(StreamServer, AStudentGoneWithoutByeLeavesItsPlace) {
    Server s(1);
    {
        StreamPeer a;
        ASSERT_TRUE(a.open(nettest::Loopback, s.address()));
        ASSERT_TRUE(a.send(StreamCommand::Hello));
        ASSERT_EQ(collect(a).size(), 2u);
    } // its socket closes
    ASSERT_EQ(s.server.clientCount(), 1);
    const uint8_t block[65] = {1};
    ASSERT_TRUE(waitFor([&] {
        s.server.write(block, sizeof block);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return s.server.clientCount() == 0;
    }));
    StreamPeer b;
    ASSERT_TRUE(b.open(nettest::Loopback, s.address()));
    ASSERT_TRUE(b.send(StreamCommand::Hello));
    const Raw r = collect(b);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0][0], StreamCommand::Hello);
    EXPECT_EQ(s.server.refused, 0u);
    // A peer still listening is never taken for gone.
    s.server.write(block, sizeof block);
    EXPECT_EQ(collect(b).size(), 1u);
    EXPECT_EQ(s.server.clientCount(), 1);
}

// A server destroyed while its provider is still handing a chunk to the
// consumers before it (a slow one, longer than a lock time-out): the
// provider never writes to the server once it has gone.
TEST(StreamServer, DestroyedWhileItsProviderDeliversIsNotWrittenTo) {
    struct Provider : InOutPipe {
        PipeFormat format() const override { return Gsm; }
        void applyFormat(const PipeFormat&, bool) override {}
        void write(const uint8_t* d, size_t n) override { deliver(d, n); }
        bool openDevice() override { return true; }
        void closeDevice() override {}
    };
    struct Slow : Recorder {
        std::atomic<bool> entered{false};
        void write(const uint8_t* d, size_t n) override {
            entered = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1200));
            Recorder::write(d, n);
        }
    };
    Provider p;
    p.autoActivate = false;
    Slow slow;
    auto s = std::make_unique<Server>();
    p.addConsumer(&slow);
    p.addConsumer(&s->server);
    slow.setActive(true);
    p.setActive(true);
    ASSERT_TRUE(s->server.active());
    const uint8_t block[65] = {7};
    std::thread t([&] { p.write(block, sizeof block); });
    ASSERT_TRUE(waitFor([&] { return slow.entered.load(); }));
    s.reset();
    t.join();
    EXPECT_EQ(slow.received(), sizeof block);
    p.write(block, sizeof block); // the server is no longer among its consumers
    EXPECT_EQ(slow.received(), 2 * sizeof block);
    EXPECT_EQ(p.consumer(), &slow);
}

// A peer that says Bye and comes back at once, with several datagrams in a
// burst, races the socket thread's admission with the delivery thread's: it
// must end with one record, never two, and never be refused while it is in.
TEST(StreamServer, APeerBackAtOnceIsAdmittedOnceAndNeverRefused) {
    for (int maxClients : {1, 2}) {
        SCOPED_TRACE(maxClients);
        Server s(maxClients);
        StreamPeer a;
        ASSERT_TRUE(a.open(nettest::Loopback, s.address()));
        size_t refused = 0;
        Raw raw;
        std::vector<StreamPacket::Message> m;
        for (int trial = 0; trial < 150; ++trial) {
            a.sequence = 0;
            ASSERT_TRUE(a.send(StreamCommand::Hello));
            ASSERT_TRUE(a.send(StreamCommand::Hello));
            ASSERT_TRUE(a.send(StreamCommand::Hello));
            ASSERT_TRUE(a.send(StreamCommand::Bye));
            raw.clear();
            a.receive(m, 2, &raw);
            for (const auto& d : raw)
                refused += d[0] == StreamCommand::Refused;
        }
        for (const auto& d : collect(a))
            refused += d[0] == StreamCommand::Refused;
        EXPECT_EQ(refused, 0u);
        EXPECT_EQ(s.server.refused, 0u);
        // Every record said Bye: none is left over.
        EXPECT_TRUE(waitFor([&] { return s.server.clientCount() == 0; })) << s.server.clientCount();
    }
}

// Puts /dev/null in the place of this process's UDP socket bound to port, as
// a socket gone bad: its next receive fails.
bool breakSocket(uint16_t port) {
    bool done = false;
    const int null = ::open("/dev/null", O_RDONLY);
    for (int fd = 0; fd < 1024 && null >= 0; ++fd) {
        sockaddr_in a{};
        socklen_t n = sizeof a;
        int type = 0;
        socklen_t tn = sizeof type;
        if (fd == null || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0 ||
            a.sin_family != AF_INET || ntohs(a.sin_port) != port ||
            ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &tn) != 0 || type != SOCK_DGRAM)
            continue;
        done = ::dup2(null, fd) == fd;
    }
    if (null >= 0) ::close(null);
    return done;
}

TEST(StreamServer, AFatalSocketErrorClosesTheServerAndItsConsumers) {
    const int threads = nettest::threadCount();
    {
        Server s;
        StreamPeer a;
        ASSERT_TRUE(a.open(nettest::Loopback, s.address()));
        ASSERT_TRUE(a.send(StreamCommand::Hello));
        ASSERT_EQ(collect(a).size(), 2u);
        ASSERT_TRUE(s.out.active());
        ASSERT_TRUE(breakSocket(s.server.boundPort()));
        ASSERT_TRUE(waitFor([&] { return !s.server.active(); }));
        EXPECT_TRUE(waitFor([&] { return !s.out.active(); }));
        EXPECT_EQ(s.server.clientCount(), 0);
        // It opens again, with its consumer.
        s.server.setActive(true);
        EXPECT_TRUE(s.server.active() && s.out.active());
        StreamPeer b;
        ASSERT_TRUE(b.open(nettest::Loopback, s.address()));
        ASSERT_TRUE(b.send(StreamCommand::Hello));
        EXPECT_EQ(collect(b).size(), 2u);
    }
    EXPECT_EQ(nettest::threadCount(), threads);
}

TEST(StreamServer, CorruptAndCutInputIsDroppedAndCounted) {
    Server s;
    StreamPeer a;
    ASSERT_TRUE(a.open(nettest::Loopback, s.address()));
    const auto good = Gsm.toBytes();
    ASSERT_TRUE(a.send(StreamCommand::Format, good.data(), good.size()));
    ASSERT_TRUE(waitFor([&] { return s.out.formatCount() >= 2; }));
    // Wrong checksum; a cut header; a lone chunk with the highest index; a
    // first chunk of a message whose sender then vanishes.
    auto bad = StreamPacket::chunks(StreamCommand::Audio, 2, good.data(), good.size())[0];
    bad[1] ^= 0xFF;
    ASSERT_TRUE(a.sendRaw(bad.data(), bad.size()));
    const uint8_t cut[3] = {32, 0, 0};
    ASSERT_TRUE(a.sendRaw(cut, 3));
    auto lone = header(StreamCommand::Audio, 3, 0x7F, 1, 0);
    lone.push_back(9);
    ASSERT_TRUE(a.sendRaw(lone.data(), lone.size()));
    std::vector<uint8_t> half(9000, 7);
    auto parts = StreamPacket::chunks(StreamCommand::Audio, 4, half.data(), half.size());
    ASSERT_TRUE(a.sendRaw(parts[0].data(), parts[0].size()));
    ASSERT_TRUE(waitFor([&] { return s.server.checksumFailures == 1; }));
    a.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(s.out.received(), 0u);
    // The server still serves others and closes cleanly.
    StreamPeer b;
    ASSERT_TRUE(b.open(nettest::Loopback, s.address()));
    ASSERT_TRUE(b.send(StreamCommand::Hello));
    EXPECT_EQ(collect(b).size(), 2u);
    const int threads = nettest::threadCount();
    s.server.setActive(false);
    EXPECT_EQ(nettest::threadCount(), threads - 4); // socket, delivery and two client workers
}

TEST(StreamServer, HelloFloodFromAThousandAddresses) {
    const int threadsBefore = nettest::threadCount();
    {
        Server s;
        for (int i = 0; i < 1000; ++i) {
            StreamPeer p;
            const uint32_t addr = 0x7F010000u + uint32_t(i / 250) * 256 + uint32_t(i % 250) + 1;
            ASSERT_TRUE(p.open(addr, s.address())) << i;
            ASSERT_TRUE(p.send(StreamCommand::Hello));
            const Raw r = collect(p, 500, 5);
            if (i < 2) {
                ASSERT_EQ(r.size(), 2u) << i;
            } else {
                ASSERT_EQ(r.size(), 1u) << i;
                ASSERT_EQ(r[0][0], StreamCommand::Refused) << i;
            }
        }
        EXPECT_EQ(s.server.clientCount(), 2);
        EXPECT_EQ(s.server.refused, 998u);
        EXPECT_EQ(nettest::threadCount(), threadsBefore + 4);
    }
    EXPECT_EQ(nettest::threadCount(), threadsBefore);
}
