/*
 * Shared helpers for the portal tests. PrivateBus starts its own dbus-daemon and keeps the address
 * it prints; ok() is false when no address was read. waitUntil runs the event loop so D-Bus
 * replies and signals are delivered, and testApp supplies the QCoreApplication that QtDBus needs.
 */
#pragma once
// A private session bus for portal clients: a dbus-daemon started here and
// ended by its process, and two connections to it (the client's and the
// fake portal's).
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QProcess>
#include <functional>

class PrivateBus {
public:
    PrivateBus() {
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                      QStringLiteral("--print-address")});
        if (!daemon_.waitForStarted(5000)) return;
        QByteArray line;
        // The address may arrive over several reads, so reading goes on until a line break is seen
        // or 5 s pass with no output.
        while (!line.contains('\n') && daemon_.waitForReadyRead(5000))
            line += daemon_.readAllStandardOutput();
        address_ = QString::fromUtf8(line.trimmed());
    }
    ~PrivateBus() {
        // The named connections are dropped before the daemon they point to is stopped.
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal-fake"));
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate();
            // Asks politely first and kills the daemon only if it has not exited within 5 s.
            if (!daemon_.waitForFinished(5000)) daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
    bool ok() const { return !address_.isEmpty(); }
    QDBusConnection client() {
        return QDBusConnection::connectToBus(address_, QStringLiteral("portal-client"));
    }
    QDBusConnection fake() { return QDBusConnection::connectToBus(address_, QStringLiteral("portal-fake")); }

private:
    QProcess daemon_;
    QString address_;
};

// Dispatches events until `done` or a generous limit; returns done().
inline bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

inline QCoreApplication& testApp() {
    static int argc = 1;
    static char name[] = "portal_test";
    static char* argv[] = {name, nullptr};
    // Created only when no application exists yet and never deleted. argc and argv are static
    // because QCoreApplication keeps references to them for its whole life.
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}
