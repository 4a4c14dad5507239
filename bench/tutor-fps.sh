#!/usr/bin/env bash
# Tutoring benchmark: the console core in the namespace lab tutoring one
# simulated student whose 1024x768 screen changes fully from frame to frame
# (every frame a full frame, paced by the console's "收完"/"继续"). Prints
# the driver's figures on stderr and one line tutor_fps=<n> on stdout.
# Needs root (network namespaces).
#   BUILD_DIR=build bench/tutor-fps.sh [SECONDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target lab_tutor_bench student-sim >/dev/null
export LAB_SIM="$build/tools/student-sim/student-sim"
export QT_QPA_PLATFORM=offscreen
figures="$("$root/tests/lab/run-lab.sh" 1 "$build/tests/lab/lab_tutor_bench" "${1:-10}" 2>/dev/null |
    grep '^FIGURES' | tail -1)"
echo "$figures" >&2
fps="$(sed -n 's/.* tutor_fps=\([^ ]*\).*/\1/p' <<<"$figures")"
echo "tutor_fps=${fps:-0}"
