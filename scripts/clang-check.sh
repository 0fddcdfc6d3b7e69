#!/usr/bin/env bash
# Compiles every source of the fuzz tree with clang, each on its own,
# warnings as errors, without generating code: the fuzz targets, the engine
# and all else scripts/fuzz.sh builds (the tools, the host, the updater, the
# renderer modules), each with the flags that tree gives it. The test
# command runs it (CI builds only the GCC tree, in unity batches), so code
# that GCC takes and clang refuses, a warning only clang gives, or a source
# that does not compile alone (one that uses what only a source beside it
# in a unity batch includes, which the fuzz and Release trees, building each
# source alone, refuse) fails CI instead of the fuzzing or run command.
#
#   scripts/clang-check.sh [jobs]     default: the machine's cores
#
# The tree is configured in build/clang-check/ (the "clang-check" preset:
# the fuzz preset's settings); nothing is built there. clang's semantic
# analysis runs in full (templates are instantiated); code generation and
# linking are left to scripts/fuzz.sh. Sources with the same flags share
# precompiled standard headers, each only with sources that include all of
# its headers themselves, and go through libclang in one process a job
# (scripts/clang-check.py says how): about two minutes on two cores alone,
# as long as a pass over unity batches, which could not see a source that
# does not compile alone.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}

cmake --preset clang-check >/dev/null
python3 scripts/clang-check.py "$jobs" build/clang-check/compile_commands.json \
  build/clang-check/standard-headers
