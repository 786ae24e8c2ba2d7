#!/usr/bin/env bash
# Runs one test (a suite binary and a gtest filter) again and again, each run
# a process of its own, a few at a time, to catch a fault that shows once in
# many runs: with a sanitizer build, every process's report (the host's, the
# scripted guests', the test's) is written to the report folder.
#   scripts/soak.sh <suite binary> <gtest filter> [runs] [at a time] [report folder]
# Extra settings come from the environment (ZVR_TAMPER_ROUNDS=40 ...).
# A failed run keeps its output in the report folder; the tally is printed at
# the end. Touch <report folder>/stop to end the soak after the runs under way.
set -uo pipefail
binary=$(realpath "$1")
filter=$2
runs=${3:-100}
jobs=${4:-3}
out=$(realpath -m "${5:-soak-$(date +%Y%m%d-%H%M%S)}")
mkdir -p "$out"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=offscreen ZVR_NO_ERROR_BOX=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}:log_path=$out/asan
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}:log_path=$out/ubsan

one() {
  local n=$1
  [ -e "$out/stop" ] && return
  if nice "$binary" --gtest_filter="$filter" >"$out/run$n.log" 2>&1; then
    rm -f "$out/run$n.log"
    echo "$n passed" >>"$out/tally.txt"
  else
    echo "$n FAILED" >>"$out/tally.txt"
  fi
}
export -f one
export binary filter out
seq 1 "$runs" | xargs -P "$jobs" -I{} bash -c 'one {}'

passed=$(grep -c passed "$out/tally.txt" 2>/dev/null)
failed=$(grep -c FAILED "$out/tally.txt" 2>/dev/null)
# A windowed program's file that only lists the suppressions it used (its
# libraries' leaks) is no report.
reports=$(find "$out" \( -name 'asan.*' -o -name 'ubsan.*' \) -exec grep -lE 'ERROR: |runtime error' {} + | wc -l)
echo "$filter: ${passed:-0} passed, ${failed:-0} failed, $reports sanitizer reports in $out"
[ "${failed:-0}" = 0 ] && [ "$reports" = 0 ]
