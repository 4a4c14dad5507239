/*
 * Builds a lab of simulated student machines and drives them from one-line text commands. The
 * constructor gives each agent a consecutive IPv4 address, a zero-padded computer name, a GBK
 * student name, a MAC made from its address, and a SimVoice wired to link words. start() powers
 * the agents on, listens for wake packets, starts IPX and may start announcing. execute() answers
 * each command line with reply lines that end in "ok", or with a single "err ..." line. Per-agent
 * commands go through agentCommand, which hands voice, ipx and tutor commands to their own
 * handlers.
 */
#include "SimLab.h"

#include <QImage>

#include "base/Gbk.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"

#include <QFile>
#include <QNetworkDatagram>
#include <QUdpSocket>

namespace W = CommandWords;
using CommandEnvelope::build;

SimLab::SimLab(const SimOptions& options, QObject* parent)
    : QObject(parent), announceAtStart_(options.announce), ipxPort_(options.ipxPort) {
    clock_.start();
    const quint32 base = options.firstIp.toIPv4Address();
    // Numbers are padded to two digits, or to three above 99 agents. With 120 agents, agent index
    // 6 is named prefix + "007"; with 10 agents it is prefix + "07".
    const int width = options.count > 99 ? 3 : 2;
    for (int i = 0; i < options.count; ++i) {
        SimIdentity id;
        id.index = i;
        id.ip = QHostAddress(base + quint32(i));
        id.computer =
            (options.namePrefix + QStringLiteral("%1").arg(i + 1, width, 10, QLatin1Char('0'))).toLatin1();
        id.student = gbk::fromUnicode(QStringLiteral("学生%1").arg(i + 1));
        id.mac = QStringLiteral("00.16.3E.%1.%2.%3")
                     .arg((base + quint32(i)) >> 16 & 0xff, 2, 16, QLatin1Char('0'))
                     .arg((base + quint32(i)) >> 8 & 0xff, 2, 16, QLatin1Char('0'))
                     .arg((base + quint32(i)) & 0xff, 2, 16, QLatin1Char('0'))
                     .toUpper()
                     .toLatin1();
        // The lab owns each voice. Its place in voices_ matches the agent's place in agents_, and
        // voiceCommand relies on that index.
        SimVoice* voice = new SimVoice(id.ip, this);
        voices_.push_back(voice);
        // Every agent shares the lab's clock, so record timestamps from different agents and from
        // wakes can be compared.
        agents_.push_back(new SimAgent(id, clock_, options.announceMs, this));
        // The intercom, its relay and the microphone, as words on the link.
        agents_.back()->reactions += {
            {'L', W::Intercom(), false, false,
             [voice](const QByteArray& ips) { voice->answerIntercom(ips); }},
            {'L', W::IntercomStop(), true, false, [voice](const QByteArray&) { voice->leaveIntercom(); }},
            {'L', W::IntercomRelay(), true, false,
             [voice](const QByteArray&) {
                 // A relay that cannot be heard only logs a warning. The link word still counts as
                 // handled.
                 QString error;
                 if (!voice->hearRelay(&error)) qWarning("student-sim: %s", qPrintable(error));
             }},
            {'L', W::VoiceStop(), true, false, [voice](const QByteArray&) { voice->stopRelay(); }},
            {'L', W::MicrophoneToggle(), true, false,
             [voice](const QByteArray&) {
                 voice->microphoneOn = !voice->microphoneOn;
                 ++voice->stats.micSwitches;
             }},
        };
    }
}

