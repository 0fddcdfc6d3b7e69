#!/usr/bin/env bash
# The whole test suite on a fresh Debian 12 machine: installs what is
# missing, compiles the fuzz tree's sources with clang, each alone
# (scripts/clang-check.sh: no code generated, warnings as errors; about
# three minutes on two cores), builds with AddressSanitizer +
# UndefinedBehaviorSanitizer (one build serving the tests and the fuzz
# targets), runs the fuzz targets briefly (two minutes shared by all of
# them, VEX_FUZZ_BUDGET seconds), then every test through CTest, whose
# summary is the last thing printed.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
jobs=$(nproc)

# First, so that code clang refuses fails in a minute.
bash scripts/clang-check.sh "$jobs"

cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"

# A brief pass shared by all targets, from the test tree just built: two
# minutes in all (longer, coverage-guided runs: scripts/fuzz.sh with the
# seconds a target).
bash scripts/fuzz.sh --tree test --budget "${VEX_FUZZ_BUDGET:-120}"

ctest --preset test -j "$jobs"
