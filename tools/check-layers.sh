#!/usr/bin/env bash
# Holds the code to the folder layout: each folder of src/ (and sim/) says in
# its README.md which folders it may use ("Depends on:") and whether it may use
# Qt ("Qt:"); tests/README.md says which folders each test folder tests. Fails
# on an include of a folder that is not allowed, a Qt include where Qt is not
# allowed, a CMake link to a library of a folder that is not allowed, and a
# circle between folders. Usage: tools/check-layers.sh [SOURCE_ROOT]
set -euo pipefail
root="$(cd "${1:-$(dirname "$0")/..}" && pwd)"
exec python3 - "$root" <<'EOF'
import os, re, sys

root = sys.argv[1]
problems = []
SOURCE = re.compile(r'\.(h|hpp|cpp)$')
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
QT = re.compile(r'^(Q[A-Z]\w*|Qt\w*/.*|q\w+\.h)$')

def rel(p):
    return os.path.relpath(p, root)

def read_rules(readme):
    deps, qt = None, None
    with open(readme, encoding='utf-8') as f:
        for line in f:
            if line.startswith('Depends on:'):
                text = line.split(':', 1)[1].strip()
                deps = [] if text.startswith('nothing') else [d.strip() for d in text.split(',') if d.strip()]
            elif line.startswith('Qt:'):
                qt = line.split(':', 1)[1].strip().startswith('yes')
    if deps is None or qt is None:
        problems.append(f'{rel(readme)}: needs a "Depends on:" and a "Qt:" line')
    return deps or [], bool(qt)

# The folders: every folder of src/ with sources, and sim/.
folders = {}
for base in ('src', 'sim'):
    for dirpath, dirnames, filenames in os.walk(os.path.join(root, base)):
        if not any(SOURCE.search(f) for f in filenames):
            continue
        name = os.path.relpath(dirpath, os.path.join(root, 'src')) if base == 'src' else 'sim'
        readme = os.path.join(dirpath, 'README.md')
        if not os.path.exists(readme):
            problems.append(f'{rel(dirpath)}: has no README.md saying what it may use')
            continue
        folders[name] = (dirpath, *read_rules(readme))

for name, (path, deps, qt) in folders.items():
    for d in deps:
        if d not in folders:
            problems.append(f'{rel(path)}/README.md: depends on "{d}", which is no folder')

# No circles between folders.
state = {}
def visit(name, trail):
    if state.get(name) == 'done':
        return
    if state.get(name) == 'open':
        problems.append('circle between folders: ' + ' -> '.join(trail + [name]))
        return
    state[name] = 'open'
    for d in folders.get(name, (None, [], False))[1]:
        visit(d, trail + [name])
    state[name] = 'done'
for name in sorted(folders):
    visit(name, [])

def folder_of_include(path, including_dir):
    """The folder an include names: a src folder, 'sim', 'tests/<x>', or None
    for a file of the including folder itself."""
    if '/' not in path:
        return None
    head = os.path.dirname(path)
    if head == 'sim' or head.startswith('sim/'):
        return 'sim'
    if os.path.exists(os.path.join(root, 'src', path)):
        return head
    if os.path.exists(os.path.join(root, 'tests', path)):
        return 'tests/' + head
    if os.path.exists(os.path.join(root, path)):
        return head
    return head