// Agents power on in order, and the first failure returns at once, leaving the earlier agents on
// and nothing else started.
bool SimLab::start(QString* error) {
    for (SimAgent* a : agents_)
        if (!a->powerOn(error)) return false;
    wakeEar_ = new QUdpSocket(this);
    // The wake port is bound shared, so other listeners on 7901 can run next to the simulator.
    if (!wakeEar_->bind(QHostAddress::AnyIPv4, 7901,
                        QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        *error = QStringLiteral("bind 7901: %1").arg(wakeEar_->errorString());
        return false;
    }
    connect(wakeEar_, &QUdpSocket::readyRead, this, &SimLab::onWake);
    startIpx();
    // Without the announce option, agents stay quiet until an "announce" command starts them one
    // by one.
    if (announceAtStart_)
        for (SimAgent* a : agents_)
            a->startAnnouncing();
    return true;
}

void SimLab::onWake() {
    while (wakeEar_->hasPendingDatagrams()) {
        const QNetworkDatagram d = wakeEar_->receiveDatagram();
        // Every datagram is logged in wakes before any check, so a malformed wake is still visible
        // through the "wakes" command.
        const SimRecord r{clock_.elapsed(), 'W', d.data(),
                          QStringLiteral("%1:%2").arg(d.senderAddress().toString()).arg(d.senderPort())};
        wakes.append(r);
        // A wake must be 102 bytes: six 0xff bytes, then one six-byte MAC repeated 16 times (6 +
        // 96).
        if (d.data().size() != 102 || !d.data().startsWith(QByteArray(6, char(0xff)))) continue;
        const QByteArray mac = d.data().mid(6, 6);
        // The 96 bytes after the 0xff run must be the first MAC repeated exactly, or the packet
        // wakes no one.
        if (d.data().mid(6) != mac.repeated(16)) continue;
        // An agent's dotted MAC text is turned back into six bytes for the comparison. Each agent
        // whose MAC matches gets the same 'W' record.
        for (SimAgent* a : agents_)
            if (QByteArray::fromHex(QByteArray(a->identity().mac).replace('.', "")) == mac)
                a->records.append(r);
    }
}

// "all" picks every index in order. Anything else must be a whole number from 0 to count()-1; with
// 3 agents, "3" fails.
bool SimLab::pick(const QString& arg, QList<int>* out, QString* error) const {
    if (arg == QLatin1String("all")) {
        for (int i = 0; i < count(); ++i)
            out->append(i);
        return true;
    }
    bool ok = false;
    const int i = arg.toInt(&ok);
    if (!ok || i < 0 || i >= count()) {
        *error = QStringLiteral("err no agent \"%1\"").arg(arg);
        return false;
    }
    out->append(i);
    return true;
}

QStringList SimLab::execute(const QString& line) {
    // Runs of spaces count as one separator, and an empty or blank line just answers "ok".
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty()) return {QStringLiteral("ok")};
    const QString cmd = words[0];
    if (cmd == QLatin1String("quit")) {
        // quit only sets the flag and answers "ok"; nothing is stopped here.
        quit_ = true;
        return {QStringLiteral("ok")};
    }
    if (cmd == QLatin1String("status")) {
        QStringList out;
        for (SimAgent* a : agents_)
            out << QStringLiteral("agent %1 %2 %3 on=%4 linked=%5 announcing=%6")
                       .arg(a->identity().index)
                       .arg(a->identity().ip.toString(), QString::fromLatin1(a->identity().computer))
                       .arg(int(a->isOn()))
                       .arg(int(a->linked()))
                       .arg(int(a->announcing()));
        // One line per agent, then "ok". The flags print as 0 or 1.
        return out << QStringLiteral("ok");
    }
    if (cmd == QLatin1String("wakes")) {
        QStringList out;
        for (const SimRecord& r : wakes)
            out << QStringLiteral("rec - W %1 %2 %3")
                       .arg(r.ms)
                       .arg(QString::fromLatin1(r.bytes.toHex()), r.from);
        // Wake records print "-" where other records print an agent index, because a wake belongs
        // to the lab.
        return out << QStringLiteral("ok");
    }
    if (cmd == QLatin1String("linked")) {
        int n = 0;
        for (SimAgent* a : agents_)
            n += a->linked() ? 1 : 0;
        return {QStringLiteral("linked %1").arg(n), QStringLiteral("ok")};
    }
    // Every other command needs an agent selector, so a command word given alone gets this usage
    // error even when it is not a known command.
    if (words.size() < 2) return {QStringLiteral("err usage: %1 <agent|all> ...").arg(cmd)};
    return agentCommand(cmd, words.mid(1));
}

