#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (every library instrumented, ASan
# and UBSan) and runs each of them for SECONDS (default 60), all at once,
# one process per target. The working corpus grows in build-fuzz/corpus/,
# seeded from fuzz/corpus/; a finding lands in build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS]
# Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
build=build-fuzz

# The fuzzer runtime comes with clang's runtime package.
./scripts/install-deps.sh clang libclang-rt-14-dev

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" -DTRX_BUILD_FUZZERS=ON -DTRX_BUILD_TESTS=OFF \
    -DTRX_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=(trx-fuzz-line trx-fuzz-files trx-fuzz-images trx-fuzz-handover)
cmake --build "$build" --parallel "$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target "${targets[@]}"

# ASan holds freed memory back to catch its later use; at its default of
# 256 MB that quarantine, not the targets, is most of a run's memory and
# what made it creep. 64 MB still covers many inputs' worth of frees.
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1:quarantine_size_mb=64"
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1"

pids=()
for target in "${targets[@]}"; do
    name=${target#trx-fuzz-}
    corpus="$build/corpus/$name"
    findings="$build/findings/$name"
    mkdir -p "$corpus" "$findings"
    # A finding reproduces alone: build-fuzz/fuzz/<target> <file>.
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$corpus" "fuzz/corpus/$name" >"$build/$name.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    wait "${pids[$i]}" || status=1
done

printf '%-16s %12s %8s %10s %8s\n' target executions edges features findings
for target in "${targets[@]}"; do
    name=${target#trx-fuzz-}
    log="$build/$name.log"
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    features=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
    found=$(find "$build/findings/$name" -type f | wc -l)
    printf '%-16s %12s %8s %10s %8s\n' "$name" "${execs:-?}" "${edges:-?}" "${features:-?}" "$found"
done
if ((status != 0)); then
    echo "A target stopped on a fault: see $build/<target>.log and $build/findings/" >&2
fi
exit "$status"
