#!/usr/bin/env bash
# Screen broadcast benchmark: the real console on a private Xvfb at 1024x768
# and 1920x1080, one seed and 60 receivers in the namespace lab, a scripted
# workload on the teacher's screen (a typed line every 200 ms, a window
# dragged, whole-screen changes). Prints the figures of each run and ends
# with one RESULT line. Needs root (network namespaces).
#   BUILD_DIR=build bench/broadcast.sh
# Per size three runs: 60 receivers at FaBaoSpeed 10 (latency, full frames,
# pictures, bytes), the seed alone at FaBaoSpeed 10 (bytes for the same typed
# lines) and the seed alone at FaBaoSpeed 100 (CPU of an unchanged screen).
#   bench/broadcast.sh ipx   compares the IP and the IPX-in-UDP broadcast on
#   one workload in one run (console core in-process, 10 receivers).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
if [ "${1:-}" = ipx ]; then
    cmake --build "$build" --target lab_ipx_bench student-sim >/dev/null
    export LAB_SIM="$build/tools/student-sim/student-sim"
    "$root/tests/lab/run-lab.sh" 11 "$build/tests/lab/lab_ipx_bench" --receivers 10 2>/dev/null | grep '^FIGURES'
    exit 0
fi
cmake --build "$build" --target lab_broadcast_bench student-sim teacher >/dev/null
export LAB_SIM="$build/tools/student-sim/student-sim"
export LAB_TEACHER="$build/src/app/teacher"
bench="$build/tests/lab/lab_broadcast_bench"
lab="$root/tests/lab/run-lab.sh"

figure() { # figure LINE NAME
    sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<"$1"
}
run() { # run AGENTS ARGS...: the FIGURES line
    local agents="$1"
    shift
    "$lab" "$agents" "$bench" "$@" 2>/dev/null | grep '^FIGURES' | tail -1
}

result=""
for size in 1024x768 1920x1080; do
    many="$(run 61 --size "$size" --receivers 60 --fabao 10 --paint 3)"
    one="$(run 1 --size "$size" --receivers 0 --fabao 10)"
    idle="$(run 1 --size "$size" --receivers 0 --fabao 100 --idle)"
    echo "$many"
    echo "$one"
    echo "$idle"
    ratio="$(awk -v a="$(figure "$many" tx_typing_bytes)" -v b="$(figure "$one" tx_typing_bytes)" \
        'BEGIN { printf "%.3f", (b > 0 ? a / b : 0) }')"
    line="latency_ratio=$(figure "$many" latency_ratio) full_fps=$(figure "$many" full_fps)"
    line="$line receivers_equal=$(figure "$many" receivers_equal) tx_ratio_60_1=$ratio"
    line="$line idle_cpu_pct=$(figure "$idle" idle_cpu_pct)"
    echo "SIZE $size $line pause_share=$(figure "$many" pause_share)"
    if [ "$size" = 1024x768 ]; then result="RESULT $line"; fi
done
echo "$result"
