#!/usr/bin/env bash
# Runs the Slurm job array of docs/recipes.md as the document gives it, on a
# one-node cluster started here: munge with a key of its own, slurmctld and
# slurmd, every file of theirs in a temporary folder. The array dims a batch
# of images of every form, one of them cut short. Every good image must
# come out holding the samples worked out here by the 16.16 rule, the cut
# one must be named in its task's log and on standard error and not come
# out, its task and so the block must fail, and dark/ must hold nothing
# else. Run again once the image is mended, the same block must dim it
# alone and succeed.
#
#   tests/check_slurm.sh DUSK        (CI gives it build/static/dusk)
#
# Needs munged (munge), slurmctld, slurmd, sbatch and sinfo (slurmctld,
# slurmd, slurm-client) and a C++ compiler for ppmgen. The daemons are
# stopped at the end whatever happens, and the folder goes.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: tests/check_slurm.sh DUSK" >&2; exit 1; }
given_dusk=$(realpath "$1")
export LC_ALL=C
. packaging/common.sh
require_tools check_slurm munged:munge slurmctld:slurmctld slurmd:slurmd sbatch:slurm-client \
  sinfo:slurm-client scontrol:slurm-client

scratch=$(realpath "$(mktemp -d)")
. packaging/checks.sh
. packaging/samples.sh
. tests/recipe_runs.sh
trap 'stop_slurm; rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
checker=check_slurm

start_slurm 4
echo "check_slurm: a one-node cluster of 4 processors is up"

batch check_slurm.sh 'sbatch --wait' 190

# Runs the recipe with the cluster's configuration.
run() {
  run_recipe "$1" "$recipe" SLURM_CONF="$slurm_config"
  echo "check_slurm: $1 run, status $status; its messages, then the tasks' logs:"
  cat "$scratch/$1.err" "$work"/dark-*.log
}

run first
check "the run fails" test "$status" -ne 0
check "the cut image is named on standard error, and no other" \
  test "$(grep 'not dimmed$' "$scratch/first.err")" = "photos/cut.ppm: not dimmed"
check "one task's log names the cut image after dusk's message" \
  test "$(cat "$work"/dark-*.log)" = "$(printf '%s\n' \
  'dusk: unexpected end of input in the image data' 'photos/cut.ppm: not dimmed')"
check "one task of the array fails, with status 1, and so does sbatch --wait" \
  test "$(SLURM_CONF=$slurm_config scontrol -o show job | grep -o 'ExitCode=[0-9:]*' | sort |
  uniq -c | tr -s ' ')" = "$(printf ' 3 ExitCode=0:0\n 1 ExitCode=1:0')"
check "every good image comes out exact" all_exact "$work"
check "dark/ holds the good images and nothing else" only_good_ones_in_dark "$work"

dark_files "$work" >"$scratch/done"
cp "$work/whole-cut.ppm" "$work/photos/cut.ppm"
run mended
check "the run with the mended image ends with status 0" test "$status" -eq 0
check "nothing is named" test ! -s "$scratch/mended.err"
check "the rerun hands the tasks the mended image alone" \
  test "$(cat "$work/dark.todo")" = photos/cut.ppm
check "cut comes out exact" comes_back_exact "$work" cut
check "the images done before are left as they were" untouched_since "$scratch/done" "$work"

end_checks
