#!/usr/bin/env bash
# Builds and runs every test (unit, host and UI) with ctest, then the in-process tests again in
# a build with AddressSanitizer and UndefinedBehaviorSanitizer (tools/cmake/Sanitizers.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

tools/deps.sh

# Ninja starts a program's units while the libraries it links are still building, which keeps
# every core busy; a build folder made before keeps the generator it was made with.
export CMAKE_GENERATOR=Ninja

build=build-tests
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DOSTREVAN_TESTS=ON
cmake --build "$build" --parallel "$(nproc)"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

# The host tests and the host tool are not built here: an instrumented bundle cannot be loaded
# into a plain host process.
sanitize=build-sanitize
cmake -S . -B "$sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSTREVAN_TESTS=ON -DOSTREVAN_HOST=OFF \
    -DOSTREVAN_SANITIZE=ON
cmake --build "$sanitize" --parallel "$(nproc)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$sanitize" --output-on-failure --parallel "$(nproc)"
