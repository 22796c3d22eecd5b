#!/usr/bin/env bash
# Times dusk against cat and against the general-purpose image tools that are
# installed, on images that the project's own generator makes, after checking
# that dusk's output is right. Prints a table of medians, ratios and peak
# memory, and whether the performance targets hold.
#
#   bench/run.sh [BUILD_DIR]
#
# BUILD_DIR holds dusk and ppmgen; without it the script builds them in
# build/bench (the bench preset). BENCH_RUNS (default 15) sets the runs per
# command.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${BENCH_RUNS:-15}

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
  cmake --build --preset bench --target dusk ppmgen >/dev/null
fi
dusk=$build/dusk
ppmgen=$build/ppmgen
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
[ -s narrow-short.ppm ] || "$ppmgen" P6 200 1000 255 random 4 >narrow-short.ppm
[ -s narrow-tall.ppm ] || "$ppmgen" P6 200 20000 255 random 5 >narrow-tall.ppm

# An independent check of dusk's output: Python reads the input, dims every
# sample as (floor(factor * 65536) * s) >> 16 on its own, and compares the
# result with the samples of dusk's raw output.
check() {
  local factor=$1 input=$2
  "$dusk" "$factor" "$input" >dimmed.ppm
  python3 - "$factor" "$input" dimmed.ppm <<'EOF'
import sys
from array import array

def parse(data):
    """Header fields and the offset of the raw data (no comments here)."""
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

factor = int(float(sys.argv[1]) * 65536)
source = open(sys.argv[2], 'rb').read()
(magic, width, height, maxval), start = parse(source)
if magic == b'P3':
    samples = map(int, source[start:].split())
elif int(maxval) < 256:
    samples = source[start:]
else:
    samples = array('H', source[start:])
    if sys.byteorder == 'little':
        samples.byteswap()
if int(maxval) < 256:
    table = bytes((factor * s) >> 16 for s in range(256))
    expected = bytes(samples).translate(table)
else:
    expected = array('H', ((factor * s) >> 16 for s in samples))
    if sys.byteorder == 'little':
        expected.byteswap()
    expected = expected.tobytes()

output = open(sys.argv[3], 'rb').read()
(o_magic, o_width, o_height, o_maxval), o_start = parse(output)
header_ok = (o_magic, o_width, o_height, o_maxval) == (b'P6', width, height, maxval)
if not header_ok or output[o_start:] != expected:
    sys.exit(f'bench: dusk {sys.argv[1]} {sys.argv[2]}: output differs from the '
             'independent computation')
EOF
}
echo "checking dusk's output"
for input in rgb8.ppm rgb16.ppm plain.ppm; do
  check 0.5 "$input"
  check 0.3 "$input"
  check 1.0 "$input"
done
# Factor 1.0 passes a raw image through unchanged, byte for byte.
"$dusk" 1.0 rgb8.ppm | cmp -s - rgb8.ppm || { echo "bench: 1.0 changed rgb8.ppm" >&2; exit 1; }
"$dusk" 1.0 rgb16.ppm | cmp -s - rgb16.ppm || { echo "bench: 1.0 changed rgb16.ppm" >&2; exit 1; }

# Peak resident memory of one command, in MiB, its output read through a pipe.
peak_mib() {
  /usr/bin/time -f %M -o peak.txt "$@" | cat >/dev/null
  awk '{ printf "%.1f", $1 / 1024 }' peak.txt
}

