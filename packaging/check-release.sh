#!/usr/bin/env bash
# Checks the files that packaging/release.sh made in OUTDIR as a user on each
# system would meet them: the checksums, each archive's one folder and its
# files, each archive's dusk dimming an image right on its own system (run
# here, under qemu, or under wine), both Debian packages (check-deb.sh, and
# an install of the amd64 one), and a second release.sh giving the same bytes.
#
#   packaging/check-release.sh OUTDIR
#
# Needs what release.sh needs, and qemu-user, wine, unzip, lintian, man-db.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: packaging/check-release.sh OUTDIR" >&2; exit 1; }
out=$(realpath "$1")
export LC_ALL=C
version=$(sed -n 's/^project(dusk VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/wine WINEDEBUG=-all
cleanup() {
  # Only the wine server of this check's own prefix, if it started one.
  [ ! -d "$WINEPREFIX" ] || wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

checker=check-release
. packaging/checks.sh
. packaging/samples.sh

linux_targets=(x86_64 aarch64 i686)
files=()
for arch in "${linux_targets[@]}"; do files+=("dusk-$version-$arch-linux.tar.gz"); done
files+=("dusk-$version-x86_64-windows.zip" "dusk_${version}_amd64.deb" "dusk_${version}_arm64.deb")

# --- checksums ---------------------------------------------------------------
check "SHA256SUMS lists the release's files, in order" \
  test "$(awk '{ print $2 }' "$out/SHA256SUMS" 2>/dev/null)" = "$(printf '%s\n' "${files[@]}")"
check "sha256sum -c SHA256SUMS passes" bash -c 'cd "$1" && sha256sum -c --quiet SHA256SUMS' _ "$out"

# --- test images and the dimmed samples expected -----------------------------
# Two pictures from ppmgen in the plain form, one of 8-bit and one of 16-bit
# samples, and what dusk 0.3 must make of them, worked out here by the 16.16
# rule, floor(0.3 * 65536) = 19660: the raw header, then every sample.
"${CXX:-c++}" -std=c++20 -O2 -o "$scratch/ppmgen" tools/ppmgen.cc
"$scratch/ppmgen" P3 48 32 255 picture >"$scratch/8bit.ppm"
"$scratch/ppmgen" P3 17 9 1000 random 7 >"$scratch/16bit.ppm"
for image in 8bit 16bit; do expected 19660 "$scratch/$image.ppm" >"$scratch/$image.expected"; done

# Runs a dusk (with its runner before it) on both pictures; true when every
# output is right. Every output file is kept for a look after a failure.
dims_right() {
  local name=$1 image status=0
  shift
  for image in 8bit 16bit; do
    "$@" 0.3 <"$scratch/$image.ppm" >"$scratch/$name-$image.out" 2>"$scratch/$name-$image.err" ||
      status=1
    as_lines "$scratch/$name-$image.out" >"$scratch/$name-$image.actual" 2>/dev/null || status=1
    cmp -s "$scratch/$image.expected" "$scratch/$name-$image.actual" || status=1
  done
  return "$status"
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
runtime_linked_in() {
  local dynamic
  dynamic=$(readelf -d "$1") && ! grep -Eq 'NEEDED.*(libstdc\+\+|libgcc_s)' <<<"$dynamic"
}
is_hardened() {
  local header segments dynamic symbols
  header=$(readelf -h "$1") && segments=$(readelf -l -W "$1") && dynamic=$(readelf -d "$1") &&
    symbols=$(readelf --dyn-syms -W "$1") || return 1
  grep -q 'Type: *DYN' <<<"$header" && grep -q GNU_RELRO <<<"$segments" &&
    grep -q 'FLAGS.*BIND_NOW' <<<"$dynamic" && grep -q ' __stack_chk_fail@' <<<"$symbols" &&
    grep -Eq ' __[a-z]+_chk@' <<<"$symbols"
}
runner_of() {
  case $1 in
    x86_64) ;;
    aarch64) echo "qemu-aarch64 -L /usr/aarch64-linux-gnu" ;;
    i686) echo "qemu-i386 -L /usr/i686-linux-gnu" ;;
  esac
}
declare -A machine=([x86_64]="Advanced Micro Devices X86-64" [aarch64]=AArch64 [i686]="Intel 80386")

