#!/usr/bin/env bash
# Builds every file of a release from the last commit into OUTDIR: an archive
# for each target of packaging/targets (a static dusk for Linux, dusk.exe for
# Windows, dusk.wasm and its npm package for WebAssembly), a Debian package
# for each target that names a Debian architecture, and SHA256SUMS over them
# all.
#
#   packaging/release.sh OUTDIR
#
# The Linux archives hold a dusk linked fully statically, which runs on any
# Linux of its processor, with the notices and licence of the C library it
# carries; the packages link the system's C library, as Debian's own do.
# Each build is configured by packaging/target.sh from its target's row, the
# packages' with the static link turned off.
#
# The build is of the committed tree (git archive HEAD), so uncommitted
# changes are left out; two runs on one commit give the same bytes: every
# time stamp is the commit's (SOURCE_DATE_EPOCH), owners and order are fixed,
# and the temporary source and build paths are mapped out of the binaries.
# The notices name the libraries' versions as installed here, so two
# machines agree only if their packages do.
#
# With DUSK_RELEASE_BUILDS=DIR (a folder that does not exist yet), the build
# folders are kept there, one for each target (TARGET-dynamic for the
# packages'): each program before stripping, and its linker map with the
# cross references, which check-release.sh reads.
#
# Needs git, cmake, dpkg-dev, mandoc, bsdextrautils (col), zip, the packages
# that packaging/targets names, and npm.
set -euo pipefail
cd "$(dirname "$0")/.."
. packaging/common.sh

die() {
  echo "release: $*" >&2
  exit 1
}

[ $# -eq 1 ] || die "usage: packaging/release.sh OUTDIR"
load_targets
require_tools release git:git cmake:cmake cpack:cmake dpkg-shlibdeps:dpkg-dev mandoc:mandoc \
  col:bsdextrautils zip:zip
mapfile -t packages < <(target_packages_all)
missing=$(missing_packages "${packages[@]}" | tr '\n' ' ')
[ -z "$missing" ] || die "missing packages; apt-get install -y --no-install-recommends $missing"
kept_builds=${DUSK_RELEASE_BUILDS:+$(realpath -m "$DUSK_RELEASE_BUILDS")}
[ -z "$kept_builds" ] || [ ! -e "$kept_builds" ] ||
  die "DUSK_RELEASE_BUILDS names $kept_builds, which exists already"
mkdir -p "$1"
out=$(realpath "$1")
version=$(project_version)
[ -n "$version" ] || die "no version in the project() line of CMakeLists.txt"
commit=$(git rev-parse HEAD)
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

# Configures and builds dusk for a target into build/TARGET; with "dynamic",
# linked to the system's C library as the Debian package is, into
# build/TARGET-dynamic. The linker writes a map of each link to Linux or
# Windows, dusk.map (relative, so that CMake's trial links keep theirs to
# themselves), whose list of the files it took names the libraries for the
# notices.
build() {
  local target=$1 variant=${2:-}
  local name=$target${variant:+-$variant}
  local dir=$work/build/$name
  local link_flags=-Wl,-Map=dusk.map,--cref
  case ${target_kind[$target]} in
    # The PE header holds the link time unless told not to.
    windows) link_flags+=" -Wl,--no-insert-timestamp" ;;
    wasi) link_flags= ;;
  esac
  local args=(-B "$dir" "$target" configure
    "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=$src=. -ffile-prefix-map=$dir=."
    "-DCMAKE_EXE_LINKER_FLAGS=$link_flags")
  [ "$variant" != dynamic ] || args+=(-DDUSK_STATIC_PROGRAM=OFF)
  echo "release: building dusk for $name"
  if ! { "$src/packaging/target.sh" "${args[@]}" && cmake --build "$dir" -j "$(build_jobs)" --target dusk; } >"$work/$name.log" 2>&1; then
    tail -n 40 "$work/$name.log" >&2
    die "the $name build failed"
  fi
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

# Sets package and package_version to the Debian package that holds FILE
# (libc.a, libstdc++.a, ...) where the link in a build folder took it from,
# as its map says.
find_linked_package() {
  local build=$1 file=$2 path owner
  path=$(sed -n "s|^LOAD \(.*/$file\)\$|\1|p" "$build/dusk.map" | head -n 1)
  [ -n "$path" ] || die "the link in $build took no $file"
  owner=$(dpkg-query -S "$(realpath "$path")" | sed -n '1s/: .*//p') && [ -n "$owner" ] ||
    die "no package holds $path"
  package=$(dpkg-query -W -f '${Package}' "$owner")
  package_version=$(dpkg-query -W -f '${Version}' "$owner")
}

