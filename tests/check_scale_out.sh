#!/usr/bin/env bash
# Runs the recipe for more machines in docs/recipes.md, GNU parallel over
# ssh, against a real OpenSSH server started here on 127.0.0.1 with keys and
# configuration made for the run. Its two ports stand for two hosts, alpha
# and beta, each landing in a folder of its own that holds no dusk. The
# recipe carries the given dusk there and dims a batch of images of every
# form, one of them cut short; each image that comes back must hold the
# samples worked out here by the 16.16 rule, the cut one must come back not
# at all, and the rerun the recipe gives must then redo that job alone.
#
#   tests/check_scale_out.sh DUSK        (CI gives it build/static/dusk)
#
# Needs /usr/sbin/sshd (openssh-server), ssh and ssh-keygen (openssh-client),
# GNU parallel, rsync, perl (for parallel on the hosts) and a C++ compiler
# for ppmgen. Everything of the run lives in a temporary folder that goes at
# the end, with the server stopped whatever happens. Run as root, sshd needs
# its privilege separation folder /run/sshd, which is made if missing and
# left, as the openssh-server package would have it.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] || { echo "usage: tests/check_scale_out.sh DUSK" >&2; exit 1; }
given_dusk=$(realpath "$1")
export LC_ALL=C
. packaging/common.sh
sshd=/usr/sbin/sshd
require_tools check_scale_out "$sshd:openssh-server" ssh:openssh-client ssh-keygen:openssh-client \
  parallel:parallel rsync:rsync perl:perl-base
parallel --version 2>/dev/null | grep -q '^GNU parallel' ||
  { echo "check_scale_out: parallel is not GNU parallel: apt-get install parallel" >&2; exit 1; }

scratch=$(realpath "$(mktemp -d)")
sshd_pid=
stop_server() {
  [ -n "$sshd_pid" ] || return 0
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=
}
trap 'stop_server; rm -rf "$scratch"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

checker=check_scale_out
. packaging/checks.sh
. packaging/samples.sh

# --- the server and the two logins -------------------------------------------
keys=$scratch/ssh
mkdir -p "$keys" "$scratch/alpha" "$scratch/beta"
ssh-keygen -q -t ed25519 -N '' -C check_scale_out -f "$keys/host_key"
ssh-keygen -q -t ed25519 -N '' -C check_scale_out -f "$keys/user_key"
cp "$keys/user_key.pub" "$keys/authorized_keys"
# Both ports share one host key, known under one alias whatever the port.
echo "check_scale_out $(cat "$keys/host_key.pub")" >"$keys/known_hosts"
user=$(id -un)
[ "$(id -u)" -ne 0 ] || [ -d /run/sshd ] || mkdir -m 0755 /run/sshd

# The server's and the client's configuration for a pair of ports. A login
# on either port has its HOME in that host's folder and runs its command
# there, rsync's and parallel's own too; the login shell reads no start-up
# file of the user's. The keys live under /tmp, which StrictModes would
# refuse to trust. The runs open over eighty connections: their key
# exchange is the classic one, a fraction of the time of the default
# post-quantum one.
configure() {
  local alpha_port=$1 beta_port=$2
  cat >"$keys/sshd_config" <<EOF
ListenAddress 127.0.0.1:$alpha_port
ListenAddress 127.0.0.1:$beta_port
HostKey $keys/host_key
PidFile $keys/sshd.pid
AuthorizedKeysFile $keys/authorized_keys
AllowUsers $user
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PrintMotd no
MaxStartups 100
KexAlgorithms curve25519-sha256
ForceCommand cd "\$HOME" && exec "\$SHELL" -c "\$SSH_ORIGINAL_COMMAND"
Match LocalPort $alpha_port
  SetEnv HOME=$scratch/alpha
Match LocalPort $beta_port
  SetEnv HOME=$scratch/beta
EOF
  cat >"$keys/ssh_config" <<EOF
Host alpha
  Port $alpha_port
Host beta
  Port $beta_port
Host *
  HostName 127.0.0.1
  HostKeyAlias check_scale_out
  User $user
  IdentityFile $keys/user_key
  IdentitiesOnly yes
  IdentityAgent none
  UserKnownHostsFile $keys/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ControlMaster no
  ControlPath none
  ConnectTimeout 10
  LogLevel ERROR
EOF
}

# True once the server listens on both ports; false when it cannot bind one
# of them, has stopped, or takes more than ten seconds.
listening_on() {
  local tries log=$keys/sshd.log
  for ((tries = 0; tries < 100; tries++)); do
    kill -0 "$sshd_pid" 2>/dev/null || return 1
    ! grep -q 'Bind to port' "$log" || return 1
    grep -q "Server listening on 127.0.0.1 port $1\." "$log" &&
      grep -q "Server listening on 127.0.0.1 port $2\." "$log" && return 0
    sleep 0.1
  done
  return 1
}

# Two neighbouring ports picked at random among the unprivileged ones; a
# pair that something else holds is given up for another.
start_server() {
  local port
  for _ in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    configure "$port" $((port + 1))
    "$sshd" -t -f "$keys/sshd_config"
    : >"$keys/sshd.log"
    "$sshd" -D -f "$keys/sshd_config" -E "$keys/sshd.log" </dev/null &
    sshd_pid=$!
    listening_on "$port" $((port + 1)) && return 0
    stop_server
  done
  cat "$keys/sshd.log" >&2
  echo "check_scale_out: sshd did not start on a pair of free ports" >&2
  return 1
}
start_server
echo "check_scale_out: sshd listens on 127.0.0.1 for alpha and beta"

