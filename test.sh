#!/usr/bin/env bash
# Installs what is missing, builds the runtime twice (plain, and with AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs every test in both builds.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
# Leaks are checked at every test process's exit (and the runner's, which the tests start); the suppressions
# name only third-party libraries.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

build() {  # folder, extra cmake arguments...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
build build-asan -DCMAKE_BUILD_TYPE=Debug -DCL_SANITIZE=ON

echo "== sanitizer build: tests"
ctest --test-dir build-asan -j "$jobs" --timeout 600
echo "== sanitizer build: fuzz corpora and regression inputs replayed"
./fuzz/replay.sh build-asan
echo "== plain build: tests"
ctest --test-dir build -j "$jobs" --timeout 600
