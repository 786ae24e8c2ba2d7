#!/usr/bin/env bash
# Sets up, builds with AddressSanitizer and UndefinedBehaviorSanitizer, and
# runs every test. Nothing needs a display or a sound card.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh

# No program file includes above its folder's floor.
scripts/floors.sh

BUILD=${ZVR_TEST_BUILD:-build-test}
# Line tables are all the sanitizers' reports need: a third less to compile
# and much less to link than full debugging information. The benchmarks are
# left out: they time the plain build, and a sanitizer build of them times
# nothing.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZVR_SANITIZE=ON -DZVR_TESTS=ON -DZVR_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >/dev/null
# Twice as many compiles as cores: a compile waits on the disk now and then,
# and on a machine busy with other work the build keeps its share of it.
cmake --build "$BUILD" -j "$(( $(nproc) * 2 ))"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=offscreen
export SDL_AUDIODRIVER=dummy
export QT_QPA_PLATFORM=offscreen
export ZVR_NO_ERROR_BOX=1
# The software renderer draws with one thread: a thread for every core in
# each of the programs the tests start at once would only fight over them.
export LP_NUM_THREADS=1

# A fresh build has no record of how long each test takes, and ctest then
# starts them in the order they are listed: a test that runs for minutes may
# start last and the whole run waits on it alone. The record kept beside
# this script (the tests that took ten seconds or more in a sanitizer run:
# a name, its runs, its seconds, as ctest writes them) lets ctest start the
# longest first; ctest keeps the record up to date from then on.
mkdir -p "$BUILD/Testing/Temporary"
[ -f "$BUILD/Testing/Temporary/CTestCostData.txt" ] || cp scripts/testcosts.txt "$BUILD/Testing/Temporary/CTestCostData.txt"

# Each test tells ctest how many processors it keeps busy (one in-process,
# two with a real program beside it, three for a program drawn on an X
# server of the test's own, four with hosts and guests around a window; see
# cmake/zvr.cmake), and ctest runs at once only as many as fit in -j. The
# slots are twice the cores: the races between real programs run in real
# time and leave part of their processors idle while they wait on each
# other and on the screen.
cd "$BUILD"
ctest -j "$(( $(nproc) * 2 ))" --output-on-failure --timeout 600
