#!/usr/bin/env bash
# Builds the plug-in in Release, installs the bundle to ~/.vst3 and runs it in the project's own
# headless host, which renders a test signal through it into out/ostrevan-render.wav.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh

build=build-release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREVAN_TESTS=OFF -DOSTREVAN_HOST=ON -DOSTREVAN_LTO=ON
cmake --build "$build" --parallel "$(nproc)" --target Ostrevan_VST3 ostrevan-host

mkdir -p "$HOME/.vst3" out
rm -rf "$HOME/.vst3/Ostrevan.vst3"
cp -r "$build/Ostrevan_artefacts/Release/VST3/Ostrevan.vst3" "$HOME/.vst3/"

"$build/tools/host/ostrevan-host" --bundle "$HOME/.vst3/Ostrevan.vst3" --out out/ostrevan-render.wav
