#!/usr/bin/env bash
# Builds dusk for a target of packaging/targets and runs the end-to-end tests
# against it, from the target's row alone:
#
#   packaging/target.sh [-B DIR] TARGET [configure|build|test|baseline|all] [CMAKE_OPTION...]
#
#   configure  configures dusk alone, optimised and hardened, in build/TARGET
#              (or DIR) with the row's toolchain file, linked fully statically
#              for Linux; each CMAKE_OPTION (-DNAME=VALUE) comes after the
#              row's own, so that it wins
#   build      configures and builds dusk (dusk.exe, dusk.wasm), and for wasi
#              the row loops' module too
#   test       runs the end-to-end tests of the test build (build/test, from
#              cmake --workflow --preset test) against the target's dusk under
#              the row's runner; for wasi, the wasi build's own tests: its npm
#              package packed, installed and its dusk run by Node.js against
#              the test build's end-to-end tests
#   baseline   the same end-to-end tests under the row's baseline command, on
#              the oldest processor of its kind
#   all        build, test, and baseline where the row has one (the default)
#
# DUSK_BINARY, when set, names another dusk for the target's platform, which
# test and baseline run in place of the target's own (but for wasi, whose
# tests take its npm package). CMAKE_BUILD_PARALLEL_LEVEL sets the jobs of the
# build and the tests, by default the presets' (packaging/common.sh).
set -euo pipefail

die() {
  echo "target: $*" >&2
  exit 1
}

usage="usage: packaging/target.sh [-B DIR] TARGET [configure|build|test|baseline|all] [CMAKE_OPTION...]"
build_dir=
if [ "${1:-}" = -B ]; then
  [ $# -ge 2 ] || die "$usage"
  build_dir=$(realpath -m "$2")
  shift 2
fi
[ $# -ge 1 ] || die "$usage"
target=$1 action=${2:-all}
shift $(($# < 2 ? $# : 2))
program=${DUSK_BINARY:+$(realpath -m "$DUSK_BINARY")}
cd "$(dirname "$0")/.."
. packaging/common.sh
load_targets
[ -n "${target_kind[$target]:-}" ] || die "no target $target in packaging/targets (${targets[*]})"
kind=${target_kind[$target]}
build_dir=${build_dir:-$PWD/build/$target}
jobs=$(build_jobs)

configure() {
  local args=(-S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DDUSK_BUILD_TESTS=OFF
    -DDUSK_BUILD_BENCHMARKS=OFF)
  [ -z "${target_toolchain[$target]}" ] ||
    args+=("-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/toolchains/${target_toolchain[$target]}.cmake")
  [ "$kind" != linux ] || args+=(-DDUSK_STATIC_PROGRAM=ON)
  cmake "${args[@]}" "$@"
}

build() {
  local programs=(dusk)
  [ "$kind" != wasi ] || programs+=(row_loops)
  configure "$@"
  cmake --build "$build_dir" -j "$jobs" --target "${programs[@]}"
}

# The end-to-end tests of the test build against the target's dusk, with the
# words of a command before it (none for a dusk that runs here).
end_to_end() {
  local dusk=${program:-$build_dir/dusk} settings=()
  [ "$kind" != windows ] || { dusk=${program:-$build_dir/dusk.exe} settings=(WINEDEBUG=-all); }
  [ -f build/test/CTestTestfile.cmake ] ||
    die "no test build in build/test: cmake --workflow --preset test"
  env "${settings[@]}" DUSK_WRAPPER="$*" DUSK_BINARY="$dusk" \
    ctest --test-dir build/test -L end-to-end --output-on-failure --no-tests=error -j "$jobs"
}

run_test() {
  if [ "$kind" = wasi ]; then
    ctest --test-dir "$build_dir" --output-on-failure --no-tests=error -j "$jobs"
  else
    end_to_end "${target_runner[$target]}"
  fi
}

baseline() {
  [ -n "${target_baseline[$target]}" ] || die "$target has no baseline run"
  end_to_end "${target_baseline[$target]//,/ }"
}

[ $# -eq 0 ] || [ "$action" = configure ] || [ "$action" = build ] || [ "$action" = all ] ||
  die "$action takes no CMake options"
case $action in
  configure) configure "$@" ;;
  build) build "$@" ;;
  test) run_test ;;
  baseline) baseline ;;
  all)
    build "$@"
    run_test
    [ -z "${target_baseline[$target]}" ] || baseline
    ;;
  *) die "$usage" ;;
esac
