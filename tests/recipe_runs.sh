# shellcheck shell=bash
# What the runs of the documents' recipes share: tests/check_recipes.sh,
# tests/check_scale_out.sh, tests/check_slurm.sh and bench/scale_out.sh.
# Sourced from the project's top folder after packaging/common.sh and
# packaging/samples.sh, with scratch set to a folder of the caller's that
# goes at the end:
#
#   marked_blocks CHECK [NAME]   the blocks of docs/recipes.md whose marker,
#                                <!-- tests/CHECK ... the next block -->,
#                                names NAME among its words (any, without)
#   make_images PPMGEN DIR N     a batch in DIR/photos: every form dusk reads
#                                as PPM, from one pixel to half a megapixel,
#                                N small images of every form more, and cut,
#                                cut short inside its data (whole in
#                                DIR/whole-cut.ppm); what each must become
#                                in DIR/expected/NAME, as lines for cmp
#   batch CHECK WORD N           the batch of make_images in $scratch/work
#                                (work), with the given dusk (given_dusk)
#                                beside it, and CHECK's block of
#                                docs/recipes.md (recipe), which must hold
#                                WORD
#   run_recipe NAME SCRIPT ARG...  SCRIPT run by sh in $work as a user would,
#                                through env with ARGs (variables, then a
#                                command prefix), no standard input; its
#                                output and messages in $scratch/NAME.out
#                                and .err, its status in status
#   good_images DIR              the names of the batch's images, less cut
#   comes_back_exact DIR NAME    DIR/dark/NAME-dark.ppm holds what NAME must
#                                become
#   all_exact DIR                every good image comes back exact; names
#                                those that do not on standard error
#   only_good_ones_in_dark DIR   DIR/dark holds the good images, dimmed, and
#                                nothing else
#   untouched_since LIST DIR     each file of DIR/dark still the one that
#                                LIST, made by dark_files, saw
#   start_hosts NAME...          an OpenSSH server for each host, alone in a
#                                network namespace of its own and listening
#                                on its loopback, with a login folder
#                                $scratch/hosts/NAME; ssh -F $host_config
#                                reaches each by its name, each connection
#                                a line with it in $host_connections;
#                                NAME:down is a host whose server never starts,
#                                and host_path[NAME] the PATH of its logins
#   kill_host NAME               every process of the host, its server and
#                                all that runs under it, killed at once
#   stop_hosts                   every host killed and its namespace gone
#   start_slurm CPUS             munge, slurmctld and slurmd with files of
#                                their own under $scratch/slurm, a one-node
#                                cluster of CPUS processors whose commands
#                                take SLURM_CONF=$slurm_config
#   stop_slurm                   the three daemons stopped
#
# With pinned set to a command prefix (taskset -c 0-3), the hosts' servers
# and the cluster's daemons, and all that they run, start under it.
pinned=()

