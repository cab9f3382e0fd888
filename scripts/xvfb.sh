# Sourced by the scripts that need an X display of their own:
#   source scripts/xvfb.sh; start_xvfb; ...; stop_xvfb
# The server picks a display no other server holds (-displayfd), so nothing
# sent to it can reach someone else's windows.

start_xvfb() {
    local dir
    dir=$(mktemp -d)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    XVFB_PID=$!
    for _ in $(seq 100); do
        [[ -s $dir/display ]] && break
        if ! kill -0 "$XVFB_PID" 2>/dev/null; then
            echo "Xvfb did not start:" >&2
            cat "$dir/xvfb.log" >&2
            return 1
        fi
        sleep 0.1
    done
    [[ -s $dir/display ]] || { echo "Xvfb gave no display" >&2; return 1; }
    DISPLAY=:$(head -n 1 "$dir/display")
    export DISPLAY
    rm -rf "$dir"
}

stop_xvfb() {
    [[ -n ${XVFB_PID:-} ]] || return 0
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
}
