/*
 * Runs the two intercom handlers. Each one checks the roster's selection and then calls converse.
 * converse asks whether to relay, chains codecIn to ipServer and ipServer to codecOut, and sends
 * the start envelope carrying the console's address list. It then blocks in an information box
 * until the teacher presses OK, and afterwards closes the chain and sends the stop envelope. When
 * relay is chosen, startRelay borrows the voice broadcast's SVoiceSocket and data handler so
 * waveIn's audio also reaches the unselected seats; stopRelay or the catch block hands both back.
 * MenuItem17Click toggles the selected students' microphones according to the current caption.
 */
#include "Intercom.h"

#include "VoiceBroadcast.h"
#include "audio/AudioPipeSet.h"
#include "base/Gbk.h"
#include "platform/Dialogs.h"
#include "protocol/CommandEnvelope.h"
#include "protocol/CommandWords.h"
#include "protocol/LocalIpList.h"
#include "roster/StudentRoster.h"

#include <chrono>
#include <thread>

namespace W = CommandWords;
using CommandEnvelope::build;

namespace voice {

namespace {

const QString Title = QStringLiteral("提示信息");

QString bracketed(const QString& name) {
    return QStringLiteral("〖") + name + QStringLiteral("〗");
}

} // namespace

Intercom::Intercom(audio::AudioPipeSet& pipes, VoiceBroadcast& sender, StudentRoster& roster,
                   Dialogs& dialogs)
    : pipes_(pipes), sender_(sender), roster_(roster), dialogs_(dialogs) {}

Intercom::~Intercom() {
    // The relay handler must not outlive the sender's stream.
    pipes_.waveIn.setActive(false);
    pipes_.waveIn.setOnDataAvailable({});
}

// Lists every address LocalIpList finds. It is used only when desk.localIpListText is empty.
QByteArray Intercom::LocalIpListText() {
    return LocalIpList::text(LocalIpList::addresses());
}

void Intercom::CustomItem3Click() {
    if (running_) return; // its box is open: one conversation at a time
    // seat ends up as the last selected seat. With exactly one selection that is the only one, and
    // the check below rejects every other count.
    int seat = -1;
    for (int k = 0; k < roster_.seatCount(); ++k)
        if (roster_.isSelected(k)) seat = k;
    // Example: two selected seats give selectionCount 2 and reach the message, even though seat
    // holds the later one. A single selected seat that is offline also ends here.
    if (roster_.selectionCount() != 1 || seat < 0 || !roster_.isOnline(seat)) {
        dialogs_.message(QStringLiteral("没有选择任何学生或不能选择多个学生！"));
        return;
    }
    const QString name = bracketed(gbk::toUnicode(roster_.info(seat).student));
    converse(1, QStringLiteral("与") + name + QStringLiteral("语音对讲！是否要转播？"),
             QStringLiteral("开始带转播的师生对讲...！按“确定”结束与") + name + QStringLiteral("的对讲！"),
             QStringLiteral("开始师生对讲...！按“确定”结束与") + name + QStringLiteral("的对讲！"),
             [this, seat](const QByteArray& m) {
                 // A student whose link went down meanwhile is not told the end.
                 if (desk.sendToSeat && roster_.isOnline(seat)) desk.sendToSeat(seat, m);
             });
}

void Intercom::CustomItem4Click() {
    if (running_) return;
    // first takes the lowest selected online seat and last takes each later one. With exactly two,
    // last is the higher seat, and count includes only seats that are both selected and online.
    int count = 0, first = -1, last = -1;
    for (int k = 0; k < roster_.seatCount(); ++k) {
        if (!roster_.isSelectedOnline(k)) continue;
        ++count;
        if (first < 0)
            first = k;
        else
            last = k;
    }
    // Three selected online seats give count 3 and are refused. So is a pair where one seat is
    // offline, since it gives count 1.
    if (count != 2) {
        dialogs_.message(QStringLiteral("需要选2个都登陆的学生！"));
        return;
    }
    const QString a = bracketed(gbk::toUnicode(roster_.info(first).student));
    const QString b = bracketed(gbk::toUnicode(roster_.info(last).student));
    converse(2, a + QStringLiteral("与") + b + QStringLiteral("语音对讲！是否要转播？"),
             QStringLiteral("开始带转播的学生对讲...！按“确定”结束") + a + QStringLiteral("与") + b +
                 QStringLiteral("的对讲！"),
             QStringLiteral("开始学生对讲...！按“确定”结束") + a + QStringLiteral("与") + b +
                 QStringLiteral("的对讲！"),
             [this](const QByteArray& m) {
                 // The stop and start envelopes go to the whole selection, not to first and last
                 // by index.
                 if (desk.sendToSelected) desk.sendToSelected(m);
             });
}

void Intercom::converse(int clients, const QString& question, const QString& relayedBox,
                        const QString& plainBox, const std::function<void(const QByteArray&)>& sendToChosen) {
    running_ = true;
    // The guard's destructor clears running_ on every exit, normal or thrown, so the next click
    // can start again.
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } runningGuard{running_};
    // The answer decides only the relay. A declined question still runs the plain intercom.
    const bool relay = dialogs_.confirm(question, Title);
    // open records whether the chain may be running, so the catch block closes it only when
    // startRelay succeeded and the chain was set up.
    bool open = false;
    try {
        startRelay(relay); // a relay socket that cannot be set up ends the handler here
        open = true;
        // The consumers are rewired only while capture is off, and capture restarts once the chain
        // is complete.
        pipes_.waveIn.setActive(false);
        // clients is 1 for teacher and student and 2 for two students. It becomes the stream
        // server's client limit.
        pipes_.ipServer.maxClients = clients;
        pipes_.codecIn.setConsumer(&pipes_.ipServer);
        pipes_.ipServer.setConsumer(&pipes_.codecOut);
        pipes_.waveIn.setActive(true);
        sendToChosen(build(W::Intercom(), desk.localIpListText ? desk.localIpListText() : LocalIpListText()));
        // Blocks the main thread until OK while the pipes carry the audio on their own threads.
        // RelayOn picks the box text.
        dialogs_.information(RelayOn ? relayedBox : plainBox, Title);
        // The chain is closed and open is cleared before the stop envelope is sent, so a throwing
        // send does not make the catch block close the chain again.
        closeChain();
        open = false;
        sendToChosen(build(W::IntercomStop()));
        // desk.pause, when set, replaces the 1 ms sleep between the stop envelope and the relay
        // teardown.
        if (desk.pause)
            desk.pause(1);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stopRelay();
    } catch (...) {
        // A failed step ends the handler; the conversation must not run on.
        if (open) closeChain();
        // Undoes the relay in the same steps stopRelay uses. A failing stop word is swallowed so
        // the original exception is the one rethrown, and the guard still resets running_.
        if (RelayOn) {
            // The others were told to listen: they must hear the end too.
            if (relayAnnounced_ && desk.sendToUnselected) {
                relayAnnounced_ = false;
                try {
                    desk.sendToUnselected(build(W::VoiceStop()));
                } catch (...) {
                }
            }
            sender_.SVoiceSocket.Close();
            sender_.freeVoiceStream();
            pipes_.waveIn.setOnDataAvailable({});
        }
        throw;
    }
}

