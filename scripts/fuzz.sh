#!/usr/bin/env bash
# Builds the fuzz targets and runs every one for the same time (or the same
# number of inputs), several at once:
#
#   scripts/fuzz.sh [--tree fuzz|test] [seconds [jobs [target...]]]
#                                        defaults: 20 seconds, jobs = the
#                                        machine's cores (at most 4), every
#                                        target (fuzz_pak, fuzz_lua, ...)
#   scripts/fuzz.sh [--tree fuzz|test] --runs count [jobs [target...]]
#                                        each target runs that many inputs
#                                        in all, its corpus first, the rest
#                                        mutated from the fixed random seed
#                                        1: in the test tree, whose corpus
#                                        stays the committed seeds, every
#                                        run tries the same inputs and a
#                                        failure comes back when run again
#                                        (the test command's brief pass)
#
# The tree: "fuzz" (the default where clang is installed) builds the targets
# with clang and libFuzzer, coverage-guided, in build/fuzz/; "test" (the
# test command's, and the default without clang) takes them from the
# sanitized GCC test tree, where tests/fuzz/StandaloneFuzzDriver.cpp replays
# the seeds and then mutates them without coverage, so the engine is built
# once for tests and fuzzing; its runs are kept in build/test/fuzz/.
#
# Each target starts from its committed seeds (tests/fuzz/corpus/<target>/,
# written by scripts/fuzz-seeds.sh), copied into a working corpus under
# build/fuzz/corpus/<target>/ that keeps growing from run to run. Beside the
# target's source, <target>.dict is its dictionary and <target>.options holds
# further arguments, one a line: libFuzzer flags (-max_len=1048576 with
# -len_control=0 where a reader changes with the size of its input, so
# inputs of up to a megabyte come from the start) or folders of more seeds,
# which are read and never written. A crash, leak, time-out (an
# input running past 30 s) or memory blow-up fails the script after the
# summary; the crashing input is kept as build/fuzz/<target>-crash-*.
#
# The summary gives, per target, the inputs executed and the coverage
# libFuzzer reached (edges of our instrumented code; "ft" counts features).
# A target that executed no input at all fails the script too.
#
# Every path handed to a target is absolute (its corpus, artifacts,
# dictionary and the seed folders of its options): a target may work inside
# a scratch folder of its own (fuzz_demo plays its recordings from one).
set -euo pipefail
cd "$(dirname "$0")/.."
tree=fuzz
command -v clang++ >/dev/null 2>&1 || tree=test
if [ "${1:-}" = --tree ]; then
  tree=${2:?--tree needs fuzz or test}
  shift 2
fi
case "$tree" in
  fuzz) out=$PWD/build/fuzz ;;
  test) out=$PWD/build/test/fuzz ;;
  *) echo "fuzz.sh: unknown tree $tree (fuzz or test)" >&2; exit 2 ;;
esac
runs=
if [ "${1:-}" = --runs ]; then
  runs=${2:?--runs needs a number of inputs}
  shift 2
  seconds=
else
  seconds=${1:-20}
  shift $(($# < 1 ? $# : 1))
fi
cores=$(nproc)
jobs=${1:-$((cores < 4 ? cores : 4))}
shift $(($# < 1 ? $# : 1))
programs=build/$tree/tests/fuzz
mkdir -p "$out"

cmake --preset "$tree" >/dev/null
cmake --build --preset "$tree" -j "$cores"

run_target() {
  local target=$1 name
  name=$(basename "$target")
  local corpus=$out/corpus/$name source=$PWD/tests/fuzz/$name
  mkdir -p "$corpus"
  rm -f "$out/$name.status"
  if [ -d "tests/fuzz/corpus/$name" ]; then cp -n "tests/fuzz/corpus/$name"/* "$corpus"/ 2>/dev/null || true; fi
  local flags=()
  [ -f "$source.dict" ] && flags+=("-dict=$source.dict")
  if [ -f "$source.options" ]; then
    while read -r flag; do
      [ -n "$flag" ] || continue
      # A line that is not a flag is a folder of more seeds, from the source root.
      case "$flag" in -*) ;; *) flag=$PWD/$flag ;; esac
      flags+=("$flag")
    done <"$source.options"
  fi
  if [ -n "$runs" ]; then
    flags+=("-runs=$runs" -seed=1)
  else
    flags+=("-max_total_time=$seconds")
  fi
  local status=0
  "$target" "$corpus" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$out/$name-" "${flags[@]}" >"$out/$name.log" 2>&1 || status=$?
  echo "$status" >"$out/$name.status"
}

targets=()
if [ $# -gt 0 ]; then
  for name in "$@"; do targets+=("$programs/$name"); done
else
  # Programs only: the test tree keeps a folder of the targets' shared
  # precompiled headers beside them.
  for target in "$programs"/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] && targets+=("$target")
  done
fi
if [ -n "$runs" ]; then
  echo "fuzzing ${#targets[@]} targets for $runs inputs each, $jobs at a time"
else
  echo "fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
fi
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$target" &
  running=$((running + 1))
done
wait

failed=0
printf '\n%-24s %12s %9s %9s %8s  %s\n' target executions coverage features corpus result
for target in "${targets[@]}"; do
  name=$(basename "$target")
  log=$out/$name.log
  status=$(cat "$out/$name.status" 2>/dev/null || echo 1)
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
  coverage=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corpus=$(sed -n 's/.* corp: \([0-9]*\)\/.*/\1/p' <<<"$last")
  result=ok
  if [ "$status" != 0 ]; then
    result="FAILED (status $status)"
    failed=1
  elif [ "${executions:-0}" -eq 0 ]; then
    result="FAILED (no input executed)"
    echo 1 >"$out/$name.status"
    failed=1
  fi
  printf '%-24s %12s %9s %9s %8s  %s\n' "$name" "${executions:--}" "${coverage:--}" \
    "${features:--}" "${corpus:--}" "$result"
done
if [ "$failed" != 0 ]; then
  for target in "${targets[@]}"; do
    name=$(basename "$target")
    [ "$(cat "$out/$name.status" 2>/dev/null || echo 1)" = 0 ] && continue
    echo
    echo "---- $name ($out/$name.log)"
    tail -n 40 "$out/$name.log"
  done
  exit 1
fi