def check_files(path, own, allowed, qt, label):
    for f in sorted(os.listdir(path)):
        full = os.path.join(path, f)
        if not (os.path.isfile(full) and SOURCE.search(f)):
            continue
        with open(full, encoding='utf-8', errors='replace') as src:
            for number, line in enumerate(src, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, inc = m.groups()
                where = f'{rel(full)}:{number}'
                if kind == '<':
                    if not qt and QT.match(inc):
                        problems.append(f'{where}: includes <{inc}>, but {label} may not use Qt')
                    continue
                target = folder_of_include(inc, path)
                if target is None or target == own or target in allowed:
                    continue
                problems.append(f'{where}: includes "{inc}", but {label} may not use {target}')

for name, (path, deps, qt) in folders.items():
    check_files(path, name, set(deps), qt, name)

# CMake: a folder's libraries link only libraries of the folders it may use.
library_folder = {}
for name, (path, deps, qt) in folders.items():
    cm = os.path.join(path, 'CMakeLists.txt')
    if os.path.exists(cm):
        for lib in re.findall(r'add_library\((\w+)', open(cm, encoding='utf-8').read()):
            library_folder[lib] = name
for name, (path, deps, qt) in folders.items():
    cm = os.path.join(path, 'CMakeLists.txt')
    if not os.path.exists(cm):
        if name != 'app':
            problems.append(f'{rel(path)}: has no CMakeLists.txt with its library')
        continue
    text = open(cm, encoding='utf-8').read()
    for body in re.findall(r'target_link_libraries\(([^)]*)\)', text):
        for lib in re.findall(r'\bbrev_\w+', body):
            target = library_folder.get(lib)
            if target and target != name and target not in deps:
                problems.append(f'{rel(cm)}: links {lib} ({target}), which {name} may not use')
    if 'GLOB' in text:
        problems.append(f'{rel(cm)}: lists its sources by a glob')

# Tests: what each test folder tests, from tests/README.md.
def closure(names):
    seen, todo = set(), list(names)
    while todo:
        n = todo.pop()
        if n in seen:
            continue
        seen.add(n)
        todo.extend(folders.get(n, (None, [], False))[1])
    return seen

tests_readme = os.path.join(root, 'tests', 'README.md')
tested = {}
for line in open(tests_readme, encoding='utf-8'):
    m = re.match(r'^- `([\w-]+)/`: (.+)$', line.strip())
    if m:
        tested[m.group(1)] = [t.strip() for t in m.group(2).split(',')]
for entry in sorted(os.listdir(os.path.join(root, 'tests'))):
    path = os.path.join(root, 'tests', entry)
    if not os.path.isdir(path) or entry == 'support':
        continue
    if entry not in tested:
        problems.append(f'tests/{entry}: not named in tests/README.md')
        continue
    names = [t for t in tested[entry] if not t.startswith('tests/')]
    allowed = closure(names) | {'tests/support', 'sim'} | {t for t in tested[entry] if t.startswith('tests/')}
    allowed |= closure(['sim'])
    qt = any(folders[n][2] for n in closure(names) if n in folders)
    check_files(path, 'tests/' + entry, allowed, qt, f'tests/{entry}')
    # and the libraries its program links
cm = open(os.path.join(root, 'tests', 'CMakeLists.txt'), encoding='utf-8').read()
for folder, libs in re.findall(r'brev_test\((\w+) LIBRARIES ([^\n]*?) SOURCES', cm):
    allowed = closure(tested.get(folder, [])) | {'sim'}
    for lib in re.findall(r'\bbrev_\w+', libs):
        target = library_folder.get(lib)
        if target and target not in allowed:
            problems.append(f'tests/CMakeLists.txt: test_{folder} links {lib} ({target}), which tests/{folder} does not test')

# The README's list of what each library links, against the build.
readme = open(os.path.join(root, 'README.md'), encoding='utf-8').read()
listed = {}
for lib, targets in re.findall(r'^(brev_\w+)\s+-> (.*)$', readme, flags=re.M):
    listed[lib] = set(re.findall(r'\bbrev_\w+', targets))
built = {}
for name, (path, deps, qt) in folders.items():
    cm = os.path.join(path, 'CMakeLists.txt')
    if not os.path.exists(cm):
        continue
    text = open(cm, encoding='utf-8').read()
    for lib in re.findall(r'add_library\((\w+)', text):
        built[lib] = set()
        for body in re.findall(r'target_link_libraries\(\s*' + lib + r'\s([^)]*)\)', text):
            built[lib] |= set(re.findall(r'\bbrev_\w+', body))
for lib in sorted(set(built) | set(listed)):
    if built.get(lib) != listed.get(lib):
        problems.append(f'README.md: {lib} is listed as linking {sorted(listed.get(lib, []))}, '
                        f'the build links {sorted(built.get(lib, []))}')

for p in problems:
    print(p)
if problems:
    print(f'layers: {len(problems)} problem(s)')
    sys.exit(1)
print(f'layers: {len(folders)} folders, every include and link within its folder\'s rules')
EOF
