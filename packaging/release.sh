#!/usr/bin/env bash
# Builds every file of a release from the last commit into OUTDIR: an archive
# for Linux on x86-64, aarch64 and i686 and one for Windows on x86-64, the
# Debian packages for amd64 and arm64, and SHA256SUMS over them all.
#
#   packaging/release.sh OUTDIR
#
# The build is of the committed tree (git archive HEAD), so uncommitted
# changes are left out; two runs on one commit give the same bytes: every
# time stamp is the commit's (SOURCE_DATE_EPOCH), owners and order are fixed,
# and the temporary source and build paths are mapped out of the binaries.
#
# Needs git, cmake, g++ and the cross compilers g++-aarch64-linux-gnu,
# g++-i686-linux-gnu and g++-mingw-w64-x86-64, dpkg-dev, mandoc,
# bsdextrautils (col) and zip.
set -euo pipefail
cd "$(dirname "$0")/.."

die() {
  echo "release: $*" >&2
  exit 1
}

[ $# -eq 1 ] || die "usage: packaging/release.sh OUTDIR"
for tool in git cmake cpack g++ aarch64-linux-gnu-g++ i686-linux-gnu-g++ x86_64-w64-mingw32-g++ \
  dpkg-shlibdeps mandoc col zip; do
  command -v "$tool" >/dev/null || die "$tool is missing: see the list at the top of $0"
done
mkdir -p "$1"
out=$(realpath "$1")
version=$(sed -n 's/^project(dusk VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || die "no version in the project() line of CMakeLists.txt"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
# The flags are the project's alone, whatever the caller's environment says.
unset CXXFLAGS CPPFLAGS LDFLAGS
umask 022
[ -z "$(git status --porcelain --untracked-files=no)" ] ||
  echo "release: warning: uncommitted changes are left out; building $(git rev-parse --short HEAD)" >&2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
src=$work/src
mkdir "$src"
git archive HEAD | tar -x -C "$src"

# Configures and builds dusk for one target (a toolchain file's name, or
# "native"), in the Release configuration that the Debian package uses.
build() {
  local target=$1 dir=$work/build/$1
  local args=(-S "$src" -B "$dir" -DCMAKE_BUILD_TYPE=Release
    "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$src=. -ffile-prefix-map=$dir=.")
  [ "$target" = native ] || args+=("--toolchain=$src/cmake/toolchains/$target.cmake")
  # The PE header holds the link time unless told not to.
  [[ $target != *mingw* ]] || args+=("-DCMAKE_EXE_LINKER_FLAGS=-Wl,--no-insert-timestamp")
  echo "release: building dusk for $target"
  if ! { cmake "${args[@]}" && cmake --build "$dir" -j 2 --target dusk; } >"$work/$target.log" 2>&1; then
    tail -n 40 "$work/$target.log" >&2
    die "the $target build failed"
  fi
}

# The strip program of a target: the toolchain files are named by the GNU
# triplet, which prefixes the cross binutils.
strip_of() {
  if [ "$1" = native ]; then echo strip; else echo "$1-strip"; fi
}

# Packs a staged folder into OUTDIR as a tar.gz with fixed owners, order and
# times.
pack_tar() {
  local name=$1
  tar -C "$work/stage" --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" --format=gnu -cf - "$name" | gzip -9n >"$out/$name.tar.gz"
}

# The same as a zip: the folder first, then its files by name, all at the
# commit's time (stored in UTC), without the extra Unix fields (-X).
pack_zip() {
  local name=$1
  rm -f "$out/$name.zip"
  find "$work/stage/$name" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$work/stage" && { echo "$name/"; find "$name" -mindepth 1 | sort; } | zip -X -9 -q "$out/$name.zip" -@)
}

# A Linux archive: dusk stripped as the Debian package strips it (dh_strip's
# flags), its manual page, README.md and LICENSE.
linux_archive() {
  local target=$1 arch=$2
  local name=dusk-$version-$arch-linux
  local dir=$work/stage/$name
  mkdir -p "$dir"
  install -m 755 "$work/build/$target/dusk" "$dir/dusk"
  "$(strip_of "$target")" --remove-section=.comment --remove-section=.note "$dir/dusk"
  install -m 644 "$work/build/$target/man/dusk.1" "$src/README.md" "$src/LICENSE" "$dir/"
  pack_tar "$name"
  echo "release: made $name.tar.gz"
}

# Writes a text file with CR LF line ends, for Notepad.
crlf() {
  sed 's/$/\r/' "$1" >"$2"
  chmod 644 "$2"
}

# The Windows archive: dusk.exe, the manual rendered as plain text, README.md
# and LICENSE, the text with CR LF line ends.
windows_archive() {
  local target=x86_64-w64-mingw32
  local name=dusk-$version-x86_64-windows
  local dir=$work/stage/$name
  mkdir -p "$dir"
  install -m 755 "$work/build/$target/dusk.exe" "$dir/dusk.exe"
  "$(strip_of "$target")" "$dir/dusk.exe"
  # mandoc marks bold and underline by overstriking; col -b keeps the letters.
  mandoc -T ascii "$work/build/$target/man/dusk.1" | col -bx >"$work/dusk.txt"
  crlf "$work/dusk.txt" "$dir/dusk.txt"
  crlf "$src/README.md" "$dir/README.md"
  crlf "$src/LICENSE" "$dir/LICENSE"
  pack_zip "$name"
  echo "release: made $name.zip"
}

# A Debian package from a build, with cpack and cmake/Packaging.cmake (which
# knows the architecture and the C library of a cross build).
debian_package() {
  local target=$1 arch=$2
  local file=dusk_${version}_$arch.deb
  if ! (cd "$work/build/$target" && cpack -G DEB -B "$work/deb-$arch") >"$work/deb-$arch.log" 2>&1; then
    cat "$work/deb-$arch.log" >&2
    die "cpack failed for $arch"
  fi
  [ -f "$work/deb-$arch/$file" ] || die "cpack made no $file"
  cp "$work/deb-$arch/$file" "$out/$file"
  echo "release: made $file (Depends: $(dpkg-deb -f "$out/$file" Depends))"
}

build native
build aarch64-linux-gnu
build i686-linux-gnu
build x86_64-w64-mingw32

linux_archive native x86_64
linux_archive aarch64-linux-gnu aarch64
linux_archive i686-linux-gnu i686
windows_archive
debian_package native amd64
debian_package aarch64-linux-gnu arm64

files=(
  "dusk-$version-x86_64-linux.tar.gz"
  "dusk-$version-aarch64-linux.tar.gz"
  "dusk-$version-i686-linux.tar.gz"
  "dusk-$version-x86_64-windows.zip"
  "dusk_${version}_amd64.deb"
  "dusk_${version}_arm64.deb"
)
(cd "$out" && sha256sum "${files[@]}" >SHA256SUMS)
echo "release: wrote ${#files[@]} files and SHA256SUMS into $out"
