#!/usr/bin/env bash
# Makes the README's before and after pictures: ppmgen draws a landscape,
# dusk dims it by half, and ImageMagick (apt-get install imagemagick) turns
# both into PNG. Leaving out the time chunks keeps the files the same from
# one run to the next.
#
#   docs/make-pictures.sh [BUILD_DIR]    (default build/release, built)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
png() { convert ppm:- -strip -define png:exclude-chunks=date,time "png:$1"; }

"$build/ppmgen" P6 480 300 255 picture | png docs/before.png
"$build/ppmgen" P6 480 300 255 picture | "$build/dusk" 0.5 | png docs/after.png
echo "wrote docs/before.png and docs/after.png"
