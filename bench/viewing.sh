#!/usr/bin/env bash
# Students' screens benchmark in the namespace lab: the console core against
# 30 student-sim agents, each showing a 1024x768 desktop-like picture.
# Prints the figures and ends with one RESULT line:
#   monitor_ms     fetch and show one picture (F1 to drawn), median of 15
#   monitor_ratio  monitor_ms over the floor measured in the same run: the same
#                  compressed bytes over a plain TCP read loop, plus inflate and draw
#   wall_30_s      one full round of the class wall over 30 seats
#   tutor_fps      from bench/tutor-fps.sh when it exists, else "none"
# The FIGURES line also gives rounds_ms / rounds_share: the part of monitor_ms
# spent waiting for the agent's next block after each 1024-byte request.
# Needs root (network namespaces).
#   BUILD_DIR=build bench/viewing.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target lab_viewing_bench student-sim >/dev/null
export LAB_SIM="$build/tools/student-sim/student-sim"
export QT_QPA_PLATFORM=offscreen

figure() { # figure LINE NAME
    sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<"$1"
}

figures="$("$root/tests/lab/run-lab.sh" 30 "$build/tests/lab/lab_viewing_bench" 2>"${VIEWING_LOG:-/dev/null}" | grep '^FIGURES' | tail -1)"
if [ -z "$figures" ]; then
    echo "viewing: the lab run gave no figures" >&2
    exit 1
fi
echo "$figures"

tutor="tutor_fps=none"
if [ -x "$root/bench/tutor-fps.sh" ]; then
    line="$("$root/bench/tutor-fps.sh" | grep '^tutor_fps=' | tail -1 || true)"
    [ -n "$line" ] && tutor="$line"
fi
echo "RESULT monitor_ms=$(figure "$figures" monitor_ms) monitor_ratio=$(figure "$figures" monitor_ratio)" \
    "wall_30_s=$(figure "$figures" wall_30_s) $tutor"
