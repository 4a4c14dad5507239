#pragma once
// Shared by the lab scenarios: a bounded wait that keeps the console's events
// flowing, and the computer names student-sim gives its agents.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QThread>
#include <functional>

namespace lab {

// Runs the loop until done() holds or boundMs has passed; never a fixed sleep.
inline bool waitUntil(const std::function<bool()>& done, int boundMs = 30000) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// "PC01", "PC02" ...: agent i's computer name in a class of fewer than 100.
inline QByteArray nameOf(int agent) {
    return QStringLiteral("PC%1").arg(agent + 1, 2, 10, QLatin1Char('0')).toLatin1();
}

} // namespace lab
