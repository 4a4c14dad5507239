#pragma once
// The one-way voice broadcast to the class: normal quality through the
// broadcast pipe chain (UDP broadcast to port 17831), CD quality as raw PCM
// multicast to 225.1.2.6:666, and the voice that goes with an IP screen
// broadcast. The running broadcast is known only by the tray hint. Handlers
// run on the main thread; the CD data handler runs on the capture thread.
#include "VoiceMulticastSender.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Dialogs;
namespace audio {
struct AudioPipeSet;
}

namespace voice {

class VoiceBroadcast {
public:
    VoiceBroadcast(audio::AudioPipeSet& pipes, Dialogs& dialogs);
    ~VoiceBroadcast();
    VoiceBroadcast(const VoiceBroadcast&) = delete;
    VoiceBroadcast& operator=(const VoiceBroadcast&) = delete;

    static QString CdBroadcastHint();
    static QString NormalBroadcastHint();
    static QString TrayIdleHint();
    static constexpr size_t CdPiece = 4096;

    // What the broadcast needs from the console. Empty functions do nothing.
    struct Desk {
        std::function<int()> selectionCount;
        std::function<void()> selectAll;
        std::function<void()> showQualityMenu;
        std::function<void()> selectStereoMixSource;
        std::function<void()> stopScreenBroadcastFlag; // BroadcastRunning := false
        std::function<void()> hideMainWindow;
        std::function<QString()> trayHint;
        std::function<void(const QString&)> setTrayHint;
        std::function<void(const QByteArray& word)> sendToSelected; // the word, built into the envelope
    } desk;

    void SpeedButton3Click();
    void CustomItem1Click(); // normal quality
    void CustomItem2Click(); // CD quality
    void N42Click();         // stop, by the tray hint
    // The voice of an IP screen broadcast.
    void startScreenVoice();
    void stopScreenVoice();

    // The CD capture's data handler (capture thread): the chunk leaves as
    // datagrams of CdPiece bytes and one of the rest.
    void cd_WaveInDevice1DataAvailable(const uint8_t* data, size_t size);
    // VoiceStream for a sender that borrows the data handler (the intercom
    // relay): created before its capture opens, freed after it closed.
    void openVoiceStream();
    void freeVoiceStream();

    VoiceMulticastSender SVoiceSocket;
    // Datagrams the CD data handler could not send (the kernel refused them).
    std::atomic<uint64_t> cdSendFailures{0};

private:
    audio::AudioPipeSet& pipes_;
    Dialogs& dialogs_;
    // VoiceStream: lives only while the CD capture may run.
    std::unique_ptr<std::vector<uint8_t>> VoiceStream_;
};

} // namespace voice
