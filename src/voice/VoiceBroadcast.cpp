/*
 * Drives the teacher's one-way voice broadcasts. CustomItem1Click starts the normal-quality chain
 * on gb_WaveIn at 22050 samples per second, CustomItem2Click opens SVoiceSocket and the CD
 * capture, and N42Click stops whichever broadcast the tray hint names. The CD capture is
 * configured once in the constructor as 44100 Hz 16-bit stereo. It hands each chunk to
 * cd_WaveInDevice1DataAvailable, which copies the chunk into VoiceStream and sends it in CdPiece
 * slices. VoiceStream also acts as the handler's on-switch: it exists only between a start and its
 * stop, and the intercom relay borrows it through openVoiceStream and freeVoiceStream.
 */
#include "VoiceBroadcast.h"

#include "audio/AudioPipeSet.h"
#include "platform/Dialogs.h"
#include "protocol/CommandWords.h"

#include <chrono>
#include <thread>

namespace W = CommandWords;

namespace voice {

QString VoiceBroadcast::CdBroadcastHint() {
    return QStringLiteral("语音广播（注意：单击图标结束广播）");
}
QString VoiceBroadcast::NormalBroadcastHint() {
    return QStringLiteral("广播语音（注意：单击图标结束广播）");
}
QString VoiceBroadcast::TrayIdleHint() {
    return QStringLiteral("devover");
}

VoiceBroadcast::VoiceBroadcast(audio::AudioPipeSet& pipes, Dialogs& dialogs)
    : pipes_(pipes), dialogs_(dialogs) {
    pipes_.cd_WaveInDevice1.set_pcm_samplesPerSec(44100);
    pipes_.cd_WaveInDevice1.set_pcm_bitsPerSample(16);
    pipes_.cd_WaveInDevice1.set_pcm_numChannels(2);
    // The handler stays installed for the object's whole life. It does nothing while VoiceStream
    // is null.
    pipes_.cd_WaveInDevice1.setOnDataAvailable([this](audio::InOutPipe*, const uint8_t* data, size_t size) {
        cd_WaveInDevice1DataAvailable(data, size);
    });
}

VoiceBroadcast::~VoiceBroadcast() {
    // The capture must not outlive the handler's stream and socket.
    pipes_.cd_WaveInDevice1.setActive(false);
    pipes_.cd_WaveInDevice1.setOnDataAvailable({});
    SVoiceSocket.Close();
}

void VoiceBroadcast::SpeedButton3Click() {
    // An empty selection is widened to all seats only when both selectionCount and selectAll are
    // set.
    if (desk.selectionCount && desk.selectionCount() == 0 && desk.selectAll) desk.selectAll();
    if (desk.showQualityMenu) desk.showQualityMenu();
    if (desk.selectStereoMixSource) desk.selectStereoMixSource();
}

void VoiceBroadcast::CustomItem1Click() {
    if (desk.stopScreenBroadcastFlag) desk.stopScreenBroadcastFlag();
    if (desk.sendToSelected) desk.sendToSelected(W::VoiceBroadcastNormal());
    if (desk.hideMainWindow) desk.hideMainWindow();
    // The box blocks until OK, so the students already have the start word before capture begins.
    dialogs_.message(QStringLiteral("点击[OK]按钮开始广播普通质量语音！"));
    // The codec and the capture get the same rate before the capture opens.
    pipes_.gb_WaveCodec.set_pcm_samplesPerSec(22050);
    pipes_.gb_WaveIn.set_pcm_samplesPerSec(22050);
    // Without a sound server the chain closes again by itself: nothing goes out.
    pipes_.gb_WaveIn.setActive(true);
    if (desk.setTrayHint) desk.setTrayHint(NormalBroadcastHint());
}

void VoiceBroadcast::CustomItem2Click() {
    if (desk.stopScreenBroadcastFlag) desk.stopScreenBroadcastFlag();
    if (desk.sendToSelected) desk.sendToSelected(W::VoiceBroadcastCd());
    if (desk.hideMainWindow) desk.hideMainWindow();
    dialogs_.message(QStringLiteral("点击[OK]按钮开始CD质量语音广播！"));
    // A second start replaces the first: its capture stops before the socket closes.
    pipes_.cd_WaveInDevice1.setActive(false);
    SVoiceSocket.Close();
    SVoiceSocket.Connect(); // throws: no capture, the hint stays
    // A fresh stream is made before capture starts, because the handler drops data while the
    // stream is null.
    VoiceStream_ = std::make_unique<std::vector<uint8_t>>();
    pipes_.cd_WaveInDevice1.setActive(true);
    if (desk.setTrayHint) desk.setTrayHint(CdBroadcastHint());
}

void VoiceBroadcast::cd_WaveInDevice1DataAvailable(const uint8_t* data, size_t size) {
    std::vector<uint8_t>* stream = VoiceStream_.get();
    if (!stream) return;
    // Each chunk replaces the stream's contents. Example: 10000 bytes leave as 4096, 4096 and
    // 1808.
    stream->assign(data, data + size);
    for (size_t at = 0; at < stream->size(); at += CdPiece) {
        // A 1 ms pause before every slice spaces the datagrams out, and it runs on the capture
        // thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const size_t n = std::min(CdPiece, stream->size() - at);
        // A failed or short send is only counted; the rest of the chunk is still sent.
        if (!SVoiceSocket.Send(stream->data() + at, n)) ++cdSendFailures;
    }
    stream->clear();
}

void VoiceBroadcast::openVoiceStream() {
    VoiceStream_ = std::make_unique<std::vector<uint8_t>>();
}

void VoiceBroadcast::freeVoiceStream() {
    VoiceStream_.reset();
}

void VoiceBroadcast::N42Click() {
    const QString hint = desk.trayHint ? desk.trayHint() : QString();
    // Both hints are checked in turn. The idle hint, or any other text, skips both branches, and
    // the tray is reset to idle in every case.
    if (hint == CdBroadcastHint()) {
        // The capture stops first, then the socket and stream go. CustomItem2Click keeps the same
        // order when it restarts.
        pipes_.cd_WaveInDevice1.setActive(false);
        SVoiceSocket.Close();
        VoiceStream_.reset();
        dialogs_.information(QStringLiteral("成功结束CD质量语音广播！"), QStringLiteral("提示信息"));
        if (desk.sendToSelected) desk.sendToSelected(W::VoiceStop());
    }
    if (hint == NormalBroadcastHint()) {
        pipes_.gb_WaveIn.setActive(false);
        pipes_.gb_WaveCodec.setActive(false); // when the capture had closed by itself
        dialogs_.information(QStringLiteral("成功结束普通质量语音广播！"), QStringLiteral("提示信息"));
        if (desk.sendToSelected) desk.sendToSelected(W::VoiceNormalStop());
    }
    if (desk.setTrayHint) desk.setTrayHint(TrayIdleHint());
}

void VoiceBroadcast::startScreenVoice() {
    // The screen broadcast's voice reuses the normal chain without the student word or tray hint.
    // stopScreenVoice also closes the codec in case the capture had closed by itself.
    if (desk.selectStereoMixSource) desk.selectStereoMixSource();
    pipes_.gb_WaveIn.setActive(true);
}

void VoiceBroadcast::stopScreenVoice() {
    pipes_.gb_WaveIn.setActive(false);
    pipes_.gb_WaveCodec.setActive(false);
}

} // namespace voice
