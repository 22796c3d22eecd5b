#!/usr/bin/env bash
# Runs every input that fuzzing keeps under build/fuzz/ (the seeds, the
# corpus and any findings) through a built dusk, such as a 32-bit one under
# qemu: the fuzzers' own build is 64-bit, where no header field wraps a size.
#   fuzz/replay.sh DUSK [WRAPPER...]
# An image (the codec inputs) is dimmed from standard input by 0.5 and by
# name with -plain 0.3; a command line and an image (the filter inputs) run
# as the fuzzer runs them, its words and then the image's file name. Every
# run must end with status 0 or 1, not by a signal or after a minute, and
# print nothing on standard error, one message line, or the usage's two
# lines, after the line that names a factor's ignored text where the
# factor goes on past its number and the line that names a PAM image's
# alpha channel left out. REPLAY_JOBS (default 4) runs are made at once.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ]; then
  echo "usage: fuzz/replay.sh DUSK [WRAPPER...]" >&2
  exit 2
fi
REPLAY_DUSK=$(realpath "$1")
shift
REPLAY_WRAPPER="$*"
REPLAY_NAME=$(basename "$REPLAY_DUSK" .exe)
export REPLAY_DUSK REPLAY_WRAPPER REPLAY_NAME
build=build/fuzz

# Runs dusk on the arguments, standard input from the first, and judges how
# it ended; a failure is named on standard error with the input's path.
replay_run() {
  local input=$1 label=$2 status=0 lines
  shift 2
  # shellcheck disable=SC2086 # the wrapper is words
  timeout -k 5 60 $REPLAY_WRAPPER "$REPLAY_DUSK" "$@" <"$input" >/dev/null 2>"$scratch/err" ||
    status=$?
  # The notes on a factor's ignored text and on an alpha channel left out
  # come first, in that order, and are no failure.
  local note
  for note in "ignored \".*\" after the dim factor [^ ]*" \
    "the alpha channel of this [A-Z_]* image is left out, as PPM has none: .*"; do
    if head -n 1 "$scratch/err" | LC_ALL=C grep -aq "^$REPLAY_NAME: $note\$"; then
      tail -n +2 "$scratch/err" >"$scratch/rest"
      mv "$scratch/rest" "$scratch/err"
    fi
  done
  lines=$(wc -l <"$scratch/err")
  if [ "$status" -eq 0 ] && [ ! -s "$scratch/err" ]; then return 0; fi
  # The last byte is a line feed when nothing is left after dropping it.
  if [ "$status" -eq 1 ] && [ -z "$(tail -c 1 "$scratch/err")" ]; then
    if [ "$lines" -eq 1 ] && LC_ALL=C grep -aq "^$REPLAY_NAME: " "$scratch/err"; then return 0; fi
    if [ "$lines" -eq 2 ] && LC_ALL=C grep -aq "^usage: $REPLAY_NAME " "$scratch/err"; then return 0; fi
  fi
  {
    echo "replay: $label: status $status, standard error:"
    head -c 2000 "$scratch/err"
  } >&2
  return 1
}

# Replays the inputs named, each by its kind: the name of its folder.
replay_inputs() {
  local input line rest failed=0 words
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  for input; do
    case $input in
      */codec/* | */codec-*)
        replay_run "$input" "$input (0.5, standard input)" 0.5 || failed=1
        replay_run /dev/null "$input (-plain 0.3, by name)" -plain 0.3 "$input" || failed=1
        ;;
      *)
        # As the fuzzer splits it: up to three words at each blank of the
        # first line, empty ones too; the rest is the image.
        line=$(head -n 1 "$input" | tr -d '\0')
        tail -n +2 "$input" >"$scratch/image"
        words=()
        rest=$line
        while [ ${#words[@]} -lt 3 ]; do
          words+=("${rest%% *}")
          [[ $rest == *' '* ]] || break
          rest=${rest#* }
        done
        replay_run /dev/null "$input (${words[*]})" "${words[@]}" "$scratch/image" || failed=1
        ;;
    esac
  done
  return "$failed"
}
export -f replay_run replay_inputs

mapfile -d '' inputs < <(find "$PWD/$build/seeds" "$PWD/$build/corpus" "$PWD/$build/findings" \
  -type f -print0 2>/dev/null)
if [ ${#inputs[@]} -eq 0 ]; then
  echo "replay: no inputs under $build: run fuzz/fuzz.sh first" >&2
  exit 1
fi
if ! printf '%s\0' "${inputs[@]}" |
  xargs -0 -n 20 -P "${REPLAY_JOBS:-4}" bash -c 'replay_inputs "$@"' replay; then
  echo "replay: $REPLAY_NAME${REPLAY_WRAPPER:+ under $REPLAY_WRAPPER} failed on some inputs" >&2
  exit 1
fi
echo "replay: ${#inputs[@]} inputs through $REPLAY_NAME${REPLAY_WRAPPER:+ under $REPLAY_WRAPPER}, none failed"
