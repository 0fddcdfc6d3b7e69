#!/usr/bin/env bash
# The fuzz targets that work with files, run by hand as the README shows,
# from a folder of one's own with a corpus named relative to it: each runs
# every seed of that corpus (a target that changed its working folder before
# the fuzzer read the corpus ran none of them), works in a scratch folder of
# its own made new under $TMPDIR (another for a second process), and leaves
# nothing behind, there or in the folder it was started from.
#
#   from-any-folder-test.sh <folder of the fuzz programs> <source folder> <target>...
set -euo pipefail
programs=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failed=0
problems=()
fail() { problems+=("$*"); }

for target in "$@"; do
  run=$work/$target
  mkdir -p "$run/here" "$run/tmp"
  cp -r "$source/tests/fuzz/corpus/$target" "$run/here/corpus"
  seeds=$(find "$run/here/corpus" -type f | wc -l)
  flags=()
  if [ -f "$source/tests/fuzz/$target.options" ]; then
    while read -r flag; do
      case "$flag" in -*) flags+=("$flag") ;; esac
    done <"$source/tests/fuzz/$target.options"
  fi
  folders=()
  for attempt in 1 2; do
    log=$run/log$attempt
    status=0
    (cd "$run/here" && TMPDIR=$run/tmp "$programs/$target" corpus -runs=0 -print_final_stats=1 \
      "${flags[@]}" >"$log" 2>&1) || status=$?
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    folder=$(sed -n 's/^INFO: scratch folder //p' "$log" | head -n 1)
    [ "$status" = 0 ] || fail "ended with status $status"
    [ "${executed:-0}" -ge "$seeds" ] ||
      fail "ran ${executed:-no} inputs from a relative corpus of $seeds seeds"
    case "$folder" in
      "$run/tmp/"?*) ;;
      *) fail "worked in no scratch folder of its own under \$TMPDIR (${folder:-none named})" ;;
    esac
    [ -z "$(ls -A "$run/tmp")" ] || fail "left $(ls -A "$run/tmp") in \$TMPDIR"
    [ "$(ls -A "$run/here")" = corpus ] || fail "left $(ls -A "$run/here" | tr '\n' ' ')beside its corpus"
    folders+=("$folder")
  done
  [ "${folders[0]}" != "${folders[1]}" ] || fail "two processes shared the scratch folder ${folders[0]}"
  if [ ${#problems[@]} -gt 0 ]; then
    failed=1
    for problem in "${problems[@]}"; do echo "$target: $problem"; done
    echo "---- the last run's output:"
    tail -n 20 "$log"
    problems=()
  fi
done
exit "$failed"
