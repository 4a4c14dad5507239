// The cinema window's real player (Qt Multimedia) headless, on a short film
// made by the test with GStreamer: it loads, the length timer sizes the
// position bar, it plays, seeks and reaches the end.
#include "ScriptedDialogs.h"
#include "commands/ToolContext.h"
#include "commands/cinema/CinemaShare.h"
#include "commands/cinema/TTmovieF.h"
#include "platform/FileShares.h"
#include "platform/media/QtMediaPlayer.h"
#include "protocol/ClassroomLinks.h"
#include "roster/StudentRoster.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Runs the event loop in 20 ms slices with 5 ms sleeps until done() holds. It returns false after
// boundMs (30 s by default), and callers assert on the result with the player's error text
// attached.
bool waitUntil(const std::function<bool()>& done, int boundMs = 30000) {
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// A share backend whose calls all return empty results, so loading a film touches no real shares.
struct NoShares : FileShares {
    QString add(const QString&, const QString&) override { return {}; }
    QString remove(const QString&) override { return {}; }
    QStringList list() override { return {}; }
};

// An MJPEG AVI of `frames` frames at 25 per second, or empty when GStreamer cannot make one.
QString makeFilm(const QTemporaryDir& dir, int frames) {
    // With no gst-launch-1.0 on the PATH this returns empty, and the test skips instead of
    // failing.
    if (QStandardPaths::findExecutable("gst-launch-1.0").isEmpty()) return {};
    // The file name contains a space and non-ASCII characters, so loading such paths is exercised
    // too.
    const QString path = dir.filePath(QStringLiteral("短片 %1.avi").arg(frames));
    QProcess gst;
    // Makes `frames` test-pattern buffers at 160 by 120 and 25 per second, JPEG-encodes each one
    // and muxes them into AVI. For example, 125 frames give 5 seconds.
    gst.start("gst-launch-1.0", {"-q", "videotestsrc", QStringLiteral("num-buffers=%1").arg(frames), "!",
                                 "video/x-raw,width=160,height=120,framerate=25/1", "!", "jpegenc", "!",
                                 "avimux", "!", "filesink", "location=" + path});
    // A run that is still going after 60 s, exits non-zero or leaves an empty file gives an empty
    // path.
    if (!gst.waitForFinished(60000) || gst.exitCode() != 0) return {};
    return QFileInfo(path).size() > 0 ? path : QString();
}

TEST(CinemaPlayer, LoadsSizesPlaysSeeksAndEndsAGeneratedFilm) {
    QTemporaryDir dir;
    const QString film = makeFilm(dir, 125); // 5 s
    if (film.isEmpty()) GTEST_SKIP() << "gst-launch-1.0 with jpegenc and avimux is needed";
    StudentRoster roster;
    ScriptedDialogs dialogs;
    ClassroomLinks links(roster, dialogs, dir.filePath("teacher.ini"));
    ToolContext context{roster, dialogs, links};
    context.computerName = [] { return QByteArray("ROOM-T"); };
    NoShares shares;
    CinemaShare share(shares, [](int) {});
    // The window takes ownership of the player. The raw pointer is kept only for polling, and it
    // stays valid as long as window lives.
    auto owned = std::make_unique<QtMediaPlayer>();
    QtMediaPlayer* player = owned.get();
    TTmovieF window(context, share, std::move(owned));
    window.show();
    // The scripted dialog answers the open-file dialog that Button1Click shows.
    dialogs.fileAnswers = {film};
    window.Button1Click();
    // Loading starts Timer2, the length timer.
    EXPECT_TRUE(window.Timer2->isActive());
    // The length timer polls until the length is known, then sizes the bar.
    ASSERT_TRUE(waitUntil([&] { return !window.Timer2->isActive(); })) << player->errorText().toStdString();
    // 125 frames at 25 per second last 5 s, so the bar's maximum is the length in whole seconds.
    EXPECT_EQ(window.TrackBar1->maximum(), 5);
    window.Button2Click();
    // Playback is confirmed by the position moving past 0.4, not by a state flag.
    ASSERT_TRUE(waitUntil([&] { return player->currentPosition() > 0.4; }))
        << player->errorText().toStdString();
    EXPECT_TRUE(window.Timer1->isActive());
    // The teacher takes the bar near its end and lets it go.
    const QPoint at(window.TrackBar1->width() * 4 / 5, window.TrackBar1->height() / 2);
    // Pressing the bar stops the position timer Timer1. The wait after the release shows it
    // running again.
    QTest::mousePress(window.TrackBar1, Qt::LeftButton, {}, at);
    EXPECT_FALSE(window.Timer1->isActive());
    // The bar is set to 4 while held, and Button4Click then continues from there.
    window.TrackBar1->setValue(4);
    QTest::mouseRelease(window.TrackBar1, Qt::LeftButton, {}, at);
    ASSERT_TRUE(waitUntil([&] { return window.Timer1->isActive(); }));
    window.Button4Click(); // continue from 4 s
    // Waits for the media status to reach its end, so the last second must actually play through.
    ASSERT_TRUE(waitUntil([&] { return player->player()->mediaStatus() == QMediaPlayer::EndOfMedia; }));
    EXPECT_TRUE(player->errorText().isEmpty()) << player->errorText().toStdString();
    EXPECT_GE(window.TrackBar1->value(), 4);
    window.Button7Click();
    EXPECT_FALSE(window.isVisible());
    // The only dialog in the whole run is the open dialog. A load or play error reported through
    // dialogs would add a line here.
    EXPECT_EQ(dialogs.log, QStringList{QStringLiteral("open: 打开")});
}

TEST(CinemaPlayer, EscapeOrADoubleClickLeavesFullScreen) {
    // Each way out gets a fresh player, so one exit cannot leave state behind for the other.
    for (const bool byKey : {true, false}) {
        QtMediaPlayer player;
        QWidget* video = player.videoWidget();
        player.setFullScreen();
        ASSERT_TRUE(video->isFullScreen());
        if (byKey)
            QTest::keyClick(video, Qt::Key_Escape);
        else
            QTest::mouseDClick(video, Qt::LeftButton);
        EXPECT_FALSE(video->isFullScreen()) << (byKey ? "Escape" : "double click");
    }
}

TEST(CinemaPlayer, AFilmThatDoesNotLoadLeavesTheBarUnsized) {
    QTemporaryDir dir;
    const QString notAFilm = dir.filePath("broken.avi");
    QFile f(notAFilm);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A file that begins like a RIFF container but holds no film.
    f.write("RIFF this is not a film");
    f.close();
    StudentRoster roster;
    ScriptedDialogs dialogs;
    ClassroomLinks links(roster, dialogs, dir.filePath("teacher.ini"));
    ToolContext context{roster, dialogs, links};
    context.computerName = [] { return QByteArray("ROOM-T"); };
    NoShares shares;
    CinemaShare share(shares, [](int) {});
    auto owned = std::make_unique<QtMediaPlayer>();
    QtMediaPlayer* player = owned.get();
    TTmovieF window(context, share, std::move(owned));
    dialogs.fileAnswers = {notAFilm};
    window.Button1Click();
    ASSERT_TRUE(waitUntil([&] { return !player->errorText().isEmpty(); }));
    // After the player reports its error, a tick by hand leaves Timer2 polling and the bar at its
    // default maximum of 100.
    window.Timer2Timer();
    EXPECT_TRUE(window.Timer2->isActive());
    EXPECT_EQ(window.TrackBar1->maximum(), 100);
    window.Button2Click(); // playing a broken film neither crashes nor hangs
    window.Button7Click();
}

} // namespace

