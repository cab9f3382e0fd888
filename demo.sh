#!/usr/bin/env bash
# Installs what is missing, builds, starts a simulated line of three
# loudspeakers and opens the editor on it. The editor's settings for the demo
# live in build/demo-config, so your own settings are not touched.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

build=build
generator=()
if [[ ! -f $build/CMakeCache.txt ]] && command -v ninja >/dev/null; then
    generator=(-G Ninja)
fi
cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target trx-editor trx-linesim

if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "No display: run ./demo.sh from a desktop session (or set DISPLAY)." >&2
    exit 1
fi

config="$PWD/$build/demo-config"
mkdir -p "$config/Ostra Audio"
link="$PWD/$build/demo-line"

"$build/tools/linesim/trx-linesim" --count 3 --link "$link" --log "$PWD/$build/demo-line.log" >/dev/null &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [[ -e $link ]] && break
    sleep 0.1
done
if [[ ! -e $link ]]; then
    echo "The simulated line did not start." >&2
    exit 1
fi

# Point COM1 at the simulated line, keeping whatever else the demo stored.
ini="$config/Ostra Audio/T-RX Editor.ini"
touch "$ini"
awk -v dev="$link" '
    /^\[/ { if (inPorts && !done) { print "COM1=" dev; done = 1 } inPorts = ($0 == "[Ports]") }
    inPorts && /^COM1=/ { if (!done) { print "COM1=" dev; done = 1 } next }
    { print }
    END { if (!done) { if (!inPorts) print "[Ports]"; print "COM1=" dev } }
' "$ini" >"$ini.new" && mv "$ini.new" "$ini"

echo "Simulated line: $link (log: $build/demo-line.log)"
XDG_CONFIG_HOME="$config" "$build/app/trx-editor"
