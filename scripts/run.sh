#!/usr/bin/env bash
# The demo: installs what is needed, builds, makes a demo classroom in a
# temporary home folder and starts the console on it, inside a private network
# namespace lab where 30 simulated StudentAgents announce themselves and are
# connected by auto-login (nothing reaches the machine's own network).
# The demo answers the start-up password itself (--password).
# With no $DISPLAY it runs the console on a virtual display (Xvfb), saves a
# screenshot of the main window, prints where it is and exits.
#
#   SEATS=n          seats in the demo classroom (default 30)
#   DEMO_HOME=dir    use this home folder instead of a temporary one
#   SCREEN=WxH       size of the virtual display (default 1024x768)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
scripts/build.sh

seats="${SEATS:-30}"
home="${DEMO_HOME:-$(mktemp -d /tmp/teacher-demo.XXXXXX)}"
scripts/make-demo-home.sh "$home" "$seats" 947
echo "demo home: $home"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo --preserve-env=DISPLAY,XAUTHORITY,TEACHER_LOCK_FILE,TEACHER_REPORT_SHOWN"
# The lab writes the demo teacher.ini (auto-login on) and runs the console in its namespace.
console=($SUDO tools/student-sim/demo-lab.sh -n "$seats" -i "$home" -- "$root/build/src/app/teacher" --home "$home" --password 947)
export TEACHER_LOCK_FILE="$home/console.lock"

if [ -n "${DISPLAY:-}" ]; then
  exec "${console[@]}"
fi

# No display: a virtual one, a window manager for the title bar, one screenshot.
pids=()
cleanup() { for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap cleanup EXIT
exec 3> "$home/display"
Xvfb -displayfd 3 -screen 0 "${SCREEN:-1024x768}x24" -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 200); do [ -s "$home/display" ] && break; sleep 0.1; done
[ -s "$home/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$home/display")"
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
  # Wait until the window manager owns the screen, so the window gets its frame.
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
fi
TEACHER_REPORT_SHOWN=1 "${console[@]}" > "$home/console.out" 2>"$home/console.err" &
lab_pid=$!
pids+=("$lab_pid")
for _ in $(seq 300); do grep -q TEACHER_SHOWN "$home/console.out" 2>/dev/null && break; sleep 0.1; done
grep -q TEACHER_SHOWN "$home/console.out" || { echo "the console did not start:" >&2; cat "$home/console.err" >&2; exit 1; }
sleep 3 # the agents announce once a second: let them log in, and the frame be drawn
shot="$root/build/console-demo.png"
import -window root "$shot"
echo "no display: the console ran on Xvfb $DISPLAY; screenshot of the main window: $shot"
# The lab removes its namespaces once the console has ended.
# (the lab script waits for its command, so end the console itself)
console_pid=$(pgrep -f "^$root/build/src/app/teacher --home $home" | head -n1 || true)
[ -n "$console_pid" ] && kill "$console_pid" 2>/dev/null || true
wait "$lab_pid" 2>/dev/null || true
