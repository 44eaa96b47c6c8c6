#!/usr/bin/env bash
# Installs what is missing, builds the runtime twice (plain, and with AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs every test in both builds; then the audio tests, whose worker threads
# share state with the main thread, once more in a ThreadSanitizer build.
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
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}

build() {  # folder, [--target name], extra cmake arguments...
  local dir=$1; shift
  local target=()
  if [ "${1:-}" = --target ]; then target=(--target "$2"); shift 2; fi
  cmake -S . -B "$dir" -G Ninja -DCL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" "${target[@]}"
}

build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
build build-asan -DCMAKE_BUILD_TYPE=Debug -DCL_SANITIZE=ON

echo "== sanitizer build: tests"
ctest --test-dir build-asan -j "$jobs" --timeout 600
echo "== sanitizer build: fuzz corpora and regression inputs replayed"
./fuzz/replay.sh build-asan
echo "== plain build: tests"
ctest --test-dir build -j "$jobs" --timeout 600
echo "== thread sanitizer build: audio tests"
build build-tsan --target audio_tests -DCMAKE_BUILD_TYPE=Debug -DCL_TSAN=ON -DCL_BENCH=OFF
# The null back end: no sound server's threads in the run (the tests hear the mix through the loopback device).
ALSOFT_DRIVERS=null ctest --test-dir build-tsan -j "$jobs" --timeout 600 -R '^audio[.]'