marked_blocks() {
  awk -v check="$1" -v name="${2:-}" '
    index($0, "<!-- tests/" check " ") == 1 && / the next block -->$/ {
      n = split($0, words, / +/)
      for (i = 1; i <= n; i++) if (name == "" || words[i] == name) marked = 1
      next
    }
    marked && /^```/ { if (inside) marked = inside = 0; else inside = 1; next }
    marked && inside' docs/recipes.md
}

make_images() {
  local ppmgen=$1 dir=$2 count=$3 image name form width height maxval pattern seed i
  local -a forms=(P6 P3) maxvals=(255 65535 1000 1 4095)
  mkdir -p "$dir/photos" "$dir/expected"
  local -a images=(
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
  for ((i = 0; i < count; i++)); do
    images+=("small-$i ${forms[i % 2]} $((i % 37 + 1)) $((i % 23 + 1)) ${maxvals[i % 5]} random $((i + 11))")
  done
  for image in "${images[@]}"; do
    read -r name form width height maxval pattern seed <<<"$image"
    "$ppmgen" "$form" "$width" "$height" "$maxval" "$pattern" "$seed" >"$dir/photos/$name.ppm"
    "$ppmgen" P3 "$width" "$height" "$maxval" "$pattern" "$seed" |
      expected 32768 >"$dir/expected/$name"
  done
  mv "$dir/photos/cut.ppm" "$dir/whole-cut.ppm"
  head -c $(($(head -n 3 "$dir/whole-cut.ppm" | wc -c) + 40 * 120 * 3 + 7)) \
    "$dir/whole-cut.ppm" >"$dir/photos/cut.ppm"
}

batch() {
  build_ppmgen "$scratch/ppmgen"
  work=$scratch/work
  make_images "$scratch/ppmgen" "$work" "$3"
  cp "$given_dusk" "$work/dusk"
  recipe=$(marked_blocks "$1")
  grep -qF -- "$2" <<<"$recipe" ||
    { echo "$1: docs/recipes.md has no marked block that holds $2" >&2; exit 1; }
}

run_recipe() {
  local name=$1 script=$2
  shift 2
  status=0
  (cd "$work" && env "$@" sh -c "$script") </dev/null >"$scratch/$name.out" \
    2>"$scratch/$name.err" || status=$?
}

good_images() { ls "$1/expected" | grep -vx cut; }
only_good_ones_in_dark() {
  test "$(ls -A "$1/dark")" = "$(good_images "$1" | sed 's/$/-dark.ppm/')"
}

comes_back_exact() {
  as_lines "$1/dark/$2-dark.ppm" 2>/dev/null | cmp -s "$1/expected/$2" -
}

all_exact() {
  local name wrong=0
  for name in $(good_images "$1"); do
    comes_back_exact "$1" "$name" || { echo "$name does not come back exact" >&2; wrong=1; }
  done
  return "$wrong"
}

dark_files() { (cd "$1/dark" && stat -c '%n %i %Y' -- *); }
untouched_since() {
  local file inode mtime
  while read -r file inode mtime; do
    [ "$(stat -c '%i %Y' -- "$2/dark/$file")" = "$inode $mtime" ] || return 1
  done <"$1"
}

# --- hosts ---------------------------------------------------------------------
# Each host is an sshd alone in a network namespace, listening on that
# namespace's own 127.0.0.1, which nothing outside it can reach: ssh gets
# there through a ProxyCommand that runs nc inside the namespace, so every
# byte between the hosts and this side crosses a loopback device and no
# address is routed anywhere. Killing a host's processes closes its
# connections as a dying machine would, and later ones find nothing
# listening. The login folder is the host's HOME; a login runs its command
# there, with no start-up file of the user's. The keys live under /tmp,
# which StrictModes would refuse to trust. Run as root, sshd needs its
# privilege separation folder /run/sshd, made if missing and left, as the
# openssh-server package would have it.
host_names=()
declare -gA host_path=()
host_namespace() { echo "dusk-$$-$1"; }

start_hosts() {
  local keys=$scratch/ssh host name tries
  rm -rf "$keys" && mkdir -p "$keys" "$scratch/hosts"
  ssh-keygen -q -t ed25519 -N '' -C recipe-hosts -f "$keys/host_key"
  ssh-keygen -q -t ed25519 -N '' -C recipe-hosts -f "$keys/user_key"
  cp "$keys/user_key.pub" "$keys/authorized_keys"
  echo "recipe-hosts $(cat "$keys/host_key.pub")" >"$keys/known_hosts"
  [ "$(id -u)" -ne 0 ] || [ -d /run/sshd ] || mkdir -m 0755 /run/sshd
  host_config=$keys/ssh_config host_connections=$keys/connections
  cat >"$host_config" <<EOF
Host *
  ProxyCommand sh -c 'echo %h >>$host_connections; exec nsenter --net=/run/netns/dusk-$$-%h nc 127.0.0.1 22'
  HostKeyAlias recipe-hosts
  User $(id -un)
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
  for host in "$@"; do
    name=${host%:down}
    mkdir -p "$scratch/hosts/$name"
    ip netns add "$(host_namespace "$name")"
    host_names+=("$name")
    ip -n "$(host_namespace "$name")" link set lo up
    [ "$host" = "$name" ] || continue
    cat >"$keys/sshd_$name" <<EOF
ListenAddress 127.0.0.1:22
HostKey $keys/host_key
PidFile $keys/sshd_$name.pid
AuthorizedKeysFile $keys/authorized_keys
AllowUsers $(id -un)
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
PrintMotd no
MaxStartups 100
SetEnv HOME=$scratch/hosts/$name ${host_path[$name]:+PATH=${host_path[$name]}}
ForceCommand cd "\$HOME" && exec "\$SHELL" -c "\$SSH_ORIGINAL_COMMAND"
EOF
    ("${pinned[@]}" ip netns exec "$(host_namespace "$name")" /usr/sbin/sshd -D -f "$keys/sshd_$name" \
      -E "$keys/sshd_$name.log" </dev/null &)
    for ((tries = 0; tries < 100; tries++)); do
      grep -q 'Server listening' "$keys/sshd_$name.log" 2>/dev/null && break
      sleep 0.1
    done
    if [ "$(ssh -F "$host_config" "$name" pwd </dev/null)" != "$scratch/hosts/$name" ]; then
      cat "$keys/sshd_$name.log" >&2
      echo "recipe hosts: a login to $name does not land in $scratch/hosts/$name" >&2
      return 1
    fi
  done
}

# A process that ends between the listing and the kill is no failure.
kill_host() {
  ip netns pids "$(host_namespace "$1")" | xargs -r kill -KILL 2>/dev/null || true
}

stop_hosts() {
  local name
  for name in "${host_names[@]}"; do
    kill_host "$name"
    ip netns del "$(host_namespace "$name")"
  done
  host_names=()
}

# --- Slurm ---------------------------------------------------------------------
# One node, this machine under its own short name, which slurmd takes as its
# node's: no cgroups, no accounting, every daemon in the foreground with its
# key, socket, state, spool, log and pid files under $scratch/slurm. The two
# ports are picked at random among the unprivileged ones, the pair given up
# for another when slurmctld cannot bind it.
slurm_pids=()

slurm_configure() {
  local dir=$1 cpus=$2 port=$3 node
  node=$(hostname -s)
  cat >"$dir/slurm.conf" <<EOF
ClusterName=dusk
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
AuthType=auth/munge
AuthInfo=socket=$dir/munge.socket
CredType=cred/munge
SlurmUser=$(id -un)
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
MailProg=/bin/true
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
ReturnToService=2
SlurmdParameters=config_overrides
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=dusk Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
}

start_slurm() {
  local cpus=$1 dir=$scratch/slurm tries port
  slurm_config=$dir/slurm.conf
  # munged serves its socket only from folders that everyone may enter.
  chmod a+x "$scratch"
  mkdir -m 0755 "$dir"
  head -c 1024 /dev/urandom >"$dir/munge.key"
  chmod 0600 "$dir/munge.key"
  "${pinned[@]}" munged -F --socket="$dir/munge.socket" --key-file="$dir/munge.key" \
    --log-file="$dir/munged.log" --pid-file="$dir/munged.pid" --seed-file="$dir/munged.seed" \
    </dev/null >>"$dir/munged.log" 2>&1 &
  slurm_pids+=($!)
  for ((tries = 0; tries < 100; tries++)); do
    [ -S "$dir/munge.socket" ] && break
    kill -0 "${slurm_pids[0]}" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -S "$dir/munge.socket" ]; then
    cat "$dir/munged.log" >&2
    echo "recipe slurm: munged does not serve its socket" >&2
    return 1
  fi
  for _ in 1 2 3 4 5; do
    port=$((20000 + RANDOM % 40000))
    rm -rf "$dir/state" "$dir/spool" && mkdir "$dir/state" "$dir/spool"
    slurm_configure "$dir" "$cpus" "$port"
    SLURM_CONF=$slurm_config "${pinned[@]}" slurmctld -D -i </dev/null >>"$dir/slurmctld.out" 2>&1 &
    slurm_pids+=($!)
    SLURM_CONF=$slurm_config "${pinned[@]}" slurmd -D </dev/null >>"$dir/slurmd.out" 2>&1 &
    slurm_pids+=($!)
    for ((tries = 0; tries < 300; tries++)); do
      [ "$(SLURM_CONF=$slurm_config sinfo -h -o %T 2>/dev/null)" = idle ] && return 0
      kill -0 "${slurm_pids[-2]}" 2>/dev/null && kill -0 "${slurm_pids[-1]}" 2>/dev/null || break
      sleep 0.1
    done
    kill "${slurm_pids[-1]}" "${slurm_pids[-2]}" 2>/dev/null || true
    wait "${slurm_pids[-1]}" "${slurm_pids[-2]}" 2>/dev/null || true
    unset 'slurm_pids[-1]' 'slurm_pids[-1]'
  done
  cat "$dir/slurmctld.out" "$dir/slurmd.out" >&2
  echo "recipe slurm: the one-node cluster did not come up" >&2
  return 1
}

stop_slurm() {
  local pid
  for pid in "${slurm_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${slurm_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  slurm_pids=()
}