QStringList SimLab::agentCommand(const QString& cmd, const QStringList& args) {
    QList<int> which;
    QString error;
    // rest joins the words after the selector with single spaces, so text arguments lose their
    // original spacing.
    if (!pick(args[0], &which, &error)) return {error};
    const QString rest = args.mid(1).join(QLatin1Char(' '));
    QStringList out;
    for (int i : which) {
        SimAgent& a = agent(i);
        const QByteArray ip = a.ipText();
        // sent stays true for commands that send nothing, so only a failed send triggers the error
        // at the end of the loop.
        bool sent = true;
        if (cmd == QLatin1String("hand")) {
            sent = a.sendOnLink(build(W::RaiseHand(), ip));
        } else if (cmd == QLatin1String("rollcall")) {
            const QByteArray name = rest.isEmpty() ? a.identity().student : gbk::fromUnicode(rest);
            // The roll-call answer is assembled directly from the envelope prefix, the agent's IP
            // text, the word and the name, not through build. With no text, the agent's own
            // student name is used.
            sent = a.sendOnLink(CommandEnvelope::Prefix() + ip + W::RollCall() + name);
        } else if (cmd == QLatin1String("procs")) {
            QByteArrayList lines;
            for (const QString& p : args.mid(1))
                lines << gbk::fromUnicode(p);
            // With no names given, the agent's own process list is sent, joined with CRLF.
            sent = a.sendOnLink(
                build(W::ListProcesses(), lines.isEmpty() ? a.processes.join("\r\n") : lines.join("\r\n")));
        } else if (cmd == QLatin1String("timedlock")) {
            // With no text, the agent's computer name is the argument.
            sent = a.sendOnLink(
                build(W::TimedLock(), rest.isEmpty() ? a.identity().computer : gbk::fromUnicode(rest)));
        } else if (cmd == QLatin1String("framelen")) {
            sent = a.sendOnLink(build(W::ScreenLength(), rest.toLatin1()));
        } else if (cmd == QLatin1String("raw")) {
            sent = a.sendOnLink(QByteArray::fromHex(rest.toLatin1()));
        } else if (cmd == QLatin1String("inbox")) {
            // inbox <agent> <times> <hex>: raw datagrams to the ConsoleInbox.
            const int times = qBound(1, args.value(1).toInt(), 100000);
            // The hex may be split over several words, because they are joined with nothing
            // between them.
            const QByteArray bytes = QByteArray::fromHex(args.mid(2).join(QString()).toLatin1());
            // A flood may lose datagrams to a full socket buffer, like the real network.
            bool any = false;
            for (int t = 0; t < times; ++t)
                any = a.sendToInbox(bytes) || any;
            sent = any;
        } else if (cmd == QLatin1String("talk")) {
            // talk <agent> [text]: its computer name, ":>", the text as GBK.
            sent = a.sendTalk(a.identity().computer + ":>" + gbk::fromUnicode(rest));
        } else if (cmd == QLatin1String("talkhex")) {
            sent = a.sendTalk(QByteArray::fromHex(rest.toLatin1()));
        } else if (cmd == QLatin1String("fetching")) {
            // Counts the running fetches; it sends nothing.
            out << QStringLiteral("fetching %1 %2").arg(i).arg(a.fetchesRunning());
        } else if (cmd == QLatin1String("drop")) {
            a.dropLink();
        } else if (cmd == QLatin1String("off")) {
            a.powerOff();
        } else if (cmd == QLatin1String("on")) {
            // A failure here returns at once. Agents earlier in an "all" loop stay powered on, and
            // lines collected so far are discarded.
            if (!a.powerOn(&error)) return {QStringLiteral("err ") + error};
        } else if (cmd == QLatin1String("announce")) {
            a.startAnnouncing();
        } else if (cmd == QLatin1String("autoreply")) {
            // Any word other than "off", including none, switches auto-reply on.
            a.autoReply = rest != QLatin1String("off");
        } else if (cmd == QLatin1String("log")) {
            // Each record prints on one line as index, channel, milliseconds, hex bytes and
            // sender, with "-" when there is no sender.
            for (const SimRecord& r : a.records)
                out << QStringLiteral("rec %1 %2 %3 %4 %5")
                           .arg(i)
                           .arg(QLatin1Char(r.channel))
                           .arg(r.ms)
                           .arg(QString::fromLatin1(r.bytes.toHex()),
                                r.from.isEmpty() ? QStringLiteral("-") : r.from);
        } else if (cmd == QLatin1String("canvas")) {
            // canvas <agent> <file.png>: the receiver's picture.
            if (a.screen().canvas().isNull()) return {QStringLiteral("err agent %1 has no picture").arg(i)};
            // The file name is the whole rest of the line, so it may contain spaces.
            if (!a.screen().canvas().save(rest, "PNG"))
                return {QStringLiteral("err cannot write %1").arg(rest)};
        } else if (cmd == QLatin1String("pixel")) {
            // pixel <agent> <x> <y>: the canvas colour there as rrggbb ("none" without a picture).
            const QImage& c = a.screen().canvas();
            const int x = args.value(1).toInt(), y = args.value(2).toInt();
            // valid() is false outside the image and for a null image, which gives "none". The
            // mask drops alpha and leaves six hex digits.
            out << QStringLiteral("pixel %1 %2")
                       .arg(i)
                       .arg(c.valid(x, y)
                                ? QStringLiteral("%1").arg(c.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'))
                                : QStringLiteral("none"));
        } else if (cmd == QLatin1String("loss")) {
            // Loss is clamped to 0..100 percent; a non-number becomes 0.
            a.screen().lossPercent = qBound(0.0, rest.toDouble(), 100.0);
        } else if (cmd == QLatin1String("paint")) {
            a.screen().paint = rest != QLatin1String("off");
        } else if (cmd == QLatin1String("seedmode")) {
            // The mode is cast from its position in this list, so the list must stay in the order
            // of SimScreen::SeedMode.
            const QStringList modes = {"normal", "silent", "twice", "trailing"};
            if (!modes.contains(rest)) return {QStringLiteral("err seedmode normal|silent|twice|trailing")};
            a.screen().seedMode = SimScreen::SeedMode(modes.indexOf(rest));
        } else if (cmd == QLatin1String("frames")) {
            const SimScreen& s = a.screen();
            // The two CRCs print as 8 zero-padded hex digits.
            out << QStringLiteral("frames %1 receiving=%2 seed=%3 complete=%4 drawn=%5 dropped=%6 chunks=%7 "
                                  "last=%8 all=%9")
                       .arg(i)
                       .arg(int(s.receiving()))
                       .arg(int(s.seed()))
                       .arg(s.framesComplete())
                       .arg(s.framesDrawn())
                       .arg(s.framesDropped())
                       .arg(s.chunksReceived())
                       .arg(s.lastFrameCrc(), 8, 16, QLatin1Char('0'))
                       .arg(s.allFramesCrc(), 8, 16, QLatin1Char('0'));
        } else if (cmd == QLatin1String("faults")) {
            for (const SimRecord& r : a.gluedReads)
                out << QStringLiteral("fault %1 glued %2 %3")
                           .arg(i)
                           .arg(r.ms)
                           .arg(QString::fromLatin1(r.bytes.toHex()));
        } else if (cmd.startsWith(QLatin1String("voice")) || cmd == QLatin1String("intercom") ||
                   cmd == QLatin1String("speak") || cmd == QLatin1String("bye") ||
                   cmd == QLatin1String("intercommode")) {
            // Sub-handlers return an empty list or lines on success. If their last line starts
            // with "err", that line list replaces everything, and the loop over agents stops.
            const QStringList v = voiceCommand(cmd, i, args.mid(1));
            if (!v.isEmpty() && v.last().startsWith(QLatin1String("err"))) return v;
            out << v;
        } else if (cmd.startsWith(QLatin1String("ipx"))) {
            const QStringList v = ipxCommand(cmd, i, args.mid(1));
            if (!v.isEmpty() && v.last().startsWith(QLatin1String("err"))) return v;
            out << v;
        } else if (cmd == QLatin1String("monpic")) {
            // monpic <agent> <file>: the screen the agent shows when monitored.
            const QImage image(rest);
            // Any format QImage can read is accepted; an unreadable file leaves the old picture in
            // place.
            if (image.isNull()) return {QStringLiteral("err cannot read %1").arg(rest)};
            a.monitor().picture = image;
        } else if (cmd == QLatin1String("monraw")) {
            // monraw <agent> <n>|off: n pattern bytes instead of a picture.
            QByteArray raw;
            // The count is clamped to 0..2^26, and "off" parses as 0, which clears rawPicture.
            // Byte k is k*7+3 truncated to a char, so the pattern starts 3, 10, 17.
            for (int k = 0; k < qBound(0, rest.toInt(), 1 << 26); ++k)
                raw.append(char(k * 7 + 3));
            a.monitor().rawPicture = raw;
        } else if (cmd == QLatin1String("monsize")) {
            // monsize <agent> <text>|off: what the size reply says.
            a.monitor().fakeSize = rest == QLatin1String("off") ? QByteArray() : gbk::fromUnicode(rest);
        } else if (cmd == QLatin1String("monsplit")) {
            // Only the exact word "on" switches this on; anything else switches it off.
            a.monitor().splitBlocks = rest == QLatin1String("on");
        } else if (cmd == QLatin1String("monblock")) {
            // monblock <agent> <n>: bytes per block (1024 unless told).
            a.monitor().blockBytes = qBound(1, rest.toInt(), 1 << 20);
        } else if (cmd == QLatin1String("monmute")) {
            a.monitor().mute = rest == QLatin1String("on");
        } else if (cmd == QLatin1String("montrail")) {
            // Empty or non-hex text leaves the trailing bytes empty.
            a.monitor().trailing = QByteArray::fromHex(rest.toLatin1());
        } else if (cmd == QLatin1String("monstat")) {
            out << QStringLiteral("mon %1 requests=%2 blocks=%3")
                       .arg(i)
                       .arg(a.monitor().requests)
                       .arg(a.monitor().blocksSent);
        } else if (cmd.startsWith(QLatin1String("tutor")) || cmd == QLatin1String("inputs") ||
                   cmd == QLatin1String("seedname") || cmd == QLatin1String("udpsend")) {
            const QStringList t = tutorCommand(cmd, i, args.mid(1));
            if (!t.isEmpty() && t.last().startsWith(QLatin1String("err"))) return t;
            out << t;
        } else if (cmd == QLatin1String("clear")) {
            a.records.clear();
            a.gluedReads.clear();
        } else {
            return {QStringLiteral("err unknown command \"%1\"").arg(cmd)};
        }
        // Checked after each agent, so with "all" the first agent that cannot send ends the
        // command, and the agents after it are not touched.
        if (!sent) return {QStringLiteral("err agent %1 could not send (no link, or off)").arg(i)};
    }
    return out << QStringLiteral("ok");
}

// Voice commands: voicehear, intercom, speak, bye, voicedump, voicestats.
QStringList SimLab::voiceCommand(const QString& cmd, int i, const QStringList& args) {
    // The agent index was already checked by pick, so voices_ has this entry.
    SimVoice& v = *voices_[size_t(i)];
    QString error;
    if (cmd == QLatin1String("voicehear")) {
        if (!v.hearBroadcasts(&error)) return {QStringLiteral("err ") + error};
    } else if (cmd == QLatin1String("intercom")) {
        // intercom <agent> <console-ip> [port] [echo]
        const QHostAddress console(args.value(0));
        // The port defaults to 17851. A first argument that is not an address gives a null address
        // and the usage error.
        const quint16 port = quint16(args.value(1, QStringLiteral("17851")).toUInt());
        if (console.isNull())
            return {QStringLiteral("err usage: intercom <agent> <console-ip> [port] [echo]")};
        // "echo" may be anywhere among the arguments, even in the port's place; there the port
        // parses as 0.
        if (!v.joinIntercom(console, port, args.contains(QLatin1String("echo")), &error))
            return {QStringLiteral("err ") + error};
    } else if (cmd == QLatin1String("speak")) {
        // speak <agent> <file of 8-bit mono 22050 Hz PCM>
        QFile f(args.value(0));
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("err cannot read \"%1\"").arg(args.value(0))};
        // The whole file is handed over in one call, with no check of its format.
        v.speak(f.readAll());
    } else if (cmd == QLatin1String("bye")) {
        v.leaveIntercom();
    } else if (cmd == QLatin1String("intercommode")) {
        // intercommode <agent> echo|listen|ignore: how the agent answers "语音对讲".
        v.echoIntercom = args.value(0) == QLatin1String("echo");
        v.ignoreIntercom = args.value(0) == QLatin1String("ignore");
    } else if (cmd == QLatin1String("voicedump")) {
        // voicedump <agent> b|i|c|r <file>: the PCM heard on the broadcast, the intercom, the
        // multicast or the relay.
        QFile f(args.value(1));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {QStringLiteral("err cannot write \"%1\"").arg(args.value(1))};
        const QString which = args.value(0);
        // Any selector other than i, c or r writes the broadcast PCM. The file is truncated even
        // when the chosen buffer is empty.
        f.write(which == QLatin1String("i")   ? v.heardIntercom
                : which == QLatin1String("c") ? v.heardCd
                : which == QLatin1String("r") ? v.heardRelay
                                              : v.heardBroadcast);
    } else if (cmd == QLatin1String("voicestats")) {
        const auto& s = v.stats;
        // The stats line comes back on its own. agentCommand adds the final "ok" after all agents
        // are done.
        return {QStringLiteral(
                    "voice %1 datagrams=%2 corrupt=%3 formats=%4 data=%5 lost=%6 messages=%7 refused=%8 "
                    "byes=%9 audio=%10 sent=%11 heard_b=%12 heard_i=%13 cd=%14 cd4096=%15 cd2960=%16 "
                    "cdother=%17 heard_c=%18 relay=%19 relay882=%20 heard_r=%21 relaying=%22 mic=%23 "
                    "micswitches=%24 joined=%25 linked_i=%26")
                    .arg(i)
                    .arg(s.datagrams)
                    .arg(s.corrupt)
                    .arg(s.formats)
                    .arg(s.data)
                    .arg(s.lost)
                    .arg(s.messages)
                    .arg(s.refused)
                    .arg(s.byes)
                    .arg(s.audio)
                    .arg(s.sent)
                    .arg(v.heardBroadcast.size())
                    .arg(v.heardIntercom.size())
                    .arg(s.cdDatagrams)
                    .arg(s.cd4096)
                    .arg(s.cd2960)
                    .arg(s.cdOther)
                    .arg(v.heardCd.size())
                    .arg(s.relayDatagrams)
                    .arg(s.relay882)
                    .arg(v.heardRelay.size())
                    .arg(int(v.hearingRelay()))
                    .arg(int(v.microphoneOn))
                    .arg(s.micSwitches)
                    .arg(v.joinedAt.isEmpty() ? QStringLiteral("-") : QString::fromLatin1(v.joinedAt))
                    .arg(int(v.inIntercom()))};
    } else {
        return {QStringLiteral("err unknown command \"%1\"").arg(cmd)};
    }
    // An empty list means success with nothing to print.
    return {};
}

