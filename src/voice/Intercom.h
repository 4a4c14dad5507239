#pragma once
// The voice intercom: teacher with one student, or two students through the
// console, over the stream server on UDP 17851, optionally relayed to the rest
// of the class as raw PCM on 225.1.2.6:666; and the switch of the selected
// students' microphones. The intercom lives inside one handler call: the main
// thread waits in the information box while the pipes carry the audio on
// their own threads; the teacher's OK ends it. Main thread only; the relay's
// data handler runs on waveIn's capture thread.
#include <QByteArray>
#include <QString>
#include <functional>

class Dialogs;
class StudentRoster;
namespace audio {
struct AudioPipeSet;
}

namespace voice {

class VoiceBroadcast;

class Intercom {
public:
    // The relay sends through the voice broadcast's SVoiceSocket and data
    // handler. All four must outlive this object.
    Intercom(audio::AudioPipeSet& pipes, VoiceBroadcast& sender, StudentRoster& roster, Dialogs& dialogs);
    ~Intercom();
    Intercom(const Intercom&) = delete;
    Intercom& operator=(const Intercom&) = delete;

    // What the intercom needs from the console. Messages are whole envelopes.
    // Empty functions do nothing, except where a default is named.
    struct Desk {
        std::function<void(int seat, const QByteArray& message)> sendToSeat;
        std::function<void(const QByteArray& message)> sendToSelected;
        std::function<void(const QByteArray& message)> sendToUnselected; // online and not selected
        // Shows "没有选择任何学生！" and returns false when nothing is selected.
        // Default: the roster's selection count, without a message.
        std::function<bool()> requireSelection;
        std::function<void()> selectStereoMixSource;
        std::function<void()> selectMicrophoneSource;
        std::function<QByteArray()> localIpListText; // default: the shared local address list
        std::function<QString()> microphoneCaption;
        std::function<void(const QString&)> setMicrophoneCaption;
        std::function<void(int ms)> pause; // default: sleep
    } desk;

    void CustomItem3Click(); // teacher and one student
    void CustomItem4Click(); // two students
    void MenuItem17Click();  // the selected students' microphones off or on

    // The console's own IPv4 addresses, each followed by CR LF.
    static QByteArray LocalIpListText();

    bool RelayOn = false;
    bool running() const { return running_; }

private:
    // Both intercoms after their selection check: the relay question's answer
    // chosen, the chain opened, the start sent, the box shown, the end sent.
    void converse(int clients, const QString& question, const QString& relayedBox, const QString& plainBox,
                  const std::function<void(const QByteArray&)>& sendToChosen);
    void startRelay(bool relay);
    void closeChain();
    void stopRelay();

    audio::AudioPipeSet& pipes_;
    VoiceBroadcast& sender_;
    StudentRoster& roster_;
    Dialogs& dialogs_;
    bool running_ = false;
    // The relay word reached the others and no stop word followed yet.
    bool relayAnnounced_ = false;
};

} // namespace voice
