// The intercom end to end in the namespace lab: the console's links, pipes,
// intercom and the sound server's mixer with its Stereo Mix on a private
// PulseAudio daemon (with-pulse.sh: "mic" is the teacher's microphone, its
// monitor the default source; "speaker" is the default sink), against
// student-sim agents that answer the words on their links as an agent does.
// Tones go both ways and through the relay; the words, the microphone switch
// and the server's modules before and after are checked.
#include "LabWait.h"
#include "PulseHelpers.h"
#include "PulseRecordingMixer.h"
#include "ScriptedDialogs.h"
#include "SimProcess.h"
#include "ToneTools.h"
#include "audio/AudioPipeSet.h"
#include "base/Gbk.h"
#include "base/IniFile.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseMixer.h"
#include "protocol/ClassroomLinks.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "roster/StudentRoster.h"
#include "voice/Intercom.h"
#include "voice/VoiceBroadcast.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace pulsetest;
using lab::waitUntil;
namespace W = CommandWords;
using CommandEnvelope::build;

namespace {

// Runs pactl synchronously, waiting up to 10 s, and returns only its standard output. Standard
// error and the exit code are dropped, so a failed or hung call gives an empty or partial string.
// The check at 565 relies on exactly that.
QString pactl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What the server holds that the console might change: its modules, defaults
// and source volumes.
QString serverState() {
    // Joins five outputs into one string. Comparing it before and after a test catches a module
    // left loaded, a changed default sink or source, or a changed volume on either monitor source.
    return pactl({"list", "short", "modules"}) + pactl({"get-default-sink"}) + pactl({"get-default-source"}) +
           pactl({"get-source-volume", "mic.monitor"}) + pactl({"get-source-volume", "speaker.monitor"});
}

// Returns the value of the first space-separated field that starts with name followed by '=', or
// -1 when no field does. The '=' in the prefix keeps "relay" from matching "relay882=…". Example:
// for "a relay=5 relay882=5", "relay" gives 5. A non-numeric value gives 0, because toLong fails.
long statOf(const QString& stats, const QString& name) {
    for (const QString& field : stats.split(QLatin1Char(' ')))
        if (field.startsWith(name + QLatin1Char('='))) return field.mid(name.size() + 1).toLong();
    return -1;
}

// Windows of 0.1 s where hz stands 100x above its neighbours, and their
// median level in dB against a sine of amplitude8 (8-bit scale).
struct ToneFound {
    size_t windows = 0;
    double levelDb = -100;
};
// Cuts the bytes into windows and ignores a trailing partial window. A window counts only when its
// RMS is above a quarter of the reference sine's RMS (amplitude8/√2) and the power at hz is more
// than 100 times the power at each of hz/4, hz/2, 2·hz and 3·hz. Example: for amplitude 80 the
// reference RMS is about 56.6, so the floor is about 14.1; a window at full amplitude scores 0 dB.
ToneFound toneIn(const QByteArray& pcm8, double hz, double amplitude8) {
    // One byte is one sample, so a window holds a tenth of a second of audio.
    const size_t win = Rate / 10;
    std::vector<double> levels;
    for (size_t at = 0; at + win <= size_t(pcm8.size()); at += win) {
        const auto y = tone::centred8(reinterpret_cast<const uint8_t*>(pcm8.constData()) + at, win);
        bool dominant = tone::rms(y) > amplitude8 / std::sqrt(2.0) / 4;
        for (double other : {hz / 4, hz / 2, hz * 2, hz * 3})
            dominant = dominant && tone::power(y, hz, Rate) > 100 * tone::power(y, other, Rate);
        if (dominant) levels.push_back(20 * std::log10(tone::rms(y) / (amplitude8 / std::sqrt(2.0))));
    }
    ToneFound f;
    f.windows = levels.size();
    if (!levels.empty()) {
        // Takes the median of the counted windows' levels; with an even count this is the upper
        // middle, for example index 2 of 4.
        std::sort(levels.begin(), levels.end());
        f.levelDb = levels[levels.size() / 2];
    }
    return f;
}

// Copies the vector's bytes into a QByteArray of the same size.
QByteArray bytesOf(const std::vector<uint8_t>& v) {
    return QByteArray(reinterpret_cast<const char*>(v.data()), qsizetype(v.size()));
}

// The information box stays open while whileOpen runs.
struct BoxDialogs : ScriptedDialogs {
    std::function<void()> whileOpen;
    // Logs the box as "box: title|text", then runs whileOpen synchronously. The test's steps
    // therefore happen while the caller is still inside the information call.
    void information(const QString& text, const QString& title) override {
        log << QStringLiteral("box: ") + title + QLatin1Char('|') + text;
        if (whileOpen) whileOpen();
    }
};

class LabIntercom : public ::testing::Test {
protected:
    // Creates one QApplication per process, only if none exists yet. argc and argv are static
    // because QApplication keeps references to them for its whole lifetime.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "lab";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
    // Drops every connection from the roster's signals before the fixture's members are destroyed.
    void TearDown() override { QObject::disconnect(&roster, nullptr, nullptr, nullptr); }

