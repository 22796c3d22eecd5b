#!/usr/bin/env bash
# Writes the seed corpora: small valid and broken images made with the
# project's own ppmgen and printf.
#   fuzz/seeds.sh PPMGEN OUTDIR
# makes OUTDIR/codec (images) and OUTDIR/filter (a command line, a line feed,
# then an image: the form fuzz_filter takes).
set -euo pipefail
ppmgen=$(realpath "$1")
out=$2
rm -rf "$out"
mkdir -p "$out/codec" "$out/filter"
cd "$out/codec"

for form in P1 P2 P3 P4 P5 P6; do
  "$ppmgen" $form 5 3 255 picture > $form-picture
  "$ppmgen" $form 3 2 7 random 2 > $form-random
done
for form in P2 P3 P5 P6; do
  "$ppmgen" $form 3 2 65535 random 3 > $form-16bit
  "$ppmgen" $form 2 2 1000 random 4 > $form-maxval1000
done
"$ppmgen" P4 17 2 1 random 5 > P4-width17
# Rows just over the 64 KiB that the library reads and writes at a time.
"$ppmgen" P6 21846 1 255 random 7 > P6-row-over-64k
"$ppmgen" P5 32769 1 65535 random 8 > P5-16bit-row-over-64k
"$ppmgen" P4 524289 1 1 random 9 > P4-row-over-64k
"$ppmgen" P6 0 0 255 random > empty-image
printf 'P3\n# a comment\n2 1 # another\n255\n0 128 255\n1 2 3\n' > P3-comments
"$ppmgen" P6 2 2 255 random 6 > trailing && printf 'extra' >> trailing

: > empty
printf 'P7 1 1 255\n' > bad-magic
printf 'P6\n4 4\n25' > cut-in-header
printf 'P6\n2 2\n255\n' > cut-after-header
head -c -2 P6-picture > cut-in-last-row
printf 'P6\n357913942 1\n255\n' > width-times-12-overflows
printf 'P6\n2147483648 1\n255\n' > width-too-large
printf 'P3\n1 1\n0\n0 0 0\n' > maxval-0
printf 'P3\n1 1\n65536\n0 0 0\n' > maxval-65536
printf 'P3\n1 1\n255\n256 0 0\n' > plain-above-maxval
printf 'P3\n1 1\n255\n-1 0 0\n' > plain-negative
printf 'P3\n1 1\n255\nx 0 0\n' > plain-not-a-number
printf 'P6\n1 1\n1000\n\x03\xe9\x00\x00\x00\x00' > raw-16bit-above-maxval
printf 'P5\n2 1\n100\n\x64\x65' > raw-8bit-above-maxval
printf 'P1\n2 1\n0 2\n' > plain-bit-not-0-or-1

cd ../filter
for seed in P1-picture P3-comments P5-16bit P6-picture P6-maxval1000 cut-in-last-row \
            plain-above-maxval empty; do
  { printf '0.5\n'; cat "../codec/$seed"; } > half-$seed
done
for line in 0 1 1.0 0.3 0.99999 1e-5 -plain\ 0.7 '0.5 --' 2 -0.1 nan inf x '' -version -h \
            '0.5 extra' '--'; do
  { printf '%s\n' "$line"; cat ../codec/P3-picture; } > "line-$(printf '%s' "$line" | tr -c 'a-z0-9.' _)"
done
