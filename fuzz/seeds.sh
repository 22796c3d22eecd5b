#!/usr/bin/env bash
# Writes the seed corpora: small valid and broken images made with the
# project's own ppmgen and printf.
#   fuzz/seeds.sh PPMGEN OUTDIR PIECE_BYTES
# makes OUTDIR/codec (images) and OUTDIR/filter (a command line, a line feed,
# then an image: the form fuzz_filter takes). PIECE_BYTES is the size of the
# pieces that the fuzz build of the library converts rows through.
set -euo pipefail
ppmgen=$(realpath "$1")
out=$2
piece=${3:?"usage: seeds.sh PPMGEN OUTDIR PIECE_BYTES"}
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
for type in RGB GRAYSCALE BLACKANDWHITE RGB_ALPHA GRAYSCALE_ALPHA BLACKANDWHITE_ALPHA; do
  "$ppmgen" P7:$type 5 3 255 picture > P7-$type-picture
  "$ppmgen" P7:$type 3 2 7 random 2 > P7-$type-random
done
for type in RGB GRAYSCALE RGB_ALPHA GRAYSCALE_ALPHA; do
  "$ppmgen" P7:$type 3 2 65535 random 3 > P7-$type-16bit
  "$ppmgen" P7:$type 2 2 1000 random 4 > P7-$type-maxval1000
done

# Two rows of each width: FORM MAXVAL WIDTH...
rows_of() {
  local form=$1 maxval=$2 width
  shift 2
  for width; do
    "$ppmgen" "$form" "$width" 2 "$maxval" random "$width" > "${form/:/-}-$maxval-w$width"
  done
}
# Raw rows a pixel short of a piece, on it and a pixel past it, and rows of
# ten pieces; PBM rows the same in pixels, eight to a byte.
rows_of P6 255 $((piece / 3 - 1)) $((piece / 3)) $((piece / 3 + 1)) $((10 * piece / 3 + 1))
rows_of P6 65535 $((piece / 6)) $((piece / 6 + 1)) $((10 * piece / 6 + 1))
rows_of P5 200 $((piece - 1)) "$piece" $((piece + 1)) $((10 * piece + 1))
rows_of P5 1000 $((piece / 2)) $((piece / 2 + 1))
rows_of P4 1 $((8 * piece - 1)) $((8 * piece)) $((8 * piece + 1)) $((80 * piece + 1))
# PAM's pixels with alpha, of 4, 8, 2 and 4 bytes, the same about a piece.
rows_of P7:RGB_ALPHA 255 $((piece / 4 - 1)) $((piece / 4)) $((piece / 4 + 1)) $((10 * piece / 4 + 1))
rows_of P7:RGB_ALPHA 65535 $((piece / 8)) $((piece / 8 + 1)) $((10 * piece / 8 + 1))
rows_of P7:GRAYSCALE_ALPHA 200 $((piece / 2 - 1)) $((piece / 2)) $((piece / 2 + 1))
rows_of P7:GRAYSCALE_ALPHA 1000 $((piece / 4)) $((piece / 4 + 1)) $((10 * piece / 4 + 1))
# Plain rows of one-digit samples, the shortest text there is, with about
# half a piece and about a piece of samples: the reader takes no more text
# than the samples left must fill, so its pieces turn full here. Plain rows
# of five-digit numbers, which the edges of the pieces cut in two.
rows_of P3 9 $((piece / 6)) $((piece / 6 + 1)) $((piece / 3)) $((piece / 3 + 1))
rows_of P2 9 $((piece / 2)) $((piece / 2 + 1)) $((piece - 1)) "$piece" $((piece + 1))
rows_of P3 65535 $((piece / 6 + 1)) $((piece / 3 + 1))
rows_of P2 65535 $((piece + 1))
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
pam() { printf 'P7\nWIDTH 2\nHEIGHT 1\n%bENDHDR\n\x01\x02\x03\x04\x05\x06\x07\x08' "$1" > "pam-$2"; }
pam '# any order\nTUPLTYPE RGB_ALPHA\n\nMAXVAL 255\n#x\nDEPTH 4\n' comments-any-order
pam 'DEPTH 4\nMAXVAL 255\n' no-tuple-type
pam 'DEPTH 4\nMAXVAL 255\nTUPLTYPE CMYK\n' cmyk
pam 'DEPTH 3\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\n' depth-of-another-type
pam 'DEPTH 1\nMAXVAL 255\nTUPLTYPE BLACKANDWHITE\n' black-and-white-maxval-255
pam 'DEPTH 3\nDEPTH 3\nMAXVAL 255\n' key-twice
pam 'DEPTH 3\nMAXVAL 255\nCOLOURS 3\n' unknown-key
pam 'DEPTH 0x3\nMAXVAL 255\n' hexadecimal
pam 'DEPTH 3\nMAXVAL 65536\n' maxval-65536
pam 'DEPTH 2\nMAXVAL 3\nTUPLTYPE GRAYSCALE_ALPHA\n' alpha-above-maxval
pam 'DEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\n' cut-raster
head -c -1 pam-cut-raster > pam-cut-raster.part && mv pam-cut-raster.part pam-cut-raster
printf 'P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\n' > pam-cut-in-header
printf 'P7\nWIDTH 357913942\nHEIGHT 1\nDEPTH 4\nMAXVAL 65535\nENDHDR\n' > pam-wide-8-byte-pixels

cd ../filter
for seed in P1-picture P3-comments P5-16bit P6-picture P6-maxval1000 cut-in-last-row \
            plain-above-maxval empty P6-255-w$((10 * piece / 3 + 1)) P4-1-w$((80 * piece + 1)) \
            P2-9-w$((piece + 1)) P3-65535-w$((piece / 3 + 1)) P7-RGB_ALPHA-picture \
            P7-GRAYSCALE_ALPHA-16bit P7-RGB_ALPHA-255-w$((10 * piece / 4 + 1)) pam-cmyk \
            pam-comments-any-order; do
  { printf '0.5\n'; cat "../codec/$seed"; } > half-$seed
done
# Plain rows written across many pieces.
{ printf -- '-plain 1\n'; cat ../codec/P6-65535-w$((10 * piece / 6 + 1)); } > plain-rows
for line in 0 1 1.0 0.3 0.99999 1e-5 -plain\ 0.7 '0.5 --' 2 -0.1 nan inf x '' -version -h \
            '0.5 extra' '--'; do
  { printf '%s\n' "$line"; cat ../codec/P3-picture; } > "line-$(printf '%s' "$line" | tr -c 'a-z0-9.' _)"
done
