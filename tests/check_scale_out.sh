#!/usr/bin/env bash
# Runs the recipe for more machines in docs/recipes.md, GNU parallel over
# ssh, as the document gives it, against four hosts started here, each an
# OpenSSH server alone in a network namespace of its own: alpha and beta,
# gamma, which dies while it sends a group of images back, and delta, down
# from the start. The recipe carries the given dusk to the hosts and dims a
# batch of images of every form, one of them cut short. Every good image must
# come back holding the samples worked out here by the 16.16 rule, the cut
# one must be named and not come back, the status must fail, dark/ must hold
# nothing else, and delta must be given no work. Run again with gamma and
# delta still dead and listed, the same block must do only what is not done:
# nothing, while the cut image stays cut, then that image alone once mended.
#
#   tests/check_scale_out.sh DUSK        (CI gives it build/static/dusk)
#
# Needs root (for the namespaces), /usr/sbin/sshd (openssh-server), ssh and
# ssh-keygen (openssh-client), nc (netcat-openbsd), ip (iproute2), GNU
# parallel, rsync, perl (for parallel on the hosts) and a C++ compiler for
# ppmgen. Everything of the run lives in a temporary folder that goes at the
# end, with the hosts stopped whatever happens.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: tests/check_scale_out.sh DUSK" >&2; exit 1; }
given_dusk=$(realpath "$1")
export LC_ALL=C
. packaging/common.sh
require_tools check_scale_out /usr/sbin/sshd:openssh-server ssh:openssh-client \
  ssh-keygen:openssh-client nc:netcat-openbsd ip:iproute2 parallel:parallel rsync:rsync \
  perl:perl-base
parallel --version 2>/dev/null | grep -q '^GNU parallel' ||
  { echo "check_scale_out: parallel is not GNU parallel: apt-get install parallel" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "check_scale_out: the hosts' namespaces need root" >&2; exit 1; }

scratch=$(realpath "$(mktemp -d)")
. packaging/checks.sh
. packaging/samples.sh
. tests/recipe_runs.sh
trap 'stop_hosts; rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
checker=check_scale_out

# gamma's tar sends the first bytes of the archive that it writes to standard
# output, the group on its way back, says so, and waits to be killed there.
mkdir "$scratch/gamma-bin"
cat >"$scratch/gamma-bin/tar" <<EOF
#!/bin/sh
[ "\$1 \$2" = "-cf -" ] || exec /bin/tar "\$@"
/bin/tar "\$@" | head -c 10000
touch "$scratch/gamma-sending"
exec sleep 60
EOF
chmod +x "$scratch/gamma-bin/tar"
host_path[gamma]=$scratch/gamma-bin:/usr/bin:/bin
start_hosts alpha beta gamma delta:down
echo "check_scale_out: alpha, beta and gamma listen, each in a namespace of its own; delta is down"

batch check_scale_out.sh alpha,beta 290
recipe=${recipe//alpha,beta/alpha,beta,gamma,delta}

# Runs the recipe with the hosts' ssh configuration and a parallel home of
# its own, and keeps the hosts that its ssh connections went to.
run() {
  : >"$host_connections"
  run_recipe "$1" "$recipe" PARALLEL_SSH="ssh -F $host_config" PARALLEL_HOME="$scratch/parallel"
  cp "$host_connections" "$scratch/$1.connections"
  echo "check_scale_out: $1 run, status $status; its messages:"
  cat "$scratch/$1.err"
}
# The connections that a run made to a host.
connections() { grep -cx "$2" "$scratch/$1.connections" || true; }
hosts_left_empty() { test -z "$(find "$scratch/hosts/alpha" "$scratch/hosts/beta" -mindepth 1)"; }
named_alone() { test "$(grep 'not dimmed$' "$scratch/$1.err" | sort -u)" = "photos/cut.ppm: not dimmed"; }

# The first run, with gamma killed once it has sent part of a group back.
(run first && exit "$status") &
runner=$!
for ((tries = 0; tries < 600; tries++)); do
  [ ! -e "$scratch/gamma-sending" ] || break
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.1
done
kill_host gamma
status=0
wait "$runner" || status=$?
check "gamma died while it sent a group back" test -e "$scratch/gamma-sending"
check "the run fails" test "$status" -ne 0
check "the cut image is named, and no other" named_alone first
check "dusk's message for the cut image is passed on" \
  grep -qF 'dusk: unexpected end of input in the image data' "$scratch/first.err"
check "every good image comes back exact, the ones of gamma's lost group too" all_exact "$work"
check "dark/ holds the good images and nothing else" only_good_ones_in_dark "$work"
check "delta, down, is given no work: one connection, to see it does not answer" \
  test "$(connections first delta)" -eq 1
check "alpha's and beta's folders are left empty" hosts_left_empty

# Again with gamma and delta still dead and listed: nothing is left to do but
# the cut image, which still fails.
dark_files "$work" >"$scratch/done"
run again
check "the second run fails too" test "$status" -ne 0
check "it names the cut image alone" named_alone again
check "it leaves every image already done as it was" untouched_since "$scratch/done" "$work"
check "gamma, dead, is given no work: one connection, to see it does not answer" \
  test "$(connections again gamma)" -eq 1
check "dark/ still holds the good images and nothing else" only_good_ones_in_dark "$work"

# Once the image is mended, the same block does it alone.
cp "$work/whole-cut.ppm" "$work/photos/cut.ppm"
run mended
check "the run with the mended image ends with status 0" test "$status" -eq 0
check "nothing is named" test -z "$(grep 'not dimmed$' "$scratch/mended.err")"
check "cut comes back exact" comes_back_exact "$work" cut
check "the images done before are left as they were" untouched_since "$scratch/done" "$work"
check "alpha's and beta's folders are left empty after the reruns" hosts_left_empty
# Each run opens as many connections to a host as parallel takes to set it
# up, whatever the images, and one for each group that the host dims.
check "the images go in groups: the batch costs alpha and beta fewer connections than a tenth of its images" \
  test $(($(connections first alpha) + $(connections first beta) - $(connections mended alpha) -
    $(connections mended beta))) -lt $(($(good_images "$work" | wc -l) / 10))

end_checks
