#!/usr/bin/env bash
# The Debian package, tried as a user would: builds it (in build/, reusing what
# ./test.sh built), checks it with lintian, validates its AppStream metadata
# (appstreamcli validate --pedantic) and desktop entry (desktop-file-validate),
# checks the manual pages against the programs' --help, runs the programs of the
# unpacked package from a prefix of its own, installs it with apt-get, starts both
# installed programs with --version, runs the installed brevalon-cli --demo
# download from another folder and starts the desktop entry's program on a
# virtual display, then removes the package again.
#
#   tools/check-package.sh [BUILD_DIR]
#
# Needs root (apt-get install), as in CI; it leaves the machine without the
# package, as it found it.
set -euo pipefail
BREV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$BREV_ROOT/tools/deps.sh"
brev_install_deps
brev_install_missing lintian appstream desktop-file-utils

build="${1:-$BREV_ROOT/build}"
brev_build "$build"
rm -f "$build"/brevalon-data-manager_*.deb
cmake --build "$build" --target package
deb=$(ls "$build"/brevalon-data-manager_*.deb)
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
echo "Package: $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb --contents "$deb"

echo "--- lintian"
lintian --fail-on error --info "$deb"

app_id=org.brevalon.datamanager
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' "$BREV_ROOT/CMakeLists.txt")
[ -n "$version" ] || { echo "no version in project()" >&2; exit 1; }
case "$(basename "$deb")" in
    brevalon-data-manager_"$version"_*.deb) ;;
    *) echo "the package's name does not carry the version $version" >&2; exit 1 ;;
esac

work="$(mktemp -d)"
cleanup() {
    if dpkg-query -W -f='${Status}' brevalon-data-manager 2>/dev/null | grep -q "install ok"; then
        apt-get remove -y brevalon-data-manager >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

if dpkg-query -W -f='${Status}' brevalon-data-manager 2>/dev/null | grep -q "install ok"; then
    echo "brevalon-data-manager is already installed; remove it first" >&2
    exit 1
fi

# Runs the demo download with program $1 in a fresh folder as a fresh user,
# and checks the results file.
demo_download() {
    local program="$1" where="$2"
    mkdir -p "$where/home"
    (cd "$where" && env -u LOCALAPPDATA -u XDG_DATA_HOME HOME="$where/home" \
        "$program" --demo download -o "$where/results.csv")
    [ -f "$where/results.csv" ] || { echo "no results file from $program" >&2; return 1; }
    local rows
    rows=$(wc -l <"$where/results.csv")
    echo "$program: $(basename "$where")/results.csv has $rows lines"
    [ "$rows" -gt 10 ] || { echo "too few lines in the results file" >&2; return 1; }
    [ -f "$where/home/.local/share/BrevRec/settings.ini" ] ||
        { echo "no settings.ini in the user's data folder" >&2; return 1; }
}

echo "--- the unpacked package under another prefix"
dpkg-deb -x "$deb" "$work/unpacked"

echo "--- AppStream metadata, desktop entry, icons and manual pages"
# --no-net: the machine that checks may have no network; the URLs are not fetched.
appstreamcli validate --pedantic --no-net "$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml"
grep -q "<release version=\"$version\"" "$work/unpacked/usr/share/metainfo/$app_id.metainfo.xml" ||
    { echo "the AppStream release is not $version" >&2; exit 1; }
desktop-file-validate "$work/unpacked/usr/share/applications/$app_id.desktop"
for size in 16 32 48 64 128 256 512; do
    icon="$work/unpacked/usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] ||
        { echo "no ${size}x${size} icon" >&2; exit 1; }
done
[ -f "$work/unpacked/usr/share/icons/hicolor/scalable/apps/$app_id.svg" ]
for program in brevalon-cli brevalon-data-manager; do
    zcat "$work/unpacked/usr/share/man/man1/$program.1.gz" | head -n 1 | grep -q "Manager $version\"" ||
        { echo "the manual page of $program does not name the version $version" >&2; exit 1; }
done
[ -f "$work/unpacked/usr/share/doc/brevalon-data-manager/THIRD-PARTY-NOTICES" ]
"$BREV_ROOT/tools/check-man-pages.sh" "$work/unpacked/usr/bin"
demo_download "$work/unpacked/usr/bin/brevalon-cli" "$work/run-unpacked"

echo "--- apt-get install"
DEBIAN_FRONTEND=noninteractive apt-get install -y "$deb"
[ "$(command -v brevalon-cli)" = /usr/bin/brevalon-cli ]
for program in brevalon-cli brevalon-data-manager; do
    # Without a display: --version must not need one.
    said=$(cd / && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "/usr/bin/$program" --version)
    echo "$program --version: $said"
    [ "$said" = "$program $version" ] || { echo "$program --version says: $said" >&2; exit 1; }
done
demo_download /usr/bin/brevalon-cli "$work/run-installed"

echo "--- the desktop entry's program on a virtual display"
desktop=/usr/share/applications/$app_id.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop" | head -n 1)
[ "$exec_line" = brevalon-data-manager ] || { echo "unexpected Exec=$exec_line" >&2; exit 1; }
mkdir -p "$work/gui-home"
# The main window must show. The search is given a port that does not exist, so
# that nothing is sent to the serial ports of the machine this runs on.
HOME="$work/gui-home" xvfb-run -a -s "-screen 0 1024x700x24" bash -c '
    cd /
    '"$exec_line"' --port brevalon-no-such-port >/dev/null 2>&1 &
    pid=$!
    trap "kill $pid 2>/dev/null || true; wait $pid 2>/dev/null || true" EXIT
    window=$(timeout 30 xdotool search --sync --onlyvisible --name "Data Manager" | head -n 1)
    [ -n "$window" ] || { echo "the main window did not show" >&2; exit 1; }
    echo "main window shown: $(xdotool getwindowname "$window")"
    kill -0 $pid
'

echo "--- apt-get remove"
DEBIAN_FRONTEND=noninteractive apt-get remove -y brevalon-data-manager
for gone in /usr/bin/brevalon-cli /usr/bin/brevalon-data-manager /usr/share/brevalon-data-manager \
    "$desktop"; do
    [ ! -e "$gone" ] || { echo "$gone is left after the removal" >&2; exit 1; }
done
echo "package check passed"
