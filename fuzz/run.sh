#!/usr/bin/env bash
# Fuzzes every target (or the named ones) for SECONDS each (default 60) with libFuzzer, in the clang build
# folder build-fuzz (configured and built here when needed):
#   fuzz/run.sh [SECONDS] [target...]
# Each target starts from its seeds and regression inputs; what it learns goes to build-fuzz/corpus/<target>,
# faults to build-fuzz/artifacts/<target>/ (copy one into fuzz/regressions/<target>/ once it is mended).
# An input that asks for more memory at once than the largest image the runtime holds (256 MiB of pixels and
# the memory manager's header) is reported as a fault (-malloc_limit_mb).
# FUZZ_JOBS runs that many targets side by side (default 1); the fuzzers run at nice 10.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(dirname "$here")"
seconds=${1:-60}
[ $# -gt 0 ] && shift
build="$root/build-fuzz"

# clang 14 with libFuzzer is not part of the runtime's own packages.
"$root/scripts/deps.sh" fuzz

cmake -S "$root" -B "$build" -G Ninja -DCL_FUZZ=ON -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++-14}" -DCMAKE_C_COMPILER="${CC_FUZZ:-clang-14}" >/dev/null
nice -n 5 cmake --build "$build" -j "${BUILD_JOBS:-2}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$here"/targets/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export CL_TEST=1
# Fuzz one target; its summary goes to build-fuzz/logs/<target>.txt.
fuzz_one() {
  local target=$1 corpus="$build/corpus/$1" artifacts="$build/artifacts/$1/"
  mkdir -p "$corpus" "$artifacts" "$build/logs"
  local seeds=()
  for folder in "$here/corpus/$target" "$here/regressions/$target"; do
    [ -d "$folder" ] && seeds+=("$folder")
  done
  local status=0
  nice -n 10 "$build/fuzz/fuzz_$target" "$corpus" "${seeds[@]}" -max_total_time="$seconds" \
    -malloc_limit_mb=257 -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$artifacts" >"$build/logs/$target.txt" 2>&1 || status=$?
  local runs rate
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$target.txt" | head -1 | grep -o '[0-9]*$' || echo "?")
  rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$build/logs/$target.txt" | grep -o '[0-9]*$' || echo "?")
  if [ $status -eq 0 ]; then
    printf '%-10s %12s runs %8s/s  ok\n' "$target" "$runs" "$rate"
  else
    printf '%-10s %12s runs %8s/s  FAULT (see %s)\n' "$target" "$runs" "$rate" "$build/logs/$target.txt"
  fi
  return $status
}

failed=0
jobs=${FUZZ_JOBS:-1}
running=0
for target in "${targets[@]}"; do
  fuzz_one "$target" &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed
