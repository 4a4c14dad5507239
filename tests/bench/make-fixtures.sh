#!/usr/bin/env bash
# Captures the benchmark fixtures: an Xvfb screen with a window manager,
# terminals full of text and a picture, at three sizes, saved as PNG.
# Every process started here is ended by its own pid.
set -euo pipefail
out="$(cd "$(dirname "$0")" && pwd)/fixtures"
mkdir -p "$out"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; }
trap cleanup EXIT

for size in 1920x1080 1024x768 800x600; do
  exec 3< <(Xvfb -displayfd 1 -screen 0 "${size}x24" -nolisten tcp 2>/dev/null)
  pids+=($!)
  read -r -u 3 number
  export DISPLAY=":$number"
  w=${size%x*}; h=${size#*x}
  openbox >/dev/null 2>&1 & pids+=($!)
  sleep 1
  xterm -geometry 100x50+0+0 -fa Monospace -fs 9 -e sh -c 'ls -l /usr/include | head -80; sleep 600' & pids+=($!)
  xterm -geometry 90x30+$((w / 2))+0 -fs 10 -e sh -c 'cat /usr/include/zlib.h; sleep 600' & pids+=($!)
  display -geometry +$((w / 3))+$((h / 2)) logo: & pids+=($!)
  xterm -geometry 80x12+$((w / 2 + 40))+$((h * 2 / 3)) -bg navy -fg white -e sh -c 'dmesg 2>/dev/null | tail -20 || uname -a; ps -ef | head -20; sleep 600' & pids+=($!)
  sleep 4
  import -window root "$out/desktop-$size.png"
  echo "captured $out/desktop-$size.png"
  cleanup
  pids=()
done