namespace {

// A name with double quotes is refused with one message naming the file. Nothing is shared, Timer2
// stays off and the video widget stays hidden.
TEST(CinemaWindow, AFilmNameTheStudentsCannotOpenIsRefusedBeforeAnythingIsShared) {
    QTemporaryDir dir;
    const QString film = dir.filePath(QStringLiteral("say \"hi\".avi"));
    QFile f(film);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file only needs to exist, so it is left empty.
    f.close();
    StudentRoster roster;
    ScriptedDialogs dialogs;
    ClassroomLinks links(roster, dialogs, dir.filePath("teacher.ini"));
    ToolContext context{roster, dialogs, links};
    context.computerName = [] { return QByteArray("ROOM-T"); };
    NoShares shares;
    CinemaShare share(shares, [](int) {});
    TTmovieF window(context, share, std::make_unique<QtMediaPlayer>());
    dialogs.fileAnswers = {film};
    window.Button1Click();
    ASSERT_EQ(dialogs.texts("message").size(), 1);
    EXPECT_TRUE(dialogs.texts("message")[0].contains(QStringLiteral("say \"hi\".avi")));
    EXPECT_TRUE(share.SharedFolder().isEmpty());
    EXPECT_FALSE(window.Timer2->isActive());
    EXPECT_FALSE(window.MediaPlayer1->isVisibleTo(&window));
}

} // namespace
