#!/usr/bin/env bash
# The Windows check: builds the core, the virtual breathalyser, the plain Win32
# services and every test suite that needs neither Qt nor a pseudo-terminal with
# MinGW-w64, and runs the tests under Wine in a fresh Wine prefix of the build
# folder. Usage: tools/check-windows.sh [BUILD_DIR] (default build-windows).
# Debian has no MinGW builds of the workbook libraries, so this build leaves the
# .xlsx workbooks out (BREV_WORKBOOKS=OFF) and their tests with them.
set -euo pipefail
BREV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$BREV_ROOT/tools/deps.sh"
brev_install_windows_deps

dir="${1:-$BREV_ROOT/build-windows}"
mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"

# Configured through the mingw-check preset of CMakePresets.json (MinGW-w64
# toolchain, the core without Qt, -O1: the check is about what compiles and what
# runs on Windows, and the optimiser's time is better spent elsewhere in CI).
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
(cd "$BREV_ROOT" && cmake --preset mingw-check -B "$dir" "${launcher[@]}" >/dev/null)
cmake --build "$dir" -j "$(nproc)" --target brev_tests

wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
export WINEPREFIX="$dir/wineprefix"
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko: nothing here needs them, and without this wineboot asks for them.
export WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
server="$(dirname "$(readlink -f "$wine")")/wineserver"
[ -x "$server" ] || server=wineserver
stop_server() { "$server" -k 2>/dev/null || true; }
trap stop_server EXIT

echo "Preparing a fresh Wine prefix in $WINEPREFIX"
timeout 300 "$wine" wineboot --init >/dev/null 2>&1
"$server" -w  # until the first start has written everything

cd "$dir"
ctest --output-on-failure -j "$(nproc)" --timeout 600
