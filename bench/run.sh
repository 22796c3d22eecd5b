#!/usr/bin/env bash
# Times dusk against cat, against a bare program of dusk's own row passes
# (reference_dim), each with the Linux kernel's price of a seccomp filter
# added (filtered_copy), and against the general-purpose image tools that are
# installed, on images that the project's own generator makes, after checking
# that dusk's output is right. Prints a table of times, ratios and peak
# memory, and whether each performance target holds, all from the same run.
#
#   bench/run.sh [BUILD_DIR]
#
# BUILD_DIR holds dusk, ppmgen, reference_dim and filtered_copy (a build with
# -DDUSK_BUILD_BENCHMARKS=ON); without it the script builds them in
# build/bench (the bench preset). BENCH_RUNS (default 15) sets the runs per
# command, taken in rounds of three with the case's commands in turn. The
# start-up case also times a fully static dusk, the one named by
# BENCH_STATIC_DUSK or else build/static/dusk (which the script builds too,
# with the static preset, when it builds the others), when there is one. The
# WebAssembly cases time dusk.wasm as its npm package runs it under Node.js,
# beside Node.js's own start and its copy of the same bytes (node_copy.js):
# the one named by BENCH_WASM_DUSK or else build/wasi/npm/installed/bin/dusk,
# which the script builds, packs and installs with the wasi preset when it
# builds the others and the WebAssembly toolchain is installed. The raw, P3,
# P2 and plain-output cases also time dusk built by clang, and by clang on
# the portable stream paths: the ones named by BENCH_CLANG_DUSK and
# BENCH_CLANG_PORTABLE_DUSK, or else those of the bench-clang and
# bench-clang-portable presets, which the script builds when it builds the
# others and clang is installed.
#
# Each case is one entry in bench/cases.py: its input, the checks of dusk's
# output on it, the commands it times and the verdicts on their times.
# bench/bench.py checks that table, then makes, checks, times and reports
# from it.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
command -v hyperfine >/dev/null || missing+=("hyperfine: apt-get install -y hyperfine")
[ -x /usr/bin/time ] || missing+=("GNU time: apt-get install -y time")
command -v python3 >/dev/null || missing+=("python3: apt-get install -y python3")
if [ ${#missing[@]} -gt 0 ]; then
  printf 'bench: needs %s\n' "${missing[@]}" >&2
  exit 1
fi

exec python3 -B bench/bench.py "$@"
