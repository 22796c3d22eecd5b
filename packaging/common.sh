# shellcheck shell=bash
# What the release and CI scripts share, sourced with the project's top
# folder as the working directory:
#   project_version          the version of CMakeLists.txt's project() line
#   build_jobs               the jobs of a build or a test run:
#                            CMAKE_BUILD_PARALLEL_LEVEL, or else the count
#                            of CMakePresets.json's hidden jobs presets
#   load_targets             reads packaging/targets: the targets in order
#                            into targets, each column into an array indexed
#                            by target (target_kind, target_name, ...), with
#                            "-" read as empty
#   archive_name TARGET V    a target's archive, less its extension
#   release_files V          every file of release V, in SHA256SUMS' order
#   target_packages_all      the Debian packages of every target, one a line
#   missing_packages PKG...  those of the Debian packages not installed
#   require_tools WHO T:P... stops, naming the package P of each tool T that
#                            is missing
#   build_ppmgen FILE        the project's image generator, built for here
#   strip_like_debian S F    strips F with the program S as dh_strip does
#   target_tool TARGET TOOL  a target's binutils program (strip, objdump)
#   start_wine PREFIX        a wine prefix and one server for all its runs

project_version() {
  sed -n 's/^project(dusk VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt
}

build_jobs() {
  [ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ] || { echo "$CMAKE_BUILD_PARALLEL_LEVEL"; return; }
  sed -n 's/.*{ "name": "jobs", "hidden": true, "jobs": \([0-9]*\) }.*/\1/p' CMakePresets.json
}

load_targets() {
  local target kind name toolchain triplet static_pie deb runner baseline packages machine column
  targets=()
  declare -gA target_kind=() target_name=() target_toolchain=() target_triplet=() \
    target_static_pie=() target_deb=() target_runner=() target_baseline=() target_packages=() \
    target_machine=()
  while read -r target kind name toolchain triplet static_pie deb runner baseline packages machine; do
    [[ -z $target || $target == \#* ]] && continue
    for column in kind name toolchain triplet static_pie deb runner baseline packages machine; do
      [ "${!column}" != - ] || printf -v "$column" ''
    done
    targets+=("$target")
    target_kind[$target]=$kind target_name[$target]=$name target_toolchain[$target]=$toolchain
    target_triplet[$target]=$triplet target_static_pie[$target]=$static_pie
    target_deb[$target]=$deb target_runner[$target]=$runner target_baseline[$target]=$baseline
    target_packages[$target]=$packages target_machine[$target]=$machine
  done <packaging/targets
}

archive_name() {
  echo "dusk-$2-${target_name[$1]}-${target_kind[$1]}"
}

release_files() {
  local version=$1 target
  for target in "${targets[@]}"; do
    case ${target_kind[$target]} in
      linux) echo "$(archive_name "$target" "$version").tar.gz" ;;
      windows) echo "$(archive_name "$target" "$version").zip" ;;
      wasi) printf '%s\n' "$(archive_name "$target" "$version").wasm" "dusk-ppm-$version.tgz" ;;
    esac
  done
  for target in "${targets[@]}"; do
    [ -z "${target_deb[$target]}" ] || echo "dusk_${version}_${target_deb[$target]}.deb"
  done
}

target_packages_all() {
  local IFS=,
  tr , '\n' <<<"${target_packages[*]}" | sort -u
}

missing_packages() {
  local package
  for package in "$@"; do
    dpkg-query -W -f '${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
      echo "$package"
  done
}

require_tools() {
  local who=$1 pair missing=()
  shift
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
  done
  [ ${#missing[@]} -eq 0 ] && return
  echo "$who: missing tools; apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
}

build_ppmgen() {
  "${CXX:-c++}" -std=c++20 -O2 -o "$1" tools/ppmgen.cc
}

# Debian's own flags: a plain strip would leave the compiler's .comment.
strip_like_debian() {
  "$1" --remove-section=.comment --remove-section=.note "$2"
}

target_tool() {
  echo "${target_triplet[$1]:+${target_triplet[$1]}-}$2"
}

# No .NET or HTML engine: the prefix would ask to download them. A server
# left running on the prefix by an interrupted run would refuse -p; one
# server kept for all the runs spares each wine start the wait for a server
# of its own. The caller stops it (wineserver -k).
start_wine() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1
}
