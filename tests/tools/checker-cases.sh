# Sourced by the checkers' tests (check-layers-test.sh, check-wiring-test.sh):
# each case runs the checker the test sets in `check` (a command and its
# arguments) and counts it passed or failed.

passed=0 failed=0

# expect <0|1> <text the output must hold> <what the case is>
expect() {
  out=$("${check[@]}" 2>&1)
  status=$?
  if [ "$status" -eq "$1" ] && printf '%s' "$out" | grep -qF -- "$2"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $3: status $status, said:"
    printf '%s\n' "$out" | sed 's/^/  /'
  fi
}

# The tally; the test's status.
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
