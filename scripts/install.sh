#!/usr/bin/env bash
# Sets up the machine, builds Tarsel, installs the VST3 bundle into ~/.vst3 (where Linux
# hosts look for it) and loads it once through the project's test host.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build --parallel "$(nproc)"

bundle="$(find build/source/Tarsel_artefacts -type d -name Tarsel.vst3 | head -n 1)"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tarsel.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Tarsel.vst3"

build/tests/host/tarsel_test_host_artefacts/Release/tarsel_test_host "$HOME/.vst3/Tarsel.vst3"
