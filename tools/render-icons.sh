#!/usr/bin/env bash
# Renders the window's pictures from their SVGs in resources/: the plain PNGs the
# program shows at 100 % and the @2x ones Qt picks at 200 %. Run after changing
# an SVG, and commit the PNGs. (The desktop icons of the package are rendered at
# build time, see cmake/Packaging.cmake.)
set -euo pipefail
BREV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$BREV_ROOT/tools/deps.sh"
brev_install_missing librsvg2-bin
cd "$BREV_ROOT/resources"
for name in logo settings support; do
    rsvg-convert -z 1 -o "$name.png" "$name.svg"
    rsvg-convert -z 2 -o "$name@2x.png" "$name.svg"
done
