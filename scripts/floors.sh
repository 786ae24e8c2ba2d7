#!/usr/bin/env bash
# Counts the includes in program code that climb above their folder's floor.
# A program file includes only its own floor and those below; tests, tools/,
# bench/ and fuzz/ may include anything. Floor 3 is two: the simulation
# (state/, world/, vehicle/) below the game (race/, net/, scene/). Prints
# each upward include, then the count; exits 1 when there is any.
set -euo pipefail
cd "$(dirname "$0")/.."

floor_of() {
  case "$1" in
    platform) echo 0 ;;
    core) echo 1 ;;
    input|audio|graphics|ui) echo 2 ;;
    state|world|vehicle) echo 3 ;;
    race|net|scene) echo 4 ;;
    screens) echo 5 ;;
    app) echo 6 ;;
    *) echo "" ;;
  esac
}

count=0
while IFS= read -r file; do
  folder=${file%%/*}
  own=$(floor_of "$folder")
  [ -n "$own" ] || continue
  while IFS= read -r line; do
    inc=${line#*\"}
    inc=${inc%%\"*}
    [[ $inc == */* ]] || continue
    target=${inc%%/*}
    tf=$(floor_of "$target")
    [ -n "$tf" ] || continue
    if [ "$tf" -gt "$own" ]; then
      echo "$file: $inc"
      count=$((count + 1))
    fi
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(git ls-files -co --exclude-standard -- platform core input audio graphics ui state world vehicle net race scene screens app \
         | grep -E '\.(cpp|h|hpp|cc)$' | grep -v '/tests/' | grep -v '^platform/fake/' || true)

echo "upward includes: $count"
[ "$count" -eq 0 ]
