#!/usr/bin/env bash
# Runs frame_bench once per fixture size, each against a private Xvfb of that
# size (so capture and the whole pipeline see a screen of that size), and ends
# each server by its pid. The 1920x1080 run comes last, so the output ends with
# its RESULT line; the smaller sizes' lines are printed as RESULT_<size>.
# Usage: run-frame-bench.sh [build dir] [benchmark args]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="${1:-build}"
shift || true
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true' EXIT

run_size() {
    local size="$1"
    shift
    exec 3< <(Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp 2>/dev/null)
    xvfb=$!
    local number
    read -r -u 3 number
    DISPLAY=":$number" "$build/tests/bench/frame_bench" "$here/fixtures/desktop-$size.png" "$@"
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
}

for size in 800x600 1024x768; do
    run_size "$size" "$@" | sed "s/^RESULT /RESULT_$size /"
done
run_size 1920x1080 "$@"
