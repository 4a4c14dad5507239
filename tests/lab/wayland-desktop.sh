#!/usr/bin/env bash
# A private headless Wayland desktop for lab tests, run as an unprivileged
# user (sway refuses root): sway on its headless backend, PipeWire and
# WirePlumber, xdg-desktop-portal with the wlr backend choosing HEADLESS-1
# without asking, all on a private D-Bus session and runtime folder.
#   wayland-desktop.sh up DIR WIDTHxHEIGHT   exit 77 with a reason when it cannot run here
#   wayland-desktop.sh down DIR              stops every process by its PID, removes the user
#   wayland-desktop.sh portal DIR accept|refuse   restarts the wlr backend (the share ends)
#   wayland-desktop.sh stop-pipewire DIR     ends PipeWire under a running share
#   wayland-desktop.sh resize DIR WxH        gives the monitor another size
# LAB_XDPW_PRELOAD: a library loaded into the wlr backend (the lab's shim
# that lets it share a software-rendered screen).
# After "up", DIR/env holds the variables a client of the desktop needs
# (WAYLAND_DISPLAY, XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, XDG_SESSION_TYPE,
# LAB_USER) and DIR/pids the PIDs to stop.
set -u
cmd="$1"
dir="$2"

skip() {
    echo "wayland-desktop: $*; skipped"
    exit 77
}

