#include "AutoBroadcast.h"

#include "broadcast/ScreenBroadcast.h"
#include "broadcast/TGuangbof.h"
#include "console/TForm1.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

namespace {
void report(const char* what, broadcast::ScreenBroadcast& b) {
    std::printf("TEACHER_BROADCAST %s bytes=%llu restarts=%d\n", what,
                static_cast<unsigned long long>(b.transport().bytesSent()), b.paceRestarts());
    std::fflush(stdout);
}
} // namespace

void attachAutoBroadcast(TForm1& form, broadcast::ScreenBroadcast& b, Dialogs& dialogs) {
    if (qEnvironmentVariableIsSet("TEACHER_BROADCAST_STATS")) {
        QObject::connect(&b, &broadcast::ScreenBroadcast::started, &b, [&b] { report("started", b); });
        QObject::connect(&b, &broadcast::ScreenBroadcast::stopped, &b, [&b] { report("stopped", b); });
        auto* stats = new QTimer(&b);
        QObject::connect(stats, &QTimer::timeout, &b, [&b] {
            if (b.BroadcastRunning) report("stats", b);
        });
        stats->start(1000);
    }
    const QByteArray mode = qgetenv("TEACHER_AUTO_BROADCAST");
    if (mode != "normal" && mode != "class") return;
    b.desk.runSettingsWindow = [&form, &dialogs](broadcast::ScreenBroadcast& sb, const QString& text) {
        broadcast::TGuangbof window(sb, dialogs, form.iniPath(), text, &form);
        QTimer::singleShot(0, &window, &broadcast::TGuangbof::BitBtn1Click);
        window.exec();
    };
    QObject::connect(&form, &TForm1::startedUp, &form, [&form, mode] {
        auto* wait = new QTimer(&form);
        auto* since = new QElapsedTimer;
        since->start();
        QObject::connect(wait, &QTimer::timeout, &form, [&form, wait, since, mode] {
            const bool all =
                form.roster().seatCount() > 0 && form.roster().loggedInCount() == form.roster().seatCount();
            if (!all && since->elapsed() < 20000) return;
            wait->deleteLater();
            delete since;
            mode == "class" ? form.CustomItem8Click() : form.CustomItem7Click();
        });
        wait->start(100);
    });
}
