#!/usr/bin/env bash
# Fails when a tracked C++ source is not formatted as .clang-format says
# (Debian 12's clang-format 14). Format a change with `git clang-format`, or a
# whole file with `clang-format -i FILE`.
set -euo pipefail
BREV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$BREV_ROOT/tools/deps.sh"
brev_install_missing clang-format
cd "$BREV_ROOT"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "format: every tracked source as .clang-format says"
