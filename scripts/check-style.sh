#!/usr/bin/env bash
# Checks the project's own C++ (sources, tests, benchmarks; not JUCE's) against the
# layout in .clang-format. Fails, naming each file and line, when a file drifts from it:
# `clang-format -i <file>` puts it right.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
