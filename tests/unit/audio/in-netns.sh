#!/usr/bin/env bash
# Runs a test program in a private network namespace with only lo (a default
# route on it carries 255.255.255.255), so nothing it sends leaves the box.
# Exit 77 (skipped) when no namespace can be made here.
if ! unshare --net -- true 2>/dev/null; then
    echo "in-netns: cannot create a network namespace here; skipped"
    exit 77
fi
exec unshare --net -- sh -c 'ip link set lo up && ip route add default dev lo && exec "$@"' sh "$@"
