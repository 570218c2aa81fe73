#!/usr/bin/env bash
# Installs everything Tarsel needs on a Debian 12 machine: compilers (and clang with its
# sanitizer and fuzzer runtimes for the sanitized test build), JUCE, expat, RapidJSON, WebKitGTK for
# the editor, Xvfb and Chromium for the tests, and the page's npm packages.
# Safe to run again: it only installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake pkg-config git
    libexpat1-dev rapidjson-dev
    clang libclang-rt-14-dev
    clang-format clang-tidy
    juce-modules-source juce-tools
    libwebkit2gtk-4.1-dev libgtk-3-dev libx11-dev
    libgtest-dev libbenchmark-dev
    libhwy-dev
    xvfb xauth x11-utils imagemagick fonts-liberation
    chromium chromium-driver
    python3 python3-pil python3-numpy
    nodejs npm
    locales
)

missing=()
for package in "${packages[@]}"; do
    if [ "$package" = nodejs ] || [ "$package" = npm ]; then
        command -v "${package/nodejs/node}" >/dev/null 2>&1 && continue
    fi
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# A locale with a decimal comma, for the tests that check number formatting is locale-proof.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    $sudo_cmd locale-gen >/dev/null
fi

# The page's packages: JUCE's front-end library (served to the editor) and the browser
# test driver, exactly as locked.
if [ ! -d webui/node_modules ] || [ webui/package-lock.json -nt webui/node_modules/.package-lock.json ]; then
    (cd webui && npm ci --no-audit --no-fund)
fi
