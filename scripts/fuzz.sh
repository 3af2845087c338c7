#!/usr/bin/env bash
# Builds the document readers' libFuzzer binaries with clang (AddressSanitizer and UndefinedBehaviorSanitizer)
# in build-fuzz/ and runs each for the given number of seconds (default 60), starting from its seed inputs in
# tests/fuzz/corpus/<name>/ (with the dictionary tests/fuzz/fuzz_<name>.dict when there is one). New inputs
# go to build-fuzz/corpus/<name>/, failing inputs to build-fuzz/findings/.
# Usage: scripts/fuzz.sh [seconds] [name...]   Run scripts/install-deps.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
case "$seconds" in ''|*[!0-9]*) echo "fuzz: seconds must be a whole number" >&2; exit 2 ;; esac

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
missing=()
for p in clang-14 libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ $# -gt 0 ]; then
    names=("$@")
else
    names=()
    for source in tests/fuzz/fuzz_*.cpp; do
        name="$(basename "$source" .cpp)"
        names+=("${name#fuzz_}")
    done
fi

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DTAVREL_FUZZ=ON >/dev/null
targets=()
for name in "${names[@]}"; do targets+=("fuzz_$name"); done
cmake --build build-fuzz --target "${targets[@]}" --parallel 2

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
mkdir -p build-fuzz/findings
status=0
for name in "${names[@]}"; do
    work="build-fuzz/corpus/$name"
    mkdir -p "$work"
    dict=()
    [ -f "tests/fuzz/fuzz_$name.dict" ] && dict=(-dict="tests/fuzz/fuzz_$name.dict")
    echo "== fuzz_$name: $seconds s"
    # -max_len reaches long plain values (tens of thousands of digits); -rss_limit_mb and -timeout make
    # runaway memory and hangs findings too.
    if ! build-fuzz/tests/fuzz/fuzz_"$name" "$work" "tests/fuzz/corpus/$name" \
        "${dict[@]}" -max_total_time="$seconds" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="build-fuzz/findings/${name}-" -print_final_stats=1 2>"build-fuzz/fuzz_$name.log"; then
        status=1
        echo "fuzz_$name: FINDING, see build-fuzz/fuzz_$name.log and build-fuzz/findings/"
    fi
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+ +DONE" "build-fuzz/fuzz_$name.log" || true
done
exit $status
