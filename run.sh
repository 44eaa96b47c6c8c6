#!/usr/bin/env bash
# Plays a game: ./run.sh [game file [runner switches...]]. Installs what is missing, builds the runner (and the
# demo game), then plays the demo, or the game file given, in a window. The switches go to the runner ahead
# of its -game switch, where it reads every switch.
# Without a display (no DISPLAY or WAYLAND_DISPLAY) the runner draws offscreen; the demo then plays its recorded
# input (unless the switches name a recording of their own), which ends with a screenshot and Escape.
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

# A build folder configured for another checkout would build and play that checkout's runner.
if [ -f "$build/CMakeCache.txt" ]; then
  configured=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  if [ -n "$configured" ] && [ "$(cd "$configured" 2>/dev/null && pwd -P)" != "$(cd "$root" && pwd -P)" ]; then
    echo "run.sh: $build was configured for the checkout at $configured, not this one;" \
         "remove that folder and run again" >&2
    exit 1
  fi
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
  recording=0
  for switch in "${switches[@]}"; do
    case $switch in -playback | -record) recording=1 ;; esac
  done
  if [ "$game" = "$demo" ] && [ $recording -eq 0 ]; then
    switches+=(-playback "$build/examples/demo/demo.rec")
    # The runner takes XDG_DATA_HOME only when it is an absolute path.
    data=${XDG_DATA_HOME:-}
    case $data in /*) ;; *) data=${HOME:-}/.local/share ;; esac
    echo "run.sh: the demo plays its recorded input; its last frame is saved as" \
         "$data/craftloom/CraftloomDemo/screenshot.png"
  fi
fi
exec "$runner" "${switches[@]}" -game "$game"
