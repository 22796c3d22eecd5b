#!/usr/bin/env bash
# Packs dusk for WebAssembly as an npm package, OUTDIR/dusk-VERSION.tgz: the
# launcher that runs it under Node.js (npm/bin/dusk.js), dusk.wasm and the
# package.json of a wasi build (cmake --workflow --preset wasi), the manual
# page, a README and the licence.
#
#   packaging/pack-npm.sh WASM_BUILD_DIR OUTDIR
#
# Two runs give the same bytes: npm dates every file in the archive
# 1985-10-26 and records no owners, and the files' modes are set here, not
# taken from the umask. Needs npm; it reaches no registry.
set -euo pipefail
cd "$(dirname "$0")/.."

die() {
  echo "pack-npm: $*" >&2
  exit 1
}

[ $# -eq 2 ] || die "usage: packaging/pack-npm.sh WASM_BUILD_DIR OUTDIR"
build=$1
for file in dusk.wasm npm/package.json man/dusk.1; do
  [ -f "$build/$file" ] || die "$build/$file is missing: is $build a wasi build, built?"
done
command -v npm >/dev/null || die "npm is missing"
mkdir -p "$2"
out=$(realpath "$2")

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/bin"
install -m 644 "$build/npm/package.json" "$build/dusk.wasm" "$build/man/dusk.1" LICENSE \
  npm/README.md "$stage"
install -m 755 npm/bin/dusk.js "$stage/bin"
name=$(cd "$stage" && npm pack --offline --ignore-scripts --no-update-notifier --loglevel=warn \
  --pack-destination "$out")
echo "pack-npm: wrote $out/$name"
