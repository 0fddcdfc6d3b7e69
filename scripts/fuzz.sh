#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a fixed time
# (first argument, seconds; default 20). A crash fails the script. A target
# with seeds in tests/fuzz/corpus/<target>/ (files made by our own writers)
# starts from them; what it finds goes to build/fuzz/corpus/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

for target in build/fuzz/tests/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  [ -d "tests/fuzz/corpus/$name" ] && seeds=("tests/fuzz/corpus/$name")
  echo "fuzzing $name for ${seconds}s"
  "$target" "$corpus" "${seeds[@]}" -max_total_time="$seconds" -print_final_stats=0 \
    -artifact_prefix=build/fuzz/ 2>build/fuzz/$name.log || {
    tail -n 40 build/fuzz/$name.log
    exit 1
  }
done
