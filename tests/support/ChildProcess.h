#pragma once
// Helpers for tests that run real programs: a child process that is ended by
// its own PID when the test leaves, and a bounded wait for a condition.
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace testsupport {

// Waits for cond, checking every stepMs, at most ms milliseconds.
template <typename F> bool waitFor(F cond, int ms, int stepMs = 20) {
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(ulong(stepMs));
    }
    return true;
}

struct OwnChild {
    QProcess p;
    ~OwnChild() {
        if (p.state() != QProcess::NotRunning) {
            p.terminate(); // our own child, by its PID
            if (!p.waitForFinished(10000)) p.kill();
        }
    }
};

} // namespace testsupport
