#!/usr/bin/env bash
# The whole test suite on a fresh Debian 12 machine: installs what is
# missing, builds with AddressSanitizer + UndefinedBehaviorSanitizer, runs
# the fuzz targets briefly (when clang is present; two minutes shared by all
# of them, VEX_FUZZ_BUDGET seconds), then every test through
# CTest, whose summary is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
jobs=$(nproc)

cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"

if command -v clang++ >/dev/null 2>&1; then
  # A brief pass shared by all targets: two minutes in all (longer runs:
  # scripts/fuzz.sh with the seconds a target).
  bash scripts/fuzz.sh --budget "${VEX_FUZZ_BUDGET:-120}"
fi

ctest --preset test -j "$jobs"
