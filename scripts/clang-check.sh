#!/usr/bin/env bash
# Compiles every source of the fuzz tree with clang, warnings as errors,
# without generating code: the fuzz targets, the engine and all else
# scripts/fuzz.sh builds (the tools, the host, the updater, the renderer
# modules), each with the flags that tree gives it. The test command runs it
# (CI builds only the GCC tree), so code that GCC takes and clang refuses,
# or a warning only clang gives, fails CI instead of the fuzzing command.
#
#   scripts/clang-check.sh [jobs]     default: the machine's cores
#
# The tree is configured in build/clang-check/ (the "clang-check" preset:
# the fuzz preset's settings, with the engine, the host and the updater in
# unity batches as the test tree compiles them, a quarter of the time of a
# pass over their single sources); nothing is built there. clang's semantic
# analysis runs in full (templates are instantiated); code generation and
# linking are left to scripts/fuzz.sh. One warning a batch cannot give:
# clang reports a variable at file scope that nothing uses only in the
# source it was asked to compile, not in the sources a batch includes.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc)}

cmake --preset clang-check >/dev/null
python3 - "$jobs" build/clang-check/compile_commands.json <<'EOF'
import json
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

jobs, database = int(sys.argv[1]), sys.argv[2]
entries = json.load(open(database))


def arguments(entry):
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    kept = []
    skip = False
    for word in words:
        if skip:
            skip = False
        elif word == "-o":
            skip = True
        else:
            kept.append(word)
    return kept + ["-fsyntax-only", "-Werror"]


def check(entry):
    run = subprocess.run(arguments(entry), cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], run.returncode, run.stdout + run.stderr


failed = 0
with ThreadPoolExecutor(jobs) as pool:
    for source, status, output in pool.map(check, entries):
        if status != 0 or output.strip():
            failed += 1
            print(f"---- {source}\n{output}", end="" if output.endswith("\n") else "\n")
if failed:
    print(f"clang check: {failed} of {len(entries)} sources failed (errors or warnings above)")
    sys.exit(1)
print(f"clang check: {len(entries)} sources (the fuzz tree in unity batches) compile with clang "
      "without a warning")
EOF
