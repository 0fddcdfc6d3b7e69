#!/usr/bin/env bash
# The whole test suite on a fresh Debian 12 machine: installs what is
# missing, builds with AddressSanitizer + UndefinedBehaviorSanitizer, runs
# each fuzz target briefly (when clang is present), then every test through
# CTest, whose summary is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
jobs=$(nproc)

cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"

if command -v clang++ >/dev/null 2>&1; then
  bash scripts/fuzz.sh "${VEX_FUZZ_SECONDS:-15}"
fi

ctest --preset test -j "$jobs"
