#pragma once
// AudioDevices on a PulseAudio (or PipeWire-pulse) server, through the
// asynchronous client API, each stream driven by the worker that uses it.
// deviceId -1 is the server's default source or sink; n >= 0 is the source or sink whose server index is n
// (the numbers `pactl list short sources|sinks` shows). The client never starts a server: with no server
// every open fails and the pipes stay closed.
#include "platform/AudioDevices.h"

#include <functional>
#include <mutex>

class PulseAudioDevices : public AudioDevices {
public:
    // Whether the server's socket is there (PULSE_SERVER's unix path, or the
    // user's runtime folder): a quick look that never waits for the server.
    static bool serverPresent();

    // Asked on the capture's own thread just before it opens: the source to
    // record from now (it may wait, until the cancel, for the source to be
    // made).
    using SourceReady = std::function<std::string(AudioCancel*)>;
    // The console's recording source (a source name): captures opened with
    // deviceId -1 record from it, or from what ready gives when set. Empty:
    // the server's default source. The server's own default is never
    // changed. Any thread.
    void setRecordingSource(const std::string& name, SourceReady ready = {});
    std::string recordingSource() const;

    std::unique_ptr<AudioCaptureStream> openCapture(int deviceId, const AudioPcm& pcm, size_t chunk,
                                                    int buffers, std::string* error,
                                                    std::shared_ptr<AudioCancel> cancel = {}) override;
    std::unique_ptr<AudioPlaybackStream> openPlayback(int deviceId, const AudioPcm& pcm, size_t chunk,
                                                      int startChunks, int maxChunks, std::string* error,
                                                      std::shared_ptr<AudioCancel> cancel = {}) override;

private:
    mutable std::mutex lock_;
    std::string recordingSource_;
    SourceReady ready_;
};
