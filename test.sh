#!/usr/bin/env bash
# Installs what is missing, builds everything from scratch in build-test/ and
# runs every test; a warning in our own code fails the build. Exits
# non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build=build-test
rm -rf "$build"
generator=()
if command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
jobs=$(nproc)
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRX_WERROR=ON
cmake --build "$build" --parallel "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300
