#!/usr/bin/env bash
# Runs frame_bench against a private 1920x1080x24 Xvfb (so capture is
# measured too) and ends that server by its pid. Usage: run-frame-bench.sh [build dir] [bench args]
set -euo pipefail
build="${1:-build}"
shift || true
exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null)
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
read -r -u 3 number
DISPLAY=":$number" "$build/tests/bench/frame_bench" "$@"