    // The steps run in a fixed order. The roster is reset before links is built on it. The agents
    // are started before MenuItem25Click. The wait at 129 means the test proceeds only once every
    // one of the n seats is logged in. Then the desk's hooks wire the intercom to the links and to
    // the PulseAudio mixer.
    void makeClass(int n) {
        std::array<SeatInfo, StudentRoster::MaxSeats> seats{};
        for (int k = 0; k < n; ++k) {
            seats[size_t(k)].computer = lab::nameOf(k);
            seats[size_t(k)].ip = SimProcess::agentIp(k).toLatin1();
            seats[size_t(k)].student = gbk::fromUnicode(QStringLiteral("学生%1").arg(k + 1));
        }
        roster.reset(n, seats);
        roster.ipLookupPause = nullptr;
        ASSERT_TRUE(dir.isValid());
        IniFile(dir.filePath("teacher.ini")).writeString("CLASS", "autologin", "0");
        links = std::make_unique<ClassroomLinks>(roster, dialogs, dir.filePath("teacher.ini"));
        ASSERT_TRUE(sim.start(n)) << sim.error().toStdString();
        links->MenuItem25Click();
        ASSERT_TRUE(waitUntil([&] { return roster.loggedInCount() == n; }));

        auto& d = intercom.desk;
        d.sendToSeat = [this](int seat, const QByteArray& m) { links->SendToSeat(seat, m); };
        d.sendToSelected = [this](const QByteArray& m) { links->SendToSelected(m); };
        d.sendToUnselected = [this](const QByteArray& m) { links->SendToUnselected(m); };
        d.requireSelection = [this] { return links->RequireSelection(ClassroomLinks::SelectionRule::Any); };
        // Each call reads a fresh RecordingMixer from the mixer, so the source is chosen from the
        // mixer's state at that moment.
        d.selectStereoMixSource = [this] {
            voice::RecordingMixer m = PulseRecordingMixer::read(mixer);
            voice::SelectStereoMixSource(m);
        };
        d.selectMicrophoneSource = [this] {
            voice::RecordingMixer m = PulseRecordingMixer::read(mixer);
            voice::SelectMicrophoneSource(m);
        };
        // The caption lives in the fixture; the intercom reads and writes it only through these
        // two hooks. It starts from the value set at 182.
        d.microphoneCaption = [this] { return caption; };
        d.setMicrophoneCaption = [this](const QString& c) { caption = c; };
    }
    void select(QList<int> seats) {
        roster.clearSelection();
        for (int k : seats)
            roster.setSelected(k, true);
    }
    // Returns the first line of the agent's voicestats reply, or an empty string if there is none;
    // statOf on an empty string returns -1.
    QString stats(int agent) { return sim.command(QStringLiteral("voicestats %1").arg(agent)).value(0); }
    // Has the agent dump one of its received streams ("i" or "r" below) to a file in the temporary
    // directory. Returns an empty array if the file was not written.
    QByteArray heard(int agent, const char* which) {
        const QString file = dir.filePath(QStringLiteral("heard-%1-%2").arg(agent).arg(QLatin1String(which)));
        sim.command(QStringLiteral("voicedump %1 %2 %3").arg(agent).arg(QLatin1String(which), file));
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A file of 8-bit mono PCM an agent can speak.
    QString speech(const std::vector<uint8_t>& pcm) {
        // Each call overwrites the same file, so only the most recent speech survives.
        QFile f(dir.filePath(QStringLiteral("speech")));
        f.open(QIODevice::WriteOnly);
        f.write(bytesOf(pcm));
        return f.fileName();
    }
    // The intercom word as the agents must get it: the console's one address.
    static QByteArray start() {
        // The expected word carries the console address from LAB_CONSOLE_IP, or the same default
        // the tests use, followed by CRLF.
        return build(W::Intercom(),
                     qEnvironmentVariable("LAB_CONSOLE_IP", QStringLiteral("10.77.0.1")).toLatin1() + "\r\n");
    }

    // Members are constructed in declaration order and destroyed in reverse. pipes and mixer need
    // devices; sender needs pipes and dialogs; intercom needs pipes, sender, roster and dialogs.
    // The intercom is therefore destroyed first.
    QTemporaryDir dir;
    StudentRoster roster;
    BoxDialogs dialogs;
    std::unique_ptr<ClassroomLinks> links;
    SimProcess sim;
    PulseAudioDevices devices;
    audio::AudioPipeSet pipes{devices};
    PulseMixer mixer{devices};
    voice::VoiceBroadcast sender{pipes, dialogs};
    voice::Intercom intercom{pipes, sender, roster, dialogs};
    QString caption = QStringLiteral("关闭学生话筒");
};

} // namespace

TEST_F(LabIntercom, TeacherAndStudentHearEachOtherASecondStudentIsRefusedAndTheWordsAreInOrder) {
    // The snapshot is taken before makeClass, so anything the console loads on the server and
    // leaves there shows up at 235.
    const QString before = serverState();
    makeClass(3);
    select({0});
    const auto spoken = tone::sine8(600, Rate, Rate * 2, 80);
    const auto played = tone::sine8(1000, Rate, Rate * 2, 80);
    std::vector<uint8_t> atSpeaker;
    dialogs.confirmAnswers = {false};
    // Runs while the box is open. It waits for the student's connection, has agent 1 try its own
    // intercom and expects a refusal, and waits for capture to start. It then records the speaker
    // while agent 0 speaks and plays the teacher's tone into the microphone. A predicate that
    // never holds turns waitUntil into a 400 ms pause, so the last audio can arrive.
    dialogs.whileOpen = [&] {
        ASSERT_TRUE(waitUntil([&] { return pipes.ipServer.clientCount() == 1; }, 10000));
        const QString console = qEnvironmentVariable("LAB_CONSOLE_IP", QStringLiteral("10.77.0.1"));
        // The trailing space stops a longer address that shares the same prefix from matching.
        EXPECT_TRUE(stats(0).contains(QStringLiteral(" joined=") + console + QLatin1Char(' ')));
        sim.command(QStringLiteral("intercom 1 %1").arg(console));
        EXPECT_TRUE(waitUntil([&] { return statOf(stats(1), "refused") == 1; }, 5000));
        ASSERT_TRUE(waitUntil([&] { return pipes.waveIn.chunksCaptured > 2; }, 5000));
        {
            // Recording starts before the agent speaks, so the tone's start is not missed. Rate*3
            // samples covers the 2 s tone plus some lag.
            Recorder rec("speaker.monitor", Rate * 3);
            rec.waitStarted();
            sim.command(QStringLiteral("speak 0 %1").arg(speech(spoken)));
            atSpeaker = rec.wait();
        }
        { Player play("mic", played); }
        waitUntil([] { return false; }, 400);
    };
    // This returns only after the box's information call has returned, so the checks below see the
    // ended intercom.
    intercom.CustomItem3Click();
    EXPECT_FALSE(pipes.ipServer.active());
    EXPECT_FALSE(pipes.waveIn.active());
    // Agent 0's link must hold exactly the intercom word followed by the stop word and nothing
    // else; on failure the bytes are printed in hex.
    EXPECT_TRUE(waitUntil([&] { return sim.linkBytes(0) == start() + build(W::IntercomStop()); }, 5000))
        << sim.linkBytes(0).toHex().toStdString();
    EXPECT_TRUE(waitUntil([&] { return statOf(stats(0), "linked_i") == 0; }, 5000));
    // Agent 1's attempt went through a sim command, not over its link, so neither unselected agent
    // received anything.
    EXPECT_TRUE(sim.linkBytes(1).isEmpty());
    EXPECT_TRUE(sim.linkBytes(2).isEmpty());
    EXPECT_GE(statOf(stats(0), "byes"), 1);
    EXPECT_EQ(dialogs.texts("box"),
              QStringList{QStringLiteral("提示信息|开始师生对讲...！按“确定”结束与〖学生1〗的对讲！")});

    // Each tone lasts 20 windows. The console must find at least 8 of them and the student at
    // least 14, each within 3 dB of an amplitude-80 sine.
    const ToneFound atConsole = toneIn(bytesOf(atSpeaker), 600, 80);
    const ToneFound atStudent = toneIn(heard(0, "i"), 1000, 80);
    std::printf(
        "console heard 600 Hz in %zu windows at %.2f dB; student heard 1 kHz in %zu windows at %.2f dB\n",
        atConsole.windows, atConsole.levelDb, atStudent.windows, atStudent.levelDb);
    EXPECT_GE(atConsole.windows, 8u);
    EXPECT_GE(atStudent.windows, 14u);
    EXPECT_LT(std::abs(atConsole.levelDb), 3.0);
    EXPECT_LT(std::abs(atStudent.levelDb), 3.0);

    // The console's run leaves the server as it found it.
    mixer.tearDown();
    EXPECT_EQ(serverState(), before);
}

TEST_F(LabIntercom, StudentsTalkThroughTheConsoleAndAThirdHearsTheRelayOfBothAndTheTeacher) {
    const QString before = serverState();
    makeClass(3);
    select({0, 1});
    const auto spoken = tone::sine8(600, Rate, Rate * 2, 80);
    const auto teacher = tone::sine8(1000, Rate, Rate * 2, 80);
    QString during;
    dialogs.confirmAnswers = {true};
    dialogs.whileOpen = [&] {
        // With two students selected, the third agent (seat 2) is expected to be relaying before
        // it tries, and is refused, its own intercom.
        ASSERT_TRUE(waitUntil([&] { return pipes.ipServer.clientCount() == 2; }, 10000));
        EXPECT_TRUE(waitUntil([&] { return statOf(stats(2), "relaying") == 1; }, 5000));
        const QString console = qEnvironmentVariable("LAB_CONSOLE_IP", QStringLiteral("10.77.0.1"));
        sim.command(QStringLiteral("intercom 2 %1").arg(console));
        EXPECT_TRUE(waitUntil([&] { return statOf(stats(2), "refused") == 1; }, 5000));
        ASSERT_TRUE(waitUntil([&] { return pipes.waveIn.chunksCaptured > 2; }, 5000));
        // The module list is captured mid-run; it is checked at 271 and 272 for two loopbacks and
        // three null sinks.
        during = pactl({"list", "short", "modules"});
        sim.command(QStringLiteral("speak 0 %1").arg(speech(spoken)));
        // The 2.6 s pause covers the 2 s student tone plus slack, so the teacher's tone follows it
        // instead of overlapping.
        waitUntil([] { return false; }, 2600);
        { Player play("mic", teacher); }
        waitUntil([] { return false; }, 600);
    };
    intercom.CustomItem4Click();
    for (int k : {0, 1})
        EXPECT_TRUE(waitUntil([&] { return sim.linkBytes(k) == start() + build(W::IntercomStop()); }, 5000))
            << k << ": " << sim.linkBytes(k).toHex().toStdString();
    // The unselected agent's link must hold exactly the relay word followed by the voice stop
    // word.
    EXPECT_TRUE(waitUntil(
        [&] { return sim.linkBytes(2) == build(W::IntercomRelay()) + build(W::VoiceStop()); }, 5000))
        << sim.linkBytes(2).toHex().toStdString();
    EXPECT_TRUE(waitUntil([&] { return statOf(stats(2), "relaying") == 0; }, 5000));
    EXPECT_FALSE(sender.SVoiceSocket.connected());
    EXPECT_EQ(dialogs.texts("box"),
              QStringList{QStringLiteral(
                  "提示信息|开始带转播的学生对讲...！按“确定”结束〖学生1〗与〖学生2〗的对讲！")});
    EXPECT_EQ(during.count(QStringLiteral("module-loopback")), 2) << during.toStdString();
    EXPECT_EQ(during.count(QStringLiteral("module-null-sink")), 3) << during.toStdString();

    const QString relayStats = stats(2);
    const QByteArray relay = heard(2, "r");
    // The relay stream must carry both the student's 600 Hz and the teacher's 1 kHz. The other
    // selected student must hear the 600 Hz on its intercom stream.
    const ToneFound student = toneIn(relay, 600, 80), teacherHeard = toneIn(relay, 1000, 80);
    const ToneFound other = toneIn(heard(1, "i"), 600, 80);
    std::printf("relay: student 600 Hz in %zu windows at %.2f dB, teacher 1 kHz in %zu windows at %.2f dB; "
                "the other student heard 600 Hz in %zu windows at %.2f dB; %s\n",
                student.windows, student.levelDb, teacherHeard.windows, teacherHeard.levelDb, other.windows,
                other.levelDb, qPrintable(relayStats));
    EXPECT_GE(student.windows, 8u);
    EXPECT_GE(teacherHeard.windows, 14u);
    EXPECT_GE(other.windows, 8u);
    for (const ToneFound& t : {student, teacherHeard, other})
        EXPECT_LT(std::abs(t.levelDb), 4.0);
    // Raw 40 ms chunks, one a datagram, and silence not sent (0.6 s of it at the end).
    EXPECT_EQ(statOf(relayStats, "relay"), statOf(relayStats, "relay882"));
    // The total relayed bytes must stay below both tones' bytes plus 20 chunks (17 640 bytes) of
    // slack. Relaying the 0.6 s of silence, or the pauses, would push it over.
    EXPECT_LT(statOf(relayStats, "relay882") * 882, long(teacher.size() + spoken.size()) + 20 * 882);

    mixer.tearDown();
    EXPECT_EQ(serverState(), before);
}

TEST_F(LabIntercom, AStudentThatNeverJoinsOrLeavesMidwayDoesNotHoldTheConsole) {
    makeClass(2);
    // Agent 1 is told to ignore the intercom word, so it never connects.
    sim.command("intercommode 1 ignore");
    select({1});
    dialogs.whileOpen = [&] {
        // After a 500 ms pause no client has connected, yet the click still returns and the stop
        // word still goes out.
        waitUntil([] { return false; }, 500);
        EXPECT_EQ(pipes.ipServer.clientCount(), 0);
    };
    intercom.CustomItem3Click();
    EXPECT_FALSE(pipes.ipServer.active());
    EXPECT_TRUE(waitUntil([&] { return sim.linkBytes(1) == start() + build(W::IntercomStop()); }, 5000));

    select({0});
    dialogs.whileOpen = [&] {
        ASSERT_TRUE(waitUntil([&] { return pipes.ipServer.clientCount() == 1; }, 10000));
        // The student leaves mid-run: the client count drops to 0 while the server stays active
        // until the box returns.
        sim.command("bye 0");
        EXPECT_TRUE(waitUntil([&] { return pipes.ipServer.clientCount() == 0; }, 5000));
        EXPECT_TRUE(pipes.ipServer.active());
    };
    intercom.CustomItem3Click();
    EXPECT_FALSE(pipes.ipServer.active());
    EXPECT_TRUE(waitUntil([&] { return sim.linkBytes(0) == start() + build(W::IntercomStop()); }, 5000));
}

TEST_F(LabIntercom, TheMicrophoneSwitchReachesTheSelectedAgentsEachTime) {
    makeClass(3);
    select({0, 2});
    // Each click toggles the selected agents' microphones: the first sets mic to 0, the second
    // back to 1.
    intercom.MenuItem17Click();
    // The teacher's second click comes after the first word has arrived.
    for (int k : {0, 2})
        EXPECT_TRUE(waitUntil([&] { return statOf(stats(k), "micswitches") == 1; }, 5000)) << k;
    EXPECT_EQ(statOf(stats(0), "mic"), 0);
    intercom.MenuItem17Click();
    for (int k : {0, 2}) {
        EXPECT_TRUE(waitUntil([&] { return statOf(stats(k), "micswitches") == 2; }, 5000)) << k;
        EXPECT_EQ(statOf(stats(k), "mic"), 1) << k;
    }
    // Agent 1 was not selected and must see no switch.
    EXPECT_EQ(statOf(stats(1), "micswitches"), 0);
    EXPECT_EQ(dialogs.texts("message"),
              QStringList({QStringLiteral("关闭学生话筒完成！"), QStringLiteral("打开学生话筒完成！")}));
    roster.clearSelection();
    // With nothing selected, the click only adds a third message.
    intercom.MenuItem17Click();
    EXPECT_EQ(dialogs.texts("message").value(2), QStringLiteral("没有选择任何学生！"));
}

TEST_F(LabIntercom, WithoutASoundServerTheIntercomRunsSilentlyAndEnds) {
    const QByteArray server = qgetenv("PULSE_SERVER");
    // The sound server is pointed at a socket that does not exist before anything in the test
    // touches the intercom; the real value is restored right after the click.
    qputenv("PULSE_SERVER", "unix:/nonexistent/teacher-no-sound-server");
    makeClass(2);
    select({0});
    dialogs.confirmAnswers = {true};
    const auto t0 = std::chrono::steady_clock::now();
    dialogs.whileOpen = [&] { waitUntil([&] { return pipes.ipServer.clientCount() == 1; }, 5000); };
    intercom.CustomItem3Click();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    qputenv("PULSE_SERVER", server);
    // The elapsed time is printed only and is not asserted.
    std::printf("the intercom without a sound server took %.2f s from start to end\n", s);
    EXPECT_FALSE(pipes.ipServer.active());
    EXPECT_FALSE(pipes.waveIn.active());
    // No mix modules may remain, the unselected agent must still get the relay words with nothing
    // relayed, and no error box may appear.
    EXPECT_TRUE(mixer.mixModules().empty());
    EXPECT_TRUE(waitUntil([&] { return sim.linkBytes(0) == start() + build(W::IntercomStop()); }, 5000));
    EXPECT_TRUE(waitUntil(
        [&] { return sim.linkBytes(1) == build(W::IntercomRelay()) + build(W::VoiceStop()); }, 5000));
    EXPECT_EQ(statOf(stats(1), "relay"), 0);
    EXPECT_TRUE(dialogs.texts("error").isEmpty());
}

// The mixer alone on the private server.
class LabMixer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "lab";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance()) new QApplication(argc, argv);
    }
    // The id of a process that has ended, in this pid namespace.
    static QString deadPid() {
        // The shell prints its own pid and exits, so the id belongs to a process that has ended.
        // The result is empty if sh did not run.
        QProcess gone;
        gone.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
        gone.waitForFinished(5000);
        return QString::fromLatin1(gone.readAll()).trimmed();
    }
    // Our mix's name with its host, pid namespace or pid replaced.
    QString mixLike(const QString& host, const QString& ns, const QString& pid) {
        // Expects exactly five '_'-separated parts and replaces each one given as a non-empty
        // argument. Example: with pid "42", "teacher_mix_H_N_P" becomes "teacher_mix_H_N_42". Any
        // other shape records a failure and returns an empty string.
        QStringList parts = QString::fromStdString(PulseMixer(devices).mixSinkName()).split(QLatin1Char('_'));
        // teacher, mix, host, ns, pid
        EXPECT_EQ(parts.size(), 5);
        if (parts.size() != 5) return {};
        if (!host.isEmpty()) parts[2] = host;
        if (!ns.isEmpty()) parts[3] = ns;
        if (!pid.isEmpty()) parts[4] = pid;
        return parts.join(QLatin1Char('_'));
    }
    // The server's modules whose arguments name exactly this sink.
    static QStringList moduleLinesOf(const QString& sink) {
        // The '=' before the name and the required whitespace or end of line after it make the
        // match exact. Example: "sink=teacher_mix_1" does not match a line containing
        // "sink=teacher_mix_12".
        const QRegularExpression named(QLatin1Char('=') + QRegularExpression::escape(sink) +
                                       QStringLiteral("(\\s|$)"));
        QStringList out;
        for (const QString& line : pactl({"list", "short", "modules"}).split(QLatin1Char('\n')))
            if (named.match(line).hasMatch()) out << line;
        return out;
    }
    static int modulesOf(const QString& sink) { return int(moduleLinesOf(sink).size()); }
    static void unloadModulesOf(const QString& sink) {
        for (const QString& line : moduleLinesOf(sink))
            pactl({"unload-module", line.section(QLatin1Char('\t'), 0, 0)});
    }
    static QString volumeOf(const char* source) { return pactl({"get-source-volume", source}); }
    PulseAudioDevices devices;
};

