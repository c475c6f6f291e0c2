#!/usr/bin/env bash
# Takes the pictures of the status line and of the ways to the results (README):
# the main window while it searches, after a permission refusal (the program run
# as a user outside the serial port's group; needs root to arrange), connected
# to brevsim, after brevsim was lost in the middle of a download; the results
# window reached with "Open File…" without any download, the overwrite question
# over it; and the main window at 150 % on a 1280 x 800 screen. Builds nothing;
# needs xvfb-run, xdotool and ImageMagick's import (tools/deps.sh installs them).
#
#   tools/screenshot-status.sh [build-dir] [output-dir]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
out="$(mkdir -p "${2:-$here/docs}" && cd "${2:-$here/docs}" && pwd)"
program="$build/bin/brevalon-data-manager"
cli="$build/bin/brevalon-cli"
brevsim="$build/bin/brevsim"
for tool in xvfb-run xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is not installed" >&2; exit 1; }
done
for p in "$program" "$cli" "$brevsim"; do
    [[ -x "$p" ]] || { echo "screenshot: $p not found; build it first" >&2; exit 1; }
done

work="$(mktemp -d)"
chmod 755 "$work"
export LOCALAPPDATA="$work/data"
mkdir -p "$LOCALAPPDATA"
sims=()
cleanup() {
    for pid in "${sims[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A virtual breathalyser on a pseudo-terminal; its path in $sim_port.
start_sim() {
    "$brevsim" "$@" >"$work/sim.out" 2>&1 &
    sims+=($!)
    sim_pid=$!
    for _ in $(seq 50); do
        sim_port="$(head -n 1 "$work/sim.out" 2>/dev/null || true)"
        [[ -n "$sim_port" ]] && return 0
        sleep 0.1
    done
    echo "screenshot: brevsim did not start" >&2
    exit 1
}

# A results file to open later, written by the headless front end.
"$cli" --demo download -o "$work/Brevalon-Results-demo.csv" >/dev/null 2>&1

# 1-4 and 5-6 run in one display each. Inside: the functions below.
session() {
    xvfb-run -a -s "-screen 0 1024x700x24 -ac" bash -c "$1" screenshot "$program" "$out" "$work" \
        "${2:-}" "${3:-}"
}

common='
set -euo pipefail
program="$1"; out="$2"; work="$3"
window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
rest() { xdotool mousemove 1010 690; sleep 0.4; }
'

# 1. Searching, then the causes it met.
session "$common"'
"$program" --port /dev/ttyACM0 --port /dev/ttyUSB0 >/dev/null 2>&1 &
pid=$!
main=$(window "Data Manager")
sleep 4; rest
import -window "$main" "$out/status-searching.png"
kill $pid'

# 2. A user outside the group that owns the port (the port is a brevsim
# terminal given to root:dialout, mode 660, as udev gives a USB serial port).
if [[ $(id -u) -eq 0 ]] && getent group dialout >/dev/null && id nobody >/dev/null 2>&1; then
    start_sim --records 5
    chgrp dialout "$sim_port"
    chmod 660 "$sim_port"
    mkdir -p "$work/nobody"
    chmod 777 "$work/nobody"
    session "$common"'
    su nobody -s /bin/bash -c "DISPLAY=$DISPLAY LOCALAPPDATA=$work/nobody HOME=$work/nobody \
        $program --port $4" >/dev/null 2>&1 &
    main=$(window "Data Manager")
    sleep 8; rest
    import -window "$main" "$out/status-permission.png"
    pkill -u nobody -f brevalon-data-manager || true' "$sim_port"
    kill "$sim_pid"
else
    echo "screenshot: not root (or no dialout/nobody): status-permission.png left as it is" >&2
fi

# 3-4. Connected to brevsim, then brevsim gone in the middle of a download.
start_sim --records 3000 --paced
session "$common"'
"$program" --port "$4" >/dev/null 2>&1 &
pid=$!
main=$(window "Data Manager")
sleep 5; rest
import -window "$main" "$out/status-connected.png"
xdotool mousemove --window "$main" 552 402 click 1
sleep 3
kill "$5"
sleep 2; rest
import -window "$main" "$out/status-lost.png"
kill $pid' "$sim_port" "$sim_pid"

# 5-6. The results window opened from the main window without a download, and
# the overwrite question over it.
session "$common"'
"$program" --port /dev/ttyACM0 >/dev/null 2>&1 &
pid=$!
main=$(window "Data Manager")
sleep 2
xdotool mousemove --window "$main" 407 402 click 1
dialog=$(window "Open|Brevalon Results")
sleep 1
xdotool type --delay 20 "$work/Brevalon-Results-demo.csv"
xdotool key Return
sleep 2
results=$(window "^Brevalon Results$")
xdotool windowmove "$results" 300 230
sleep 1; rest
import -window root "$out/results-opened.png"
xdotool windowfocus --sync "$results" key ctrl+s
sleep 2
xdotool key ctrl+a
xdotool type --delay 20 "$work/Brevalon-Results-demo.csv"
xdotool key Return
sleep 2; rest
import -window root "$out/overwrite-question.png"
kill $pid'

# 7. 150 % on a 1280 x 800 screen.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    QT_SCALE_FACTOR=1.5 "$1" --demo >/dev/null 2>&1 &
    pid=$!
    sleep 6
    xdotool mousemove 1270 790
    import -window root "$2/main-window-150.png"
    kill $pid' screenshot "$program" "$out"

echo "screenshot: wrote the status and results pictures into $out"
