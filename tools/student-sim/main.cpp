// student-sim: plays N StudentAgents from one process, each on its own IPv4
// address. Driven by a line protocol on stdin (answers on stdout).
#include "SimLab.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Simulated StudentAgents for the lab"));
    p.addHelpOption();
    p.addOption({QStringLiteral("count"), QStringLiteral("number of agents"), QStringLiteral("n"),
                 QStringLiteral("30")});
    p.addOption({QStringLiteral("first-ip"), QStringLiteral("address of agent 0; the others follow"),
                 QStringLiteral("ip"), QStringLiteral("127.0.0.11")});
    p.addOption({QStringLiteral("name-prefix"), QStringLiteral("computer names are prefix + 01, 02 ..."),
                 QStringLiteral("text"), QStringLiteral("PC")});
    p.addOption({QStringLiteral("announce"), QStringLiteral("announce from the start")});
    p.addOption({QStringLiteral("announce-ms"), QStringLiteral("announcement period"), QStringLiteral("ms"),
                 QStringLiteral("500")});
    p.addOption({QStringLiteral("ipx-port"), QStringLiteral("UDP port of IPX carried in UDP"),
                 QStringLiteral("port"), QStringLiteral("8213")});
    p.process(app);

    SimOptions o;
    // The count is clamped to 1..1000; a non-numeric value parses as 0 and becomes 1.
    o.count = qBound(1, p.value(QStringLiteral("count")).toInt(), 1000);
    // An unparsable address gives a null QHostAddress, which fails the IPv4 check below and exits
    // with code 2.
    o.firstIp = QHostAddress(p.value(QStringLiteral("first-ip")));
    o.namePrefix = p.value(QStringLiteral("name-prefix"));
    o.announce = p.isSet(QStringLiteral("announce"));
    o.announceMs = p.value(QStringLiteral("announce-ms")).toInt();
    // The port is truncated to 16 bits, so 70000 becomes 4464.
    o.ipxPort = quint16(p.value(QStringLiteral("ipx-port")).toUInt());
    if (o.firstIp.protocol() != QAbstractSocket::IPv4Protocol) {
        std::fprintf(stderr, "student-sim: --first-ip must be an IPv4 address\n");
        return 2;
    }
    SimLab lab(o);
    QString error;
    if (!lab.start(&error)) {
        std::fprintf(stderr, "student-sim: %s\n", qPrintable(error));
        return 1;
    }
    // The "ready" line tells the driver that startup is done, and the flush makes it visible at
    // once when stdout is a pipe.
    std::printf("ready %d\n", lab.count());
    std::fflush(stdout);

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buf[4096];
        // read returns whatever bytes are available, which may end in the middle of a line;
        // pending keeps that tail until its newline arrives.
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // n is 0 at end of input and negative on error, and disabling the notifier stops it from
        // firing again.
        if (n <= 0) {
            // No more commands; the agents keep running until killed.
            input.setEnabled(false);
            return;
        }
        pending.append(buf, qsizetype(n));
        qsizetype nl;
        // Each complete line runs in order, and trimmed removes a trailing CR.
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(nl)).trimmed();
            pending.remove(0, nl + 1);
            for (const QString& out : lab.execute(line))
                std::printf("%s\n", out.toUtf8().constData());
            std::fflush(stdout);
            // quit only ends the event loop after this handler returns, so lines already in
            // pending after the quitting one still run in this pass.
            if (lab.quitRequested()) app.quit();
        }
    });
    return app.exec();
}
