#!/usr/bin/env bash
# Builds and runs every test (unit, host and UI) with ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh

build=build-tests
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREVAN_TESTS=ON
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
