#!/usr/bin/env bash
# Takes the pictures of the program in another language: starts the built
# program with its virtual breathalyser (--demo) on a virtual X display as a
# first start on a German system (LANG=de_DE.UTF-8, no settings yet), saves the
# main window once the device is connected (docs/main-window-de.png), then
# clicks the settings button, opens the Language box and saves the settings
# window (docs/settings-language.png). Builds nothing; needs xvfb-run, xdotool
# and ImageMagick's import (tools/deps.sh installs them).
#
#   tools/screenshot-languages.sh [build-dir] [output-dir]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
out="${2:-$here/docs}"
program="$build/bin/brevalon-data-manager"

for tool in xvfb-run xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is not installed" >&2; exit 1; }
done
[[ -x "$program" ]] || { echo "screenshot: $program not found; build it first" >&2; exit 1; }

mkdir -p "$out"
# A first start: no settings of the user's own.
export LOCALAPPDATA="${LOCALAPPDATA:-$(mktemp -d)}"
export LANG=de_DE.UTF-8 LANGUAGE=de LC_ALL=

xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    set -euo pipefail
    program="$1"; out="$2"
    "$program" --demo >/dev/null 2>&1 &
    pid=$!
    trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true" EXIT
    window() { timeout 20 xdotool search --sync --onlyvisible --name "$1" | head -n 1; }

    main=$(window "Data Manager")
    sleep 6
    xdotool mousemove 1270 1010
    sleep 0.5
    import -window "$main" "$out/main-window-de.png"

    # The settings button fills the left of the title area (0, 1, 69 x 71).
    xdotool mousemove --window "$main" 34 36 click 1
    settings=$(window "^Einstellungen$")
    sleep 1
    # Open the Language box (the fifth box of the general page, at the right
    # of its "Sprache" label) as a user would, and take the window with the
    # open list, which is a window of its own.
    xdotool windowfocus --sync "$settings"
    xdotool mousemove --window "$settings" 420 142 click 1
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$settings")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$out/settings-language.png"
' screenshot "$program" "$out"
echo "screenshot: wrote $out/main-window-de.png and $out/settings-language.png"
