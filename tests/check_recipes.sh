#!/usr/bin/env bash
# Runs a recipe as its document gives it, in sh, with the given dusk first
# on PATH, over pictures that ppmgen draws here, and checks what it leaves:
#
#   manual-page   the manual page's folder example, xargs over PPM pictures
#   xargs         docs/recipes.md's folder job under xargs, over PNG pictures
#   parallel      the same job under GNU parallel
#   transparency  docs/recipes.md's recipe that keeps a PNG's alpha channel
#
# A folder run gets a good picture, one whose name has a space, and one cut
# short: the good ones must come out dimmed by the 16.16 rule, worked out
# here, the cut one not at all, nor any temporary file, its name must be
# on standard error and the run's status must fail. A transparent picture
# must come out with its colour dimmed and its alpha channel unchanged.
#
#   tests/check_recipes.sh RECIPE DUSK PPMGEN
#
# Exits with 77, skipped, when a tool that the recipe needs is missing:
# xargs, GNU parallel, ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 3 ] || { echo "usage: tests/check_recipes.sh RECIPE DUSK PPMGEN" >&2; exit 2; }
recipe=$1
dusk=$(realpath "$2")
ppmgen=$(realpath "$3")
export LC_ALL=C
checker="check-recipes $recipe"
. packaging/checks.sh
. packaging/samples.sh
. tests/recipe_runs.sh

skip() {
  echo "$checker: skipped: $*"
  exit 77
}
imagemagick() { convert -version 2>/dev/null | grep -q 'ImageMagick'; }
case $recipe in
  manual-page) command -v xargs >/dev/null || skip "no xargs (findutils)" ;;
  xargs | transparency) imagemagick || skip "no ImageMagick (apt-get install imagemagick)" ;;
  parallel)
    parallel --version 2>/dev/null | grep -q '^GNU parallel' || skip "no GNU parallel"
    imagemagick || skip "no ImageMagick (apt-get install imagemagick)"
    ;;
  *) echo "$checker: no such recipe" >&2; exit 2 ;;
esac

scratch=$(realpath "$(mktemp -d)")
trap 'rm -rf "$scratch"' EXIT
work=$scratch/work
mkdir -p "$work" "$scratch/bin"
ln -s "$dusk" "$scratch/bin/dusk"

# The recipe's text: the manual page's marked example with its escapes
# undone, or each block of docs/recipes.md whose marker names the recipe.
from_manual_page() {
  local page=man/dusk.1.in example
  example=$(awk '/^\.\\" tests\/check_recipes\.sh manual-page runs the next example/ { marked = 1 }
    marked && /^\.fi/ { exit }
    marked && inside
    marked && /^\.nf/ { inside = 1 }' "$page")
  if grep -q '\\[^-e(]' <<<"$example" || grep -q '\\(' <<<"${example//\\(aq/}"; then
    echo "$checker: $page's example has an escape that this check does not undo" >&2
    exit 1
  fi
  sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g' <<<"$example"
}
if [ "$recipe" = manual-page ]; then
  text=$(from_manual_page)
else
  text=$(marked_blocks check_recipes.sh "$recipe")
fi
[ -n "$text" ] || { echo "$checker: the documents have no marked recipe $recipe" >&2; exit 1; }
echo "$checker: the recipe, as the document gives it:"
echo "$text"

# Runs the recipe in the work folder as a user would; its status into
# $status, its messages into $scratch/err.
run() {
  status=0
  (cd "$work" && PATH=$scratch/bin:$PATH PARALLEL_HOME=$scratch/parallel sh -c "$text") \
    </dev/null >"$scratch/out" 2>"$scratch/err" || status=$?
  echo "$checker: status $status; its messages:"
  cat "$scratch/err"
}

# A raw PPM's samples, one a line after its header, dimmed by the 16.16
# rule at 0.5.
dimmed() { as_lines "$1" | awk 'NR <= 3 { print; next } { print int(32768 * $1 / 65536) }'; }
# The colour of a picture that ImageMagick reads, as a raw PPM.
colour_of() { convert "$1" -alpha off ppm:-; }
# A picture's samples as as_lines gives them; ImageMagick reads any but PPM.
picture_lines() {
  case $1 in
    *.ppm) as_lines "$1" ;;
    *) colour_of "$1" >"$scratch/read.ppm" && as_lines "$scratch/read.ppm" ;;
  esac
}
comes_out_dimmed() { cmp -s <(dimmed "$1") <(picture_lines "$2"); }

