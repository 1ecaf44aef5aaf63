#!/usr/bin/env bash
# Takes the pictures of the user's guide in README.md anew, of real windows in the project's own
# host on a virtual display, into docs/. Run it after tools/test.sh (it uses that build) whenever
# the window changes.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-tests
cmake --build "$build" --parallel "$(nproc)" --target ostrevan_view_host_tests
OSTREVAN_DOCS_DIR="$PWD/docs" "$build/tests/host/ostrevan_view_host_tests" --gtest_filter='ViewDocs.*'
