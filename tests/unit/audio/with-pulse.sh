#!/usr/bin/env bash
# Runs a program against a private, headless PulseAudio daemon that lives in a
# temporary folder and is killed (by its PID) on every exit. Two null sinks at
# 22050 Hz, 8-bit mono: "mic" (its monitor is the default source) and
# "speaker" (the default sink). PULSE_SERVER points the program at it and
# PULSE_DAEMON_PID names the daemon (a test may stop and continue it); the
# machine's own sound is never touched. Exit 77 (skipped) without pulseaudio.
set -u
command -v pulseaudio >/dev/null || { echo "with-pulse: no pulseaudio; skipped"; exit 77; }
dir=$(mktemp -d /tmp/teacher-pulse.XXXXXX)
pid=""
pacers=""
cleanup() {
    for p in $pacers; do
        kill "$p" 2>/dev/null
        wait "$p" 2>/dev/null
    done
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        kill -CONT "$pid" 2>/dev/null # a program may have left it stopped
        wait "$pid" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$dir/home" "$dir/run" "$dir/config"
export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/config"
printf 'autospawn = no\n' >"$dir/client.conf"
export PULSE_CLIENTCONFIG="$dir/client.conf"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr --log-level=error \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$dir/native" \
    -L "module-null-sink sink_name=mic rate=22050 format=u8 channels=1" \
    -L "module-null-sink sink_name=speaker rate=22050 format=u8 channels=1" \
    2>"$dir/daemon.log" &
pid=$!
export PULSE_SERVER="unix:$dir/native" PULSE_DAEMON_PID="$pid"
for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
if ! pactl set-default-sink speaker || ! pactl set-default-source mic.monitor; then
    echo "with-pulse: the daemon did not start:"
    cat "$dir/daemon.log"
    exit 1
fi
# A null sink nobody asks for a short latency renders 2 s ahead, and sees a
# new stream's shorter latency only at its next render: the first sound of a
# playback opened meanwhile would wait up to 2 s (a sound card does not). A
# reader on each monitor keeps both sinks rendering in 10 ms steps, as a
# sound card plays; wait until they do.
for sink in mic speaker; do
    parec -d "$sink.monitor" --latency-msec=10 >/dev/null 2>&1 &
    pacers="$pacers $!"
done
for _ in $(seq 60); do
    pactl list sinks | awk '/^\tLatency:/ { if ($2 > 100000) slow = 1 } END { exit slow }' && break
    sleep 0.1
done
"$@"
