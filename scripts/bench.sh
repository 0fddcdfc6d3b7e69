#!/usr/bin/env bash
# Builds the benchmarks in Release and runs every program, each printing its
# ratios (ours / baseline) from benchmarks measured in the same run:
#
#   scripts/bench.sh [benchmark flags...]
#
# Machine noise is kept out of the ratios: the programs run in a random
# order, each with every benchmark repeated (VEX_BENCH_REPETITIONS, 5 by
# default) in random interleaving, and every time and ratio is taken from
# the medians. The flags given go to every program (a later flag wins, so
# --benchmark_repetitions=9 or --benchmark_filter=Extract work as usual).
# The ratios of all programs are printed again together at the end, each
# beside its goal (met or MISSED), and then every goal the
# run missed, by program: a miss does not fail the script (the machine is
# noisy; run the program again to see whether it holds), but it is named.
#
# A program that fails (a crash, a failed set-up, two sides of a benchmark
# that disagree, a ratio printed without a goal: the program exits
# non-zero) is named at the end with the reasons it gave, and the script
# exits 1; its ratios, where it printed any, are not to be trusted.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"

repetitions=${VEX_BENCH_REPETITIONS:-5}
logs=build/bench/logs
mkdir -p "$logs"
failed=()
programs=()
for b in build/bench/bench/bench_*; do
  [ -x "$b" ] && programs+=("$b")
done
mapfile -t programs < <(printf '%s\n' "${programs[@]}" | shuf)
for b in "${programs[@]}"; do
  name=$(basename "$b")
  echo "==== $name"
  code=0
  "$b" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true "$@" 2>&1 | tee "$logs/$name.log" || code=${PIPESTATUS[0]}
  if [ "$code" -ne 0 ]; then
    echo "==== $name FAILED (exit $code)" >&2
    failed+=("$name (exit $code)")
  fi
done

echo
echo "==== ratios (ours / baseline, medians of $repetitions repetitions)"
for b in "${programs[@]}"; do
  name=$(basename "$b")
  sed -n '/^ours \/ baseline/,$p' "$logs/$name.log" | sed -n '2,$p' |
    sed -e '/^  GOAL MISSED /d' -e '/^[[:space:]]*$/d' -e "s/^/$name /"
done | sort
missed=$(for b in "${programs[@]}"; do
  name=$(basename "$b")
  sed -n "s/^  GOAL MISSED /$name /p" "$logs/$name.log"
done | sort)
echo
if [ -n "$missed" ]; then
  echo "==== goals missed ($(printf '%s\n' "$missed" | wc -l))"
  printf '%s\n' "$missed"
else
  echo "==== every goal met"
fi
if [ ${#failed[@]} -gt 0 ]; then
  echo >&2
  echo "==== FAILED: ${failed[*]} (logs in $logs/)" >&2
  for failure in "${failed[@]}"; do
    name=${failure%% *}
    sed -n "s/^  FAILED /$name /p" "$logs/$name.log" >&2
  done
  exit 1
fi