# Three pictures: 8-bit, 16-bit under a name with a space, and one cut
# short inside its data, after 40 of its 90 rows.
draw() {
  "$ppmgen" P6 64 48 255 picture 1 >"$scratch/a.ppm"
  "$ppmgen" P6 23 29 65535 random 2 >"$scratch/c d.ppm"
  "$ppmgen" P6 120 90 255 random 3 >"$scratch/whole.ppm"
  head -c $(($(head -n 3 "$scratch/whole.ppm" | wc -c) + 40 * 120 * 3 + 7)) \
    "$scratch/whole.ppm" >"$scratch/b.ppm"
}

folder_run() {
  local cut=$1 expected_status=$2 kind=$3
  run
  check "the run ends with status $expected_status" test "$status" -eq "$expected_status"
  check "the messages name the cut picture, $cut" grep -qF "$cut" "$scratch/err"
  check "dark/ holds the two good pictures and nothing else" \
    test "$(ls -A "$work/dark")" = "$(printf 'a.%s\nc d.%s' "$kind" "$kind")"
  for name in a "c d"; do
    check "$name.$kind comes out dimmed exactly" \
      comes_out_dimmed "$scratch/$name.ppm" "$work/dark/$name.$kind"
  done
}

case $recipe in
  manual-page)
    draw
    cp "$scratch/a.ppm" "$scratch/b.ppm" "$scratch/c d.ppm" "$work"
    folder_run b.ppm 123 ppm
    ;;
  xargs | parallel)
    draw
    mkdir "$work/photos"
    for name in a "c d"; do convert "$scratch/$name.ppm" "$work/photos/$name.png"; done
    convert "$scratch/whole.ppm" "$scratch/whole.png"
    head -c $(($(wc -c <"$scratch/whole.png") / 2)) "$scratch/whole.png" >"$work/photos/b.png"
    if [ "$recipe" = xargs ]; then expected_status=123; else expected_status=1; fi
    folder_run photos/b.png "$expected_status" png
    ;;
  transparency)
    # Colour and alpha of their own, the alpha with its ends, 0 and 255.
    "$ppmgen" P6 40 30 255 random 4 >"$scratch/colour.ppm"
    { printf 'P2\n40 30\n255\n0 255\n'; "$ppmgen" P2 1198 1 255 random 5 | tail -n +4; } \
      >"$scratch/alpha.pgm"
    convert "$scratch/colour.ppm" "$scratch/alpha.pgm" -alpha off -compose CopyOpacity -composite \
      "$work/photo.png"
    alpha_of() { convert "$1" -alpha extract pgm:-; }
    check "the picture made for the run holds the colour given" \
      cmp -s <(colour_of "$work/photo.png") "$scratch/colour.ppm"
    check "the picture made for the run holds the alpha given" \
      cmp -s <(alpha_of "$work/photo.png") <(convert "$scratch/alpha.pgm" pgm:-)
    run
    check "the run ends with status 0" test "$status" -eq 0
    check "nothing on standard error" test ! -s "$scratch/err"
    check "the colour comes out dimmed exactly" \
      comes_out_dimmed "$scratch/colour.ppm" "$work/photo-dark.png"
    check "the alpha channel comes out as it went in" \
      cmp -s <(alpha_of "$work/photo.png") <(alpha_of "$work/photo-dark.png")
    ;;
esac
end_checks