# The upstream version in a Debian version: 2.36 of 2.36-8cross1.
upstream() { echo "${1%%-*}"; }

# The paragraph of a notice on GCC's run-time libraries: which of them
# (LIBRARIES), and the package and version of the C++ library linked from.
gcc_runtime_notice() {
  local libraries=$1 package=$2 package_version=$3
  cat <<EOF
The C++ library and run-time support of GCC $(upstream "$package_version") ($libraries)
  As Debian builds them:
    $package $package_version
  They are under the GNU General Public License, version 3, with the GCC
  Runtime Library Exception, which lets a program that GCC compiled carry
  them under terms of its own choice.
EOF
}

# What the C library that the static dusk of a build carries asks of a
# Linux archive's folder DIR: its licence (LGPL-2.1), its copyright notices
# (glibc-copyright), and NOTICE, which names the libraries in dusk, their
# licences and sources, and how to relink it.
linux_licences() {
  local build=$1 arch=$2 dir=$3 libc libc_version cxx cxx_version glibc
  find_linked_package "$build" libc.a
  libc=$package libc_version=$package_version
  install -m 644 /usr/share/common-licenses/LGPL-2.1 "$dir/LGPL-2.1"
  install -m 644 "/usr/share/doc/$libc/copyright" "$dir/glibc-copyright"
  find_linked_package "$build" libstdc++.a
  cxx=$package cxx_version=$package_version
  # A cross package's version is the glibc source's, followed by crossN.
  glibc=${libc_version%cross*}
  cat >"$dir/NOTICE" <<EOF
dusk $version for Linux on $arch

This dusk is linked statically: besides dusk's own code it holds parts of
the libraries below, so that it runs on any Linux of its processor, with
whatever C library that system has, or none.

The GNU C Library (glibc) $(upstream "$glibc")
  As Debian builds it, from its glibc source package $glibc:
    $libc $libc_version
  It is free software under the GNU Lesser General Public License, version
  2.1 or (at your option) any later version; the licence is in LGPL-2.1.
  Its copyright notices, those of the parts from other authors included,
  are in glibc-copyright, as Debian records them.
  Its source is Debian's glibc source package $glibc:
    apt-get source glibc=$glibc
  or https://snapshot.debian.org/package/glibc/$glibc/

$(gcc_runtime_notice "libstdc++, libgcc" "$cxx" "$cxx_version")

Relinking dusk
  dusk's own source and build files are under the MIT licence (LICENSE).
  With them you can link dusk with another C library, or a changed one:
  configure dusk with CMake and -DDUSK_STATIC_PROGRAM=ON, with a compiler
  that links that library, and build the target dusk. This program is
  built from dusk's commit
    $commit
EOF
  chmod 644 "$dir/NOTICE"
}

# A Linux archive: the static dusk stripped as the Debian package strips it
# (dh_strip's flags), its manual page, README.md, LICENSE, and the licence
# files of the C library that dusk carries.
linux_archive() {
  local target=$1
  local name build=$work/build/$1
  name=$(archive_name "$target" "$version")
  local dir=$work/stage/$name
  mkdir -p "$dir"
  install -m 755 "$build/dusk" "$dir/dusk"
  strip_like_debian "$(target_tool "$target" strip)" "$dir/dusk"
  install -m 644 "$build/man/dusk.1" "$src/README.md" "$src/LICENSE" "$dir/"
  linux_licences "$build" "${target_name[$target]}" "$dir"
  pack_tar "$name"
  echo "release: made $name.tar.gz"
}

# Writes a text file with CR LF line ends, for Notepad.
crlf() {
  sed 's/$/\r/' "$1" >"$2"
  chmod 644 "$2"
}