TEST_F(LabMixer, AMixLeftByAConsoleThatDiedIsRemovedAtTheNextSetUpAndNoOtherNamespacesOrHosts) {
    const QString before = serverState();
    const QString dead = deadPid();
    ASSERT_FALSE(dead.isEmpty());
    const QString ownNs = mixLike({}, {}, dead);
    const QString ns =
        QString::fromStdString(PulseMixer(devices).mixSinkName()).section(QLatin1Char('_'), 3, 3);
    struct Case {
        const char* what;
        QString sink;
        bool removed;
    };
    // Only the mix with this host, this namespace and a dead pid must be removed. A namespace
    // number one higher, another host, or a name without a namespace must all stay.
    const Case cases[] = {
        {"this namespace, pid gone", ownNs, true},
        {"another pid namespace", mixLike({}, QString::number(ns.toULong() + 1), dead), false},
        {"another host", mixLike(QStringLiteral("elsewhere"), {}, dead), false},
        {"no namespace in the name", QStringLiteral("teacher_mix_") + dead, false},
    };
    for (const Case& c : cases) {
        // Each stray mix is a null sink plus a loopback from mic.monitor into it, which gives the
        // two modules checked at 428.
        pactl({"load-module", "module-null-sink", "sink_name=" + c.sink});
        pactl({"load-module", "module-loopback", "source=mic.monitor", "sink=" + c.sink});
        ASSERT_EQ(modulesOf(c.sink), 2) << c.what;
    }
    {
        PulseMixer mixer(devices);
        ASSERT_TRUE(mixer.setUpStereoMix());
        ASSERT_TRUE(mixer.waitForMix(10000));
        for (const Case& c : cases)
            EXPECT_EQ(modulesOf(c.sink), c.removed ? 0 : 2) << c.what;
        // The console's own mix is made of three modules.
        EXPECT_EQ(modulesOf(QString::fromStdString(mixer.mixSinkName())), 3);
        mixer.tearDown();
    }
    // The mixes that setUpStereoMix left alone are unloaded by hand, so the server state can match
    // before.
    for (const Case& c : cases)
        unloadModulesOf(c.sink);
    EXPECT_EQ(serverState(), before);
}

