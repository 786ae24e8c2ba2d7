#!/usr/bin/env bash
# Installs the Debian packages ZVR needs to build, run and test; with --fuzz
# also clang and its libFuzzer runtime for the fuzz targets (scripts/fuzz.sh).
# Costs a second or two when they are all there already.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ pkg-config
  libsdl2-dev libgl-dev libegl-dev libgl1-mesa-dri
  libvorbis-dev libogg-dev vorbis-tools libjpeg-dev libjpeg-turbo-progs
  qt6-base-dev libx11-dev nettle-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xdotool
)
if [ "${1:-}" = "--fuzz" ]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi
