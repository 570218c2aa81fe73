#!/usr/bin/env bash
# Runs every test: the style check, the C++ suites (unit, bridge, editor, host-level, the
# ones that need a display start their own Xvfb) and the page's tests in Chromium. Expects
# a finished build from scripts/install.sh. Tests get a temporary HOME: the real one is
# never touched.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build build --parallel "$(nproc)"

test_home="$(mktemp -d)"
trap 'rm -rf "$test_home"' EXIT

status=0
bash scripts/check-style.sh || status=1
HOME="$test_home" ctest --test-dir build --output-on-failure --timeout 600 || status=1
(cd webui && HOME="$test_home" npm test) || status=1
exit $status
