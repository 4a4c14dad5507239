#!/usr/bin/env bash
# Voice benchmark in a private namespace lab with a private PulseAudio
# daemon: click latency from the teacher's capture to the student's playback,
# GSM coding speed, the console's CPU per normal-quality stream, and the audio
# heard intact with 1% of the datagrams lost. Prints the figures and ends with
# one RESULT line. Needs root.
#   BUILD_DIR=build bench/audio.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target lab_audio_bench >/dev/null
"$root/tests/lab/run-lab.sh" 1 "$root/tests/unit/audio/with-pulse.sh" "$build/tests/lab/lab_audio_bench"
