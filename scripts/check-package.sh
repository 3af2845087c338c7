#!/usr/bin/env bash
# Checks the Debian package as a player gets it. Needs root: it installs the package into this machine and purges
# it again, so it refuses to run where tavrel-events is installed already.
#
#   scripts/check-package.sh [PACKAGE]    (default: the one build-package/ holds, made by scripts/package.sh)
#
# 1. lintian reports no error and no warning;
# 2. apt-get installs it with what it depends on;
# 3. the installed program, started as its desktop entry says in a fresh HOME under Xvfb and openbox, shows its
#    window and keeps its files in ~/.config/tavrel-events (tests/package/test_installed_package.py);
# 4. apt-get purge leaves none of the files the package installed.
# The package is purged however the check ends.
set -euo pipefail
cd "$(dirname "$0")/.."
export DEBIAN_FRONTEND=noninteractive

if [ $# -gt 0 ]; then
    package=$1
else
    shopt -s nullglob
    found=(build-package/tavrel-events_*.deb)
    if [ ${#found[@]} -ne 1 ]; then
        echo "check-package: expected one package in build-package/, found ${#found[@]}" >&2
        exit 1
    fi
    package=${found[0]}
fi
package=$(realpath "$package")
name=$(dpkg-deb -f "$package" Package)
version=$(dpkg-deb -f "$package" Version)
if dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null | grep -qv '^not-installed$'; then
    echo "check-package: $name is installed on this machine already; not touching it" >&2
    exit 1
fi

step() { echo "check-package: $1"; }

step "lintian"
lintian --fail-on error,warning --info "$package"

files=$(mktemp)
installed=0
purge() {
    if [ $installed -eq 1 ]; then
        apt-get purge -y -q "$name" > /dev/null || echo "check-package: apt-get purge failed" >&2
    fi
    rm -f "$files"
}
trap purge EXIT
trap 'exit 130' INT TERM HUP

step "apt-get install $package"
installed=1
apt-get install -y -q "$package"
dpkg-query -L "$name" > "$files"

step "the installed program, started from its desktop entry"
python3 tests/package/test_installed_package.py --version "$version" -v

step "apt-get purge $name"
installed=0
apt-get purge -y -q "$name"
if dpkg-query -W -f='${db:Status-Status}' "$name" 2>/dev/null | grep -qv '^not-installed$'; then
    echo "check-package: $name is still known to dpkg after the purge" >&2
    exit 1
fi
# Every file and link of the package is gone; a folder may stay only while another package still owns it.
left=()
while IFS= read -r path; do
    [ "$path" = "/." ] && continue
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        dpkg-query -S "$path" > /dev/null 2>&1 || left+=("$path")
    elif [ -e "$path" ] || [ -L "$path" ]; then
        left+=("$path")
    fi
done < "$files"
if [ ${#left[@]} -gt 0 ]; then
    echo "check-package: left behind after the purge:" >&2
    printf '  %s\n' "${left[@]}" >&2
    exit 1
fi
step "$(wc -l < "$files") paths installed, none left after the purge"