for arch in "${linux_targets[@]}"; do
  name=dusk-$version-$arch-linux
  archive=$out/$name.tar.gz
  check "$name.tar.gz holds its folder, dusk, dusk.1, README.md and LICENSE, no more" \
    test "$(tar -tzf "$archive" 2>/dev/null)" = "$(printf "$name/%s\n" "" LICENSE README.md dusk dusk.1)"
  check "$name.tar.gz is owned by 0:0" \
    test "$(tar --numeric-owner -tvzf "$archive" 2>/dev/null | awk '{ print $2 }' | sort -u)" = 0/0
  mkdir -p "$scratch/$arch"
  tar -xzf "$archive" -C "$scratch/$arch"
  dusk=$scratch/$arch/$name/dusk
  read -ra run <<<"$(runner_of "$arch")"
  check "$name: dusk is an executable for $arch" test "$(elf_machine "$dusk")" = "${machine[$arch]}"
  check "$name: dusk is stripped" is_stripped "$dusk"
  check "$name: dusk has the C++ runtime linked in" runtime_linked_in "$dusk"
  check "$name: dusk is hardened (PIE, relro, bind-now, canaries, fortify)" is_hardened "$dusk"
  check "$name: dusk --version prints $version" prints_version "${run[@]}" "$dusk"
  check "$name: dusk 0.3 dims an 8-bit and a 16-bit picture" dims_right "$arch" "${run[@]}" "$dusk"
  check "$name: the manual page is this version's" grep -q "dusk $version" "$scratch/$arch/$name/dusk.1"
done

# --- the Windows archive ------------------------------------------------------
has_crlf_lines_only() { [ -s "$1" ] && ! grep -qv $'\r$' "$1"; }
# Every DLL that dusk.exe imports comes with Windows.
only_system_dlls() {
  local dlls
  dlls=$(x86_64-w64-mingw32-objdump -p "$1") || return 1
  dlls=$(sed -n 's/^\tDLL Name: //p' <<<"$dlls")
  [ -n "$dlls" ] && ! grep -Eviq '^(kernel32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+|advapi32|bcrypt|ntdll|user32|shell32)\.dll$' <<<"$dlls"
}
name=dusk-$version-x86_64-windows
check "$name.zip holds its folder, dusk.exe, dusk.txt, README.md and LICENSE, no more" \
  test "$(unzip -Z1 "$out/$name.zip" 2>/dev/null | sort)" = \
  "$(printf "$name/%s\n" "" LICENSE README.md dusk.exe dusk.txt)"
mkdir -p "$scratch/windows"
unzip -q "$out/$name.zip" -d "$scratch/windows"
windows=$scratch/windows/$name
for text in README.md LICENSE dusk.txt; do
  check "$name: $text has CR LF line ends" has_crlf_lines_only "$windows/$text"
done
check "$name: dusk.txt is the manual of this version" grep -q "dusk $version" "$windows/dusk.txt"
check "$name: dusk.exe is a program for x86-64 Windows" \
  grep -q 'file format pei-x86-64' <<<"$(x86_64-w64-mingw32-objdump -f "$windows/dusk.exe")"
check "$name: dusk.exe needs no DLL but Windows' own" only_system_dlls "$windows/dusk.exe"
mkdir -p "$WINEPREFIX"
wineserver -p
check "$name: dusk.exe --version prints $version, under wine" prints_version wine "$windows/dusk.exe"
check "$name: dusk.exe 0.3 dims an 8-bit and a 16-bit picture, under wine" \
  dims_right windows wine "$windows/dusk.exe"

# --- the Debian packages ------------------------------------------------------
for arch in amd64 arm64; do
  deb=$out/dusk_${version}_$arch.deb
  check "dusk_${version}_$arch.deb passes check-deb.sh (lintian, files, dusk, manual)" \
    packaging/check-deb.sh "$deb"
done
check "the arm64 package holds ./usr/bin/dusk" \
  grep -q ' \./usr/bin/dusk$' <<<"$(dpkg-deb --contents "$out/dusk_${version}_arm64.deb")"
# Installed with dpkg and removed again; not over a dusk installed before.
installs_and_removes() {
  dpkg -i "$1" >"$scratch/dpkg.log" 2>&1 && prints_version /usr/bin/dusk &&
    man -w dusk >/dev/null 2>&1 && dpkg -r dusk >>"$scratch/dpkg.log" 2>&1 &&
    [ ! -e /usr/bin/dusk ] || { cat "$scratch/dpkg.log" >&2; return 1; }
}
if dpkg -s dusk >/dev/null 2>&1; then
  echo "check-release: a dusk package is installed already; not installing over it" >&2
  failed=$((failed + 1))
else
  check "dpkg -i installs the amd64 package, dusk runs, and dpkg -r removes it" \
    installs_and_removes "$out/dusk_${version}_amd64.deb"
fi

# --- reproducibility ----------------------------------------------------------
echo "check-release: building the release again"
if packaging/release.sh "$scratch/again" >"$scratch/again.log" 2>&1; then
  check "a second release.sh gives the same checksums" cmp -s "$out/SHA256SUMS" "$scratch/again/SHA256SUMS"
  diff "$out/SHA256SUMS" "$scratch/again/SHA256SUMS" >&2 || true
else
  cat "$scratch/again.log" >&2
  check "a second release.sh succeeds" false
fi

end_checks
