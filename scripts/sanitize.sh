#!/usr/bin/env bash
# Builds the suite with a sanitizer and runs it:
#   scripts/sanitize.sh thread            (default)
#   scripts/sanitize.sh address,undefined
# TRX_JOBS caps the parallel build and test jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."

kind=${1:-thread}
jobs=${TRX_JOBS:-$(nproc)}
build="build-${kind//,/-}"
export TSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/tsan.supp second_deadlock_stack=1 halt_on_error=1"
# Leaks are reported; the suppressions name only what libraries allocate
# once per process and keep.
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S . -B "$build" "${generator[@]}" -DTRX_SANITIZE="$kind" -DTRX_BUILD_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" --parallel "$jobs"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 600

