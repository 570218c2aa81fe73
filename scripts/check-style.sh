#!/usr/bin/env bash
# Checks the project's own C++ (sources, tests, benchmarks; not JUCE's) against its house
# rules: the layout in .clang-format, and the fault-finding checks in .clang-tidy. Fails,
# naming each file and line, on any drift or finding; `clang-format -i <file>` puts the
# layout right. The checks read the build's compile database, so run this after a build.
#
#   bash scripts/check-style.sh             every file
#   bash scripts/check-style.sh --changed   layout of every file, but clang-tidy only on the
#                                           files changed since the branch left main
#                                           (committed or not), and on the sources that
#                                           include a changed header
set -euo pipefail
cd "$(dirname "$0")/.."

only_changed=false
case "${1-}" in
    "") ;;
    --changed) only_changed=true ;;
    *) echo "usage: $0 [--changed]" >&2; exit 2 ;;
esac

# Tracked files and new ones not yet added, as they are on disk.
status=0
git ls-files -z --cached --others --exclude-standard '*.cpp' '*.h' \
    | while IFS= read -r -d '' file; do if [ -f "$file" ]; then printf '%s\0' "$file"; fi; done \
    | xargs -0 clang-format --dry-run --Werror || status=1

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# The files to tidy, one a line; none listed means every file.
: > "$scratch/changed"
if $only_changed; then
    base="$(git merge-base HEAD main)" || { echo "--changed compares with the branch main, which is missing" >&2; exit 2; }
    { git diff --name-only "$base" -- '*.cpp' '*.h'; git ls-files --others --exclude-standard '*.cpp' '*.h'; } \
        | sort -u > "$scratch/changed"
    if [ ! -s "$scratch/changed" ]; then
        echo "No C++ file changed since main; clang-tidy skipped"
        exit $status
    fi
fi

# Each project source once, compiled as the build compiles it: a file built into several
# targets would otherwise be checked once per target. JUCE's module sources and the
# generated binary data are left out, and with --changed every source that is neither
# changed nor includes a changed header (by its file name).
python3 - "$PWD" build/compile_commands.json "$scratch/compile_commands.json" "$scratch/changed" <<'PYTHON'
import json, os, re, sys
root, source, target, changed_list = sys.argv[1] + "/", sys.argv[2], sys.argv[3], sys.argv[4]
changed = {root + line.strip() for line in open(changed_list) if line.strip()}
changed_headers = {os.path.basename(path) for path in changed if path.endswith(".h")}
include = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)

def wanted(path):
    if not changed or path in changed:
        return True
    with open(path, encoding="utf-8", errors="replace") as text:
        return any(os.path.basename(name) in changed_headers for name in include.findall(text.read()))

seen, entries = set(), []
for entry in json.load(open(source)):
    path = entry["file"]
    if path.startswith(root) and not path.startswith(root + "build/") and path not in seen:
        seen.add(path)
        if wanted(path):
            entries.append(entry)
json.dump(entries, open(target, "w"))
print(f"clang-tidy on {len(entries)} source files")
PYTHON

# Headers are reported when they are the project's own; JUCE's are system headers.
if ! run-clang-tidy -quiet -j "$(nproc)" -p "$scratch" \
        -header-filter="^$PWD/(common|source|webview|tests|benchmarks)/" > "$scratch/tidy.log" 2>&1; then
    # run-clang-tidy always asks for colour, and prints every command it runs.
    sed 's/\x1b\[[0-9;]*m//g' "$scratch/tidy.log" | grep -v -e '^clang-tidy' -e 'warnings\? generated\.$' || true
    echo "clang-tidy found faults; .clang-tidy lists its checks"
    status=1
fi
exit $status
