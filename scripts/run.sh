#!/usr/bin/env bash
# Sets up, builds (ZVR, its data kit and Tunebench), writes the missing files
# of the default data folder into run/ and starts ZVR there. Extra arguments
# go to zvr; without any, ZVR opens its window where there is a display, and
# otherwise runs as a dedicated host without one. Files already in run/data are kept: ZVR and its user change
# them. `scripts/run.sh --reset-data` writes the whole default data folder
# anew first (and passes nothing on to zvr).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVR_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target zvr zvr-datakit tunebench

mkdir -p run
if [ "${1:-}" = "--reset-data" ]; then
  build/zvr-datakit --reset run
  echo "run.sh: wrote the default data folder anew in $PWD/run/data"
  exit 0
fi
build/zvr-datakit run
cd run

args=("$@")
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No master server ships: the host is found by its address.
  args=("/host=ZVR Host" /dedicated=invisible /usemaster=no)
fi
headless=no
for a in "${args[@]}"; do
  case "$a" in
    /dedicated=invisible) headless=yes ;;
  esac
done

# exec keeps this process's id, so the id below is zvr's.
if [ "$headless" = yes ]; then
  echo "run.sh: ZVR runs as a dedicated host without a window, in $PWD"
else
  echo "run.sh: ZVR runs in $PWD"
fi
echo "run.sh: its log is $PWD/deb.log, its settings $PWD/cfg.txt"
echo "run.sh: stop it with Ctrl+C here, or from elsewhere with: kill $$"
exec ../build/zvr "${args[@]}"
