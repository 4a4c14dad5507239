#pragma once
// The console's fixed set of pipes, wired as the voice features expect them:
// the normal-quality broadcast chain (gb_WaveIn -> gb_WaveCodec ->
// gb_BroadcastServer), the intercom pipes (waveIn -> codecIn, ipServer ->
// codecOut -> waveOut; the links through ipServer are made by the intercom
// when it starts), and the two captures whose data handlers send by
// themselves. All start closed; nothing touches the sound server until a
// feature opens a chain. Owned by the main window for the whole run.
#include "TIPBroadcastSender.h"
#include "TIPStreamServer.h"
#include "TWaveCodecPipe.h"
#include "TWaveInPipe.h"
#include "TWaveOutPipe.h"

namespace audio {

struct AudioPipeSet {
    explicit AudioPipeSet(AudioDevices& devices);
    ~AudioPipeSet();
    AudioPipeSet(const AudioPipeSet&) = delete;
    AudioPipeSet& operator=(const AudioPipeSet&) = delete;

    TWaveInPipe gb_WaveIn;
    TWaveCodecPipe gb_WaveCodec;
    TIPBroadcastSender gb_BroadcastServer;
    TWaveInPipe waveIn;
    TWaveCodecPipe codecIn;
    TIPStreamServer ipServer;
    TWaveCodecPipe codecOut;
    TWaveOutPipe waveOut;
    TWaveInPipe cd_WaveInDevice1;
    TWaveInPipe IPX_WaveInDevice1;
};

} // namespace audio
