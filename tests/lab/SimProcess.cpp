/*
 * Drives a student-sim child over a line protocol on its stdin and stdout. start() launches it
 * inside the agents' network namespace via `ip netns exec` and waits for a "ready" line. command()
 * sends one line and gathers answer lines up to "ok"; the record helpers are thin parsers over
 * command(). error_ keeps the last failure and is not cleared by success. stop() clears it, asks
 * for glued-read faults and reports them as test failures, and then quits the child.
 */
#include "SimProcess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <gtest/gtest.h>

QString SimProcess::agentIp(int agent) {
    const QHostAddress first(qEnvironmentVariable("LAB_AGENT_FIRST_IP", QStringLiteral("10.77.1.1")));
    // Agents fill x.y.1.1 .. x.y.1.250, then x.y.2.1 ... (as the lab script numbers them).
    const quint32 base = first.toIPv4Address();
    return QHostAddress(base + quint32((agent / 250) * 256 + agent % 250)).toString();
}

bool SimProcess::start(int count, const QStringList& extra) {
    const QString sim = qEnvironmentVariable("LAB_SIM");
    const QString ns = qEnvironmentVariable("LAB_AGENT_NS");
    if (sim.isEmpty() || ns.isEmpty()) {
        error_ = QStringLiteral("LAB_SIM and LAB_AGENT_NS must be set (run through run-lab.sh)");
        return false;
    }
    // Together with agentIp this keeps all agents in the first block of 250 addresses.
    if (count > 250) {
        error_ = QStringLiteral("at most 250 agents");
        return false;
    }
    QStringList args{
        QStringLiteral("netns"), QStringLiteral("exec"),       ns,        sim, QStringLiteral("--count"),
        QString::number(count),  QStringLiteral("--first-ip"), agentIp(0)};
    // Only stderr is forwarded to the test's console; stdout stays with the QProcess, so it
    // carries nothing but protocol lines.
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc_.start(QStringLiteral("ip"), args + extra);
    if (!proc_.waitForStarted(10000)) {
        error_ = proc_.errorString();
        return false;
    }
    // An empty result here means time-out or a dead child, and the error message then ends with
    // nothing after the colon.
    const QByteArray ready = readLine(20000);
    if (!ready.startsWith("ready")) {
        error_ = QStringLiteral("student-sim did not start: ") + QString::fromUtf8(ready);
        return false;
    }
    return true;
}

void SimProcess::stop() {
    if (proc_.state() == QProcess::NotRunning) return;
    // Sends that ran together on a link fail whichever test made them.
    error_.clear(); // an earlier command's refusal is that test's business
    // Errors from earlier commands were cleared just above, so a non-empty error_ now can only
    // come from this query.
    const QStringList glued = command(QStringLiteral("faults all"));
    if (!error_.isEmpty())
        ADD_FAILURE() << "student-sim could not report glued reads: " << error_.toStdString();
    else if (!glued.isEmpty())
        ADD_FAILURE() << "links carried envelopes glued into one read:\n"
                      << glued.join(QLatin1Char('\n')).toStdString();
    proc_.write("quit\n");
    if (!proc_.waitForFinished(5000)) {
        proc_.kill();
        proc_.waitForFinished(5000);
    }
}

// Polls in 5 ms slices while pumping the Qt event loop, and returns the next line trimmed of its
// newline. On deadline or exit it returns empty, and a blank line from the child also comes back
// empty, the same as a time-out.
QByteArray SimProcess::readLine(int boundMs) {
    QDeadlineTimer deadline(boundMs);
    while (!proc_.canReadLine()) {
        if (deadline.hasExpired() || proc_.state() == QProcess::NotRunning) return {};
        // Keep the console's events flowing while the simulator answers.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        proc_.waitForReadyRead(5);
    }
    return proc_.readLine().trimmed();
}

// The 30 s bound applies to each line, not to the whole answer. "ok" is tested first and a dead
// child before "err", so an empty read from a running child counts as no answer.
QStringList SimProcess::command(const QString& line) {
    proc_.write(line.toUtf8() + '\n');
    QStringList out;
    for (;;) {
        const QByteArray l = readLine(30000);
        if (l == "ok") return out;
        if (l.isEmpty() && proc_.state() == QProcess::NotRunning) {
            error_ = QStringLiteral("student-sim ended");
            return {};
        }
        if (l.startsWith("err")) {
            error_ = QString::fromUtf8(l);
            return {};
        }
        if (l.isEmpty()) {
            error_ = QStringLiteral("no answer to ") + line;
            return {};
        }
        out << QString::fromUtf8(l);
    }
}

QList<SimRecord> SimProcess::log(int agent) {
    return parseRecords(command(QStringLiteral("log %1").arg(agent)));
}

QList<SimRecord> SimProcess::wakes() {
    return parseRecords(command(QStringLiteral("wakes")));
}

// Expected fields are "rec", one ignored field, the channel letter, milliseconds, hex bytes and
// the sender, where "-" means none. For example, "rec x L 120 0a0b -" gives channel 'L', 120 ms,
// two bytes and an empty sender. Lines with fewer than six fields are skipped, and double spaces
// would shift fields.
QList<SimRecord> SimProcess::parseRecords(const QStringList& lines) {
    QList<SimRecord> out;
    for (const QString& l : lines) {
        const QStringList f = l.split(QLatin1Char(' '));
        if (f.size() < 4 || f[0] != QLatin1String("rec")) continue;
        if (f.size() < 6) continue;
        out.append({f[2].isEmpty() ? char(0) : f[2][0].toLatin1(), f[3].toLongLong(),
                    QByteArray::fromHex(f[4].toLatin1()), f[5] == QLatin1String("-") ? QString() : f[5]});
    }
    return out;
}

// Each of these helpers sends its own log command, so calling two of them costs two round trips.
QByteArray SimProcess::linkBytes(int agent) {
    QByteArray all;
    for (const SimRecord& r : log(agent))
        if (r.channel == 'L') all += r.bytes;
    return all;
}

QList<QByteArray> SimProcess::broadcasts(int agent) {
    QList<QByteArray> out;
    for (const SimRecord& r : log(agent))
        if (r.channel == 'B') out << r.bytes;
    return out;
}

int SimProcess::linkedCount() {
    const QStringList l = command(QStringLiteral("linked"));
    // The number is the second space-separated word of the first answer line, so "linked 12" gives
    // 12. No lines, from an error or an empty answer, gives -1, and a non-numeric word gives 0.
    return l.isEmpty() ? -1 : l[0].section(QLatin1Char(' '), 1).toInt();
}

QStringList SimProcess::broadcastSenders(int agent) {
    QStringList out;
    for (const SimRecord& r : log(agent))
        if (r.channel == 'B') out << r.from;
    return out;
}