// The first line chosen after start comes from the server's list, not from the
// stand-ins used while the list is still on its way.
TEST_F(LabMixer, TheSourcesAreReadAtStart) {
    PulseMixer mixer(devices);
    // settle waits up to 10 s; mic.monitor must then appear among the sources the server reported.
    ASSERT_TRUE(mixer.settle(10000));
    bool micSeen = false;
    for (const PulseMixer::Source& s : mixer.sources())
        micSeen = micSeen || s.name == "mic.monitor";
    EXPECT_TRUE(micSeen);
}

TEST_F(LabMixer, TwoConsolesOnOneServerLeaveTheUsersVolumeAndNeverUndoAnotherChange) {
    const QString before = serverState();
    // The user's volume is half of VolumeNorm, and each console sets 95% of it.
    const uint32_t user = PulseMixer::VolumeNorm / 2, ours = PulseMixer::VolumeNorm * 95 / 100;
    pactl({"set-source-volume", "mic.monitor", QString::number(user)});
    const QString userVolume = volumeOf("mic.monitor");
    struct Case {
        const char* what;
        bool secondEndsFirst;
        bool userChangesAfter;
    };
    for (const Case& c : {Case{"first ends first", false, false}, Case{"second ends first", true, false},
                          Case{"the user changes it meanwhile", false, true}}) {
        auto first = std::make_unique<PulseMixer>(devices);
        auto second = std::make_unique<PulseMixer>(devices);
        ASSERT_TRUE(first->setSourceVolume("mic.monitor", ours)) << c.what;
        ASSERT_TRUE(second->setSourceVolume("mic.monitor", ours)) << c.what;
        ASSERT_TRUE(first->settle(10000) && second->settle(10000)) << c.what;
        QString expected = userVolume;
        // Here the user sets 70% after both consoles have set theirs; that later change must
        // survive both consoles ending.
        if (c.userChangesAfter) {
            pactl({"set-source-volume", "mic.monitor", QString::number(PulseMixer::VolumeNorm * 7 / 10)});
            expected = volumeOf("mic.monitor");
        }
        if (c.secondEndsFirst) second.reset();
        // The order of ending is set by secondEndsFirst; reset on an already empty pointer does
        // nothing.
        first.reset();
        second.reset();
        EXPECT_EQ(volumeOf("mic.monitor").toStdString(), expected.toStdString()) << c.what;
        // The user's volume is restored before the next case starts.
        pactl({"set-source-volume", "mic.monitor", QString::number(user)});
    }
    // Ends at VolumeNorm, the level the server state taken before is expected to show.
    pactl({"set-source-volume", "mic.monitor", QString::number(PulseMixer::VolumeNorm)});
    EXPECT_EQ(serverState(), before);
}

