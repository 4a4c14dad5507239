#!/usr/bin/env bash
# Start-up figures of the console on a virtual display: for a teacher.ini of
# 100 seats, the time from process start to the main window shown (the
# console prints TEACHER_SHOWN once its start-up has run and the window has
# been painted) and its resident memory then. Median of RUNS runs (default 5).
# Ends with: RESULT startup_ms=<n> rss_mb=<n>
set -euo pipefail
cd "$(dirname "$0")/.."
binary="${TEACHER_BINARY:-build/src/app/teacher}"
[ -x "$binary" ] || { echo "build the console first (scripts/build.sh)" >&2; exit 1; }
runs="${RUNS:-5}"
work="$(mktemp -d /tmp/teacher-bench.XXXXXX)"
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

scripts/make-demo-home.sh "$work/home" 100 947
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 200); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export TEACHER_LOCK_FILE="$work/console.lock" TEACHER_REPORT_SHOWN=1

times=(); rss=()
for ((i = 1; i <= runs; i++)); do
  rm -f "$work/out"
  start=$(date +%s%N)
  "$binary" --home "$work/home" --password 947 > "$work/out" 2>/dev/null &
  pid=$!
  while ! grep -q TEACHER_SHOWN "$work/out" 2>/dev/null; do
    kill -0 "$pid" 2>/dev/null || { echo "console ended early" >&2; exit 1; }
    sleep 0.005
  done
  end=$(date +%s%N)
  kb=$(sed -n 's/.*rss_kb=\([0-9]*\).*/\1/p' "$work/out")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  ms=$(( (end - start) / 1000000 ))
  echo "run $i: startup ${ms} ms, rss $((kb / 1024)) MB"
  times+=("$ms"); rss+=("$kb")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
echo "RESULT startup_ms=$(median "${times[@]}") rss_mb=$(( $(median "${rss[@]}") / 1024 ))"
