#!/usr/bin/env bash
# Installs the Debian 12 packages the console, its tests and its demo need.
# Quiet and quick when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang clang-format libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libx11-dev libxext-dev libxfixes-dev libxtst-dev libxi-dev libxcursor-dev
  zlib1g-dev libdeflate-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth openbox xcursor-themes xdotool x11-utils imagemagick xterm desktop-file-utils
  fonts-wqy-microhei fonts-arphic-ukai
  iproute2 util-linux procps
  python3-pyftpdlib
  # the online cinema: the film share, a guest client for the lab agents, the player and its codecs
  samba smbclient qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-tools
  libpulse-dev libgsm1-dev pulseaudio pulseaudio-utils sox
  # Wayland sessions: the screen through the ScreenCast portal and PipeWire; the lab's headless
  # desktop (sway, the wlr portal backend, WirePlumber, a native terminal, grim for reference pictures)
  libpipewire-0.3-dev libspa-0.2-dev qt6-base-dev
  sway xdg-desktop-portal xdg-desktop-portal-wlr pipewire pipewire-bin wireplumber dbus-bin grim foot
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
echo "Installing: ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
