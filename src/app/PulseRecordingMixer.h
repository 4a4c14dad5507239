#pragma once
// The recording mixer of the sound server: one recording destination whose
// source lines are the server's capture sources (named by their
// descriptions; the console's own mix is "Stereo Mix"), a multiplexer that
// chooses the console's recording source, and a volume per source (0 to the
// server's 100 %). The default source is the microphone. Read anew each time
// a voice feature chooses its line, after the mix is set up; without a
// server the model is empty. Main thread only.
#include "voice/RecordingMixer.h"

class PulseMixer;

namespace PulseRecordingMixer {

// pulse must outlive the returned mixer's write function.
voice::RecordingMixer read(PulseMixer& pulse);

} // namespace PulseRecordingMixer
