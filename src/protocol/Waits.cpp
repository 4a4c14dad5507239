/*
 * Two waits that keep events flowing: a timed nested event loop, and a send followed by a bounded
 * flush.
 */
#include "Waits.h"

#include "TEventSocket.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

void PumpFor(int ms) {
    QDeadlineTimer deadline(qMax(ms, 0));
    while (!deadline.hasExpired()) {
        QEventLoop loop;
        QTimer::singleShot(qMax<qint64>(deadline.remainingTime(), 0), &loop, &QEventLoop::quit);
        loop.exec();
    }
}

bool SendAndDrain(TEventSocket& socket, const QByteArray& text, int timeoutMs) {
    socket.SendText(text);
    // Skips the flush when SendText left nothing queued, so no events are dispatched in that case.
    if (socket.AllSent()) return true;
    return socket.FlushQueue(timeoutMs);
}
