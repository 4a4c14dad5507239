#!/usr/bin/env bash
# One-time set-up of the teacher's machine for the online cinema's film share:
# guests may read user shares, USER may make them, smbd runs. Changes the
# machine's Samba configuration: run it by hand as root, never from tests.
#   sudo scripts/setup-film-share.sh USER
set -euo pipefail
user="${1:?usage: setup-film-share.sh USER}"
conf=/etc/samba/smb.conf
[ -f "$conf" ] || { echo "no $conf: install samba first (scripts/install-deps.sh)" >&2; exit 1; }
if ! grep -Eq '^[[:space:]]*map to guest[[:space:]]*=' "$conf"; then
    # Right after the [global] line, so it belongs to that section.
    sed -i '0,/^\[global\]/s//[global]\n   map to guest = Bad User/' "$conf"
    echo "added 'map to guest = Bad User' to [global] of $conf"
fi
if [ "$user" != root ]; then
    usermod -aG sambashare "$user"
    echo "$user is in group sambashare (log in again for it to count)"
fi
if command -v systemctl >/dev/null 2>&1 && [ -d /run/systemd/system ]; then
    systemctl enable --now smbd
else
    pgrep -x smbd >/dev/null || smbd -D
fi
testparm -s "$conf" >/dev/null && echo "film share ready"
