/*
 * Puts the MediaPlayer interface over Qt's QMediaPlayer with its own audio output and video
 * widget, converting Qt's milliseconds to and from seconds. An event filter on the video widget
 * lets Escape or a double click leave full screen.
 */
#include "QtMediaPlayer.h"

#include <QAudioOutput>
#include <QKeyEvent>
#include <QMediaPlayer>
#include <QUrl>
#include <QVideoWidget>

namespace {
// A full-screen picture covers the cinema window and its buttons: Escape or a
// double click gives the screen back, as players do.
class LeaveFullScreen : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        // The cast and the full-screen test let every other event through untouched.
        auto* video = qobject_cast<QVideoWidget*>(watched);
        const bool leave =
            (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) ||
            e->type() == QEvent::MouseButtonDblClick;
        if (!video || !video->isFullScreen() || !leave) return false;
        video->setFullScreen(false);
        return true;
    }
};
} // namespace

QtMediaPlayer::QtMediaPlayer()
    : player_(new QMediaPlayer), audio_(new QAudioOutput), video_(new QVideoWidget) {
    player_->setAudioOutput(audio_);
    player_->setVideoOutput(video_.data());
    // The filter is parented to the widget, so it is deleted together with the widget.
    video_->installEventFilter(new LeaveFullScreen(video_.data()));
}

QtMediaPlayer::~QtMediaPlayer() {
    // Stopped before deletion so the player lets go of its outputs first.
    player_->stop();
    delete player_;
    delete audio_;
    // The window that took the picture deletes it; if nobody took it, it goes here.
    if (video_ && !video_->parent()) delete video_.data();
}

QWidget* QtMediaPlayer::videoWidget() {
    return video_.data();
}

void QtMediaPlayer::setFileName(const QString& localPath) {
    player_->setSource(QUrl::fromLocalFile(localPath));
}

double QtMediaPlayer::currentPosition() const {
    return player_->position() / 1000.0;
}

void QtMediaPlayer::setCurrentPosition(double seconds) {
    // Truncates toward zero, so 1.9996 s seeks to 1999 ms.
    player_->setPosition(qint64(seconds * 1000.0));
}

double QtMediaPlayer::duration() const {
    return player_->duration() / 1000.0;
}

void QtMediaPlayer::setPlayCount(int n) {
    // Zero or a negative count still plays once.
    player_->setLoops(n < 1 ? 1 : n);
}

void QtMediaPlayer::setFullScreen() {
    if (video_) video_->setFullScreen(true);
}

void QtMediaPlayer::play() {
    player_->play();
}

void QtMediaPlayer::pause() {
    player_->pause();
}

void QtMediaPlayer::stop() {
    player_->stop();
}

QString QtMediaPlayer::errorText() const {
    return player_->error() == QMediaPlayer::NoError ? QString() : player_->errorString();
}

bool QtMediaPlayer::isPlaying() const {
    // A paused film also counts as playing, as the header states.
    return player_->playbackState() != QMediaPlayer::StoppedState;
}
