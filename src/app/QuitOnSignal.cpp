/*
 * Turns SIGTERM, SIGINT and SIGHUP into a byte on a socket pair. A QSocketNotifier on the other
 * end wakes the event loop, which exits with status 0. The handler restores the default action, so
 * a second signal ends the process.
 */
#include "QuitOnSignal.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int sig) {
    std::signal(sig, SIG_DFL);
    const char byte = char(sig);
    // Only a byte is written, because write() may be called in a signal handler and Qt calls may
    // not.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[0], &byte, 1);
}

} // namespace

void quitOnSignals(QCoreApplication& app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[1], &byte, 1);
        notifier->setEnabled(false);
        QCoreApplication::exit(0);
    });
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        std::signal(sig, onSignal);
}