down() {
    if [ -f "$dir/pids" ]; then
        # Newest first: clients before the bus they talk to.
        for pid in $(tac "$dir/pids"); do kill "$pid" 2>/dev/null; done
        for _ in $(seq 50); do
            alive=0
            for pid in $(cat "$dir/pids"); do kill -0 "$pid" 2>/dev/null && alive=1; done
            [ $alive -eq 0 ] && break
            sleep 0.1
        done
        for pid in $(cat "$dir/pids"); do kill -KILL "$pid" 2>/dev/null; done
        rm -f "$dir/pids"
    fi
    if [ -f "$dir/user" ]; then
        user=$(cat "$dir/user")
        # Services the bus started on demand run as the desktop's own user,
        # which exists only for this run: every process of it is ours.
        for _ in $(seq 50); do
            pids=$(ps -u "$user" -o pid= 2>/dev/null)
            [ -z "$pids" ] && break
            for pid in $pids; do kill "$pid" 2>/dev/null; done
            sleep 0.1
        done
        for pid in $(ps -u "$user" -o pid= 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
        userdel "$user" 2>/dev/null
        rm -f "$dir/user"
    fi
}

fail() {
    echo "wayland-desktop: $*"
    for log in "$dir"/*.log; do echo "---- $log"; tail -n 5 "$log"; done
    down
    exit 1
}

# Waits until the wlr backend owns its bus name, so the portal never starts
# a stock backend of its own on demand.
wait_backend() {
    for _ in $(seq 100); do
        if setpriv --reuid "$user" --regid "$user" --clear-groups env -i DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus" \
            dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.impl.portal.desktop.wlr 2>/dev/null |
            grep -q "boolean true"; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

if [ "$cmd" = down ]; then
    down
    exit 0
fi

# stop-pipewire DIR: ends the sound and video server under a running share.
if [ "$cmd" = stop-pipewire ]; then
    kill "$(cat "$dir/pipewire.pid")"
    exit $?
fi

# resize DIR WxH: gives the monitor another size.
if [ "$cmd" = resize ]; then
    user=$(cat "$dir/user")
    sock=$(ls "$dir"/run/sway-ipc.*.sock | head -1)
    setpriv --reuid "$user" --regid "$user" --clear-groups env -i SWAYSOCK="$sock" \
        swaymsg output HEADLESS-1 resolution "$3" >/dev/null
    exit $?
fi

# portal DIR accept|refuse: restarts the portal's wlr backend, choosing the
# output by itself or refusing every share (its chooser fails).
if [ "$cmd" = portal ]; then
    user=$(cat "$dir/user")
    run="$dir/run"
    . "$dir/env"
    if [ -f "$dir/xdpw.pid" ]; then
        old=$(cat "$dir/xdpw.pid")
        kill "$old" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$old" 2>/dev/null || break; sleep 0.1; done
    fi
    conf="$dir/config/xdg-desktop-portal-wlr/config"
    if [ "$3" = refuse ]; then
        printf '[screencast]\noutput_name=HEADLESS-1\nchooser_type=simple\nchooser_cmd=/bin/false\n' >"$conf"
    else
        printf '[screencast]\noutput_name=HEADLESS-1\nchooser_type=none\nmax_fps=30\n' >"$conf"
    fi
    setpriv --reuid "$user" --regid "$user" --clear-groups env -i PATH=/usr/bin:/bin HOME="$dir" \
        XDG_RUNTIME_DIR="$run" XDG_CONFIG_HOME="$dir/config" XDG_CURRENT_DESKTOP=sway \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus" WAYLAND_DISPLAY="$WAYLAND_DISPLAY" \
        LD_PRELOAD="${LAB_XDPW_PRELOAD:-}" /usr/libexec/xdg-desktop-portal-wlr -r -c "$conf" >>"$dir/xdpw.log" 2>&1 &
    echo $! >>"$dir/pids"
    echo $! >"$dir/xdpw.pid"
    wait_backend || { echo "wayland-desktop: the wlr backend did not come back"; exit 1; }
    exit 0
fi

size="${3:-1024x768}"
[ "$(id -u)" -eq 0 ] || skip "needs root to make the desktop's user"
for p in sway grim foot pipewire wireplumber dbus-daemon /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-wlr; do
    command -v "$p" >/dev/null 2>&1 || skip "$p is not installed (scripts/install-deps.sh)"
done

user="twl$$"
useradd --system --user-group --no-create-home --home-dir "$dir" --shell /usr/sbin/nologin "$user" 2>/dev/null ||
    skip "cannot create a user here"
echo "$user" >"$dir/user"
chown "$user" "$dir"
run="$dir/run"
mkdir -p "$run" "$dir/config/sway" "$dir/config/xdg-desktop-portal-wlr"
chmod 700 "$run"
cat >"$dir/config/sway/config" <<CONF
output HEADLESS-1 resolution $size position 0 0 background #204060 solid_color
default_border none
xwayland disable
seat * hide_cursor 0
CONF
cat >"$dir/config/xdg-desktop-portal-wlr/config" <<CONF
[screencast]
output_name=HEADLESS-1
chooser_type=none
max_fps=30
CONF
chown -R "$user" "$dir/config" "$run"

# The bus first, with its own address in the private runtime folder.
# Run in the background as "as_user_exec ... &": the exec makes $! the
# program's own PID.
as_user_exec() {
    exec setpriv --reuid "$user" --regid "$user" --clear-groups env -i PATH=/usr/bin:/bin HOME="$dir" XDG_RUNTIME_DIR="$run" \
        XDG_CONFIG_HOME="$dir/config" XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "$@"
}
as_user() {
    setpriv --reuid "$user" --regid "$user" --clear-groups env -i PATH=/usr/bin:/bin HOME="$dir" XDG_RUNTIME_DIR="$run" \
        XDG_CONFIG_HOME="$dir/config" XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus" \
        WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "$@"
}
as_user_exec dbus-daemon --session --nofork --nopidfile --address="unix:path=$run/bus" >"$dir/dbus.log" 2>&1 &
echo $! >>"$dir/pids"
for _ in $(seq 100); do [ -S "$run/bus" ] && break; sleep 0.05; done
[ -S "$run/bus" ] || fail "the session bus did not start"
as_user_exec pipewire >"$dir/pipewire.log" 2>&1 &
echo $! >>"$dir/pids"
echo $! >"$dir/pipewire.pid"
for _ in $(seq 100); do [ -S "$run/pipewire-0" ] && break; sleep 0.05; done
as_user_exec wireplumber >"$dir/wireplumber.log" 2>&1 &
echo $! >>"$dir/pids"
# sway names its socket itself.
as_user_exec sway -c "$dir/config/sway/config" >"$dir/sway.log" 2>&1 &
echo $! >>"$dir/pids"
display=""
for _ in $(seq 200); do
    display=$(cd "$run" && ls wayland-* 2>/dev/null | grep -v '\.lock$' | head -1)
    [ -n "$display" ] && break
    sleep 0.05
done
[ -n "$display" ] || fail "sway did not start"
as_user_exec env WAYLAND_DISPLAY="$display" LD_PRELOAD="${LAB_XDPW_PRELOAD:-}" /usr/libexec/xdg-desktop-portal-wlr -l "${LAB_XDPW_LOG:-INFO}" -r -c "$dir/config/xdg-desktop-portal-wlr/config" \
    >"$dir/xdpw.log" 2>&1 &
echo $! >>"$dir/pids"
echo $! >"$dir/xdpw.pid"
wait_backend || fail "the wlr backend did not start"
# The portal itself is started by the bus on the first call.
cat >"$dir/env" <<ENV
WAYLAND_DISPLAY=$display
XDG_RUNTIME_DIR=$run
DBUS_SESSION_BUS_ADDRESS=unix:path=$run/bus
XDG_SESSION_TYPE=wayland
XDG_CURRENT_DESKTOP=sway
XDG_CONFIG_HOME=$dir/config
HOME=$dir
LAB_USER=$user
ENV
# Ready once the portal answers on the bus.
for _ in $(seq 200); do
    if as_user dbus-send --session --print-reply --dest=org.freedesktop.portal.Desktop /org/freedesktop/portal/desktop \
        org.freedesktop.DBus.Properties.Get string:org.freedesktop.portal.ScreenCast string:version >/dev/null 2>&1; then
        exit 0
    fi
    sleep 0.1
done
fail "the ScreenCast portal did not come up"
