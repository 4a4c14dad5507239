/*
 * Reads environment variables to add unattended behaviour to the console's screen broadcast:
 * closing message boxes, printing its counters on stdout, and starting it without a click. The
 * automatic start replaces the broadcast's settings-window hook with one that opens the real
 * settings window and presses its start button. It then waits for the form's startedUp signal and
 * polls every 100 ms until each seat is logged in or 20 s have passed. After that it runs the menu
 * item for the chosen mode. The timers are parented to the broadcast or the form, so they go away
 * with them.
 */
#include "AutoBroadcast.h"

#include "broadcast/ScreenBroadcast.h"
#include "broadcast/TGuangbof.h"
#include "console/TForm1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>

namespace {
// Prints one line with the transport's bytes sent and the pace restarts. It flushes at once so
// that a reader on a pipe sees each line as it happens.
void report(const char* what, broadcast::ScreenBroadcast& b) {
    std::printf("TEACHER_BROADCAST %s bytes=%llu restarts=%d\n", what,
                static_cast<unsigned long long>(b.transport().bytesSent()), b.paceRestarts());
    std::fflush(stdout);
}
} // namespace

// Message boxes nobody can click in an unattended run: each is printed as
// "TEACHER_BOX <text>" and closed with its default answer half a second
// after it opens.
void closeBoxesUnattended(QObject* owner) {
    auto* sweep = new QTimer(owner);
    QObject::connect(sweep, &QTimer::timeout, owner, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            // The property marks each box, so the 100 ms sweep prints a box and schedules its
            // close only once, even though the box stays visible for the next half second.
            if (!box->property("unattendedSeen").toBool()) {
                box->setProperty("unattendedSeen", true);
                std::printf("TEACHER_BOX %s\n", box->text().toUtf8().constData());
                std::fflush(stdout);
                // The box is the timer's context, so if the box goes away before 500 ms, the close
                // callback is dropped.
                QTimer::singleShot(500, box, [box] { box->done(QMessageBox::Ok); });
            }
        }
    });
    // A box can wait up to one 100 ms tick before it is seen, so it closes about 0.5 to 0.6 s
    // after it opens.
    sweep->start(100);
}

void attachAutoBroadcast(TForm1& form, broadcast::ScreenBroadcast& b, Dialogs& dialogs) {
    if (qEnvironmentVariableIsSet("TEACHER_UNATTENDED_BOXES")) closeBoxesUnattended(&b);
    if (qEnvironmentVariableIsSet("TEACHER_BROADCAST_STATS")) {
        QObject::connect(&b, &broadcast::ScreenBroadcast::started, &b, [&b] { report("started", b); });
        QObject::connect(&b, &broadcast::ScreenBroadcast::stopped, &b, [&b] { report("stopped", b); });
        auto* stats = new QTimer(&b);
        QObject::connect(stats, &QTimer::timeout, &b, [&b] {
            // The stats line is printed only while a broadcast runs, so an idle console prints
            // nothing each second.
            if (b.BroadcastRunning) report("stats", b);
        });
        stats->start(1000);
    }
    const QByteArray mode = qgetenv("TEACHER_AUTO_BROADCAST");
    // Any other value, including an unset variable, leaves the broadcast to be started by hand.
    if (mode != "normal" && mode != "class") return;
    b.desk.runSettingsWindow = [&form, &dialogs](broadcast::ScreenBroadcast& sb, const QString& text) {
        broadcast::TGuangbof window(sb, dialogs, form.iniPath(), text, &form);
        // The zero-delay shot fires once exec() has started the modal window's loop, so the start
        // button is pressed inside the running window; the window lives on the stack until exec()
        // returns.
        QTimer::singleShot(0, &window, &broadcast::TGuangbof::BitBtn1Click);
        window.exec();
    };
    QObject::connect(&form, &TForm1::startedUp, &form, [&form, mode] {
        auto* wait = new QTimer(&form);
        // The polling slot deletes this heap timer when it finishes waiting.
        auto* since = new QElapsedTimer;
        since->start();
        QObject::connect(wait, &QTimer::timeout, &form, [&form, wait, since, mode] {
            const bool all =
                form.roster().seatCount() > 0 && form.roster().loggedInCount() == form.roster().seatCount();
            // "all" needs at least one seat, so an empty roster always waits the full 20 s.
            if (!all && since->elapsed() < 20000) return;
            // deleteLater is used because this runs inside the timer's own timeout slot.
            wait->deleteLater();
            delete since;
            // "class" runs CustomItem8Click and "normal" runs CustomItem7Click.
            mode == "class" ? form.CustomItem8Click() : form.CustomItem7Click();
        });
        wait->start(100);
    });
}