// Tutoring and demonstration: tutorsize, tutorchunk, tutorlimit, tutorbad,
// tutorstall, seedname, tutorstat, tutorpic, inputs, udpsend.
QStringList SimLab::tutorCommand(const QString& cmd, int i, const QStringList& args) {
    // Every tutor setting below takes effect on the next stream or frame the tutor sends; nothing
    // is sent from here.
    SimAgent& a = agent(i);
    SimTutor& t = a.tutor();
    if (cmd == QLatin1String("tutorsize")) {
        // tutorsize <agent> <w> <h>: the screen it streams.
        t.size = QSize(qBound(1, args.value(0).toInt(), 4096), qBound(1, args.value(1).toInt(), 4096));
    } else if (cmd == QLatin1String("tutorchunk")) {
        // Chunk size is clamped to 1..60000 bytes.
        t.chunkSize = qBound(1, args.value(0).toInt(), 60000);
    } else if (cmd == QLatin1String("tutorlimit")) {
        // tutorlimit <agent> <n>: stop after n frames (0: never).
        t.frameLimit = qMax(0, args.value(0).toInt());
    } else if (cmd == QLatin1String("tutorbad")) {
        // tutorbad <agent> <delta>: every header announces the size plus delta.
        t.lengthError = args.value(0).toInt();
    } else if (cmd == QLatin1String("tutorstall")) {
        // The stall time is clamped to 1..60000 ms.
        t.stallMs = qBound(1, args.value(0).toInt(), 60000);
    } else if (cmd == QLatin1String("seedname")) {
        // seedname <agent> <name>|off: the seed confirmation names this machine.
        const QString name = args.join(QLatin1Char(' '));
        t.seedName = name == QLatin1String("off") ? QByteArray() : gbk::fromUnicode(name);
    } else if (cmd == QLatin1String("tutorstat")) {
        return {
            QStringLiteral("tutor %1 streaming=%2 frames=%3 acks=%4 continues=%5 stalls=%6 seed=%7 inputs=%8")
                .arg(i)
                .arg(int(t.streaming()))
                .arg(t.framesSent)
                .arg(t.acks)
                .arg(t.continues)
                .arg(t.stalls)
                .arg(QString::fromLatin1(t.seedHeard.isEmpty() ? QByteArray("-") : t.seedHeard.toHex()))
                .arg(t.inputs.size())};
    } else if (cmd == QLatin1String("tutorpic")) {
        // tutorpic <agent> <file.png>: the picture of the last frame it sent.
        if (t.lastPicture.isNull()) return {QStringLiteral("err agent %1 sent no frame").arg(i)};
        // The picture is saved as PNG whatever the file name's suffix.
        if (!t.lastPicture.save(args.value(0), "PNG"))
            return {QStringLiteral("err cannot write %1").arg(args.value(0))};
    } else if (cmd == QLatin1String("inputs")) {
        // inputs <agent>: the input texts heard while tutored, in order, as hex.
        QStringList out;
        // One line per input in the order heard. Unlike the other handlers, the last line here is
        // the last input, never an error.
        for (const QByteArray& b : t.inputs)
            out << QStringLiteral("input %1 %2").arg(i).arg(QString::fromLatin1(b.toHex()));
        return out;
    } else if (cmd == QLatin1String("udpsend")) {
        // udpsend <agent> <ip> <port> <hex>: one datagram from the agent's address.
        const QHostAddress to(args.value(0));
        // The target must parse as an address. The port and the hex are not checked before
        // sending.
        if (to.isNull()) return {QStringLiteral("err usage: udpsend <agent> <ip> <port> <hex>")};
        if (!a.sendUdp(to, quint16(args.value(1).toUInt()), QByteArray::fromHex(args.value(2).toLatin1())))
            return {QStringLiteral("err agent %1 could not send").arg(i)};
    } else {
        return {QStringLiteral("err unknown command \"%1\"").arg(cmd)};
    }
    // Success returns no lines, so only the final "ok" from agentCommand is printed.
    return {};
}
