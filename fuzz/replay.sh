#!/usr/bin/env bash
# Feeds every saved input (fuzz/corpus/<target>/ and fuzz/regressions/<target>/) to its target once, through
# the replay program of a build: fuzz/replay.sh BUILD_FOLDER [target...]. No fuzzing happens here.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build=${1:?usage: fuzz/replay.sh BUILD_FOLDER [target...]}
shift
replay="$build/fuzz/fuzz_replay"
[ -x "$replay" ] || { echo "no replay program at $replay" >&2; exit 1; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in "$here"/targets/*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
for target in "${targets[@]}"; do
  inputs=()
  for folder in "$here/corpus/$target" "$here/regressions/$target"; do
    [ -d "$folder" ] && inputs+=("$folder")
  done
  if [ ${#inputs[@]} -eq 0 ]; then
    echo "fuzz target $target has no saved inputs" >&2
    exit 1
  fi
  "$replay" "$target" "${inputs[@]}"
done
