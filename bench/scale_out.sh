#!/usr/bin/env bash
# Times the recipes for more machines of docs/recipes.md, as the document
# gives them, against GNU parallel alone on one machine, over the same batch
# of small images of every form and a cut one, everything on the same
# processors: the ssh batch against four hosts (sshds, each alone in a
# network namespace of its own, as tests/check_scale_out.sh starts them),
# the Slurm job array on a one-node cluster, and what a host's death costs:
# the batch with one host down from the start, and with one killed partway
# through, then the same block again with it still dead and listed. Each round runs every kind
# once, in turn; every run's dark/ must hold each good image exact.
#
#   bench/scale_out.sh DUSK [IMAGES [ROUNDS [CPUS]]]
#
# IMAGES (default 2000) small images more than the ten of every size,
# ROUNDS (default 5), CPUS the processors that everything runs on (default
# 0-3, for taskset). Needs root and what the two checks need. Prints each
# run's time, then the best and median of each kind.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: bench/scale_out.sh DUSK [IMAGES [ROUNDS [CPUS]]]" >&2; exit 1; }
given_dusk=$(realpath "$1")
count=${2:-2000} rounds=${3:-5} cpus=${4:-0-3}
export LC_ALL=C
. packaging/common.sh
[ "$(id -u)" -eq 0 ] || { echo "scale_out: the hosts' namespaces need root" >&2; exit 1; }
scratch=$(realpath "$(mktemp -d)")
. packaging/samples.sh
. tests/recipe_runs.sh
trap 'stop_hosts; stop_slurm; rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

pinned=(taskset -c "$cpus")
start_hosts alpha beta gamma delta
start_slurm "$(taskset -c "$cpus" nproc)"
batch check_slurm.sh 'sbatch --wait' "$count"
slurm_recipe=$recipe
ssh_recipe=$(marked_blocks check_scale_out.sh)
one_machine='mkdir -p dark && parallel "./dusk 0.5 {} >dark/{/.}-dark.ppm || { rm dark/{/.}-dark.ppm; false; }" ::: photos/*.ppm'
echo "scale_out: $(ls "$work/photos" | wc -l) images on processors $cpus; one machine runs:"
echo "  $one_machine"

# Runs a kind's commands in a fresh dark/, pinned, and prints its time;
# MEANWHILE, when given, runs in the background $death_at seconds in. The first
# run's images are checked one by one, every later one's against them.
timed() {
  local kind=$1 script=$2 meanwhile=${3:-} start end other=
  rm -rf "$work/dark" "$work"/dark-*.log "$work/dark.todo"
  start=$(date +%s.%N)
  if [ -n "$meanwhile" ]; then
    (sleep "$death_at" && eval "$meanwhile") &
    other=$!
  fi
  run_pinned "$kind" "$script"
  end=$(date +%s.%N)
  [ -z "$other" ] || wait "$other"
  [ "$status" -ne 0 ] || { echo "scale_out: $kind did not fail on the cut image" >&2; exit 1; }
  if [ ! -d "$scratch/verified" ]; then
    all_exact "$work" || exit 1
    cp -r "$work/dark" "$scratch/verified"
  fi
  diff -r "$scratch/verified" "$work/dark" >&2 || { cat "$scratch/$kind.err" >&2; exit 1; }
  took=$(awk -v start="$start" -v end="$end" 'BEGIN { printf "%.2f", end - start }')
  printf '%-18s %s s\n' "$kind" "$took" | tee -a "$scratch/times"
}
run_pinned() {
  run_recipe "$1" "$2" PARALLEL_SSH="ssh -F $host_config" PARALLEL_HOME="$scratch/parallel" \
    SLURM_CONF="$slurm_config" "${pinned[@]}"
}

four_hosts=${ssh_recipe//alpha,beta/alpha,beta,gamma,delta}
for ((round = 1; round <= rounds; round++)); do
  timed one-machine "$one_machine"
  timed ssh-4-hosts "$four_hosts"
  # A host dies once the batch has run for 60 % of the time that it takes
  # on four hosts, well into its groups.
  [ "$round" -gt 1 ] || death_at=$(awk -v took="$took" 'BEGIN { print 0.6 * took }')
  timed slurm-array "$slurm_recipe"
  kill_host delta
  timed ssh-delta-down "$four_hosts"
  stop_hosts && start_hosts alpha beta gamma delta
  timed ssh-gamma-killed "$four_hosts" 'kill_host gamma'
  # The same block again, gamma still dead and listed: the cut image alone.
  start=$(date +%s.%N)
  run_pinned rerun "$four_hosts"
  awk -v start="$start" -v end="$(date +%s.%N)" \
    'BEGIN { printf "%-18s %.2f s\n", "rerun-gamma-dead", end - start }' | tee -a "$scratch/times"
  diff -r "$scratch/verified" "$work/dark" >&2
  stop_hosts && start_hosts alpha beta gamma delta
done
echo "scale_out: best and median of $rounds runs:"
sort -k 1,1 -k 2n "$scratch/times" | awk '
  { times[$1, ++n[$1]] = $2 }
  END { for (k in n) printf "%-18s best %.2f s  median %.2f s\n", k, times[k, 1],
          n[k] % 2 ? times[k, (n[k] + 1) / 2] : (times[k, n[k] / 2] + times[k, n[k] / 2 + 1]) / 2 }' | sort
