#!/usr/bin/env bash
# Measures the program side by side with a bare-Qt reference window (bench/reference.cpp, built here) and,
# optionally, a baseline build of the program: start-up to the window against a loopback HTTPS host that answers
# at once and after 300 ms, idle CPU over 60 s with nothing ticked and with six events ticked (3 runs), RSS and
# PSS, and instructions per second under callgrind. Prints a table of minimum, median and ratios.
#
#   scripts/bench.sh [--program PATH] [--baseline PATH] [--quick] [--out DIR] [--skip startup|idle|callgrind]...
#                    [--soak SECONDS]
#
#   --program PATH   the program to measure (default: build/tavrel-events)
#   --baseline PATH  another build of the program, measured in the same run (e.g. main before a change); it must
#                    have been built with the same document base address and version
#   --quick          short windows and single runs, for trying it
#   --out DIR        where the table, the figures and the callgrind dumps go (default: a new /tmp/tavrel-bench.*)
#   --soak SECONDS   also follow the RSS of each program, six events ticked, every 30 s for this long (soak.txt)
#
# Needs root (private network and mount namespaces), Xvfb, xev, xprop, valgrind, g++ and Qt's development files.
# Not a test: its figures depend on the machine and its load, so read the ratios of one run, not absolutes.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program="$root/build/tavrel-events"
baseline=""
quick=()
out=""
skips=()
while [ $# -gt 0 ]; do
    case $1 in
        --program) program=$(realpath "$2"); shift 2 ;;
        --baseline) baseline=$(realpath "$2"); shift 2 ;;
        --quick) quick=(--quick); shift ;;
        --out) out=$2; shift 2 ;;
        --skip) skips+=(--skip "$2"); shift 2 ;;
        --soak) skips+=(--soak "$2"); shift 2 ;;
        *) sed -n '2,17p' "$0" >&2; exit 2 ;;
    esac
done
[ -x "$program" ] || { echo "bench: $program is not a program; build it first" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "bench: needs root (network namespace)" >&2; exit 1; }

# The document base address the program was built with.
cache="$(dirname "$program")/CMakeCache.txt"
base_url=$(sed -n 's/^TAVREL_DOCUMENT_BASE_URL:STRING=//p' "$cache" 2>/dev/null || true)
base_url=${base_url:-https://tavrel-events.example.net/app}
# The version the build states, written beside the program: the main window's title and the served version.txt.
version=$(cat "$(dirname "$program")/program_version.txt" 2>/dev/null) \
    || { echo "bench: no program_version.txt beside $program; build it again" >&2; exit 1; }
read -r scheme host port path < <(python3 -c 'import sys, urllib.parse as u
s = u.urlsplit(sys.argv[1]); print(s.scheme, s.hostname, s.port or (443 if s.scheme == "https" else 80), s.path or "/")' "$base_url")

[ -n "$out" ] || out=$(mktemp -d /tmp/tavrel-bench.XXXXXX)
mkdir -p "$out"
scratch=$(mktemp -d /tmp/tavrel-bench-build.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# The reference window.
g++ -O2 -std=c++20 -fPIC $(pkg-config --cflags Qt6Widgets) "$root/bench/reference.cpp" -o "$scratch/reference" \
    $(pkg-config --libs Qt6Widgets)

# A throwaway CA trusted inside the namespace, and a certificate for the document host.
"$root/scripts/testenv/make_certs.sh" "$scratch/certs" "$host" > /dev/null

echo "bench: $program${baseline:+ against $baseline} and the reference; base address $base_url; results in $out"
echo "bench: load before the run: $(cut -d' ' -f1-3 /proc/loadavg)"
"$root/scripts/testenv/netns.sh" --private-x11 --certs "$scratch/certs/certs" --host "$host" -- \
    python3 "$root/bench/bench.py" --program "$program" --reference "$scratch/reference" \
    ${baseline:+--baseline "$baseline"} --base-url-scheme "$scheme" --base-url-port "$port" \
    --base-url-path "$path" --version "$version" --certs "$scratch/certs" --out "$out" "${quick[@]}" "${skips[@]}"
echo "bench: load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
