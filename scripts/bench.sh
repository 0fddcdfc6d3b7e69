#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them; each prints its ratios
# against the baseline measured in the same run.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench -j "$(nproc)"
for b in build/bench/bench/bench_*; do
  [ -x "$b" ] && "$b" "$@"
done
