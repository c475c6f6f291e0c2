#!/usr/bin/env bash
# Checks each program's manual page against its --help: every option and every
# command that --help names must be in the manual page (a command as the heading
# of an entry, for instance ".B report"), so that the two cannot drift apart.
#
#   tools/check-man-pages.sh [BIN_DIR]     (default build/bin)
set -euo pipefail
BREV_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
bin="${1:-$BREV_ROOT/build/bin}"

check() {
    local program="$1" help
    # The window program answers --help without a display.
    help=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$bin/$program" --help)
    [ -n "$help" ] || { echo "$program --help printed nothing" >&2; return 1; }
    BREV_HELP="$help" python3 - "$program" "$BREV_ROOT/packaging/man/$program.1.in" <<'PY'
import os, re, sys

program, man_file = sys.argv[1], sys.argv[2]
help_text = os.environ["BREV_HELP"]

def plain(line):
    # roff to text: font changes, escaped hyphens, zero-width marks.
    line = re.sub(r"\\f[BIRP]", "", line)
    return line.replace("\\-", "-").replace("\\&", "")

man_lines = [plain(l) for l in open(man_file, encoding="utf-8").read().splitlines()]
man_text = "\n".join(man_lines)
# The headings of the man page's entries: the line after each .TP.
headings = [re.sub(r"^\.(B|BI|BR|I|IR)\s+", "", man_lines[i + 1]).replace('"', "")
            for i, l in enumerate(man_lines[:-1]) if l.startswith(".TP")]

options = sorted(set(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", help_text)))
commands = set()
for line in help_text.splitlines():
    m = re.match(r"^\s*(?:Usage:)?\s*" + re.escape(program) + r"\b(.*)$", line)
    if not m:
        continue
    rest = re.sub(r"\[[^\]]*\]|\([^)]*\)", " ", m.group(1))
    words = []
    for word in rest.split():
        if re.fullmatch(r"[a-z][a-z-]*", word):
            words.append(word)
        elif words:
            break
    if words:
        commands.add(" ".join(words))

missing = [o for o in options
           if not re.search(r"(?<![\w-])" + re.escape(o) + r"(?![\w-])", man_text)]
missing += ["command " + c for c in sorted(commands)
            if not any(h == c or h.startswith(c + " ") for h in headings)]
if missing:
    print(f"{program}: the manual page lacks what --help names: " + ", ".join(missing),
          file=sys.stderr)
    sys.exit(1)
print(f"{program}: the manual page names all {len(options)} options and "
      f"{len(commands)} commands of --help")
PY
}

status=0
for program in brevalon-cli brevalon-data-manager; do
    check "$program" || status=1
done
exit $status
