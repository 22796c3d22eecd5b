#!/usr/bin/env bash
# Times dusk against cat, against a bare program of dusk's own row passes
# (reference_dim) and against the general-purpose image tools that are
# installed, on images that the project's own generator makes, after checking
# that dusk's output is right. Prints a table of times, ratios and peak
# memory, and whether each performance target holds, all from the same run.
#
#   bench/run.sh [BUILD_DIR]
#
# BUILD_DIR holds dusk, ppmgen and reference_dim (a build with
# -DDUSK_BUILD_BENCHMARKS=ON); without it the script builds them in
# build/bench (the bench preset). BENCH_RUNS (default 15) sets the runs per
# command, taken in rounds of three with the case's commands in turn. The
# start-up case also times a fully static dusk, the one named by
# BENCH_STATIC_DUSK or else build/static/dusk (which the script builds too,
# with the static preset, when it builds the others), when there is one.
#
# The raw cases are judged against reference_dim, which does what dusk's
# structure asks of every row and nothing else, on the medians: how fast the
# kernel copies, and so cat, varies from machine to machine and run to run,
# while the passes over 32-bit samples cost the same to both. The cases that
# only cat can anchor (plain input and output, start-up) are judged on the
# best of each command's runs: noise only ever adds time.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${BENCH_RUNS:-15}
# Each command runs in rounds of three, taking turns with the others.
round_runs=3
rounds=$(((runs + round_runs - 1) / round_runs))
runs=$((rounds * round_runs))
# The start-up case runs each program this many times per timed run.
starts=300

