#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need. Safe to run again.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-speech-dev qt6-declarative-dev
    nlohmann-json3-dev libyaml-cpp-dev libxcb1-dev libxcb-ewmh-dev
    # run time: platform plugins, speech, browser launcher
    qt6-qpa-plugins qt6-speech-speechd-plugin qt6-speech-flite-plugin
    speech-dispatcher speech-dispatcher-espeak-ng espeak-ng xdg-utils
    # tests and the demo: virtual display, window manager, X tools, HTTPS on loopback, faked clock
    xvfb openbox x11-utils x11-apps xdotool wmctrl imagemagick
    openssl ca-certificates python3 util-linux faketime libfaketime
    pulseaudio pulseaudio-utils sox valgrind tzdata locales at-spi2-core dbus-daemon python3-pyatspi
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
