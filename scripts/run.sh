#!/usr/bin/env bash
# Sets up, builds (ZVR, its data kit and Tunebench), writes the missing files
# of the default data folder into ZVR's folder and starts ZVR there. Extra
# arguments go to zvr; without any, ZVR opens its window where there is a
# display, and otherwise runs as a dedicated host without one.
#
# ZVR keeps its settings (cfg.txt), its log (deb.log) and its data in the
# folder it runs in, and writes them at its start and its exit. So each
# ZVR gets a folder of its own: the player's is run/, a dedicated host's is
# run-host/, and a ZVR started while its folder is in use by another one
# (started here or by hand) takes the next free run-2/, run-3/, ... (or
# run-host-2/, ...). Files already in a folder's data are kept: ZVR and its
# user change them. `scripts/run.sh --reset-data` writes the whole default
# data folder anew in each of these folders (and passes nothing on to zvr).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVR_TESTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target zvr zvr-datakit tunebench

if [ "${1:-}" = "--reset-data" ]; then
  mkdir -p run
  for dir in run run-*/; do
    dir=${dir%/}
    [ -d "$dir" ] || continue
    build/zvr-datakit --reset "$dir"
    echo "run.sh: wrote the default data folder anew in $PWD/$dir/data"
  done
  exit 0
fi

args=("$@")
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # No master server ships: the host is found by its address.
  args=("/host=ZVR Host" /dedicated=invisible /usemaster=no)
fi
# Any dedicated host (with or without a window) is no player's ZVR.
headless=no
base=run
for a in "${args[@]}"; do
  case "${a,,}" in
    /dedicated=invisible) headless=yes; base=run-host ;;
    /dedicated=yes | /dedicated=nogfx) base=run-host ;;
  esac
done

# A folder is in use while a ZVR runs in it: ZVR holds the lock on its
# folder's zvr.lock for as long as it runs, and one started here holds the
# folder's .run.lock from here on (exec keeps it open in zvr), so that two
# starts at once do not choose the same folder.
dir=$base
for n in $(seq 2 100); do
  mkdir -p "$dir"
  exec 9>"$dir/.run.lock"
  if flock -n 9 && { [ ! -e "$dir/zvr.lock" ] || flock -n "$dir/zvr.lock" true; }; then
    break
  fi
  exec 9>&-
  echo "run.sh: $PWD/$dir is in use by another ZVR"
  dir=$base-$n
done
if [ "$dir" = "$base-100" ]; then
  echo "run.sh: no free folder for ZVR" >&2
  exit 1
fi

build/zvr-datakit "$dir"
cd "$dir"

# exec keeps this process's id, so the id below is zvr's.
if [ "$headless" = yes ]; then
  echo "run.sh: ZVR runs as a dedicated host without a window, in $PWD"
else
  echo "run.sh: ZVR runs in $PWD"
fi
echo "run.sh: its log is $PWD/deb.log, its settings $PWD/cfg.txt"
echo "run.sh: stop it with Ctrl+C here, or from elsewhere with: kill $$"
exec ../build/zvr "${args[@]}"
