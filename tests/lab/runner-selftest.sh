#!/usr/bin/env bash
# The lab runner itself: the program runs in the console's namespace, its exit
# status comes back, and both namespaces are gone afterwards, also when the
# program fails or is killed.
set -u
here="$(dirname "$0")"
fail() { echo "runner-selftest: $*"; exit 1; }
for case in "exit 0:0" "exit 3:3" "kill -TERM \$\$:143"; do
    body="${case%:*}"
    want="${case##*:}"
    out="$("$here/run-lab.sh" 2 sh -c "echo \"\$LAB_C \$LAB_A\"; ip -4 addr show eth0 | grep -q 10.77.0.1 || exit 9; $body")"
    rc=$?
    [ "$rc" -eq 77 ] && { echo "skipped: no namespaces here"; exit 77; }
    [ "$rc" -eq "$want" ] || fail "'$body' gave $rc, wanted $want"
    read -r c a <<<"$out"
    [ -n "$c" ] && [ -n "$a" ] || fail "no namespace names printed"
    ip netns list | grep -qwE "$c|$a" && fail "namespaces $c $a left behind after '$body'"
done
echo "runner-selftest: ok"
