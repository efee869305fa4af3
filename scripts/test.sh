#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
# the test suite (each test in the C.UTF-8 and the ru_RU.UTF-8 locale), the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the scan's and the clip listing's under
# ThreadSanitizer, each reader's fuzz target for a bounded number of runs, and checks that the
# layers keep to their includes and that the package list holds everything the build and the
# tests used.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/deps.sh
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

# A skipped test proves nothing: every test must run, as root and as an ordinary user.
no_skips() {
    if grep -q '(Skipped)' "$1"; then
        echo "These tests were skipped:" >&2
        grep '(Skipped)' "$1" >&2
        exit 1
    fi
}

echo "== Layers"
scripts/check_layers.sh

echo "== Build and test suite"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
# The programs the tests start are recorded for the package check.
strace -f -qq --seccomp-bpf -e trace=execve -e signal=none -o build/test-programs.trace \
    ctest --test-dir build --output-on-failure -j "$jobs" | tee build/ctest.log
no_skips build/ctest.log

echo "== Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DQUELMORO_SANITIZE=ON -DQUELMORO_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -L unit | tee build-asan/ctest.log
no_skips build-asan/ctest.log

echo "== The scan and the clip listing with their read-ahead threads, under ThreadSanitizer"
scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUELMORO_TSAN=ON -DQUELMORO_BENCH=OFF \
    -- scan_tests video_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads | tee build-tsan/ctest.log
no_skips build-tsan/ctest.log

echo "== Fuzz targets"
scripts/fuzz.sh smoke

echo "== Package list"
scripts/check_packages.py --trace build/test-programs.trace build build-asan build-tsan build-fuzz
echo "== All tests passed"
