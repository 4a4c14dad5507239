#!/usr/bin/env bash
# Lab benchmark of the student links: 100 simulated agents in a private
# namespace lab, driven by the headless console core (tests/lab/LabLinksBench).
# Prints the figures and ends with one RESULT line. Needs root.
#   BUILD_DIR=build bench/lab-links.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target lab_links_bench student-sim >/dev/null
export LAB_SIM="$build/tools/student-sim/student-sim"
"$root/tests/lab/run-lab.sh" 100 "$build/tests/lab/lab_links_bench"
