#!/usr/bin/env bash
# Plays a game: ./run.sh [game file [runner switches...]]. Installs what is missing, builds the runner (and the
# demo game), then plays the demo, or the game file given, in a window.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the runner draws offscreen; the demo then plays its recorded
# input, which ends with a screenshot and Escape.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

# The game file is checked before anything is installed or built.
build=$root/build
demo=$build/examples/demo/demo.win
game=$demo
if [ $# -gt 0 ]; then
  game=$1
  shift
  if [ -d "$game" ]; then
    echo "run.sh: $game is a folder, not a game file" >&2
    exit 1
  elif [ ! -e "$game" ]; then
    echo "run.sh: no game file at $game" >&2
    exit 1
  elif [ ! -f "$game" ] || [ ! -r "$game" ]; then
    echo "run.sh: $game cannot be read as a game file" >&2
    exit 1
  fi
  game=$(cd "$(dirname "$game")" && pwd)/$(basename "$game")
fi

source "$root/scripts/compile_cache.sh"
# The same plain build folder and options as ./test.sh, so the two share their build. A configured build
# is brought up to date as it is (the build reconfigures itself when its lists change); only when that
# fails, or nothing is configured yet, are the packages checked and the build configured.
configure() {
  "$root/scripts/deps.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCL_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
}
build_runner() { cmake --build "$build" -j "$(nproc)" --target craftloom demo_game; }
if [ -f "$build/build.ninja" ] && build_runner; then
  :
else
  configure
  build_runner
fi

runner=$build/src/craftloom
switches=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
  echo "run.sh: no display: the game runs offscreen"
  if [ "$game" = "$demo" ] && [ $# -eq 0 ]; then
    switches=(-playback "$build/examples/demo/demo.rec")
    echo "run.sh: the demo plays its recorded input; its last frame is saved as" \
         "${XDG_DATA_HOME:-$HOME/.local/share}/craftloom/CraftloomDemo/screenshot.png"
  fi
fi
exec "$runner" -game "$game" "${switches[@]}"
