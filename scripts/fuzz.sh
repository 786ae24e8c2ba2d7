#!/usr/bin/env bash
# Runs every fuzz target of a build made with clang and -DZVR_FUZZ=ON for the
# given time each, a few at once, and reports what each found.
#
#   scripts/fuzz.sh <build folder> [seconds per target] [targets at once] [target...]
#
# Defaults: 600 seconds, 2 at once, every fuzz/fuzz_* of the build. Each
# target keeps its corpus in <build>/fuzz-runs/corpus/<target> (kept between
# runs; seeded from the kit's files and its --fixtures, one network message
# of each kind among them; a seed not yet in the corpus is added each run),
# its findings (crash-, leak-, timeout-, oom- files) in
# <build>/fuzz-runs/findings/<target>/ and its output in
# <build>/fuzz-runs/logs/<target>.log (ZVR_FUZZ_RUNS names another folder for
# all three). Exits 1 when any target found anything.
set -uo pipefail

if [ $# -lt 1 ]; then
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
build=$(cd "$1" && pwd) || exit 2
seconds=${2:-600}
parallel=${3:-2}
shift $(( $# < 3 ? $# : 3 ))

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for t in "$build"/fuzz/fuzz_*; do
    [ -x "$t" ] && targets+=("$(basename "$t")")
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets in $build/fuzz (configure with CXX=clang++ -DZVR_FUZZ=ON and build)" >&2
  exit 2
fi

runs=${ZVR_FUZZ_RUNS:-"$build/fuzz-runs"}
mkdir -p "$runs/corpus" "$runs/findings" "$runs/logs"
cd "$runs" || exit 2

# The data kit's files: natural inputs of the file readers. The kit writes
# only what its folder misses, so files a newer kit makes are added.
kit="$runs/kit"
# Its fixtures: small files of the kinds the default data lacks or holds
# only large (a large seed makes every input of its target slow).
fixtures="$runs/fixtures"
if [ -x "$build/zvr-datakit" ]; then
  "$build/zvr-datakit" "$kit" >/dev/null 2>&1 || echo "fuzz: the data kit failed; corpora start empty" >&2
  "$build/zvr-datakit" --fixtures "$fixtures" >/dev/null 2>&1 || echo "fuzz: the kit's fixtures failed" >&2
fi

seed() {   # seed <target> <files...>: copies the files a corpus does not hold yet
  local target=$1
  shift
  local corpus="corpus/$target"
  mkdir -p "$corpus"
  for f in "$@"; do
    [ -f "$f" ] && [ ! -e "$corpus/$(basename "$f")" ] && cp "$f" "$corpus/"
  done
  return 0
}

if [ -d "$kit/data" ]; then
  d="$kit/data"
  seed fuzz_sprfile "$d"/spr/*.spr
  seed fuzz_mpreplay "$d"/mpr/*.mpr
  seed fuzz_jpegtexture "$d"/skins/*.jpg
  seed fuzz_humans_fuzz "$d"/hmn/hmn.hmn "$d"/move/*.ban
  seed fuzz_objectmodel_fuzz "$d"/veh/*.vob "$d"/hmn/helmet.qze
  # The layout target reads a form byte, then a layout body: form 0 is the
  # body of a current layout file, which follows its 8-byte header.
  if [ -z "$(ls -A corpus/fuzz_layoutfile 2>/dev/null)" ]; then
    mkdir -p corpus/fuzz_layoutfile
    for f in "$d"/layout/*.lyt; do
      [ -f "$f" ] || continue
      { printf '\000'; tail -c +9 "$f"; } > "corpus/fuzz_layoutfile/$(basename "$f")"
    done
  fi
fi
seed_with() {   # seed_with <target> <first byte, octal> <files...>: the byte, then the file
  local target=$1 byte=$2
  shift 2
  mkdir -p "corpus/$target"
  for f in "$@"; do
    [ -f "$f" ] && [ ! -e "corpus/$target/$(basename "$f")" ] &&
      { printf "\\$byte"; cat "$f"; } > "corpus/$target/$(basename "$f")"
  done
  return 0
}
if [ -d "$fixtures/data" ]; then
  x="$fixtures/data"
  # The world and the font: the small fixtures only, so that each input
  # takes milliseconds (the kit's tracks and font are megabytes).
  seed fuzz_worldfile "$x"/wld/*.wld
  seed fuzz_font_fuzz "$x"/abc/*.abc
  seed fuzz_ddsfile "$x"/dds/*.dds
  # These targets read a first byte of their own (bit 0: the target writes
  # the header itself; for ainames bit 1 picks fkeys.msg), then the file:
  # 0 takes a whole file as it is.
  seed_with fuzz_bans 000 "$x"/misc/*.ban
  seed_with fuzz_raceconfig 000 "$x"/misc/*.rac
  seed_with fuzz_ainames 000 "$x"/misc/drv.nam
  seed_with fuzz_ainames 002 "$x"/misc/fkeys.msg
fi
# The driver records of the kit's replay: form 0 of the driver-slot target
# is one record as files hold it.
if [ -d "$kit/data/spr" ] && [ -z "$(ls -A corpus/fuzz_driverslot 2>/dev/null)" ]; then
  mkdir -p corpus/fuzz_driverslot
  python3 - corpus/fuzz_driverslot "$kit"/data/spr/*.spr <<'EOF'
import os, sys
folder = sys.argv[1]
for path in sys.argv[2:]:
    data = open(path, 'rb').read()
    if len(data) < 132:
        continue
    slots = data[131]
    first = 1168 + 12 * slots
    for i in range(slots):
        record = data[first + 260 * i:first + 260 * (i + 1)]
        if len(record) == 260:
            name = '%s_%d' % (os.path.basename(path), i)
            open(os.path.join(folder, name), 'wb').write(bytes([0]) + record)
EOF
fi
# The network messages of the kit's fixtures (packets, frames, datagrams,
# command lines), each put into the framing of the target that takes its
# kind: a target's own leading bytes (octal), then length-prefixed entries.
put() {   # put <target> <name> <bytes...>: writes the bytes (from stdin) as a new seed
  local target=$1 name=$2
  mkdir -p "corpus/$target"
  if [ -e "corpus/$target/$name" ]; then cat > /dev/null; else cat > "corpus/$target/$name"; fi
}
lengthed() {   # lengthed <file>: its length as one byte, then the file
  printf "\\$(printf %03o "$(stat -c %s "$1")")"
  cat "$1"
}
p="$fixtures/data/packets"
if [ -d "$p" ]; then
  for f in "$p"/game/*.bin; do
    n=$(basename "$f" .bin)
    for b in 000 004 010 024; do { printf "\\$b"; cat "$f"; } | put fuzz_dispatch "${n}_$b"; done
    for b in 000 001; do { printf "\\$b\\000\\001"; lengthed "$f"; } | put fuzz_hostrequests "${n}_$b"; done
  done
  { printf '\000\000\001'; lengthed "$p/game/player.bin"; printf '\002'; lengthed "$p/game/setup.bin"; } |
    put fuzz_hostrequests player_setup
  { printf '\001'; cat "$p/game/player.bin"; } | put fuzz_driverslot player_packet
  { printf '\002'; cat "$p/game/player.bin" "$p/game/setup.bin"; } | put fuzz_driverslot setup_packet
  for f in "$p"/frames/*.bin; do
    n=$(basename "$f" .bin)
    # A frame file holds its length byte: the mpframe entry is [connection][length][frame].
    { printf '\000\001'; cat "$f"; } | put fuzz_mpframe "${n}_host"
    { printf '\001\000'; cat "$f"; } | put fuzz_mpframe "${n}_guest"
    # The admission entry: [joiner 0-5, 6 the new guest][length][frame].
    { printf '\000\000'; cat "$f"; } | put fuzz_admission "${n}_joiner"
    { printf '\000\006'; cat "$f"; } | put fuzz_admission "${n}_new"
  done
  { printf '\001\377'; cat "$p"/frames/*.bin; } | put fuzz_framing stream
  { printf '\007\002'; cat "$p"/frames/*.bin; } | put fuzz_framing stream_closed
  for b in 000 001 002 006; do { printf "\\$b"; cat "$p/positions/two.bin"; } | put fuzz_positions "two_$b"; done
  for f in "$p"/insim/*.bin; do
    n=$(basename "$f" .bin)
    { printf '\001\000'; lengthed "$f"; } | put fuzz_insim "${n}_connected"
    { printf '\000\000'; lengthed "$f"; printf '\001'; lengthed "$f"; } | put fuzz_insim "${n}_waiting"
  done
  for f in "$p"/master/*.bin; do
    lengthed "$f" | put fuzz_masterlink "$(basename "$f" .bin)"
  done
  for b in 001 377; do { printf "\\$b"; cat "$p/skin/reply.bin"; } | put fuzz_skinreply "reply_$b"; done
  for f in "$p"/commands/*.txt; do
    n=$(basename "$f" .txt)
    for b in 000 010 014; do { printf "\\$b"; cat "$f"; } | put fuzz_hostcommands "${n}_$b"; done
  done
fi
# The built-in car definitions, as the build wrote them into the program.
blocks="$build/generated/carblocks.cpp"
if [ -f "$blocks" ] && [ -z "$(ls -A corpus/fuzz_cardefinition 2>/dev/null)" ]; then
  mkdir -p corpus/fuzz_cardefinition
  python3 - "$blocks" corpus/fuzz_cardefinition <<'EOF'
import re, sys
source, folder = open(sys.argv[1]).read(), sys.argv[2]
for name, body in re.findall(r'const uint8_t (Block\d+)\[\] = \{([^}]*)\}', source):
    data = bytes(int(v) for v in body.replace('\n', '').split(',') if v.strip())
    open(f'{folder}/{name}', 'wb').write(data[4:])   # after the block's length
EOF
fi

echo "fuzz: ${#targets[@]} targets, $seconds s each, $parallel at once; output in $runs"
for target in "${targets[@]}"; do   # what each corpus starts from
  mkdir -p "corpus/$target"
  ls -A "corpus/$target" | wc -l > "logs/$target.seeds"
done
run_one() {
  local target=$1 seconds=$2 build=$3
  # Absolute folders: some targets step into a folder of their own around
  # each input, where a finding written to a relative path would be lost.
  local here
  here=$(pwd)
  mkdir -p "corpus/$target" "findings/$target"
  "$build/fuzz/$target" "$here/corpus/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$here/findings/$target/" > "logs/$target.log" 2>&1
  echo $? > "logs/$target.status"
}
export -f run_one
printf '%s\n' "${targets[@]}" | xargs -P "$parallel" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$build"

found=0
unseeded=0
printf '%-26s %6s %12s %8s %8s %8s %s\n' target seeds runs runs/s corpus findings status
for target in "${targets[@]}"; do
  log="logs/$target.log"
  seeds=$(cat "logs/$target.seeds" 2>/dev/null || echo 0)
  [ "$seeds" -gt 0 ] || unseeded=$((unseeded + 1))
  executed=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" 2>/dev/null | grep -o '[0-9]*$' | tail -1)
  speed=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" 2>/dev/null | grep -o '[0-9]*$' | tail -1)
  files=$(ls -A "corpus/$target" 2>/dev/null | wc -l)
  findings=$(ls -A "findings/$target" 2>/dev/null | wc -l)
  status=$(cat "logs/$target.status" 2>/dev/null || echo "?")
  printf '%-26s %6s %12s %8s %8s %8s %s\n' "$target" "$seeds" "${executed:-?}" "${speed:-?}" "$files" "$findings" \
    "$status"
  if [ "$findings" -gt 0 ] || [ "$status" != 0 ]; then found=1; fi
done
if [ $unseeded -eq 0 ]; then
  echo "fuzz: every target started from a seeded corpus"
else
  echo "fuzz: $unseeded targets started from an empty corpus (seeds 0)"
fi
if [ $found -ne 0 ]; then
  echo "fuzz: findings above; see $runs/findings and $runs/logs"
  exit 1
fi
echo "fuzz: no findings"
