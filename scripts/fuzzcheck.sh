#!/usr/bin/env bash
# Checks that scripts/fuzz.sh keeps what each fuzz target finds: every
# target of a build made with clang and -DZVR_FUZZ=ON is run by fuzz.sh in a
# fresh folder, with a corpus that holds one input the target is made to
# abort on (the probe linked into every target, fuzz/probe/abortprobe.cpp,
# aborts in the working folder the target runs its inputs in). Each target
# must show one finding, a file that holds that input, and fuzz.sh must say
# so. Exits 0 when every target does.
#
#   scripts/fuzzcheck.sh <build folder> [target...]
set -uo pipefail

if [ $# -lt 1 ]; then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
shift
here=$(cd "$(dirname "$0")" && pwd)

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do
    [ -x "$t" ] && targets+=("$(basename "$t")")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzzcheck: no fuzz targets in $build/fuzz" >&2
  exit 2
fi

runs=$(mktemp -d /tmp/zvrfuzzcheck.XXXXXX) || exit 2
trap 'rm -rf "$runs"' EXIT
probe="zvr fuzz check: abort on this input"
for t in "${targets[@]}"; do
  mkdir -p "$runs/corpus/$t"
  printf '%s' "$probe" > "$runs/corpus/$t/probe"
done

# The probe's stack is of no interest: unsymbolized, each abort ends at once.
ZVR_FUZZ_RUNS="$runs" ZVR_FUZZ_ABORT_ON="$probe" ASAN_OPTIONS=symbolize=0 UBSAN_OPTIONS=symbolize=0 \
  "$here/fuzz.sh" "$build" 120 6 "${targets[@]}" > "$runs/report" 2>&1
status=$?

failed=0
if [ $status -ne 1 ]; then
  echo "fuzzcheck: fuzz.sh ended with $status, not 1 (findings)"
  failed=1
fi
for t in "${targets[@]}"; do
  found=$(ls -A "$runs/findings/$t" 2>/dev/null | wc -l)
  file=$(ls -A "$runs/findings/$t" 2>/dev/null | head -1)
  reported=$(awk -v t="$t" '$1 == t { print $6 }' "$runs/report")
  if [ "$found" -ne 1 ]; then
    echo "fuzzcheck: $t: $found findings kept, not 1"
    failed=1
  elif [ "$(cat "$runs/findings/$t/$file")" != "$probe" ]; then
    echo "fuzzcheck: $t: the finding $file does not hold the input"
    failed=1
  elif [ "$reported" != 1 ]; then
    echo "fuzzcheck: $t: fuzz.sh reports ${reported:-nothing} findings, not 1"
    failed=1
  else
    echo "fuzzcheck: $t: one finding, $file, holding the input"
  fi
done
if [ $failed -ne 0 ]; then
  echo "fuzzcheck: fuzz.sh's report:"
  cat "$runs/report"
  exit 1
fi
echo "fuzzcheck: every target's finding was kept and counted (${#targets[@]} targets)"
