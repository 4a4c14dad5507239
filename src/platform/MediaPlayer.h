#pragma once
// The embedded film player as the cinema window uses it: a file, play,
// pause, stop, the position and length in seconds, a repeat count and full
// screen. Main thread only.
#include <QString>

class QWidget;

class MediaPlayer {
public:
    virtual ~MediaPlayer() = default;
    // The picture; the caller places it in its window (and owns it from then on).
    virtual QWidget* videoWidget() = 0;
    virtual void setFileName(const QString& localPath) = 0;
    virtual double currentPosition() const = 0; // seconds
    virtual void setCurrentPosition(double seconds) = 0;
    virtual double duration() const = 0;  // seconds; 0 while unknown
    virtual void setPlayCount(int n) = 0; // plays n times in a row
    virtual void setFullScreen() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    // The last error of loading or playing; empty when none.
    virtual QString errorText() const = 0;
    // True once the film is playing or paused after a play.
    virtual bool isPlaying() const = 0;
};