remote() { ssh -F "$keys/ssh_config" "$@" </dev/null; }
for host in alpha beta; do
  if [ "$(remote "$host" pwd)" != "$scratch/$host" ]; then
    cat "$keys/sshd.log" >&2
    echo "check_scale_out: a login to $host does not land in $scratch/$host" >&2
    exit 1
  fi
done

# --- the images and what must come back ---------------------------------------
# Every form dusk reads as PPM, raw and plain, with 8- and 16-bit samples and
# maxvals that are not powers of two, from one pixel to half a megapixel; the
# last is cut short inside its data, after 40 whole rows.
build_ppmgen "$scratch/ppmgen"
work=$scratch/work
mkdir -p "$work/photos" "$scratch/expected"
cp "$given_dusk" "$work/dusk"
images=(
  # name      form width height maxval pattern seed
  "landscape  P6   320   200    255    picture 1"
  "noise      P6   97    61     255    random  2"
  "plain      P3   64    48     255    random  3"
  "deep       P6   1500  3      65535  random  4"
  "plain-deep P3   23    29     1000   random  5"
  "pixel      P6   1      1     255    random  6"
  "tall       P6   5     700    4095   random  7"
  "bits       P3   9      7     1      random  8"
  "large      P6   800   600    255    random  9"
  "cut        P6   120   90     255    random  10"
)
for image in "${images[@]}"; do
  read -r name form width height maxval pattern seed <<<"$image"
  "$scratch/ppmgen" "$form" "$width" "$height" "$maxval" "$pattern" "$seed" \
    >"$work/photos/$name.ppm"
  "$scratch/ppmgen" P3 "$width" "$height" "$maxval" "$pattern" "$seed" |
    expected 32768 >"$scratch/expected/$name"
done
mv "$work/photos/cut.ppm" "$scratch/whole-cut.ppm"
head -c $(($(head -n 3 "$scratch/whole-cut.ppm" | wc -c) + 40 * 120 * 3 + 7)) \
  "$scratch/whole-cut.ppm" >"$work/photos/cut.ppm"

# --- the recipe, as docs/recipes.md gives it ----------------------------------
recipes=docs/recipes.md
recipe=$(awk '/^<!-- tests\/check_scale_out\.sh runs the next block/ { marked = 1; next }
  marked && /^```/ { if (inside) exit; inside = 1; next }
  inside' "$recipes")
case $recipe in
  parallel\ *) ;;
  *) echo "check_scale_out: $recipes has no marked block that runs parallel" >&2; exit 1 ;;
esac

joblog=$work/dark.log
# Runs a recipe in the work folder as a user would, with the run's ssh
# configuration and a parallel home of its own; its status into $status.
run() {
  status=0
  (cd "$work" && PARALLEL_SSH="ssh -F $keys/ssh_config" PARALLEL_HOME=$scratch/parallel \
    bash -c "$1") </dev/null >"$scratch/$2.out" 2>"$scratch/$2.err" || status=$?
  echo "check_scale_out: $2 run, status $status; its messages, then the joblog:"
  cat "$scratch/$2.err"
  [ ! -f "$joblog" ] || cat "$joblog"
}
comes_back_exact() { as_lines "$work/dark/$1-dark.ppm" 2>/dev/null | cmp -s "$scratch/expected/$1" -; }
# The exit status and the first three words of the command of each job in
# the joblog, from its job line FIRST on.
jobs_from() {
  tail -n +$(($1 + 1)) "$joblog" |
    awk -F '\t' '{ split($9, words, " "); print $7, words[1], words[2], words[3] }'
}
hosts_used() { awk -F '\t' 'NR > 1 { print $2 }' "$joblog" | sort -u; }
hosts_left_empty() { test -z "$(find "$scratch/alpha" "$scratch/beta" -mindepth 1)"; }

run "$recipe" first
check "the run ends with status 1, for its one failed job" test "$status" -eq 1
check "the cut image's job fails with dusk's message" \
  grep -qF 'dusk: unexpected end of input in the image data' "$scratch/first.err"
for image in "${images[@]}"; do
  read -r name form width height maxval _ <<<"$image"
  [ "$name" = cut ] ||
    check "$name ($form ${width}x$height, maxval $maxval) comes back dimmed exactly" \
      comes_back_exact "$name"
done
check "dark/ holds the nine dimmed images and nothing of the cut one" \
  test "$(ls -A "$work/dark")" = "$(printf '%s-dark.ppm\n' bits deep landscape large noise pixel \
  plain plain-deep tall)"
check "the joblog has a line for each of the ten jobs" test "$(jobs_from 1 | wc -l)" -eq 10
check "the joblog marks the cut image's job, and no other, as failed" \
  test "$(jobs_from 1 | grep -v '^0 ')" = "1 ./dusk 0.5 cut.ppm"
check "both hosts ran jobs" test "$(hosts_used)" = "$(printf 'alpha\nbeta')"
check "each host's folder is left empty" hosts_left_empty

# The recipe's rerun: the image mended, the same command with --resume-failed.
cp "$scratch/whole-cut.ppm" "$work/photos/cut.ppm"
run "${recipe/parallel /parallel --resume-failed }" rerun
check "the rerun ends with status 0" test "$status" -eq 0
check "the rerun runs the cut image's job alone, and it succeeds" \
  test "$(jobs_from 11)" = "0 ./dusk 0.5 cut.ppm"
check "cut comes back dimmed exactly" comes_back_exact cut
check "each host's folder is left empty after the rerun" hosts_left_empty

end_checks
