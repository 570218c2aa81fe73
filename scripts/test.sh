#!/usr/bin/env bash
# Runs the tests. Expects a finished build from scripts/install.sh. Tests get a temporary
# HOME: the real one is never touched.
#
#   bash scripts/test.sh           everything, as CI runs it: the style check on every
#                                  file, the C++ suites (unit, bridge, editor, host-level;
#                                  the ones that need a display start their own Xvfb), the
#                                  page's tests in Chromium, and the sanitized build's tests
#                                  and fuzz targets
#   bash scripts/test.sh --quick   after each change: the same C++ suites (several at a
#                                  time) and page tests, with clang-tidy only on the files
#                                  changed since the branch left main; no sanitized
#                                  build, no fuzzing
set -euo pipefail
cd "$(dirname "$0")/.."

quick=false
case "${1-}" in
    "") ;;
    --quick) quick=true ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
esac

cmake --build build --parallel "$(nproc)"

test_home="$(mktemp -d)"
trap 'rm -rf "$test_home"' EXIT

status=0
if $quick; then
    bash scripts/check-style.sh --changed || status=1
else
    bash scripts/check-style.sh || status=1
fi
# The quick run takes the C++ tests as many at a time as there are cores: each has a home
# folder and an X server of its own, and most of their time goes to waiting for a browser.
parallel_tests=1
if $quick; then
    parallel_tests="$(nproc)"
fi
HOME="$test_home" ctest --test-dir build --output-on-failure --timeout 600 --parallel "$parallel_tests" || status=1
(cd webui && HOME="$test_home" npm test) || status=1

if $quick; then
    exit $status
fi

# The sanitized build (clang, AddressSanitizer and UndefinedBehaviorSanitizer, JUCE
# included): the unit, preset and saved-state tests, the editor's native functions, the
# web bridge's unit tests and the web view's X windows (under an Xvfb of their own), then
# each fuzz target for a minute on its seed corpus plus what it finds on the way, with its
# dictionary of tokens.
# New inputs go to a scratch copy, never into the repository.
# It is configured only when it is new or was configured otherwise: configuring again
# regenerates the page's resources and relinks, and a build reconfigures itself anyway
# when a CMakeLists.txt changes.
sanitized_build_configured() {
    local cache=build-asan/CMakeCache.txt
    [ -f "$cache" ] \
        && grep -qx 'CMAKE_BUILD_TYPE:STRING=RelWithDebInfo' "$cache" \
        && grep -qx 'TARSEL_SANITIZE:BOOL=ON' "$cache" \
        && grep -qE '^CMAKE_C_COMPILER:[A-Z]+=(.*/)?clang$' "$cache" \
        && grep -qE '^CMAKE_CXX_COMPILER:[A-Z]+=(.*/)?clang\+\+$' "$cache"
}
if ! sanitized_build_configured; then
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSEL_SANITIZE=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fi
fuzzers=(state preset page-message)
# Tokens for each target's mutations: XML for the state, JSON for the others.
declare -A fuzz_dictionaries=([state]=tests/fuzz/state.dict [preset]=tests/fuzz/json.dict [page-message]=tests/fuzz/json.dict)
cmake --build build-asan --parallel "$(nproc)" --target tarsel_unit_tests tarsel_editor_tests webview_unit_tests \
    webview_window_tests tarsel_state_fuzzer tarsel_preset_fuzzer tarsel_page_message_fuzzer

export ASAN_OPTIONS=detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for tests in unit/tarsel_unit_tests editor/tarsel_editor_tests webview/webview_unit_tests webview/webview_window_tests; do
    HOME="$test_home" "build-asan/tests/$tests" --gtest_brief=1 || status=1
done

for name in "${fuzzers[@]}"; do
    mkdir -p "$test_home/corpus-$name"
    dictionary="${fuzz_dictionaries[$name]:-}"
    HOME="$test_home" "build-asan/tests/fuzz/tarsel_${name//-/_}_fuzzer" -max_total_time=60 -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$test_home/" ${dictionary:+"-dict=$dictionary"} \
        "$test_home/corpus-$name" "tests/fuzz/corpus/$name" \
        || status=1
done

exit $status
