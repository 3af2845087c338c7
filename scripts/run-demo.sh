#!/usr/bin/env bash
# Builds the program against a local copy of its remote documents and runs it.
#
# The sample documents (samples/) are served over plain HTTP on a free loopback port, version.txt with the
# version of the build, and the program is built into build-demo/ with that address as its document base. It runs
# in build-demo/run/ (where it keeps config.txt and error.log). With a display ($DISPLAY set) the program runs
# until its window is closed. Without one it runs on a virtual display: once its window is up, a screenshot is
# saved to build-demo/screenshot.png and the window is closed. Everything started here is stopped on the way out.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-demo"
mkdir -p "$build/run"
scratch=$(mktemp -d /tmp/tavrel-demo.XXXXXX)

pids=()  # started here, stopped in reverse order on exit
stop_all() {
    local i pid
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        pid=${pids[i]}
        kill "$pid" 2>/dev/null || continue
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap stop_all EXIT
trap 'exit 130' INT TERM

# running PID: the process exists and has not ended (an ended child stays a zombie until it is waited for).
running() {
    local state
    state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
    [[ $state != Z* ]]
}

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds; fails after SECONDS.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.1
    done
}

# 1. The document server, on a port the system picks; it reports the port once it listens. It serves a copy of
# samples/, whose version.txt is written once the build has said its version.
cp -r "$root/samples" "$scratch/docs"
python3 "$root/scripts/testenv/serve.py" --dir "$scratch/docs" --host 127.0.0.1 --port 0 \
    > "$scratch/port" 2> "$scratch/server.err" &
pids+=($!)
server_pid=$!
if ! wait_for 15 test -s "$scratch/port"; then
    echo "run-demo: the document server did not start:" >&2
    cat "$scratch/server.err" >&2
    exit 1
fi
port=$(head -n 1 "$scratch/port")
base="http://127.0.0.1:$port"
echo "run-demo: serving samples/ at $base"

# 2. Build with that base address (a changed port reconfigures).
cmake -S "$root" -B "$build" -G Ninja -DTAVREL_DOCUMENT_BASE_URL="$base" -DTAVREL_BUILD_TESTS=OFF > "$scratch/configure.log" \
    || { cat "$scratch/configure.log" >&2; exit 1; }
cmake --build "$build" --target tavrel-events
program="$build/tavrel-events"
running "$server_pid" || { echo "run-demo: the document server stopped" >&2; exit 1; }
# The version the build states, written beside the program; the served version.txt matches it.
version=$(cat "$build/program_version.txt")
printf '%s\n' "$version" > "$scratch/docs/version.txt"
title="Tavrel Events v$version"

# 3. Run.
cd "$build/run"
if [ -n "${DISPLAY:-}" ]; then
    status=0
    "$program" || status=$?
    exit "$status"
fi

# No display: a virtual one with a window manager.
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3> "$scratch/display" 2> "$scratch/xvfb.err" &
pids+=($!)
wait_for 15 test -s "$scratch/display" || { echo "run-demo: Xvfb did not start" >&2; cat "$scratch/xvfb.err" >&2; exit 1; }
export DISPLAY=":$(head -n 1 "$scratch/display")"
openbox --sm-disable > /dev/null 2>&1 &
pids+=($!)
wait_for 15 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' \
    || { echo "run-demo: openbox did not start" >&2; exit 1; }

"$program" > "$scratch/program.out" 2> "$scratch/program.err" &
program_pid=$!
pids+=($program_pid)

find_window() {
    wmctrl -l 2>/dev/null | awk -v t="$title" '{ id = $1; $1 = $2 = $3 = ""; sub(/^ +/, ""); if ($0 == t) print id }' \
        | head -n 1
}
window_up() {
    running "$program_pid" || return 0  # ended: stop waiting
    wid=$(find_window)
    [ -n "$wid" ]
}
wid=""
# Start-up fetches four documents, each with a 10-second time-out.
wait_for 60 window_up || true
if [ -z "$wid" ]; then
    echo "run-demo: the window \"$title\" did not appear." >&2
    echo "--- program output:" >&2
    cat "$scratch/program.out" "$scratch/program.err" >&2
    [ -f error.log ] && { echo "--- $build/run/error.log:" >&2; tail -n 20 error.log >&2; }
    exit 1
fi

sleep 3  # let the clocks tick a few times before the picture
xwd -silent -id "$wid" | /usr/bin/convert xwd:- "$build/screenshot.png"
echo "run-demo: screenshot saved to $build/screenshot.png"

wmctrl -i -c "$wid"
status=0
program_ended() { ! running "$program_pid"; }
if wait_for 20 program_ended; then
    wait "$program_pid" || status=$?
else
    echo "run-demo: the program did not end after its window was closed" >&2
    status=1
fi
cat "$scratch/program.out"
exit "$status"
