#!/usr/bin/env bash
# Runs PROGRAM [ARGS...] in a private namespace shaped like a lab LAN without
# a gateway: a veth pair (v0 10.9.0.1/24, v1 up) and no default route, so
# broadcasts and multicasts have no route to follow. The namespace ends with
# the program. Exit 77 (skipped) when a namespace cannot be made here.
set -u
if ! unshare --net -- true 2>/dev/null; then
    echo "no-gateway: cannot create a network namespace here (need root); skipped"
    exit 77
fi
exec unshare --net -- sh -c '
    ip link set lo up &&
    ip link add v0 type veth peer name v1 &&
    ip addr add 10.9.0.1/24 dev v0 &&
    ip link set v0 up && ip link set v1 up || exit 77
    LAB_NO_GATEWAY=1 exec "$@"' no-gateway "$@"
