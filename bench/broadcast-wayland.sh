#!/usr/bin/env bash
# Screen broadcast from a Wayland desktop against the X11 path, same run,
# same workload: the real console and one seed in the namespace lab; a
# headless sway at 1920x1080 shared through the ScreenCast portal and
# PipeWire, then Xvfb at the same size read through XShm. Prints one
# FIGURES line per desktop (change-to-seed latency, full-screen changes per
# second, the console's CPU on an unchanged screen) and one RESULT line.
# Needs root (network namespaces, the desktop's own user).
#   BUILD_DIR=build bench/broadcast-wayland.sh [WxH]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
size="${1:-1920x1080}"
cmake --build "$build" --target lab_wayland_bench student-sim teacher lab_xdpw_shm_shim >/dev/null
export LAB_SIM="$build/tools/student-sim/student-sim"
export LAB_TEACHER="$build/src/app/teacher"
export LAB_XDPW_PRELOAD="$build/tests/lab/liblab_xdpw_shm_shim.so"
out="$("$root/tests/lab/run-lab.sh" 1 "$build/tests/lab/lab_wayland_bench" --size "$size" 2>/dev/null | grep '^FIGURES')"
echo "$out"
figure() { # figure DESKTOP NAME
    grep "desktop=$1 " <<<"$out" | sed -n "s/.* $2=\([^ ]*\).*/\1/p"
}
echo "RESULT size=$size wayland_latency_ms=$(figure wayland-portal latency_median_ms)" \
    "x11_latency_ms=$(figure x11-xshm latency_median_ms)" \
    "wayland_full_fps=$(figure wayland-portal full_fps) x11_full_fps=$(figure x11-xshm full_fps)" \
    "wayland_idle_cpu_pct=$(figure wayland-portal idle_cpu_pct) x11_idle_cpu_pct=$(figure x11-xshm idle_cpu_pct)"