results=$work/results.txt
: >"$results"
# time_case IMAGE NAME COMMAND [NAME COMMAND]...: the input file is IMAGE;
# each COMMAND is a word list that writes the result on standard output.
time_case() {
  local image=$1
  shift
  local names=() commands=() args=()
  while [ $# -gt 0 ]; do
    names+=("$1")
    commands+=("$2")
    args+=("$2 | cat >/dev/null")
    shift 2
  done
  hyperfine --warmup 3 --runs "$runs" --export-csv times.csv "${args[@]}" >/dev/null
  local i=0
  while IFS=, read -r _ _ _ median _; do
    # shellcheck disable=SC2086  # each command is a word list
    echo "$image|${names[i]}|$median|$(peak_mib ${commands[i]})" >>"$results"
    i=$((i + 1))
  done < <(tail -n +2 times.csv)
}

echo "timing ($runs runs each)"
args8=(cat "cat rgb8.ppm" dusk "$dusk 0.5 rgb8.ppm")
[ -n "$vips" ] && args8+=(vips "$vips linear rgb8.ppm .ppm 0.5 0 --uchar")
[ -n "$gm" ] && args8+=(gm "$gm convert rgb8.ppm -operator All Multiply 0.5 ppm:-")
[ -n "$magick" ] && args8+=(ImageMagick "$magick rgb8.ppm -evaluate Multiply 0.5 ppm:-")
pillow="import sys, numpy; from PIL import Image; a = numpy.asarray(Image.open(sys.argv[1])); Image.fromarray((a * 0.5).astype(numpy.uint8)).save(sys.stdout.buffer, 'PPM')"
# The commands are split into words for the memory measurement, so the
# program goes in a file.
echo "$pillow" >pillow.py
[ -n "$python_imaging" ] && args8+=(Pillow+numpy "$python_imaging pillow.py rgb8.ppm")
time_case "P6 6000x4000 8-bit" "${args8[@]}"

time_case "P6 3000x2000 16-bit" cat "cat rgb16.ppm" dusk "$dusk 0.5 rgb16.ppm"

argsplain=(cat "cat plain.ppm" dusk "$dusk 0.5 plain.ppm")
[ -n "$vips" ] && argsplain+=(vips "$vips linear plain.ppm .ppm 0.5 0 --uchar")
[ -n "$gm" ] && argsplain+=(gm "$gm convert plain.ppm -operator All Multiply 0.5 ppm:-")
[ -n "$magick" ] && argsplain+=(ImageMagick "$magick plain.ppm -evaluate Multiply 0.5 ppm:-")
time_case "P3 2000x1500 plain" "${argsplain[@]}"

time_case "P6 200x1000 8-bit" cat "cat narrow-short.ppm" dusk "$dusk 0.5 narrow-short.ppm"
time_case "P6 200x20000 8-bit" cat "cat narrow-tall.ppm" dusk "$dusk 0.5 narrow-tall.ppm"

echo
echo "$(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "Medians of $runs runs, output read through a pipe (| cat >/dev/null);"
echo "x cat is the time over cat's, x dusk the time over dusk's."
echo
python3 - "$results" <<'EOF'
import sys
rows = [line.rstrip('\n').split('|') for line in open(sys.argv[1])]
by_image = {}
for image, name, median, peak in rows:
    by_image.setdefault(image, {})[name] = (float(median), float(peak))
print('| image | command | median | x cat | x dusk | peak memory |')
print('|---|---|---:|---:|---:|---:|')
for image, tools in by_image.items():
    cat, dusk = tools['cat'][0], tools['dusk'][0]
    for name, (median, peak) in tools.items():
        print(f'| {image} | {name} | {median:.3f} s | {median / cat:.2f} | '
              f'{median / dusk:.2f} | {peak:.1f} MiB |')

print()
def verdict(ok):
    return 'met' if ok else 'NOT met'
t = by_image
rgb8, rgb16, plain = t['P6 6000x4000 8-bit'], t['P6 3000x2000 16-bit'], t['P3 2000x1500 plain']
ratio = rgb8['dusk'][0] / rgb8['cat'][0]
line = f'1. 8-bit: dusk {ratio:.2f} x cat (at most 1.5)'
ok = ratio <= 1.5
if 'vips' in rgb8:
    speedup = rgb8['vips'][0] / rgb8['dusk'][0]
    line += f', {speedup:.1f} x faster than libvips (at least 4)'
    ok = ok and speedup >= 4
print(f'{line}: {verdict(ok)}')
ratio = rgb16['dusk'][0] / rgb16['cat'][0]
print(f'2. 16-bit: dusk {ratio:.2f} x cat (at most 1.5): {verdict(ratio <= 1.5)}')
if 'gm' in plain:
    speedup = plain['gm'][0] / plain['dusk'][0]
    print(f'3. plain: {speedup:.1f} x faster than GraphicsMagick (at least 3): '
          f'{verdict(speedup >= 3)}')
else:
    print('3. plain: no GraphicsMagick to compare with')
worst = max(tools['dusk'][1] - tools['cat'][1] for tools in t.values())
print(f'4. memory: dusk at most {worst:.1f} MiB above cat (a few): {verdict(worst <= 4)}')
EOF
