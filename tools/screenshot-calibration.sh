#!/usr/bin/env bash
# Takes the calibration and report pictures of the README: the main window's
# calibration badge for a device that is due later, due soon and overdue
# (brevsim on a pseudo-terminal with the matching calibration dates, counted
# from today), the results window with its chart panel after a download of the
# demo device, and the first page of its printed report (brevalon-cli, then
# pdftoppm). Builds nothing; needs xvfb-run, xdotool, ImageMagick's import and
# poppler-utils (tools/deps.sh installs them).
#
#   tools/screenshot-calibration.sh [build-dir] [output-dir]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
out="${2:-$here/docs}"
bin="$build/bin"
for tool in xvfb-run xdotool import pdftoppm; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is not installed" >&2; exit 1; }
done
mkdir -p "$out"
export LOCALAPPDATA="$(mktemp -d)"
trap 'rm -rf "$LOCALAPPDATA"' EXIT

# Calibration dates that make each state today.
due=$(date -d "-9 months" +%d/%m/%Y)        # due in about three months
soon=$(date -d "-1 year +20 days" +%d/%m/%Y) # due in 20 days
overdue=$(date -d "-1 year -40 days" +%d/%m/%Y)

xvfb-run -a -s "-screen 0 1024x700x24" bash -c '
    set -euo pipefail
    bin="$1"; out="$2"
    window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
    shoot_badge() {  # $1 state name, $2 calibration date
        "$bin/brevsim" --records 20 --calibrated "$2" > "$LOCALAPPDATA/pty" 2>/dev/null &
        local sim=$!
        sleep 0.5
        local port; port=$(head -n 1 "$LOCALAPPDATA/pty")
        "$bin/brevalon-data-manager" --port "$port" >/dev/null 2>&1 &
        local pid=$!
        local main; main=$(window "Data Manager")
        sleep 6
        xdotool mousemove 1010 690
        import -window "$main" "$out/calibration-badge-$1.png"
        kill $pid $sim 2>/dev/null || true
        wait $pid $sim 2>/dev/null || true
    }
    shoot_badge due "$3"
    shoot_badge soon "$4"
    shoot_badge overdue "$5"

    # The results window of the demo device, made larger so that chart and
    # grid both have room.
    "$bin/brevalon-data-manager" --demo >/dev/null 2>&1 &
    pid=$!
    trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true" EXIT
    main=$(window "Data Manager")
    sleep 6
    xdotool mousemove --window "$main" 552 402 click 1
    results=$(window "^Brevalon Results$")
    sleep 1
    xdotool windowsize "$results" 720 600
    xdotool windowmove "$results" 150 40
    sleep 2
    xdotool mousemove 1010 690
    sleep 0.5
    import -window "$results" "$out/results-chart.png"
' screenshot "$bin" "$out" "$due" "$soon" "$overdue"

# The printed report of the demo device, first page.
work="$(mktemp -d)"
"$bin/brevalon-cli" --demo download -o "$work/demo.csv" --report "$work/report.pdf" >/dev/null
pdftoppm -png -r 80 -f 1 -l 2 "$work/report.pdf" "$work/page"
cp "$work"/page-1.png "$out/report-page1.png"
cp "$work"/page-2.png "$out/report-page2.png"
rm -rf "$work"
echo "screenshot: wrote the badge, results-chart and report pictures to $out"
