#!/usr/bin/env bash
# Voice benchmark in a namespace lab of 60 agents with a private PulseAudio
# daemon: the click latency of the normal-quality broadcast and of the
# intercom (teacher to student, played at the student), the console's CPU
# during a CD-quality broadcast to all 60, and how many of them heard a tone
# in both qualities. Prints the figures and ends with one RESULT line. Needs root.
#   BUILD_DIR=build bench/voice.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target lab_voice_bench student-sim >/dev/null
LAB_SIM="$build/tools/student-sim/student-sim" \
    "$root/tests/lab/run-lab.sh" 60 "$root/tests/unit/audio/with-pulse.sh" "$build/tests/lab/lab_voice_bench"
