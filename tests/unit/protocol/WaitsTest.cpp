// The two waits of the send loops, on loopback TCP.
#include "protocol/Waits.h"
#include "LabWait.h"
#include "base/TeacherError.h"
#include "protocol/TEventSocket.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

class WaitsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApp(); }
    // A connected link and the peer's end of it.
    void connectLink() {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        link.Proto = "tcp";
        link.Addr = "127.0.0.1";
        link.Port = QString::number(server.serverPort());
        link.Connect();
        ASSERT_TRUE(waitUntil([&] { return link.State() == wsConnected && server.hasPendingConnections(); }));
        peer.reset(server.nextPendingConnection());
    }

    QTcpServer server;
    TEventSocket link;
    std::unique_ptr<QTcpSocket> peer;
};

TEST_F(WaitsTest, PumpForRunsOtherHandlersUntilItsTimeIsUp) {
    // Due before the wait ends, so it must have run inside it; the later one must not.
    QStringList ran;
    QTimer::singleShot(0, [&] { ran << "now"; });
    QTimer::singleShot(5, [&] { ran << "soon"; });
    QTimer late; // dies with the test, so it never fires after it
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, [&] { ran << "late"; });
    late.start(60000);
    PumpFor(30);
    EXPECT_EQ(ran, (QStringList{"now", "soon"}));
}

TEST_F(WaitsTest, SendAndDrainHandsTheTextToTheNetwork) {
    connectLink();
    const QByteArray text = QByteArray("/*kvt*/:\r\n") + QByteArray(300000, 'z');
    EXPECT_TRUE(SendAndDrain(link, text));
    EXPECT_TRUE(link.AllSent());
    QByteArray got;
    ASSERT_TRUE(waitUntil([&] {
        got += peer->readAll();
        return got.size() >= text.size();
    }));
    EXPECT_EQ(got, text);
}

TEST_F(WaitsTest, SendAndDrainOnAClosedLinkRaisesAndSendsNothing) {
    EXPECT_THROW(SendAndDrain(link, "/*kvt*/:\r\nx"), TeacherError);
    EXPECT_TRUE(link.AllSent());
    EXPECT_TRUE(SendAndDrain(link, QByteArray())); // an empty text is nothing to send
}

} // namespace
