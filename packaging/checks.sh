# The tally that the packaging checks keep, sourced by check-deb.sh and
# check-release.sh once they have set `checker` to their own name:
#   check WHAT COMMAND...  runs COMMAND and counts it passed, or failed and
#                          named on standard error;
#   end_checks             prints the counts and fails if a check failed.
passed=0
failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "$checker: FAILED: $what" >&2
  fi
}

end_checks() {
  echo "$checker: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
