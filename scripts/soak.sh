#!/usr/bin/env bash
# Runs the real editor against trx-linesim for MINUTES (default 10) on an X
# display of its own (Xvfb) and drives it with random clicks and drags. The
# line drops a share of the replies, corrupts others, and one loudspeaker
# never answers. Reports crashes, memory over time and the longest time the
# window took to answer; exits 1 when the editor crashed or was slow.
#   scripts/soak.sh [MINUTES]
# TRX_SOAK_BUILD names the build folder to take the programs from (default
# build, made here when missing). Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes=${1:-10}
build=${TRX_SOAK_BUILD:-build}

./scripts/install-deps.sh xvfb xdotool python3-xlib

if [[ ! -x $build/app/trx-editor || ! -x $build/tools/linesim/trx-linesim ]]; then
    generator=()
    command -v ninja >/dev/null && generator=(-G Ninja)
    cmake -S . -B "$build" "${generator[@]}" >/dev/null
    cmake --build "$build" --parallel "$(( $(nproc) < 6 ? $(nproc) : 6 ))" --target trx-editor trx-linesim
fi

# Everything the editor may touch lives here: its settings, its single
# instance cell, the folder its dialogs open in.
work=$(mktemp -d /tmp/trx-soak.XXXXXX)
mkdir -p "$work/config/Ostra Audio" "$work/home" "$work/run"
chmod 700 "$work/run"

sim_pid=
editor_pid=
source scripts/xvfb.sh
cleanup() {
    # Each by its own id: a bare wait would wait for Xvfb too, for ever.
    local pid
    for pid in $editor_pid $sim_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    stop_xvfb
}
trap cleanup EXIT
start_xvfb
echo "soak: display $DISPLAY, files in $work"

"$build/tools/linesim/trx-linesim" --count 4 --names Left,Right,Sub,Fill --silent 2 --drop-replies 5 \
    --corrupt-checksums 5 --seed "$RANDOM" --link "$work/line" >"$work/linesim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 50); do
    [[ -e $work/line ]] && break
    sleep 0.1
done
[[ -e $work/line ]] || { echo "trx-linesim did not start" >&2; cat "$work/linesim.log" >&2; exit 1; }
printf '[Setup]\nSerialPort=1\n\n[Ports]\nCOM1=%s\n' "$work/line" >"$work/config/Ostra Audio/T-RX Editor.ini"

(
    cd "$work/home"
    exec env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb \
        "$OLDPWD/$build/app/trx-editor" --scan
) >"$work/editor.log" 2>&1 &
editor_pid=$!

status=0
/usr/bin/python3 scripts/soak.py --pid "$editor_pid" --minutes "$minutes" || status=1

if kill -0 "$editor_pid" 2>/dev/null; then
    # Closed as the window manager would: the editor says goodbye on the line.
    kill -TERM "$editor_pid"
    code=0
    wait "$editor_pid" || code=$?
    editor_pid=
    echo "editor: closed, exit status $code"
    ((code == 0)) || status=1
else
    code=0
    wait "$editor_pid" || code=$?
    editor_pid=
    if ((code > 128)); then
        echo "editor: CRASHED, signal $((code - 128)); the end of its output:" >&2
    else
        # A close from outside (SIGTERM to it) ends it with 0, or with the
        # sanitizer's own status when it reported something.
        echo "editor: QUIT during the soak, exit status $code; the end of its output:" >&2
    fi
    tail -n 40 "$work/editor.log" >&2
    status=1
fi
exit "$status"
