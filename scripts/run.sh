#!/usr/bin/env bash
# Sets up, builds, writes the default data folder into run/ and starts ZVR
# there. Extra arguments go to zvr; without any, ZVR opens its window where
# there is a display, and otherwise runs as a dedicated host without one.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVR_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target zvr zvr-datakit

mkdir -p run
build/zvr-datakit run
cd run
if [ $# -gt 0 ]; then
  exec ../build/zvr "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ../build/zvr
fi
exec ../build/zvr "/host=ZVR Host" /dedicated=invisible
