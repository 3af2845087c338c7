#!/usr/bin/env bash
# Builds the unit tests, the widget tests and the fuzz targets' seed replays with g++ under AddressSanitizer
# and UndefinedBehaviorSanitizer in build-asan/, and runs them (not the integration tests); then the tests whose
# code runs on several threads (announcers, the message queue, the speech worker, the notifier) under
# ThreadSanitizer in build-tsan/. Fails on any failing test and on any sanitizer report. Run scripts/install-deps.sh first.
#
#   scripts/test-sanitizers.sh [--build-only | --run-only]
#
# --build-only builds both trees and runs nothing (CI builds them at low priority while the integration tests run);
# --run-only runs the tests of trees built before.
set -euo pipefail
cd "$(dirname "$0")/.."

build=1
run=1
case ${1:-} in
    --build-only) run=0 ;;
    --run-only) build=0 ;;
    "") ;;
    *) sed -n '2,10p' "$0" >&2; exit 2 ;;
esac

jobs="${JOBS:-$(nproc)}"
thread_tests=(unit_test_announcers gui_test_speech_worker gui_test_tray_mode_refresh_and_close gui_test_notifier)
# -O1, as the sanitizers' own documentation advises, and line tables only (-g1), which is all a report's stack
# needs: the trees build in half the time of -O2 -g.
flags=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
if [ $build -eq 1 ]; then
    cmake -S . -B build-asan "${flags[@]}" -DTAVREL_SANITIZE=ON >/dev/null
    targets=()
    for source in tests/unit/test_*.cpp; do targets+=("unit_$(basename "$source" .cpp)"); done
    for source in tests/gui/test_*.cpp; do targets+=("gui_$(basename "$source" .cpp)"); done
    for source in tests/fuzz/fuzz_*.cpp; do name="$(basename "$source" .cpp)"; targets+=("replay_${name#fuzz_}"); done
    # Programs the tests run (the settings-file helper) are built too.
    targets+=(config_file_helper)
    cmake --build build-asan --target "${targets[@]}" --parallel "$jobs"
    cmake -S . -B build-tsan "${flags[@]}" -DTAVREL_TSAN=ON >/dev/null
    cmake --build build-tsan --target "${thread_tests[@]}" --parallel "$jobs"
fi
[ $run -eq 1 ] || exit 0

# Reports are written to files as well as ending the process, so that none can pass unseen.
reports="$PWD/build-asan/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:log_path=$reports/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/ubsan"

status=0
(cd build-asan && ctest --output-on-failure --parallel "$jobs" --timeout 900 -E integration_) || status=1

# ThreadSanitizer: the tests that run announcers, the queue and the speech worker on threads of their own.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp:log_path=$reports/tsan"
for test in "${thread_tests[@]}"; do
    (cd build-tsan && QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 "tests/$test") >/dev/null || {
        echo "test-sanitizers: $test failed under ThreadSanitizer"
        status=1
    }
done

if compgen -G "$reports/*" >/dev/null; then
    echo "test-sanitizers: sanitizer reports:"
    for report in "$reports"/*; do
        echo "--- $report"
        cat "$report"
    done
    status=1
fi
[ $status -eq 0 ] && echo "test-sanitizers: all tests passed, no sanitizer reports"
exit $status