// A server that stops answering (SIGSTOP) never holds the window: the
// mixer's worker waits for it, gives it up after one time-out, and every
// later request does nothing.
TEST_F(LabMixer, AStoppedServerNeverHoldsTheWindowAndIsGivenUpAfterOneTimeOut) {
    // PULSE_DAEMON_PID must name the private daemon; without it the test cannot stop the server.
    const pid_t daemon = pid_t(qEnvironmentVariableIntValue("PULSE_DAEMON_PID"));
    ASSERT_GT(daemon, 0);
    PulseMixer mixer(devices);
    ASSERT_TRUE(mixer.setUpStereoMix());
    ASSERT_TRUE(mixer.waitForMix(10000));
    const QString sink = QString::fromStdString(mixer.mixSinkName());
    ASSERT_TRUE(mixer.setSourceVolume("mic.monitor", PulseMixer::VolumeNorm * 95 / 100));
    ASSERT_TRUE(mixer.settle(10000));

    // From here the daemon is frozen. resume sends SIGCONT when the test leaves, even through a
    // failed assertion, so the daemon is never left stopped.
    ASSERT_EQ(::kill(daemon, SIGSTOP), 0);
    struct Continue {
        pid_t pid;
        ~Continue() { ::kill(pid, SIGCONT); }
    } resume{daemon};
    // The watchdog: were every call to wait its time-out again, the rounds
    // below would take minutes.
    struct Watchdog {
        pid_t daemon;
        std::atomic<bool> done{false}, fired{false};
        // Sleeps 100 ms at a time for up to 600 turns (60 s). If the test is still running, it
        // marks fired and wakes the daemon, which ends the loop at 539.
        std::thread thread{[this] {
            for (int i = 0; i < 600 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done) {
                fired = true;
                ::kill(daemon, SIGCONT);
            }
        }};
        // Joining is required: the thread captures this and must not outlive the object.
        ~Watchdog() {
            done = true;
            thread.join();
        }
    } watchdog{daemon};
    // A tick that comes more than StallMs after the one before is a call
    // that held the window (the time-out alone is four times that).
    constexpr qint64 StallMs = 500;
    int ticks = 0, stalls = 0;
    QElapsedTimer sinceTick;
    QTimer timer;
    // Ticks every 20 ms; a gap above StallMs counts as a stall.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (sinceTick.elapsed() > StallMs) ++stalls;
        sinceTick.start();
        ++ticks;
    });
    sinceTick.start();
    timer.start(20);
    // Rounds until well after the worker gave the server up, so that calls
    // are made both while it waits and after.
    int rounds = 0, roundsAfter = 0;
    // Runs until 30 rounds have passed after the mixer gave up, or until the watchdog fires.
    for (; roundsAfter < 30 && !watchdog.fired; ++rounds) {
        if (mixer.gaveUp()) ++roundsAfter;
        {
            voice::RecordingMixer m = PulseRecordingMixer::read(mixer);
            voice::SelectStereoMixSource(m);
        }
        {
            voice::RecordingMixer m = PulseRecordingMixer::read(mixer);
            voice::SelectMicrophoneSource(m);
        }
        mixer.setSourceVolume("mic.monitor", PulseMixer::VolumeNorm);
        // The window's loop runs between the calls: its timer still fires.
        const int seen = ticks;
        // A new tick must arrive after each round, which shows the event loop still runs between
        // the calls.
        ASSERT_TRUE(lab::waitUntil([&] { return ticks > seen; })) << rounds;
    }
    timer.stop();
    std::printf("%d rounds, %d ticks, %d of them late\n", rounds, ticks, stalls);
    EXPECT_EQ(stalls, 0) << "a call held the window while the server was stopped";
    mixer.tearDown();
    // Set before the check, so the watchdog cannot fire after the rounds have passed.
    watchdog.done = true;
    EXPECT_FALSE(watchdog.fired) << "the calls waited on the stopped server again and again";
    EXPECT_TRUE(mixer.gaveUp());
    EXPECT_TRUE(mixer.sources().empty());

    // The server answers again: what the given-up console left is cleaned up by hand here.
    ::kill(daemon, SIGCONT);
    // pactl returns output again only once the daemon answers.
    ASSERT_TRUE(lab::waitUntil([] { return !pactl({"info"}).isEmpty(); }));
    unloadModulesOf(sink);
    pactl({"set-source-volume", "mic.monitor", QString::number(PulseMixer::VolumeNorm)});
}
