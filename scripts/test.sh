#!/usr/bin/env bash
# Installs what is needed, builds, checks formatting, runs a short fuzz pass
# and then every test. All tests run inside a private network namespace, so
# nothing they broadcast or multicast can reach a real network.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
scripts/check-format.sh
scripts/fuzz.sh
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO unshare --net -- sh -c 'ip link set lo up && ip route add default dev lo && \
  ctest --test-dir build --output-on-failure -j2 --timeout 600'
