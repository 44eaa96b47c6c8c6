#!/usr/bin/env bash
# The one list of Debian packages the runtime, its tests and benchmarks need.
# Installs whichever are missing (through sudo when not root); quiet when all are present.
#   scripts/deps.sh [fuzz] [--list]
# "fuzz" adds what fuzz/run.sh builds with (clang 14 and its libFuzzer and sanitizer runtimes); --list
# prints the packages, one a line, and installs nothing.
set -euo pipefail

PACKAGES=(
  # build
  g++ cmake ninja-build ccache pkg-config lld
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev python3 libglm-dev locales
  # platform layers and libraries
  libsdl2-dev libx11-dev libxext-dev zlib1g-dev libgl1-mesa-dev libopengl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libpng-dev libjpeg62-turbo-dev libgif-dev libutf8proc-dev libffi-dev libfreetype-dev
  libjson-c-dev libzip-dev libvorbisidec-dev libopenal-dev libmpg123-dev libcurl4-openssl-dev
  # physics (only src/physics/ includes it)
  libbox2d-dev
  # game shaders: HLSL to SPIR-V to GLSL
  glslang-dev spirv-tools libspirv-cross-c-shared-dev
  # fonts for the TrueType tests
  fonts-dejavu-core
  # reference tools for format tests
  imagemagick libjpeg-turbo-progs pngcheck tzdata lua5.4 zip unzip
  # a real dialog program on a virtual display, answered by simulated keys
  zenity xvfb xdotool
)
# The libFuzzer build of fuzz/run.sh.
FUZZ_PACKAGES=(clang-14 libclang-rt-14-dev)

list=0
for argument in "$@"; do
  case "$argument" in
    fuzz) PACKAGES+=("${FUZZ_PACKAGES[@]}") ;;
    --list) list=1 ;;
    *) echo "deps.sh: unknown argument $argument" >&2; exit 2 ;;
  esac
done
if [ "$list" = 1 ]; then
  printf '%s\n' "${PACKAGES[@]}"
  exit 0
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A comma-decimal locale: number text must not change with the user's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
