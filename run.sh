#!/usr/bin/env bash
# Plays a game: ./run.sh [game file [runner switches...]]. Installs what is missing, builds the runner (and the
# demo game), then plays the demo, or the game file given, in a window. The switches go to the runner ahead
# of its -game switch, where it reads every switch.
# Without a display (no DISPLAY or WAYLAND_DISPLAY, or one the runner cannot show its window on) the runner draws
# offscreen; the demo then plays its recorded input (unless the switches name a recording of their own), which ends
# with a screenshot and Escape.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

# The game file and the switches are checked before anything is installed or built.
build=$root/build
demo=$build/examples/demo/demo.win
game=$demo
if [ $# -gt 0 ]; then
  game=$1
  shift
  if [ "$(realpath -m -- "$game")" = "$(realpath -m -- "$demo")" ]; then
    # The demo by its path, to give it switches: it is built below when it is not there yet. Links are
    # resolved as the runner resolves them.
    game=$(realpath -m -- "$demo")
  elif [ -d "$game" ]; then
    echo "run.sh: $game is a folder, not a game file" >&2
    exit 1
  elif [ ! -e "$game" ]; then
    case $game in
      -*) echo "run.sh: $game is a switch, not a game file: switches follow the game file" \
               "(./run.sh GAME $game; the demo is $demo)" >&2 ;;
      *) echo "run.sh: no game file at $game" >&2 ;;
    esac
    exit 1
  elif [ ! -f "$game" ] || [ ! -r "$game" ]; then
    echo "run.sh: $game cannot be read as a game file" >&2
    exit 1
  else
    # Links resolved as the runner resolves them: the demo reached through a linked file or folder is the demo.
    game=$(realpath -e -- "$game")
  fi
fi
# A switch that takes a value, given last or followed by another switch, is missing its value: the runner
# would take the next switch (or the -game this script adds) in its place.
value_count() {
  case $1 in
    -game | -exit | -dir | -record | -playback | -output | -debugoutput | -sleepmargin) echo 1 ;;
    -profiledump) echo 2 ;;
    *) echo 0 ;;
  esac
}
is_switch() {
  case $1 in
    -debug | -trace | -ext | -noerrors | -oldexec | -noaudio | -inawindow | -steam | -software | -intel | \
      -audiodebug | -networkdebug | -vanillaGFX | -headless | -multivb | -novb | -compresstextures | \
      -manualvsync) return 0 ;;
  esac
  [ "$(value_count "$1")" -gt 0 ]
}
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  count=$(value_count "${args[i]}")
  for ((j = 1; j <= count; j++)); do
    if [ $((i + j)) -ge ${#args[@]} ] || is_switch "${args[i + j]}"; then
      echo "run.sh: ${args[i]} needs a value" >&2
      exit 1
    fi
  done
  i=$((i + count))
done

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
# A display is one the runner can show the game's window on: a DISPLAY left over from another session, a Wayland
# name with no server or an X server without OpenGL is none (the runner says why on standard error).
offscreen=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
  echo "run.sh: no display: the game runs offscreen"
  offscreen=1
elif ! "$runner" --check-display >/dev/null; then
  export SDL_VIDEODRIVER=offscreen
  echo "run.sh: the display cannot show the game: the game runs offscreen"
  offscreen=1
fi
if [ $offscreen -eq 1 ]; then
  recording=0
  for switch in "${switches[@]}"; do
    case $switch in -playback | -record) recording=1 ;; esac
  done
  if [ "$(realpath -m -- "$game")" = "$(realpath -m -- "$demo")" ] && [ $recording -eq 0 ]; then
    switches+=(-playback "$build/examples/demo/demo.rec")
    # The runner takes XDG_DATA_HOME and HOME only when they are absolute paths; without a usable HOME it
    # asks the account database for the home folder.
    data=${XDG_DATA_HOME:-}
    case $data in
      /*) ;;
      *)
        home=${HOME:-}
        case $home in /*) ;; *) home=$(getent passwd "$(id -u)" | cut -d: -f6) ;; esac
        data=$home/.local/share
        ;;
    esac
    case $data in
      /*) echo "run.sh: the demo plays its recorded input; its last frame is saved as" \
               "$data/craftloom/CraftloomDemo/screenshot.png" ;;
      *) echo "run.sh: the demo plays its recorded input; no home folder is known to name where its last frame is saved" ;;
    esac
  fi
fi
exec "$runner" "${switches[@]}" -game "$game"
