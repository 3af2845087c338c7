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
    xvfb openbox trayer x11-utils x11-apps xdotool wmctrl imagemagick
    openssl ca-certificates python3 util-linux faketime libfaketime
    pulseaudio pulseaudio-utils sox valgrind tzdata locales iproute2 at-spi2-core dbus-daemon python3-pyatspi
    # desktop notifications: a notification server, the tools that record and make calls on the bus, and the
    # bindings the tests' own servers are written with
    dunst dbus-bin libglib2.0-bin python3-dbus python3-gi
    # the installed desktop entry and AppStream file are checked by their validators
    desktop-file-utils appstream
    # the Debian package: its tools, its check, and what it depends on and recommends beyond the above
    dpkg-dev file lintian qt6-wayland flite
    # the Windows window list: cross-compiler (posix threads) and Wine to run its self-test
    g++-mingw-w64-x86-64-posix wine64
    # Wayland desktops for the tests (tests/integration/desktops.py): sway with swaybar, waybar, weston, XWayland,
    # screenshots, a native Wayland terminal, Qt's Wayland platform, X access control (xhost) and the session
    # bus tools; the virtual pointer's build: wayland-client, wayland-scanner, and wlroots' virtual-pointer
    # protocol XML, which Debian ships only inside the Rust crate package librust-wayland-protocols-dev
    sway waybar weston xwayland grim foot qt6-wayland x11-xserver-utils python3-gi systemd
    libwayland-dev libwayland-bin wayland-protocols librust-wayland-protocols-dev
)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# The clock tests also run under a French and a German locale, when they are generated.
ensure_locales() {
    local wanted=() loc
    for loc in fr_FR.UTF-8 de_DE.UTF-8; do
        locale -a 2>/dev/null | grep -qix "${loc/UTF-8/utf8}" || wanted+=("$loc")
    done
    [ ${#wanted[@]} -eq 0 ] && return 0
    for loc in "${wanted[@]}"; do
        $SUDO sed -i "s/^# *${loc} UTF-8/${loc} UTF-8/" /etc/locale.gen
    done
    $SUDO locale-gen >/dev/null
}

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    ensure_locales
    exit 0
fi

export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
ensure_locales
