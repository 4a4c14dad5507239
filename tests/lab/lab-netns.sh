# Network-namespace lab: a console host and an agents' host joined by a veth
# pair, each with a default route on it, so the console's broadcasts reach the
# agents and the agents' multicast announcements reach the console.
# Nothing is created in the calling namespace. Source this file, then:
#   lab_up NAME COUNT   creates NAMEc (console, 10.77.0.1) and NAMEa (agents,
#                       10.77.1.1 .. 10.77.1.COUNT); sets LAB_C, LAB_A,
#                       LAB_CONSOLE_IP, LAB_AGENT_FIRST_IP
#   lab_down            deletes both namespaces (safe to call twice)
# Needs root (or a user namespace with CAP_NET_ADMIN and CAP_SYS_ADMIN).

lab_up() {
    LAB_C="${1}c"
    LAB_A="${1}a"
    LAB_CONSOLE_IP=10.77.0.1
    LAB_AGENT_FIRST_IP=10.77.1.1
    local count="${2:-30}"
    ip netns add "$LAB_C" || return 1
    ip netns add "$LAB_A" || return 1
    ip -n "$LAB_C" link add eth0 type veth peer name eth0 netns "$LAB_A" || return 1
    ip -n "$LAB_C" link set lo up && ip -n "$LAB_A" link set lo up || return 1
    ip -n "$LAB_C" addr add "$LAB_CONSOLE_IP/16" dev eth0 || return 1
    local i=1
    {
        while [ "$i" -le "$count" ]; do
            echo "addr add 10.77.$((1 + (i - 1) / 250)).$((1 + (i - 1) % 250))/16 dev eth0"
            i=$((i + 1))
        done
    } | ip -n "$LAB_A" -batch - || return 1
    ip -n "$LAB_C" link set eth0 up && ip -n "$LAB_A" link set eth0 up || return 1
    # The default routes carry 255.255.255.255 and the 224/4 groups over the veth.
    ip -n "$LAB_C" route add default dev eth0 && ip -n "$LAB_A" route add default dev eth0 || return 1
    export LAB_C LAB_A LAB_CONSOLE_IP LAB_AGENT_FIRST_IP
}

lab_down() {
    [ -n "${LAB_C:-}" ] && ip netns del "$LAB_C" 2>/dev/null
    [ -n "${LAB_A:-}" ] && ip netns del "$LAB_A" 2>/dev/null
    return 0
}
