/*
 * Builds the console's audio pipes on the shared sound devices and sets their PCM formats and
 * chains. The voice broadcast runs gb_WaveIn, then gb_WaveCodec, then the broadcast server on port
 * 17831. The intercom runs waveIn into a real-time GSM 6.10 encoder and codecOut into waveOut;
 * ipServer gets port 17851 but no link here. The destructor deactivates each chain from its head
 * first.
 */
#include "AudioPipeSet.h"

namespace audio {

namespace {

void pcm(InOutWavePipe& p, uint32_t rate, uint32_t bits, uint32_t channels) {
    p.set_pcm_samplesPerSec(rate);
    p.set_pcm_bitsPerSample(bits);
    p.set_pcm_numChannels(channels);
}

} // namespace

AudioPipeSet::AudioPipeSet(AudioDevices& devices)
    : gb_WaveIn(devices), waveIn(devices), waveOut(devices), cd_WaveInDevice1(devices),
      IPX_WaveInDevice1(devices) {
    pcm(gb_WaveIn, 22050, 8, 1);
    gb_WaveCodec.set_pcm_samplesPerSec(22050);
    gb_WaveCodec.set_pcm_numChannels(1);
    gb_BroadcastServer.setPort("17831");
    gb_WaveIn.setConsumer(&gb_WaveCodec);
    gb_WaveCodec.setConsumer(&gb_BroadcastServer);

    pcm(waveIn, 22050, 8, 1);
    waveIn.calcVolume = true;
    waveIn.minVolumeLevel = 300;
    codecIn.set_pcm_samplesPerSec(22050);
    codecIn.set_pcm_numChannels(1);
    codecIn.setFormatTag(TagGsm610);
    codecIn.realTime = true;
    waveIn.setConsumer(&codecIn);
    ipServer.setPort("17851");
    codecOut.set_pcm_samplesPerSec(22050);
    codecOut.set_pcm_numChannels(1);
    codecOut.realTime = true;
    // codecOut's input is not PCM, and its format tag may change; its output feeds waveOut at
    // 22050 Hz, 8-bit mono.
    codecOut.inputIsPcm = false;
    codecOut.formatTagImmunable = false;
    codecOut.setConsumer(&waveOut);
    pcm(waveOut, 22050, 8, 1);

    // The IPX capture runs at half the other pipes' rate.
    pcm(IPX_WaveInDevice1, 11025, 8, 1);
    IPX_WaveInDevice1.calcVolume = true;
}

AudioPipeSet::~AudioPipeSet() {
    // Heads first, so each chain closes from its producer.
    for (InOutPipe* p :
         std::initializer_list<InOutPipe*>{&gb_WaveIn, &waveIn, &ipServer, &cd_WaveInDevice1,
                                           &IPX_WaveInDevice1, &codecIn, &codecOut, &gb_WaveCodec})
        p->setActive(false);
}

} // namespace audio
