#pragma once
// Time-critical priority for the calling audio thread.
namespace audio {
// Round-robin real-time (lowest priority, so a sound server running
// real-time still comes first) where the system allows it (every wait of the audio
// threads is bounded, and the kernel keeps a share of each core for the
// rest); else a better nice value; else nothing changes.
void raiseThreadPriority();
} // namespace audio