void Intercom::startRelay(bool relay) {
    // RelayOn is set first so converse and its catch block see the choice even when the socket
    // setup below throws.
    RelayOn = relay;
    relayAnnounced_ = false;
    // Without relay the microphone becomes the source and waveIn has no data handler, so capture
    // feeds only the intercom chain.
    if (!relay) {
        if (desk.selectMicrophoneSource) desk.selectMicrophoneSource();
        pipes_.waveIn.setOnDataAvailable({});
        return;
    }
    if (desk.selectStereoMixSource) desk.selectStereoMixSource();
    sender_.SVoiceSocket.Close();
    sender_.SVoiceSocket.Connect(); // throws: no intercom starts
    // The stream must exist before capture starts, because the borrowed handler returns early
    // while VoiceStream is null.
    sender_.openVoiceStream();
    // Runs on waveIn's capture thread and sends each chunk as raw PCM through SVoiceSocket in
    // CdPiece slices.
    pipes_.waveIn.setOnDataAvailable([this](audio::InOutPipe*, const uint8_t* data, size_t size) {
        sender_.cd_WaveInDevice1DataAvailable(data, size);
    });
    if (desk.sendToUnselected) {
        // Set first: a send that fails part-way may still have reached some.
        relayAnnounced_ = true;
        desk.sendToUnselected(build(W::IntercomRelay()));
    }
}

void Intercom::closeChain() {
    // Capture stops first so nothing more enters codecIn while it and the server close.
    pipes_.waveIn.setActive(false);
    // When the capture had closed by itself the cascade did not reach these;
    // closing the server says Bye to its clients.
    pipes_.codecIn.setActive(false);
    pipes_.ipServer.setActive(false);
}

void Intercom::stopRelay() {
    // Does nothing for a plain intercom. When called from converse, waveIn was already stopped by
    // closeChain, so the handler no longer runs when the stream is freed.
    if (!RelayOn) return;
    relayAnnounced_ = false;
    if (desk.sendToUnselected) desk.sendToUnselected(build(W::VoiceStop()));
    sender_.SVoiceSocket.Close();
    sender_.freeVoiceStream();
    pipes_.waveIn.setOnDataAvailable({});
}

void Intercom::MenuItem17Click() {
    // When desk.requireSelection is set, its answer decides. Otherwise an empty selection returns
    // without a message.
    if (desk.requireSelection ? !desk.requireSelection() : roster_.selectionCount() == 0) return;
    if (desk.sendToSelected) desk.sendToSelected(build(W::MicrophoneToggle()));
    const QString off = QStringLiteral("关闭学生话筒");
    // Without desk.microphoneCaption the caption counts as the off text, so the toggle reports the
    // microphones closed.
    const QString caption = desk.microphoneCaption ? desk.microphoneCaption() : off;
    // The first 12 GBK bytes, as the caption is compared on the wire's code page.
    if (!gbk::fromUnicode(caption).startsWith(gbk::fromUnicode(off))) {
        // The caption flips on each click. Any caption not starting with the off text becomes the
        // off text and the microphones are reported opened; the off text becomes the on text and
        // they are reported closed.
        if (desk.setMicrophoneCaption) desk.setMicrophoneCaption(off);
        dialogs_.message(QStringLiteral("打开学生话筒完成！"));
    } else {
        if (desk.setMicrophoneCaption) desk.setMicrophoneCaption(QStringLiteral("打开学生话筒"));
        dialogs_.message(QStringLiteral("关闭学生话筒完成！"));
    }
}

} // namespace voice
