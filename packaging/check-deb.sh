#!/usr/bin/env bash
# Builds the Debian package from a configured and built build directory, or
# takes a package already built, has lintian judge it, unpacks it into a
# scratch folder and checks what a user would get: the files in their places,
# the copyright and changelog, the unpacked dusk dimming an image, its
# version, and a manual page that renders without a warning. A package for
# another architecture has its dusk run by the runner that packaging/targets
# gives the target of that Debian architecture, with the target's C library.
#
#   packaging/check-deb.sh [BUILD_DIR | PACKAGE.deb]    (default build/release)
#
# Needs cpack, dpkg-deb, dpkg-shlibdeps (dpkg-dev), lintian, mandoc and man
# (man-db); for a package alone a C++ compiler too, for ppmgen.
set -euo pipefail
cd "$(dirname "$0")/.."
given=$(realpath "${1:-build/release}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

checker=check-deb
. packaging/common.sh
. packaging/checks.sh
. packaging/samples.sh

# Runs a command quietly; true when it ends with the given status.
exits_with() {
  local status=$1
  shift
  "$@" >/dev/null 2>&1
  [ $? -eq "$status" ]
}

if [[ $given == *.deb ]]; then
  deb=$given
  echo "check-deb: checking $(basename "$deb")"
else
  (cd "$given" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log" >&2; exit 1; }
  deb=$(echo "$scratch"/out/dusk_*.deb)
  echo "check-deb: built $(basename "$deb")"
fi
dpkg-deb -x "$deb" "$scratch/root"
dusk=$scratch/root/usr/bin/dusk
page=$scratch/root/usr/share/man/man1/dusk.1.gz
doc=$scratch/root/usr/share/doc/dusk
version=$(dpkg-deb -f "$deb" Version)
depends=$(dpkg-deb -f "$deb" Depends)
echo "check-deb: Depends: $depends"
arch=$(dpkg-deb -f "$deb" Architecture)
run=()
if [ "$arch" != "$(dpkg --print-architecture)" ]; then
  load_targets
  for target in "${targets[@]}"; do
    [ "${target_deb[$target]}" != "$arch" ] ||
      run=("${target_runner[$target]}" -L "/usr/${target_triplet[$target]}")
  done
  [ ${#run[@]} -gt 0 ] || { echo "check-deb: no way to run a dusk for $arch here" >&2; exit 1; }
fi
# The build's own ppmgen when it runs here, else one built for the check.
ppmgen=$given/ppmgen
if [ ${#run[@]} -gt 0 ] || [ ! -x "$ppmgen" ]; then
  ppmgen=$scratch/ppmgen
  build_ppmgen "$ppmgen"
fi

# Every tag lintian has, info and pedantic ones too, is shown; errors and
# warnings fail the check.
lintian_status=0
lintian --display-info --pedantic --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1 ||
  lintian_status=$?
echo "check-deb: lintian --display-info --pedantic (exit status $lintian_status):"
cat "$scratch/lintian.log"
check "lintian finds no error or warning" test "$lintian_status" -eq 0

check "the package is in section graphics" test "$(dpkg-deb -f "$deb" Section)" = graphics
check "the package names its libraries" grep -q libc6 <<<"$depends"
# A cross build must name the architecture's own libc6, not the cross
# package of the build machine, nor qualify it.
names_libc6() {
  grep -Eq '(^|, )libc6 \(>= [0-9][0-9.]*\)(,|$)' <<<"$depends" && ! grep -Eq -- '-cross|:' <<<"$depends"
}
check "the Depends names libc6 at a version, with no -cross or :arch" names_libc6
check "usr/bin/dusk is an executable" test -x "$dusk"
check "the manual page is gzipped in man1" test -f "$page"
check "--version prints the package version" test "$("${run[@]}" "$dusk" --version)" = "dusk $version"
check "the copyright file is in Debian's machine-readable form" \
  test "$(head -n 1 "$doc/copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
check "the copyright file names the MIT (Expat) licence" grep -qxF 'License: Expat' "$doc/copyright"
check "the copyright file holds the licence of LICENSE" \
  grep -qF 'THE SOFTWARE IS PROVIDED "AS IS"' "$doc/copyright"
check "the changelog is gzipped without a name or time" \
  test "$(od -An -tx1 -j3 -N5 "$doc/changelog.gz" 2>/dev/null | tr -d ' ')" = 0000000000
check "the changelog starts with this version" \
  grep -q "^dusk ($version) " <<<"$(zcat "$doc/changelog.gz")"

# A picture from ppmgen in the plain form, so that awk can work out the
# expected samples by the 16.16 rule: floor(0.3 * 65536) = 19660.
"$ppmgen" P3 48 32 255 picture >"$scratch/in.ppm"
expected 19660 "$scratch/in.ppm" >"$scratch/expected"
"${run[@]}" "$dusk" 0.3 <"$scratch/in.ppm" >"$scratch/out.ppm"
check "dusk writes a raw header of the input's size" \
  test "$(head -c 13 "$scratch/out.ppm")" = "$(printf 'P6\n48 32\n255')"
as_lines "$scratch/out.ppm" >"$scratch/actual"
check "dusk 0.3 dims every sample of a 48x32 picture" cmp -s "$scratch/expected" "$scratch/actual"
check "dusk exits 1 on a missing file" exits_with 1 "${run[@]}" "$dusk" 0.5 /nonexistent/image.ppm

# The page as installed: mandoc's lint, and groff's warnings through man.
zcat "$page" >"$scratch/dusk.1"
check "mandoc -T lint finds nothing in the page" mandoc -T lint -W warning "$scratch/dusk.1"
man_warnings=$(MANWIDTH=80 man --warnings -l "$scratch/dusk.1" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || echo "$man_warnings" >&2
check "man --warnings renders the page silently" test -z "$man_warnings"
check "the page footer shows the version" \
  grep -q "dusk $version" <<<"$(MANWIDTH=80 man -l "$scratch/dusk.1" 2>/dev/null)"

end_checks
