# shellcheck shell=bash
# The samples that a dimmed image must hold and those that it does hold, as
# lines for cmp, for the checks that run dusk on ppmgen's pictures:
#   expected FIXED [PLAIN_PPM]  dusk's raw header for a plain PPM of ppmgen's
#                               (three header lines), then each sample s as
#                               floor(FIXED * s / 65536), the 16.16 rule with
#                               FIXED the factor in 65536ths, one a line;
#   as_lines RAW_PPM            a raw PPM's three header lines, then one sample
#                               a line (two bytes, most significant first,
#                               above 255).
expected() {
  local fixed=$1
  shift
  awk -v fixed="$fixed" 'NR == 2 { print "P6"; print $1 " " $2 } NR == 3 { print $1 }
       NR > 3 { for (i = 1; i <= NF; i++) print int(fixed * $i / 65536) }' "$@"
}

as_lines() {
  local header maxval
  header=$(head -n 3 "$1")
  maxval=$(sed -n 3p <<<"$header")
  echo "$header"
  tail -c +$(($(printf '%s\n' "$header" | wc -c) + 1)) "$1" |
    if [ "$maxval" -gt 255 ]; then od -An -v -tu2 --endian=big; else od -An -v -tu1; fi |
    tr -s ' ' '\n' | sed '/^$/d'
}
