#pragma once
// MediaPlayer on Qt Multimedia (GStreamer back end on Debian 12): a
// QMediaPlayer with an audio output and a QVideoWidget.
#include "platform/MediaPlayer.h"

#include <QPointer>

class QAudioOutput;
class QMediaPlayer;
class QVideoWidget;

class QtMediaPlayer : public MediaPlayer {
public:
    QtMediaPlayer();
    ~QtMediaPlayer() override;

    QWidget* videoWidget() override;
    void setFileName(const QString& localPath) override;
    double currentPosition() const override;
    void setCurrentPosition(double seconds) override;
    double duration() const override;
    void setPlayCount(int n) override;
    void setFullScreen() override;
    void play() override;
    void pause() override;
    void stop() override;
    QString errorText() const override;
    bool isPlaying() const override;

    QMediaPlayer* player() const { return player_; }

private:
    QMediaPlayer* player_ = nullptr;
    QAudioOutput* audio_ = nullptr;
    QPointer<QVideoWidget> video_;
};
