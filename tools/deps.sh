#!/usr/bin/env bash
# Installs everything the plug-in, its host and its tests need on Debian 12 (run as root), and
# fetches the window's fonts into .deps/fonts (never committed; see README.md for each source).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build pkg-config
    juce-modules-source
    libcurl4-openssl-dev libfreetype-dev libfontconfig1-dev
    libasound2-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev libxi-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev libebur128-dev libssl-dev
    curl ca-certificates woff2 fonts-jetbrains-mono
    xvfb xdotool imagemagick openbox
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if [ "${#missing[@]}" -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi

tools/fetch-fonts.sh
