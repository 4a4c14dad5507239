// The voice of the IPX broadcast from a real capture: a private PulseAudio
// daemon (with-pulse.sh) plays a 1 kHz tone, IPX_WaveInDevice1 records it
// at 11025 Hz 8-bit mono and sends 441-byte datagrams on socket 22138, and
// an agent hears the tone. Namespace lab.
#include "../unit/screen/ScreenTestSupport.h"
#include "LabWait.h"
#include "PulseHelpers.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "ToneTools.h"
#include "audio/AudioPipeSet.h"
#include "base/IniFile.h"
#include "broadcast/ScreenBroadcast.h"
#include "ipx/IpxBroadcast.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "protocol/ClassroomLinks.h"
#include "roster/StudentRoster.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pulsetest;

TEST(LabIpxVoice, AnAgentHearsTheTeachersToneOverIpx) {
    // The argument array is static because QCoreApplication keeps references to argc and argv for
    // its whole lifetime, and it is built only once per process, so a later test reuses it.
    static int argc = 1;
    static char arg0[] = "lab";
    static char* argv[] = {arg0, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);

    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("teacher.ini"));
    // The setting is written before ClassroomLinks and ScreenBroadcast are given the path of this
    // file.
    IniFile(ini).writeString("CLASS", "autologin", "0");
    StudentRoster roster;
    std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
    // Two seats, PC01 and PC02, carry the addresses of agents 0 and 1, matching the two agents
    // started with sim.start(2).
    for (int k = 0; k < 2; ++k) {
        seats[size_t(k)].computer = QStringLiteral("PC0%1").arg(k + 1).toLatin1();
        seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
    }
    roster.reset(2, seats);
    ScriptedDialogs dialogs;
    ClassroomLinks links(roster, dialogs, ini);
    screen::fx::FakeGrabber grabber;
    grabber.screen.reset(64, 48, 32);
    broadcast::ScreenBroadcast b(roster, links, dialogs, ini, grabber);
    PulseAudioDevices devices;
    audio::AudioPipeSet pipes(devices);
    ipx::IpxBroadcast x(roster, links, dialogs, b, grabber, &pipes.IPX_WaveInDevice1);
    ipx::IpxNetwork udp;
    udp.mode = ipx::IpxNetwork::Udp;
    x.setNetwork(udp);

    SimProcess sim;
    ASSERT_TRUE(sim.start(2)) << sim.error().toStdString();
    // Both answers are queued before the click, which takes them from the scripted dialogs: a
    // confirmation answered yes and an input answered "1".
    dialogs.confirmAnswers.push_back(true);
    dialogs.inputAnswers.push_back(QStringLiteral("1"));
    x.CustomItem9Click();
    ASSERT_TRUE(x.running()) << dialogs.log.join('\n').toStdString();
    ASSERT_TRUE(pipes.IPX_WaveInDevice1.active());
    // More than two captured chunks shows that recording is already flowing, so the start of the
    // tone is not lost while capture starts up. The wait is bounded at 20 s.
    ASSERT_TRUE(lab::waitUntil([&] { return pipes.IPX_WaveInDevice1.chunksCaptured > 2; }, 20000));
    {
        // Rate * 2 samples at Rate is two seconds of tone. The block ends the Player only after
        // the wait below.
        Player play("mic", tone::sine8(1000, Rate, Rate * 2, 80));
        // A predicate that never holds turns waitUntil into a plain 2.4 s pump of the event loop.
        // That covers the two-second tone with some margin while capture and sending go on.
        lab::waitUntil([] { return false; }, 2400);
    }
    x.IPX1Click();
    EXPECT_FALSE(pipes.IPX_WaveInDevice1.active());
    EXPECT_EQ(x.voiceSendFailures(), 0u);

    const QString file = dir.filePath(QStringLiteral("heard"));
    sim.command(QStringLiteral("ipxvoice 1 %1").arg(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray heard = f.readAll();
    // The reference at the capture's rate: the server resampled the tone.
    const auto reference = tone::sine8(1000, 11025, 11025, 80);
    const tone::Heard h =
        tone::heard(reference, std::vector<uint8_t>(heard.begin(), heard.end()), 1000, 11025);
    std::printf("agent heard %lld bytes, %zu windows (%zu dominant)\n", static_cast<long long>(heard.size()),
                h.windows, h.dominant);
    EXPECT_GE(h.windows, 16u);
    // At least four fifths of the windows must be dominated by the tone. For example, 16 windows
    // need 13 dominant ones: 13*5=65 is at least 64, while 12*5=60 is not.
    EXPECT_GE(h.dominant * 5, h.windows * 4);
    const QStringList stats = sim.command(QStringLiteral("ipxframes 1"));
    std::printf("%s\n", qPrintable(stats.join(' ')));
}
