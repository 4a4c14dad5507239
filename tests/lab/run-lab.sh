#!/usr/bin/env bash
# Runs one lab program in a fresh namespace lab: run-lab.sh AGENTS PROGRAM [ARGS...]
# The program runs in the console's namespace with LAB_AGENT_NS,
# LAB_AGENT_FIRST_IP and LAB_CONSOLE_IP set. The namespaces carry this PID,
# so labs run in parallel, and they are removed on every exit path.
# Exit 77 (skipped) when namespaces cannot be made here.
set -u
. "$(dirname "$0")/lab-netns.sh"
agents="$1"
shift
trap lab_down EXIT
trap 'exit 130' INT TERM
if ! lab_up "tl$$" "$agents" 2>/dev/null; then
    echo "run-lab: cannot create network namespaces here (need root); skipped"
    exit 77
fi
LAB_AGENT_NS="$LAB_A" ip netns exec "$LAB_C" "$@"
