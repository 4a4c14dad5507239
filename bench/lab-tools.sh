#!/usr/bin/env bash
# Lab benchmark of the remote tools and the cinema: 100 simulated agents in a
# private namespace lab and a private Samba, driven by the headless console
# core (tests/lab/LabToolsBench). Prints the figures and one RESULT line. Needs root.
#   BUILD_DIR=build bench/lab-tools.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target lab_tools_bench student-sim >/dev/null
export LAB_SIM="$build/tools/student-sim/student-sim" QT_QPA_PLATFORM=offscreen
"$root/tests/lab/run-lab.sh" 100 "$build/tests/lab/lab_tools_bench"