# What the MinGW-w64 run-time and GCC libraries that dusk.exe carries ask of
# the Windows archive's folder DIR: the run-time's copyright notices
# (mingw-w64-copyright) and NOTICE, which names the libraries and their
# licences, with CR LF line ends. winpthreads is in dusk.exe only with a
# compiler of the posix thread model, whose C++ library uses it.
windows_licences() {
  local build=$1 arch=$2 dir=$3 mingw mingw_version cxx cxx_version threads=""
  find_linked_package "$build" libmingwex.a
  mingw=$package mingw_version=$package_version
  crlf "/usr/share/doc/$mingw/copyright" "$dir/mingw-w64-copyright"
  find_linked_package "$build" libstdc++.a
  cxx=$package cxx_version=$package_version
  ! grep -q 'libwinpthread\.a(' "$build/dusk.map" ||
    threads=" and winpthreads, its POSIX threads library"
  cat >"$work/NOTICE" <<EOF
dusk $version for Windows on $arch

dusk.exe is linked statically: besides dusk's own code it holds parts of
the run-time libraries of the MinGW-w64 compiler that built it, so that it
needs no DLL beside it but Windows' own.

The MinGW-w64 run-time $(upstream "$mingw_version") (its C start-up code and library$threads)
  As Debian builds it:
    $mingw $mingw_version
  It is under the Zope Public License 2.1 and in the public domain, with
  parts under other permissive licences. Their notices, which every copy
  of a program built with it must carry, are in mingw-w64-copyright, as
  Debian records them.

$(gcc_runtime_notice "libstdc++, libgcc, libssp" "$cxx" "$cxx_version")
EOF
  crlf "$work/NOTICE" "$dir/NOTICE"
}

# The Windows archive: dusk.exe, the manual rendered as plain text, README.md,
# LICENSE, and the licence files of the run-time it carries, the text with
# CR LF line ends.
windows_archive() {
  local target=$1
  local name build=$work/build/$1
  name=$(archive_name "$target" "$version")
  local dir=$work/stage/$name
  mkdir -p "$dir"
  install -m 755 "$build/dusk.exe" "$dir/dusk.exe"
  "$(target_tool "$target" strip)" "$dir/dusk.exe"
  # mandoc marks bold and underline by overstriking; col -b keeps the letters.
  mandoc -T ascii "$build/man/dusk.1" | col -bx >"$work/dusk.txt"
  crlf "$work/dusk.txt" "$dir/dusk.txt"
  crlf "$src/README.md" "$dir/README.md"
  crlf "$src/LICENSE" "$dir/LICENSE"
  windows_licences "$build" "${target_name[$target]}" "$dir"
  pack_zip "$name"
  echo "release: made $name.zip"
}

# The WebAssembly files: dusk.wasm alone, for any WASI runtime, and the npm
# package that runs it under Node.js, which carries the notices of the
# libraries in it (packaging/pack-npm.sh).
wasi_archive() {
  local target=$1
  local name build=$work/build/$1
  name=$(archive_name "$target" "$version")
  install -m 644 "$build/dusk.wasm" "$out/$name.wasm"
  "$src/packaging/pack-npm.sh" "$build" "$out" >/dev/null
  echo "release: made $name.wasm and dusk-ppm-$version.tgz"
}

# A Debian package from a build, with cpack and cmake/Packaging.cmake (which
# knows the architecture and the C library of a cross build).
debian_package() {
  local target=$1 arch=${target_deb[$1]}
  local file=dusk_${version}_$arch.deb
  if ! (cd "$work/build/$target-dynamic" && cpack -G DEB -B "$work/deb-$arch") >"$work/deb-$arch.log" 2>&1; then
    cat "$work/deb-$arch.log" >&2
    die "cpack failed for $arch"
  fi
  [ -f "$work/deb-$arch/$file" ] || die "cpack made no $file"
  cp "$work/deb-$arch/$file" "$out/$file"
  echo "release: made $file (Depends: $(dpkg-deb -f "$out/$file" Depends))"
}

for target in "${targets[@]}"; do
  build "$target"
  [ -z "${target_deb[$target]}" ] || build "$target" dynamic
done
for target in "${targets[@]}"; do "${target_kind[$target]}_archive" "$target"; done
for target in "${targets[@]}"; do [ -z "${target_deb[$target]}" ] || debian_package "$target"; done

mapfile -t files < <(release_files "$version")
(cd "$out" && sha256sum "${files[@]}" >SHA256SUMS)
echo "release: wrote ${#files[@]} files and SHA256SUMS into $out"
[ -z "$kept_builds" ] || mv "$work/build" "$kept_builds"
