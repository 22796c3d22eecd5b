#!/usr/bin/env bash
# Packs dusk for WebAssembly as the npm package dusk-ppm,
# OUTDIR/dusk-ppm-VERSION.tgz, whose command is dusk: the launcher that runs
# it under Node.js (npm/bin/dusk.js), dusk.wasm, the package.json and the
# launcher's options.json of a wasi build (cmake --workflow --preset wasi),
# the manual page, a README, the licence, and the notices of the C library
# that dusk.wasm carries.
#
#   packaging/pack-npm.sh WASM_BUILD_DIR OUTDIR
#
# Two runs give the same bytes: npm dates every file in the archive
# 1985-10-26 and records no owners, and the files' modes are set here, not
# taken from the umask. The notices name the libraries' versions as
# installed here, so two machines agree only if their packages do. Needs npm
# and Debian's packages of the WASI toolchain; it reaches no registry.
set -euo pipefail
cd "$(dirname "$0")/.."

die() {
  echo "pack-npm: $*" >&2
  exit 1
}

[ $# -eq 2 ] || die "usage: packaging/pack-npm.sh WASM_BUILD_DIR OUTDIR"
build=$1
for file in dusk.wasm npm/package.json npm/options.json man/dusk.1; do
  [ -f "$build/$file" ] || die "$build/$file is missing: is $build a wasi build, built?"
done
command -v npm >/dev/null || die "npm is missing"
mkdir -p "$2"
out=$(realpath "$2")

version_of() {
  dpkg-query -W -f '${Version}' "$1" 2>/dev/null || die "Debian's package $1 is missing"
}

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/bin"
install -m 644 "$build/npm/package.json" "$build/npm/options.json" "$build/dusk.wasm" \
  "$build/man/dusk.1" LICENSE npm/README.md "$stage"
install -m 755 npm/bin/dusk.js "$stage/bin"
install -m 644 /usr/share/doc/wasi-libc/copyright "$stage/wasi-libc-copyright"
version=$(sed -n 's/^ *"version": "\(.*\)",$/\1/p' "$build/npm/package.json")
cat >"$stage/NOTICE" <<EOF
dusk $version for WebAssembly with WASI

dusk.wasm holds, besides dusk's own code, parts of the C library and the
C++ runtime that it was built with.

WASI libc, whose streams, strings and numbers are musl's
  As Debian builds it:
    wasi-libc $(version_of wasi-libc)
  It is under CC0, the MIT licence and the BSD 2-clause licence, with parts
  under other permissive licences. Their notices, which every copy of a
  program built with it must carry, are in wasi-libc-copyright, as Debian
  records them.

libc++, libc++abi and compiler-rt's builtins, of LLVM
  As Debian builds them:
    libc++-14-dev-wasm32 $(version_of libc++-14-dev-wasm32)
    libc++abi-14-dev-wasm32 $(version_of libc++abi-14-dev-wasm32)
    libclang-rt-14-dev-wasm32 $(version_of libclang-rt-14-dev-wasm32)
  They are under the Apache License 2.0 with LLVM Exceptions, which asks
  nothing of a program that holds parts of them.
EOF
chmod 644 "$stage/NOTICE"
name=$(cd "$stage" && npm pack --offline --ignore-scripts --no-update-notifier --loglevel=warn \
  --pack-destination "$out")
echo "pack-npm: wrote $out/$name"
