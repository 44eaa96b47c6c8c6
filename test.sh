#!/usr/bin/env bash
# Installs what is missing, builds the runtime twice (plain, and with AddressSanitizer +
# UndefinedBehaviorSanitizer) and runs every test in both builds; then the audio tests, whose worker threads
# share state with the main thread, once more in a ThreadSanitizer build. Each phase's time is printed as it
# ends and all of them at the end.
set -euo pipefail
cd "$(dirname "$0")"

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
# Leaks are checked at every test process's exit (and the runner's, which the tests start); the suppressions
# name only third-party libraries. Thread-local storage is not scanned for pointers: the leak checker's walk
# of it crashes on this system's C library in runs that drew with the GL driver ("Tracer caught signal 11"),
# and leaving it out can only report more, never hide a leak (the loader's own blocks, reached only from
# there, are named in the suppressions).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0:use_tls=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}
source scripts/compile_cache.sh
# The games the tests build, kept by recipe for this run: the second build's tests take the first's.
export CL_TEST_GAME_CACHE=$PWD/build-games
rm -rf "$CL_TEST_GAME_CACHE"

phases=()
started=$(date +%s)
report() {
  local status=$?
  [ ${#phases[@]} -gt 0 ] || return 0
  echo "== phase times ($jobs cores)"
  printf '  %s\n' "${phases[@]}"
  printf '  %-40s %5ds\n' "total" $(($(date +%s) - started))
  [ "$status" = 0 ] || echo "== failed in: $current"
}
trap report EXIT
current=""
phase() {  # name, command...
  current=$1
  shift
  echo "== $current"
  local begin
  begin=$(date +%s)
  "$@"
  local seconds=$(($(date +%s) - begin))
  phases+=("$(printf '%-40s %5ds' "$current" "$seconds")")
  echo "== $current: ${seconds}s"
}

build() {  # folder, [--target name], extra cmake arguments...
  local dir=$1; shift
  local target=()
  if [ "${1:-}" = --target ]; then target=(--target "$2"); shift 2; fi
  cmake -S . -B "$dir" -G Ninja -DCL_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" "${target[@]}"
}

phase "packages" ./scripts/deps.sh
phase "plain build" build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
phase "sanitizer build" build build-asan -DCMAKE_BUILD_TYPE=Debug -DCL_SANITIZE=ON
phase "sanitizer build: tests" ctest --test-dir build-asan -j "$jobs" --timeout 600
phase "sanitizer build: fuzz inputs replayed" ./fuzz/replay.sh build-asan
phase "plain build: tests" ctest --test-dir build -j "$jobs" --timeout 600
# The plain build's type: the layers it does not instrument are the plain build's objects, from the cache.
phase "thread sanitizer build (audio tests)" \
  build build-tsan --target audio_tests -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCL_TSAN=ON -DCL_BENCH=OFF
# The null back end: no sound server's threads in the run (the tests hear the mix through the loopback device).
phase "thread sanitizer build: audio tests" \
  env ALSOFT_DRIVERS=null ctest --test-dir build-tsan -j "$jobs" --timeout 600 -R '^audio[.]'
