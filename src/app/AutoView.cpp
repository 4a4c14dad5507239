/*
 * When TEACHER_AUTO_VIEW is "monitor" or "wall", opens monitoring of seat 0 or the class wall once
 * every seat is logged in, or after 20 s. It prints one stdout line per picture shown or per wall
 * round. The shared timer "opened" is started at the moment of opening and read when a round is
 * done, so each round line carries the time since the view opened. Each print waits 50 ms after
 * its signal so the window has drawn.
 */
#include "AutoView.h"

#include "console/TForm1.h"
#include "roster/StudentRoster.h"
#include "viewing/ClassWall.h"
#include "viewing/ClassWallView.h"
#include "viewing/Monitoring.h"
#include "viewing/TPingMuf.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <memory>

void attachAutoView(TForm1& form, viewing::Monitoring& monitoring, viewing::ClassWall& wall) {
    const QByteArray mode = qgetenv("TEACHER_AUTO_VIEW");
    if (mode != "monitor" && mode != "wall") return;
    // Shared between the round reporter and the opener, which is the code that starts it.
    auto opened = std::make_shared<QElapsedTimer>();
    QObject::connect(&monitoring, &viewing::Monitoring::pictureDone, &form, [&monitoring] {
        // After the window has drawn it.
        QTimer::singleShot(50, &monitoring, [&monitoring] {
            // Nothing is printed when there is no monitoring window.
            if (viewing::TPingMuf* w = monitoring.window()) {
                std::printf("TEACHER_VIEW shown=%d\n", w->picturesShown());
                std::fflush(stdout);
            }
        });
    });
    QObject::connect(&wall, &viewing::ClassWall::roundDone, &form, [&wall, opened](int round) {
        viewing::ClassWallView* v = wall.view();
        if (!v) return;
        // The time is taken when the round signal arrives, not when the line is printed 50 ms
        // later.
        const qint64 ms = opened->elapsed();
        QTimer::singleShot(50, v, [&wall, round, ms] {
            // The view is fetched again because it may have closed during the 50 ms. Using v as
            // the context also drops the callback if that view is destroyed.
            viewing::ClassWallView* v = wall.view();
            if (!v) return;
            QByteArray tiles;
            for (int k = 0; k < wall.seatCount(); ++k) {
                // pictureRect is in view coordinates; shifting it by the view's global origin
                // gives screen pixels. For example, a tile at (10,20) in a view whose origin is at
                // (100,50) prints "k:110,70,w,h;".
                const QRect r = v->pictureRect(k).translated(v->mapToGlobal(QPoint(0, 0)));
                tiles += QByteArray::number(k) + ':' + QByteArray::number(r.x()) + ',' +
                         QByteArray::number(r.y()) + ',' + QByteArray::number(r.width()) + ',' +
                         QByteArray::number(r.height()) + ';';
            }
            std::printf("TEACHER_VIEW round=%d ms=%lld tiles=%s\n", round, static_cast<long long>(ms),
                        tiles.constData());
            std::fflush(stdout);
        });
    });
    QObject::connect(&form, &TForm1::startedUp, &form, [&form, &monitoring, &wall, mode, opened] {
        auto* wait = new QTimer(&form);
        auto since = std::make_shared<QElapsedTimer>();
        since->start();
        QObject::connect(wait, &QTimer::timeout, &form,
                         [&form, &monitoring, &wall, wait, since, mode, opened] {
                             StudentRoster& r = form.roster();
                             // The same rule as the automatic broadcast: a non-empty roster with
                             // everyone logged in, otherwise wait until 20 s have passed.
                             const bool all = r.seatCount() > 0 && r.loggedInCount() == r.seatCount();
                             if (!all && since->elapsed() < 20000) return;
                             wait->deleteLater();
                             opened->start();
                             if (mode == "wall") {
                                 wall.open();
                                 return;
                             }
                             // Clearing first leaves only seat 0 selected when the button handler
                             // runs.
                             r.clearSelection();
                             r.setSelected(0, true);
                             monitoring.SpeedButton12Click();
                         });
        wait->start(100);
    });
}
