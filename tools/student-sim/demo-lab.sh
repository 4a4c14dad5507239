#!/usr/bin/env bash
# Demo classroom in a private namespace lab: N simulated agents that log in by
# themselves, and a command (the console) run in the console's namespace.
#
#   demo-lab.sh [-n N] [-i DIR] [-s STUDENT_SIM] -- COMMAND [ARGS...]
#
#   -n N    number of agents (default 30, at most 100)
#   -i DIR  write a fresh demo teacher.ini into DIR (N seats PC01.., dynamic
#           addresses, auto-login on); the console is expected to read it there
#   -s PATH the student-sim program (default: build/tools/student-sim/student-sim)
#
# The agents are controlled through the FIFO printed at start (one command a
# line, see docs/student-sim.md); their answers go to the log printed beside it.
# Everything is removed when the command ends or the script is interrupted.
# Needs root (network namespaces).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
count=30
inidir=""
sim="$root/build/tools/student-sim/student-sim"
while getopts "n:i:s:" opt; do
    case "$opt" in
    n) count="$OPTARG" ;;
    i) inidir="$OPTARG" ;;
    s) sim="$OPTARG" ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ "${1:-}" = "--" ] && shift
[ $# -ge 1 ] || { echo "usage: $0 [-n N] [-i DIR] [-s STUDENT_SIM] -- COMMAND [ARGS...]" >&2; exit 2; }
[ "$count" -ge 1 ] && [ "$count" -le 100 ] || { echo "demo-lab: -n must be 1..100" >&2; exit 2; }
[ -x "$sim" ] || { echo "demo-lab: no student-sim at $sim (build it first)" >&2; exit 2; }

. "$root/tests/lab/lab-netns.sh"
work="$(mktemp -d /tmp/demo-lab.XXXXXX)"
sim_pid=""
cleanup() {
    set +e
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null
        wait "$sim_pid" 2>/dev/null
    fi
    lab_down
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
lab_up "demo$$" "$count" || { echo "demo-lab: cannot create network namespaces (need root)" >&2; exit 1; }

width=2
[ "$count" -gt 99 ] && width=3
if [ -n "$inidir" ]; then
    mkdir -p "$inidir"
    {
        printf '[CLASS]\r\nSchool_name=演示学校\r\nClass_name=演示班\r\nIP=1\r\nautologin=1\r\nstudent_count=%d\r\n' "$count"
        printf '[STUDENT]\r\n'
        for i in $(seq 1 "$count"); do
            printf "computer%d=PC%0${width}d\r\nstudent%d=学生%d\r\n" "$i" "$i" "$i" "$i"
        done
    } | iconv -f UTF-8 -t GBK >"$inidir/teacher.ini"
    echo "demo-lab: wrote $inidir/teacher.ini ($count seats, auto-login on)"
fi

mkfifo "$work/control"
exec 3<>"$work/control" # held open so the simulator never sees the end of its input
ip netns exec "$LAB_A" "$sim" --count "$count" --first-ip "$LAB_AGENT_FIRST_IP" --announce --announce-ms 1000 \
    <"$work/control" >"$work/sim.log" 2>&1 &
sim_pid=$!
echo "demo-lab: $count agents from $LAB_AGENT_FIRST_IP; control: $work/control, answers: $work/sim.log"
ip netns exec "$LAB_C" "$@"
