#!/usr/bin/env bash
# Cross-compiles the Windows window-list backend and its self-test with MinGW-w64 (the CMake project tests/win32
# through cmake/mingw-w64-x86_64.cmake) and runs the self-test under Wine on a private virtual display, in a
# throwaway Wine prefix. Exits with the self-test's status.
# Usage: scripts/test-win32.sh [build folder]   (default build-win32/)
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
out="${1:-$root/build-win32}"
script_start=$(date +%s.%N)

elapsed() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }'; }

# Tools, installed when missing (as root, or through sudo).
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix wine64 xvfb openbox x11-utils)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    [ "$(id -u)" -eq 0 ] || SUDO="sudo"
    echo "test-win32: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
wine=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)"; do
    if [ -n "$candidate" ] && [ -x "$candidate" ]; then
        wine="$candidate"
        break
    fi
done
[ -n "$wine" ] || { echo "test-win32: no wine64 binary found" >&2; exit 1; }
wineserver="$(dirname "$wine")/wineserver"

# The toolchain file links statically, so the program needs no MinGW DLLs; its -posix compiler has std::thread.
build_start=$(date +%s.%N)
cmake -S "$root/tests/win32" -B "$out" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$out"
echo "test-win32: built $out/window_list_selftest.exe in $(elapsed "$build_start") s"

tmp="$(mktemp -d "${TMPDIR:-/tmp}/tavrel-win32.XXXXXX")"
xvfb_pid=""
wm_pid=""
cleanup() {
    # Only this script's own Wine server (its prefix's) and its own Xvfb.
    if [ -d "$tmp/prefix" ]; then
        WINEPREFIX="$tmp/prefix" timeout 30 "$wineserver" -k 2>/dev/null || true
        WINEPREFIX="$tmp/prefix" timeout 30 "$wineserver" -w 2>/dev/null || true
    fi
    if [ -n "$wm_pid" ]; then
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT

# A private display: Xvfb picks a free number and writes it to the file.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 1 300); do
    [ -s "$tmp/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$tmp/xvfb.log" >&2; echo "test-win32: Xvfb failed" >&2; exit 1; }
    sleep 0.1
done
[ -s "$tmp/display" ] || { echo "test-win32: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"

# Wine and openbox keep their files in the temp folder, not in the user's home; no Mono or Gecko install
# prompts, no menu entries.
mkdir -p "$tmp/home" "$tmp/run"
chmod 700 "$tmp/run"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run"
export WINEPREFIX="$tmp/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# A desktop has a window manager; without one Wine waits two seconds for every window it shows again.
openbox --sm-disable >"$tmp/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 1 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    kill -0 "$wm_pid" 2>/dev/null || { cat "$tmp/openbox.log" >&2; echo "test-win32: openbox failed" >&2; exit 1; }
    sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" || {
    echo "test-win32: the window manager did not start" >&2
    exit 1
}

prefix_start=$(date +%s.%N)
timeout 300 "$wine" wineboot --init >"$tmp/wineboot.log" 2>&1 || {
    cat "$tmp/wineboot.log" >&2
    echo "test-win32: creating the Wine prefix failed" >&2
    exit 1
}
timeout 120 "$wineserver" -w || true
echo "test-win32: Wine prefix created in $(elapsed "$prefix_start") s"

run_start=$(date +%s.%N)
status=0
timeout 300 "$wine" "$out/window_list_selftest.exe" || status=$?
echo "test-win32: self-test ran in $(elapsed "$run_start") s, status $status; whole script $(elapsed "$script_start") s"
exit "$status"
