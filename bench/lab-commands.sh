#!/usr/bin/env bash
# Lab benchmark of the classroom commands: lock 100 selected seats and wake
# 100 switched-off seats, 100 simulated agents in a private namespace lab,
# driven by the headless console core (tests/lab/LabCommandsBench). Prints
# the figures and ends with one RESULT line. Needs root.
#   BUILD_DIR=build bench/lab-commands.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target lab_commands_bench student-sim >/dev/null
export LAB_SIM="$build/tools/student-sim/student-sim"
export QT_QPA_PLATFORM=offscreen
"$root/tests/lab/run-lab.sh" 100 "$build/tests/lab/lab_commands_bench"
