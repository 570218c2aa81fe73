#!/usr/bin/env bash
# Runs every test: the style check, the C++ suites (unit, bridge, editor, host-level, the
# ones that need a display start their own Xvfb), the page's tests in Chromium, and the
# sanitized build's tests and fuzz targets. Expects a finished build from
# scripts/install.sh. Tests get a temporary HOME: the real one is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build build --parallel "$(nproc)"

test_home="$(mktemp -d)"
trap 'rm -rf "$test_home"' EXIT

status=0
bash scripts/check-style.sh || status=1
HOME="$test_home" ctest --test-dir build --output-on-failure --timeout 600 || status=1
(cd webui && HOME="$test_home" npm test) || status=1

# The sanitized build (clang, AddressSanitizer and UndefinedBehaviorSanitizer, JUCE
# included): the unit, preset and saved-state tests and the editor's native functions,
# then each fuzz target for a minute on its seed corpus plus what it finds on the way,
# with its dictionary of tokens (tests/fuzz/<name>.dict) where it has one. New inputs go
# to a scratch copy, never into the repository.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARSEL_SANITIZE=ON \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fuzzers=(state preset page-message)
# Tokens for each target's mutations: XML for the state, JSON for the others.
declare -A fuzz_dictionaries=([state]=tests/fuzz/state.dict [preset]=tests/fuzz/json.dict [page-message]=tests/fuzz/json.dict)
cmake --build build-asan --parallel "$(nproc)" --target tarsel_unit_tests tarsel_editor_tests \
    tarsel_state_fuzzer tarsel_preset_fuzzer tarsel_page_message_fuzzer

export ASAN_OPTIONS=detect_stack_use_after_return=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for tests in unit/tarsel_unit_tests editor/tarsel_editor_tests; do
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
