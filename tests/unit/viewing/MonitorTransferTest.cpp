// The monitored picture's transfer: which size replies start it, and that
// reads never take more than one block nor more than was announced.
#include "viewing/MonitorTransfer.h"

#include <QList>
#include <cstring>
#include <gtest/gtest.h>

using viewing::MonitorTransfer;

namespace {

TEST(MonitorTransfer, OnlyAPlainPositiveCountWithinTheLimitStarts) {
    const struct {
        const char* argument;
        bool starts;
    } cases[] = {
        {"2500", true},        {" 2500\r\n", true},    {"1", true},    {"0", false},
        {"-5", false},         {"abc", false},         {"12x", false}, {"", false},
        {"2147483648", false}, {"99999999999", false}, {"1e9", false}, {"67174401", false},
    };
    for (const auto& c : cases) {
        MonitorTransfer t;
        EXPECT_EQ(t.start(c.argument) == MonitorTransfer::Start::Started, c.starts) << c.argument;
        EXPECT_EQ(t.MonitorReceiving, c.starts) << c.argument;
    }
    MonitorTransfer t;
    EXPECT_EQ(t.start(QByteArray::number(MonitorTransfer::kMaxPictureBytes)),
              MonitorTransfer::Start::Started);
}

TEST(MonitorTransfer, ReadsAtMostOneBlockAndNeverPastTheAnnouncedSize) {
    MonitorTransfer t;
    ASSERT_EQ(t.start("2500"), MonitorTransfer::Start::Started);
    QList<std::int64_t> asked;
    // The link always has more than asked for: 3000 bytes sent for 2500.
    auto flood = [&](char* buffer, std::int64_t max) {
        asked << max;
        std::memset(buffer, 'x', size_t(max));
        return max;
    };
    EXPECT_EQ(t.onData(flood), MonitorTransfer::Step::AskNext);
    EXPECT_EQ(t.onData(flood), MonitorTransfer::Step::AskNext);
    EXPECT_EQ(t.onData(flood), MonitorTransfer::Step::Complete);
    EXPECT_EQ(asked, (QList<std::int64_t>{1024, 1024, 452}));
    EXPECT_FALSE(t.MonitorReceiving);
    EXPECT_EQ(t.onData(flood), MonitorTransfer::Step::Nothing); // the surplus stays on the link
    EXPECT_EQ(t.takePicture().size(), 2500u);
    EXPECT_FALSE(t.MonitorImageReady);
}

TEST(MonitorTransfer, EmptyReadsAskNothingAndCancelDropsThePicture) {
    MonitorTransfer t;
    ASSERT_EQ(t.start("10"), MonitorTransfer::Start::Started);
    EXPECT_EQ(t.onData([](char*, std::int64_t) { return std::int64_t(0); }), MonitorTransfer::Step::Nothing);
    EXPECT_EQ(t.onData([](char*, std::int64_t) { return std::int64_t(-1); }), MonitorTransfer::Step::Nothing);
    EXPECT_EQ(t.onData([](char* b, std::int64_t) {
        b[0] = b[1] = b[2] = 'p';
        return std::int64_t(3);
    }),
              MonitorTransfer::Step::Partial);
    EXPECT_EQ(t.MonitorBytesLeft, 7);
    t.cancel();
    EXPECT_FALSE(t.MonitorReceiving);
    EXPECT_TRUE(t.takePicture().empty());
}

TEST(MonitorTransfer, BlocksInPiecesAreAskedForOnceEachBlockIsWhole) {
    // Pieces as the network may hand them over; the agent sends 1024-byte
    // blocks, one per request.
    const struct {
        const char* name;
        QList<std::int64_t> pieces;
        QList<MonitorTransfer::Step> steps;
    } cases[] = {
        {"halves",
         {512, 512, 512, 512, 226, 226},
         {MonitorTransfer::Step::Partial, MonitorTransfer::Step::AskNext, MonitorTransfer::Step::Partial,
          MonitorTransfer::Step::AskNext, MonitorTransfer::Step::Partial, MonitorTransfer::Step::Complete}},
        {"across a boundary",
         {700, 700, 1024, 76},
         {MonitorTransfer::Step::Partial, MonitorTransfer::Step::AskNext, MonitorTransfer::Step::AskNext,
          MonitorTransfer::Step::Complete}},
        {"bytewise start",
         {1, 1023, 1476},
         {MonitorTransfer::Step::Partial, MonitorTransfer::Step::AskNext, MonitorTransfer::Step::AskNext,
          MonitorTransfer::Step::Complete}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MonitorTransfer t;
        ASSERT_EQ(t.start("2500"), MonitorTransfer::Start::Started);
        QList<MonitorTransfer::Step> steps;
        for (std::int64_t piece : c.pieces) {
            // A piece larger than one read is taken over several events.
            std::int64_t left = piece;
            while (left > 0) {
                std::int64_t took = 0;
                steps << t.onData([&](char* buffer, std::int64_t max) {
                    took = std::min(max, left);
                    std::memset(buffer, 'p', size_t(took));
                    return took;
                });
                left -= took;
            }
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(t.takePicture().size(), 2500u);
    }
}

// An agent whose blocks are 1000 bytes: each block is whole before a 1024
// boundary is passed, so the quiet spell asks again (once), and the
// picture still finishes. A block of 1024 pieces never stalls-asks past what
// was asked for.
TEST(MonitorTransfer, AgentBlocksOfAnotherSizeAreAskedForAfterAQuietSpell) {
    MonitorTransfer t;
    ASSERT_EQ(t.start("2500"), MonitorTransfer::Start::Started);
    EXPECT_EQ(t.onStall(), MonitorTransfer::Step::Nothing); // nothing came yet: the first ask stands
    int asks = 1;                                           // the request after the size reply
    std::int64_t sent = 0;
    for (int round = 0; round < 10 && t.MonitorReceiving; ++round) {
        std::int64_t available = std::min<std::int64_t>(1000, 2500 - sent); // one agent block per ask
        sent += available;
        MonitorTransfer::Step step = MonitorTransfer::Step::Nothing;
        while (available > 0)
            step = t.onData([&](char* buffer, std::int64_t max) {
                const std::int64_t n = std::min(max, available);
                std::memset(buffer, 'b', size_t(n));
                available -= n;
                return n;
            });
        if (step == MonitorTransfer::Step::Complete) break;
        if (step == MonitorTransfer::Step::Partial) {
            ASSERT_EQ(t.onStall(), MonitorTransfer::Step::AskNext) << "round " << round;
            EXPECT_EQ(t.onStall(), MonitorTransfer::Step::Nothing) << "asked once per stall";
        } else {
            ASSERT_EQ(step, MonitorTransfer::Step::AskNext);
            EXPECT_EQ(t.onStall(), MonitorTransfer::Step::Nothing) << "already asked";
        }
        ++asks;
    }
    EXPECT_EQ(asks, 3);
    EXPECT_EQ(t.takePicture().size(), 2500u);
    EXPECT_EQ(t.onStall(), MonitorTransfer::Step::Nothing);
}

} // namespace
