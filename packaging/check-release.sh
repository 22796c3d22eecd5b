#!/usr/bin/env bash
# Checks the files that packaging/release.sh made in OUTDIR as a user on each
# system would meet them: the checksums, a second release.sh giving the same
# bytes, each archive's one folder and its files, each Linux dusk static and
# hardened and dimming an image right in an empty root (a chroot here, qemu
# with no C library for the others), each Windows dusk.exe under wine, the
# npm package installed from its file with no network and its dusk run by
# Node.js, and the Debian packages (check-deb.sh, and an install of the
# build machine's).
# The targets are packaging/targets' rows.
#
#   packaging/check-release.sh OUTDIR
#
# Runs as root (chroot, dpkg -i, unshare -n). Needs what release.sh needs,
# and unzip, lintian, man-db.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: packaging/check-release.sh OUTDIR" >&2; exit 1; }
out=$(realpath "$1")
export LC_ALL=C
. packaging/common.sh
load_targets
version=$(project_version)
scratch=$(mktemp -d)
# Wine runs in a prefix of this check's own, not in one the caller may have
# with a server of its own.
wine_prefix=
cleanup() {
  # Only the wine server of this check's own prefix, if it started one.
  [ -z "$wine_prefix" ] || wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

checker=check-release
. packaging/checks.sh
. packaging/samples.sh

mapfile -t files < <(release_files "$version")

# --- checksums ---------------------------------------------------------------
check "SHA256SUMS lists the release's files, in order" \
  test "$(awk '{ print $2 }' "$out/SHA256SUMS" 2>/dev/null)" = "$(printf '%s\n' "${files[@]}")"
check "sha256sum -c SHA256SUMS passes" bash -c 'cd "$1" && sha256sum -c --quiet SHA256SUMS' _ "$out"

# --- reproducibility ----------------------------------------------------------
# The second run keeps its builds: its programs before stripping, and the
# linker's maps, show below what went into each Linux dusk.
echo "check-release: building the release again"
builds=$scratch/again-builds
if DUSK_RELEASE_BUILDS=$builds packaging/release.sh "$scratch/again" >"$scratch/again.log" 2>&1; then
  check "a second release.sh gives the same checksums" cmp -s "$out/SHA256SUMS" "$scratch/again/SHA256SUMS"
  diff "$out/SHA256SUMS" "$scratch/again/SHA256SUMS" >&2 || true
else
  cat "$scratch/again.log" >&2
  check "a second release.sh succeeds" false
fi

# --- test images and the dimmed samples expected -----------------------------
# Two pictures from ppmgen in the plain form, one of 8-bit and one of 16-bit
# samples, and what dusk 0.3 must make of them, worked out here by the 16.16
# rule, floor(0.3 * 65536) = 19660: the raw header, then every sample.
build_ppmgen "$scratch/ppmgen"
"$scratch/ppmgen" P3 48 32 255 picture >"$scratch/8bit.ppm"
"$scratch/ppmgen" P3 17 9 1000 random 7 >"$scratch/16bit.ppm"
for image in 8bit 16bit; do expected 19660 "$scratch/$image.ppm" >"$scratch/$image.expected"; done

# True when a dusk's output for a picture is right.
output_right() {
  local image=$1 output=$2
  as_lines "$output" >"$output.lines" 2>/dev/null && cmp -s "$scratch/$image.expected" "$output.lines"
}
# Runs a dusk (with its runner before it) on both pictures on its standard
# input; true when every output is right. Every output file is kept for a
# look after a failure.
dims_right() {
  local name=$1 image status=0
  shift
  for image in 8bit 16bit; do
    "$@" 0.3 <"$scratch/$image.ppm" >"$scratch/$name-$image.out" 2>"$scratch/$name-$image.err" ||
      status=1
    output_right "$image" "$scratch/$name-$image.out" || status=1
  done
  return "$status"
}
# True when a file has a line matching each pattern.
holds_all() {
  local file=$1 pattern
  shift
  for pattern in "$@"; do grep -q -e "$pattern" "$file" || return 1; done
}
prints_version() {
  test "$("$@" --version 2>/dev/null | tr -d '\r')" = "dusk $version"
}

# --- the Linux archives -------------------------------------------------------
# Their ELF facts, from readelf, which reads every architecture. Its output
# is taken whole before grep -q, which would otherwise cut the pipe.
elf_machine() { readelf -h "$1" | sed -n 's/^ *Machine: *//p'; }
is_stripped() {
  local sections
  sections=$(readelf -S -W "$1") && ! grep -q ' \.symtab ' <<<"$sections"
}
# Nothing for a loader to do: no program interpreter, no library needed.
is_static() {
  local segments dynamic
  segments=$(readelf -l -W "$1") && dynamic=$(readelf -d "$1") || return 1
  ! grep -q INTERP <<<"$segments" && ! grep -q NEEDED <<<"$dynamic"
}
# Placed at a random address (a position-independent program), with its
# relocated data read-only after start-up (relro), bound at start-up if it
# has a dynamic section at all (bind-now).
has_relro() {
  local segments
  segments=$(readelf -l -W "$1") && grep -q GNU_RELRO <<<"$segments"
}
is_static_pie() {
  local header segments dynamic
  header=$(readelf -h "$1") && segments=$(readelf -l -W "$1") && dynamic=$(readelf -d "$1") ||
    return 1
  has_relro "$1" && grep -q 'Type: *DYN' <<<"$header" &&
    { ! grep -q DYNAMIC <<<"$segments" || grep -q 'FLAGS.*BIND_NOW' <<<"$dynamic"; }
}
# The symbols that dusk's own code (its objects and libraries, not the C
# library's) refers to, from the cross references in the map of its link.
own_references() {
  awk '/^Cross Reference Table/ { table = 1; next }
       table && /^[^ ]/ { symbol = $1; next }
       table && symbol != "" && $1 ~ /(CMakeFiles\/dusk\.dir\/|libdusk_dim\.a\(|liblumrex\.a\()/ { print symbol }' \
    "$1" | sort -u
}
# The stack canaries' and the fortified calls' checks are in the C library
# of every static program, whether its own code uses them or not; so these
# are asked of the program before stripping and its map, kept by the second
# release.sh, which made the same archive.
has_canaries() { grep -Eq '^__stack_chk_fail(_local)?$' <<<"$(own_references "$1")"; }
is_fortified() { grep -Eq '^__[a-z]+_chk$' <<<"$(own_references "$1")"; }
# The archive's dusk is the kept build's, stripped as release.sh strips it.
is_build_stripped() {
  local program=$1 built=$2 strip=$3
  cp "$built" "$scratch/restripped" && strip_like_debian "$strip" "$scratch/restripped" &&
    cmp -s "$program" "$scratch/restripped"
}
# Runs a Linux dusk on both pictures in a folder that holds only it and
# them, with an empty environment: chrooted there natively, and elsewhere
# under qemu, which looks for no C library when the program asks for none.
dims_in_empty_root() {
  local target=$1 dusk=$2 root=$scratch/root-$1 image status=0
  local runner=${target_runner[$1]} run
  mkdir "$root"
  cp "$dusk" "$scratch/8bit.ppm" "$scratch/16bit.ppm" "$root/"
  for image in 8bit 16bit; do
    if [ -n "$runner" ]; then
      run=("$(command -v "$runner")" "$root/dusk" 0.3 "$root/$image.ppm")
    else
      run=("$(command -v chroot)" "$root" /dusk 0.3 "/$image.ppm")
    fi
    env -i "${run[@]}" >"$scratch/$target-$image.out" 2>"$scratch/$target-$image.err" || status=1
    output_right "$image" "$scratch/$target-$image.out" || status=1
  done
  return "$status"
}
linux_files=("" LGPL-2.1 LICENSE NOTICE README.md dusk dusk.1 glibc-copyright)

for target in "${targets[@]}"; do
  [ "${target_kind[$target]}" = linux ] || continue
  arch=${target_name[$target]}
  name=$(archive_name "$target" "$version")
  archive=$out/$name.tar.gz
  check "$name.tar.gz holds its folder, dusk, dusk.1, README.md, LICENSE and the C library's NOTICE, LGPL-2.1 and glibc-copyright, no more" \
    test "$(tar -tzf "$archive" 2>/dev/null)" = "$(printf "$name/%s\n" "${linux_files[@]}")"
  check "$name.tar.gz is owned by 0:0" \
    test "$(tar --numeric-owner -tvzf "$archive" 2>/dev/null | awk '{ print $2 }' | sort -u)" = 0/0
  mkdir -p "$scratch/$target"
  tar -xzf "$archive" -C "$scratch/$target"
  folder=$scratch/$target/$name
  dusk=$folder/dusk
  build=$builds/$target
  run=()
  [ -z "${target_runner[$target]}" ] || run=("${target_runner[$target]}")
  check "$name: dusk is an executable for $arch" test "$(elf_machine "$dusk")" = "${target_machine[$target]}"
  check "$name: dusk is stripped" is_stripped "$dusk"
  check "$name: dusk is static: no INTERP, no NEEDED" is_static "$dusk"
  if [ "${target_static_pie[$target]}" = yes ]; then
    check "$name: dusk is a static PIE with relro and bind-now" is_static_pie "$dusk"
  else
    check "$name: dusk has relro" has_relro "$dusk"
  fi
  check "$name: dusk is the second release build's, stripped" \
    is_build_stripped "$dusk" "$build/dusk" "$(target_tool "$target" strip)"
  check "$name: dusk's own code has stack canaries" has_canaries "$build/dusk.map"
  check "$name: dusk's own code has fortified calls" is_fortified "$build/dusk.map"
  check "$name: dusk --version prints $version" prints_version "${run[@]}" "$dusk"
  check "$name: dusk 0.3 dims an 8-bit and a 16-bit picture in an empty root" \
    dims_in_empty_root "$target" "$dusk"
  check "$name: the manual page is this version's" grep -q "dusk $version" "$folder/dusk.1"
  check "$name: NOTICE names the C library, its version and its source, and says how to relink" \
    holds_all "$folder/NOTICE" 'GNU C Library (glibc) [0-9]' 'apt-get source glibc=[0-9]' \
    'DUSK_STATIC_PROGRAM=ON'
  check "$name: LGPL-2.1 is the licence text" \
    grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' "$folder/LGPL-2.1"
  check "$name: glibc-copyright is the C library's copyright" grep -q 'GNU C Library' "$folder/glibc-copyright"
done

# --- the Windows archives -----------------------------------------------------
has_crlf_lines_only() { [ -s "$1" ] && ! grep -qv $'\r$' "$1"; }
# Every DLL that dusk.exe imports comes with Windows.
only_system_dlls() {
  local objdump=$1 dlls
  dlls=$("$objdump" -p "$2") || return 1
  dlls=$(sed -n 's/^\tDLL Name: //p' <<<"$dlls")
  [ -n "$dlls" ] && ! grep -Eviq '^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|advapi32|bcrypt|ntdll|user32|shell32)\.dll$' <<<"$dlls"
}
for target in "${targets[@]}"; do
  [ "${target_kind[$target]}" = windows ] || continue
  arch=${target_name[$target]}
  name=$(archive_name "$target" "$version")
  objdump=$(target_tool "$target" objdump)
  check "$name.zip holds its folder, dusk.exe, dusk.txt, README.md, LICENSE, NOTICE and mingw-w64-copyright, no more" \
    test "$(unzip -Z1 "$out/$name.zip" 2>/dev/null | sort)" = \
    "$(printf "$name/%s\n" "" LICENSE NOTICE README.md dusk.exe dusk.txt mingw-w64-copyright)"
  mkdir -p "$scratch/$target"
  unzip -q "$out/$name.zip" -d "$scratch/$target"
  windows=$scratch/$target/$name
  for text in README.md LICENSE NOTICE mingw-w64-copyright dusk.txt; do
    check "$name: $text has CR LF line ends" has_crlf_lines_only "$windows/$text"
  done
  check "$name: dusk.txt is the manual of this version" grep -q "dusk $version" "$windows/dusk.txt"
  check "$name: NOTICE names the MinGW-w64 run-time and its licence" \
    holds_all "$windows/NOTICE" 'MinGW-w64 run-time [0-9]' 'Zope Public License'
  check "$name: mingw-w64-copyright is the run-time's copyright" \
    grep -q 'License: ZPL-2.1' "$windows/mingw-w64-copyright"
  # objdump names the format by the processor, with - for _ (pei-x86-64).
  check "$name: dusk.exe is a program for $arch Windows" \
    grep -q "file format pei-${arch//_/-}\$" <<<"$("$objdump" -f "$windows/dusk.exe")"
  check "$name: dusk.exe needs no DLL but Windows' own" \
    only_system_dlls "$objdump" "$windows/dusk.exe"
  [ -n "$wine_prefix" ] || { wine_prefix=$scratch/wine && start_wine "$wine_prefix"; }
  check "$name: dusk.exe --version prints $version, under wine" prints_version wine "$windows/dusk.exe"
  check "$name: dusk.exe 0.3 dims an 8-bit and a 16-bit picture, under wine" \
    dims_right "$target" wine "$windows/dusk.exe"
done

# --- the WebAssembly files ----------------------------------------------------
# The cut picture: the 8-bit one's raw form, less its last bytes.
"$scratch/ppmgen" P6 48 32 255 picture | head -c 4000 >"$scratch/cut.ppm"
# Runs a command with no network at all: only the loopback, down.
offline() { unshare --net "$@"; }
refuses_cut_image() {
  local status=0
  "$@" 0.3 "$scratch/cut.ppm" >/dev/null 2>"$scratch/cut.err" || status=$?
  [ "$status" -eq 1 ] &&
    test "$(cat "$scratch/cut.err")" = "dusk: unexpected end of input in the image data"
}
for target in "${targets[@]}"; do
  [ "${target_kind[$target]}" = wasi ] || continue
  wasm=$(archive_name "$target" "$version").wasm
  package=dusk-ppm-$version.tgz
  check "$package holds its package.json, bin/dusk.js, dusk.wasm, options.json, dusk.1, README.md, LICENSE, NOTICE and wasi-libc-copyright, no more" \
    test "$(tar -tzf "$out/$package" 2>/dev/null | sort)" = \
    "$(printf 'package/%s\n' LICENSE NOTICE README.md bin/dusk.js dusk.1 dusk.wasm options.json \
      package.json wasi-libc-copyright)"
  mkdir -p "$scratch/$target"
  tar -xzf "$out/$package" -C "$scratch/$target"
  check "$wasm is the package's dusk.wasm" cmp -s "$out/$wasm" "$scratch/$target/package/dusk.wasm"
  check "$wasm is a WebAssembly module" \
    test "$(od -An -tx1 -N8 "$out/$wasm" | tr -d ' ')" = 0061736d01000000
  prefix=$scratch/$target/prefix
  check "$package installs from the file alone, with no network" \
    offline packaging/install-npm.sh "$out/$package" "$prefix"
  check "$package: dusk --version prints $version, under Node.js" prints_version "$prefix/bin/dusk"
  check "$package: dusk 0.3 dims an 8-bit and a 16-bit picture, under Node.js" \
    dims_right "$target" "$prefix/bin/dusk"
  check "$package: dusk writes nothing on standard error when all goes well" \
    test ! -s "$scratch/$target-8bit.err" -a ! -s "$scratch/$target-16bit.err"
  check "$package: dusk refuses a cut picture with its message and status 1" \
    refuses_cut_image "$prefix/bin/dusk"
  check "$package: man finds the manual page in the prefix" \
    grep -q "dusk $version" <<<"$(MANWIDTH=80 man -M "$prefix/share/man" dusk 2>/dev/null)"
done

# --- the Debian packages ------------------------------------------------------
# Installed with dpkg and removed again; not over a dusk installed before.
installs_and_removes() {
  dpkg -i "$1" >"$scratch/dpkg.log" 2>&1 && prints_version /usr/bin/dusk &&
    man -w dusk >/dev/null 2>&1 && dpkg -r dusk >>"$scratch/dpkg.log" 2>&1 &&
    [ ! -e /usr/bin/dusk ] || { cat "$scratch/dpkg.log" >&2; return 1; }
}
for target in "${targets[@]}"; do
  arch=${target_deb[$target]}
  [ -n "$arch" ] || continue
  file=dusk_${version}_$arch.deb
  check "$file passes check-deb.sh (lintian, files, dusk, manual)" packaging/check-deb.sh "$out/$file"
  check "$file holds ./usr/bin/dusk" \
    grep -q ' \./usr/bin/dusk$' <<<"$(dpkg-deb --contents "$out/$file")"
  [ "$arch" = "$(dpkg --print-architecture)" ] || continue
  if dpkg -s dusk >/dev/null 2>&1; then
    echo "check-release: a dusk package is installed already; not installing over it" >&2
    failed=$((failed + 1))
  else
    check "dpkg -i installs $file, dusk runs, and dpkg -r removes it" \
      installs_and_removes "$out/$file"
  fi
done

end_checks
