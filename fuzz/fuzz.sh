#!/usr/bin/env bash
# Runs each fuzzer in turn on the seed corpus and on what earlier runs kept,
# after `cmake --workflow --preset fuzz`. Fails on the first finding, which
# libFuzzer saves under build/fuzz/findings/.
#   fuzz/fuzz.sh [SECONDS [LIBFUZZER-FLAG...]]
# SECONDS (default 60) is per fuzzer; later flags override the ones here.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=build/fuzz
max_len=4096

# The seeds are sized from the piece that the fuzz build of the library
# uses, and must arrive whole, not cut to -max_len.
piece=$(sed -n 's/^LUMREX_SMALL_PIECE_BYTES:STRING=//p' $build/CMakeCache.txt)
fuzz/seeds.sh $build/ppmgen $build/seeds "$piece"
long=$(find $build/seeds -type f -size +${max_len}c)
if [ -n "$long" ]; then
  echo "fuzz: seeds longer than $max_len bytes:" $long >&2
  exit 1
fi
mkdir -p $build/corpus/codec $build/corpus/filter $build/findings $build/logs
for target in codec filter; do
  log=$build/logs/$target.log
  # -timeout turns a hang into a finding; -close_fd_mask=3 keeps the
  # program's own messages out of the log (findings are still reported).
  if ! $build/fuzz/fuzz_$target -max_total_time="$seconds" -timeout=10 -max_len=$max_len \
      -close_fd_mask=3 -print_final_stats=1 -dict=fuzz/pnm.dict \
      -artifact_prefix=$build/findings/$target- "$@" \
      $build/corpus/$target $build/seeds/$target > "$log" 2>&1; then
    tail -n 60 "$log"
    echo "fuzz_$target: FINDING (log $log, input in $build/findings/)" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  echo "fuzz_$target: $runs runs in ${seconds} s, no finding"
done
