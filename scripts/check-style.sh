#!/usr/bin/env bash
# Checks the project's own C++ (sources, tests, benchmarks; not JUCE's) against its house
# rules: the layout in .clang-format, and the fault-finding checks in .clang-tidy. Fails,
# naming each file and line, on any drift or finding; `clang-format -i <file>` puts the
# layout right. The checks read the build's compile database, so run this after a build.
set -euo pipefail
cd "$(dirname "$0")/.."

# Tracked files and new ones not yet added, as they are on disk.
status=0
git ls-files -z --cached --others --exclude-standard '*.cpp' '*.h' \
    | while IFS= read -r -d '' file; do if [ -f "$file" ]; then printf '%s\0' "$file"; fi; done \
    | xargs -0 clang-format --dry-run --Werror || status=1

# Each project source once, compiled as the build compiles it: a file built into several
# targets (the web-view layer, the test support) would otherwise be checked once per
# target. JUCE's module sources and the generated binary data are left out.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
python3 - "$PWD" build/compile_commands.json "$scratch/compile_commands.json" <<'PYTHON'
import json, sys
root, source, target = sys.argv[1] + "/", sys.argv[2], sys.argv[3]
seen, entries = set(), []
for entry in json.load(open(source)):
    path = entry["file"]
    if path.startswith(root) and not path.startswith(root + "build/") and path not in seen:
        seen.add(path)
        entries.append(entry)
json.dump(entries, open(target, "w"))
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
