#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the test suite, the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
# and each reader's fuzz target for a bounded number of runs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

echo "== Build and test suite"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQUELMORO_SANITIZE=ON -DQUELMORO_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit

if [[ -x scripts/fuzz.sh ]]; then
    echo "== Fuzz targets"
    scripts/fuzz.sh smoke
fi
echo "== All tests passed"
