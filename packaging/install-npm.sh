#!/usr/bin/env bash
# Installs the npm package that packaging/pack-npm.sh packed into PREFIX, as
# `npm install -g` would, from the file alone with no registry: the command
# PREFIX/bin/dusk and the manual page PREFIX/share/man/man1/dusk.1.
#
#   packaging/install-npm.sh dusk-ppm-VERSION.tgz PREFIX
#
# Needs npm, and Node.js 20 or later to run dusk.
set -euo pipefail

die() {
  echo "install-npm: $*" >&2
  exit 1
}

[ $# -eq 2 ] || die "usage: packaging/install-npm.sh dusk-ppm-VERSION.tgz PREFIX"
[ -f "$1" ] || die "$1 is missing"
command -v npm >/dev/null || die "npm is missing"
package=$(realpath "$1")
mkdir -p "$2"
prefix=$(realpath "$2")
npm install --global --prefix "$prefix" --offline --no-audit --no-fund --no-update-notifier \
  --ignore-scripts --loglevel=warn "$package"
"$prefix/bin/dusk" --version >/dev/null || die "the installed $prefix/bin/dusk does not run"
echo "install-npm: installed $("$prefix/bin/dusk" --version) in $prefix"