missing=()
command -v hyperfine >/dev/null || missing+=("hyperfine: apt-get install -y hyperfine")
[ -x /usr/bin/time ] || missing+=("GNU time: apt-get install -y time")
command -v python3 >/dev/null || missing+=("python3: apt-get install -y python3")
if [ ${#missing[@]} -gt 0 ]; then
  printf 'bench: needs %s\n' "${missing[@]}" >&2
  exit 1
fi

if [ $# -ge 1 ]; then
  build=$(cd "$1" && pwd)
else
  build=$PWD/build/bench
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target dusk ppmgen reference_dim >/dev/null
  # The static dusk of the same tree, for the start-up case.
  if [ -z "${BENCH_STATIC_DUSK:-}" ]; then
    cmake --preset static >/dev/null
    cmake --build --preset static >/dev/null
  fi
fi
dusk=$build/dusk
ppmgen=$build/ppmgen
reference=$build/reference_dim
if [ ! -x "$reference" ]; then
  echo "bench: no $reference: build BUILD_DIR with -DDUSK_BUILD_BENCHMARKS=ON" >&2
  exit 1
fi
static_dusk=${BENCH_STATIC_DUSK:-build/static/dusk}
if [ -x "$static_dusk" ]; then
  static_dusk=$(cd "$(dirname "$static_dusk")" && pwd)/$(basename "$static_dusk")
elif [ -n "${BENCH_STATIC_DUSK:-}" ]; then
  echo "bench: BENCH_STATIC_DUSK: no program $BENCH_STATIC_DUSK" >&2
  exit 1
else
  echo "bench: no static dusk to time at start-up; set BENCH_STATIC_DUSK or build build/static"
  static_dusk=
fi
work=$build/bench-images
mkdir -p "$work"
cd "$work"

# The comparison tools: each is timed when it is there, named when not. A
# wrapper script in front of a tool would add its own start-up to the
# timings, so only a real program counts.
program() {
  local path
  for path in $(type -ap "$1"); do
    [ "$(head -c 2 "$path")" != "#!" ] && { echo "$path"; return; }
  done
  return 0
}
vips=$(program vips)
gm=$(program gm)
magick=$(program convert)
python_imaging=
for python in python3 /usr/bin/python3; do
  if "$python" -c 'import numpy, PIL' 2>/dev/null; then
    python_imaging=$(command -v "$python")
    break
  fi
done
[ -n "$vips" ] || echo "bench: no libvips; apt-get install -y libvips-tools"
[ -n "$gm" ] || echo "bench: no GraphicsMagick; apt-get install -y graphicsmagick"
[ -n "$magick" ] || echo "bench: no ImageMagick; apt-get install -y imagemagick"
[ -n "$python_imaging" ] || echo "bench: no Pillow and numpy; apt-get install -y python3-pil python3-numpy"

echo "making test images in $work"
[ -s rgb8.ppm ] || "$ppmgen" P6 6000 4000 255 picture 1 >rgb8.ppm
[ -s rgb16.ppm ] || "$ppmgen" P6 3000 2000 65535 picture 2 >rgb16.ppm
[ -s plain.ppm ] || "$ppmgen" P3 2000 1500 255 random 3 >plain.ppm
# Plain input as real writers make it (lines of at most 70 characters), at
# the sizes where reading the text is most of the work.
[ -s plain8.ppm ] || "$ppmgen" P3 3000 2000 255 random 10 >plain8.ppm
[ -s plain16.ppm ] || "$ppmgen" P3 2000 1500 65535 random 11 >plain16.ppm
[ -s plaingrey.pgm ] || "$ppmgen" P2 4000 3000 255 random 12 >plaingrey.pgm
[ -s narrow-tall.ppm ] || "$ppmgen" P6 200 20000 255 random 5 >narrow-tall.ppm
[ -s small.ppm ] || "$ppmgen" P6 64 64 255 picture 6 >small.ppm
# Smaller images for the check of the plain output, whose reference in
# Python is slow: every number width, rows of one line and of many.
[ -s check8.ppm ] || "$ppmgen" P6 700 300 255 random 7 >check8.ppm
[ -s check16.ppm ] || "$ppmgen" P6 300 200 65535 random 8 >check16.ppm
[ -s check1000.ppm ] || "$ppmgen" P6 5 900 1000 random 9 >check1000.ppm

# An independent check of dusk's output: Python reads the input, dims every
# sample as (floor(factor * 65536) * s) >> 16 on its own, and compares the
# result with dusk's output, raw or, with -plain, the numbers of each row
# separated by blanks, a line feed instead where a line would pass 70
# characters, and a line feed after each row.
check() {
  local plain=$1 factor=$2 input=$3
  "$dusk" $plain "$factor" "$input" >dimmed.ppm
  python3 - "$plain" "$factor" "$input" dimmed.ppm <<'EOF'
import sys
from array import array

def parse(data):
    """Header fields and the offset of the data (no comments here)."""
    fields, i = [], 0
    while len(fields) < 4:
        while data[i:i + 1].isspace():
            i += 1
        j = i
        while not data[j:j + 1].isspace():
            j += 1
        fields.append(data[i:j])
        i = j
    return fields, i + 1

def plain_rows(samples, width):
    """The plain form's data, written here one number at a time."""
    out = []
    per_row = 3 * width
    for start in range(0, len(samples), per_row):
        line = ''
        for s in samples[start:start + per_row]:
            word = str(s)
            if not line:
                line = word
            elif len(line) + 1 + len(word) > 70:
                out.append(line)
                line = word
            else:
                line += ' ' + word
        out.append(line)
    return ''.join(line + '\n' for line in out).encode()

plain = sys.argv[1] == '-plain'
factor = int(float(sys.argv[2]) * 65536)
source = open(sys.argv[3], 'rb').read()
(magic, width, height, maxval), start = parse(source)
if magic == b'P3':
    samples = list(map(int, source[start:].split()))
elif magic == b'P2':
    samples = [s for s in map(int, source[start:].split()) for _ in range(3)]
elif int(maxval) < 256:
    samples = list(source[start:])
else:
    words = array('H', source[start:])
    if sys.byteorder == 'little':
        words.byteswap()
    samples = list(words)
dimmed = [(factor * s) >> 16 for s in samples]
if plain:
    expected = plain_rows(dimmed, int(width))
elif int(maxval) < 256:
    expected = bytes(dimmed)
else:
    words = array('H', dimmed)
    if sys.byteorder == 'little':
        words.byteswap()
    expected = words.tobytes()

output = open(sys.argv[4], 'rb').read()
(o_magic, o_width, o_height, o_maxval), o_start = parse(output)
header_ok = (o_magic, o_width, o_height, o_maxval) == (
    b'P3' if plain else b'P6', width, height, maxval)
if not header_ok or output[o_start:] != expected:
    sys.exit(f'bench: dusk {" ".join(sys.argv[1:4])}: output differs from the '
             'independent computation')
EOF
}
echo "checking dusk's output"
for input in rgb16.ppm plain.ppm small.ppm check8.ppm; do
  for factor in 0.5 0.3 1.0; do check "" $factor $input; done
done
for input in plain8.ppm plain16.ppm plaingrey.pgm; do check "" 0.5 $input; done
for input in plain.ppm check8.ppm check16.ppm check1000.ppm small.ppm; do
  for factor in 0.5 1.0; do check -plain $factor $input; done
done
# Factor 1.0 passes a raw image through unchanged, byte for byte.
for input in rgb8.ppm rgb16.ppm narrow-tall.ppm; do
  "$dusk" 1.0 $input | cmp -s - $input || { echo "bench: 1.0 changed $input" >&2; exit 1; }
done
# The programs that dusk is timed against give its output, byte for byte.
same_as_dusk() {
  local what=$1
  shift
  "$@" | cmp -s - dimmed.ppm || { echo "bench: $what $* differs from dusk" >&2; exit 1; }
}
for input in rgb8.ppm rgb16.ppm narrow-tall.ppm small.ppm check8.ppm check16.ppm check1000.ppm; do
  for factor in 0.5 0.3; do
    "$dusk" $factor $input >dimmed.ppm
    same_as_dusk reference "$reference" $factor $input
    same_as_dusk "fused reference" "$reference" -fused $factor $input
    [ -z "$static_dusk" ] || same_as_dusk "static dusk" "$static_dusk" $factor $input
  done
done

# The plain output that cat copies in the plain cases: the same bytes that
# dusk writes, so that both move the same amount through the pipe.
"$dusk" -plain 0.5 rgb8.ppm >rgb8-out.txt
"$dusk" -plain 0.5 rgb16.ppm >rgb16-out.txt

# Peak resident memory of one command, in MiB, its output read through a
# pipe; for a loop, that of its largest process.
peak_mib() {
  /usr/bin/time -f %M -o peak.txt sh -c "$1" | cat >/dev/null
  awk '{ printf "%.1f", $1 / 1024 }' peak.txt
}

results=$work/results.txt
: >"$results"
# time_case CASE NAME COMMAND [NAME COMMAND]...: each COMMAND is a shell
# command that writes its result on standard output, which a pipe carries
# to another process, as it would in use. Each timed run is one sh running
# a script of the command: hyperfine would otherwise subtract its own
# estimate of a shell's start, which on a busy machine can exceed a whole
# run and leave a best time of nothing. The runs go in rounds of a few of
# each command in turn, so that a spell of other work on the machine falls
# on all of them alike and not on whichever ran through it.
time_case() {
  local case=$1
  shift
  local names=() commands=() scripts=() round
  while [ $# -gt 0 ]; do
    names+=("$1")
    commands+=("$2")
    echo "$2 | cat >/dev/null" >"command${#scripts[@]}.sh"
    scripts+=("sh command${#scripts[@]}.sh")
    shift 2
  done
  rm -f times-*.json
  for ((round = 0; round < rounds; round++)); do
    hyperfine --shell=none --warmup 1 --runs "$round_runs" --export-json "times-$round.json" \
      "${scripts[@]}" >/dev/null
  done
  local i=0 best median
  while read -r best median; do
    echo "$case|${names[i]}|$best|$median|$(peak_mib "${commands[i]}")" >>"$results"
    i=$((i + 1))
  done < <(python3 - times-*.json <<'EOF'
import json, statistics, sys
pooled = {}
for path in sys.argv[1:]:
    for i, result in enumerate(json.load(open(path))['results']):
        pooled.setdefault(i, []).extend(result['times'])
for i in sorted(pooled):
    print(min(pooled[i]), statistics.median(pooled[i]))
EOF
  )
}

echo "timing ($runs runs each)"
# The raw cases: cat, the least that the result takes (one pass from bytes
# to bytes), the three passes of dusk's structure, and dusk.
raw_case() {
  local case=$1 input=$2
  shift 2
  time_case "$case" cat "cat $input" "fused pass" "$reference -fused 0.5 $input" \
    reference "$reference 0.5 $input" dusk "$dusk 0.5 $input" "$@"
}
args8=()
[ -n "$vips" ] && args8+=(vips "$vips linear rgb8.ppm .ppm 0.5 0 --uchar")
[ -n "$gm" ] && args8+=(gm "$gm convert rgb8.ppm -operator All Multiply 0.5 ppm:-")
[ -n "$magick" ] && args8+=(ImageMagick "$magick rgb8.ppm -evaluate Multiply 0.5 ppm:-")
pillow="import sys, numpy; from PIL import Image; a = numpy.asarray(Image.open(sys.argv[1])); Image.fromarray((a * 0.5).astype(numpy.uint8)).save(sys.stdout.buffer, 'PPM')"
echo "$pillow" >pillow.py
[ -n "$python_imaging" ] && args8+=(Pillow+numpy "$python_imaging pillow.py rgb8.ppm")
raw_case "P6 6000x4000 8-bit" rgb8.ppm "${args8[@]}"
raw_case "P6 3000x2000 16-bit" rgb16.ppm

# GraphicsMagick writes the plain form for quality 0 (it ignores -compress).
argsplain8=(cat "cat rgb8-out.txt" dusk "$dusk -plain 0.5 rgb8.ppm")
[ -n "$gm" ] && argsplain8+=(gm "$gm convert rgb8.ppm -operator All Multiply 0.5 -quality 0 ppm:-")
time_case "P6 6000x4000 8-bit to P3" "${argsplain8[@]}"

time_case "P6 3000x2000 16-bit to P3" cat "cat rgb16-out.txt" dusk "$dusk -plain 0.5 rgb16.ppm"

argsplainin=(cat "cat plain.ppm" dusk "$dusk 0.5 plain.ppm")
[ -n "$vips" ] && argsplainin+=(vips "$vips linear plain.ppm .ppm 0.5 0 --uchar")
[ -n "$gm" ] && argsplainin+=(gm "$gm convert plain.ppm -operator All Multiply 0.5 ppm:-")
[ -n "$magick" ] && argsplainin+=(ImageMagick "$magick plain.ppm -evaluate Multiply 0.5 ppm:-")
time_case "P3 2000x1500" "${argsplainin[@]}"

time_case "P3 3000x2000 8-bit" cat "cat plain8.ppm" dusk "$dusk 0.5 plain8.ppm"
time_case "P3 2000x1500 16-bit" cat "cat plain16.ppm" dusk "$dusk 0.5 plain16.ppm"
time_case "P2 4000x3000 8-bit" cat "cat plaingrey.pgm" dusk "$dusk 0.5 plaingrey.pgm"

raw_case "P6 200x20000 8-bit" narrow-tall.ppm

loop="i=0; while [ \$i -lt $starts ]; do i=\$((i + 1));"
argsstart=(cat "$loop cat small.ppm; done" dusk "$loop $dusk 0.5 small.ppm; done")
[ -n "$static_dusk" ] && argsstart+=("dusk, static" "$loop $static_dusk 0.5 small.ppm; done")
time_case "$starts runs on P6 64x64" "${argsstart[@]}"

echo
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')," \
  "load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Best and median of $runs runs, output read through a pipe (| cat >/dev/null);"
echo "x cat and x dusk are the median over cat's and over dusk's. reference is"
echo "reference_dim, dusk's three row passes with nothing else, fused pass its one"
echo "pass from bytes to bytes. In the cases to P3 cat copies a file that holds"
echo "dusk's plain output, elsewhere the input."
echo
python3 - "$results" "$starts" <<'EOF'
import sys
from collections import namedtuple

Time = namedtuple('Time', 'best median peak')
starts = sys.argv[2]
t = {}
for line in open(sys.argv[1]):
    case, name, best, median, peak = line.rstrip('\n').split('|')
    t.setdefault(case, {})[name] = Time(float(best), float(median), float(peak))
print('| case | command | best | median | x cat | x dusk | peak memory |')
print('|---|---|---:|---:|---:|---:|---:|')
for case, tools in t.items():
    cat, dusk = tools['cat'].median, tools['dusk'].median
    for name, time in tools.items():
        print(f'| {case} | {name} | {time.best:.3f} s | {time.median:.3f} s | '
              f'{time.median / cat:.2f} | {time.median / dusk:.2f} | {time.peak:.1f} MiB |')

print()
def verdict(ok):
    return 'met' if ok else 'NOT met'

def against_cat(number, what, case, most):
    dusk, cat = t[case]['dusk'], t[case]['cat']
    best = dusk.best / cat.best
    print(f'{number}. {what}: dusk {best:.2f} x cat on the best runs (at most {most:.2f}): '
          f'{verdict(best <= most)}; on medians {dusk.median / cat.median:.2f}')

def against_reference(number, what, case, most=1.05):
    dusk, reference, cat = t[case]['dusk'], t[case]['reference'], t[case]['cat']
    ratio = dusk.median / reference.median
    print(f'{number}. {what}: dusk {ratio:.2f} x the reference on medians (at most {most:.2f}): '
          f'{verdict(ratio <= most)}; x cat: dusk {dusk.median / cat.median:.2f}, '
          f'the reference {reference.median / cat.median:.2f}')

def faster_than(number, what, case, tool, label, least):
    if tool not in t[case]:
        print(f'{number}. {what}: no {label} to compare with')
        return
    speedup = t[case][tool].median / t[case]['dusk'].median
    print(f'{number}. {what}: dusk {speedup:.1f} x faster than {label} (at least {least}): '
          f'{verdict(speedup >= least)}')

against_cat(1, 'plain output, 8-bit', 'P6 6000x4000 8-bit to P3', 2.0)
against_cat(2, 'plain output, 16-bit', 'P6 3000x2000 16-bit to P3', 2.0)
faster_than(3, 'plain output', 'P6 6000x4000 8-bit to P3', 'gm', 'GraphicsMagick', 3)
against_cat(4, f'start-up, {starts} runs', f'{starts} runs on P6 64x64', 1.0)
against_reference(5, 'short rows, 200x20000', 'P6 200x20000 8-bit')
against_reference(6, 'raw 8-bit', 'P6 6000x4000 8-bit')
against_reference(7, 'raw 16-bit', 'P6 3000x2000 16-bit')
faster_than(8, 'raw 8-bit', 'P6 6000x4000 8-bit', 'vips', 'libvips', 4)
against_cat(9, 'plain input, P3 8-bit', 'P3 3000x2000 8-bit', 1.5)
against_cat(10, 'plain input, P3 16-bit', 'P3 2000x1500 16-bit', 1.5)
against_cat(11, 'plain input, P2 8-bit', 'P2 4000x3000 8-bit', 1.5)
worst = max(tools['dusk'].peak - tools['cat'].peak for tools in t.values())
print(f'12. memory: dusk at most {worst:.1f} MiB above cat (a few): {verdict(worst <= 4)}')
EOF
