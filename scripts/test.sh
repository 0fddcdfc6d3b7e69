#!/usr/bin/env bash
# The whole test suite on a fresh Debian 12 machine: installs what is
# missing, builds with AddressSanitizer + UndefinedBehaviorSanitizer (one
# build serving the tests and the fuzz targets), runs the fuzz targets
# briefly (300 inputs each, the same every run; another count:
# VEX_FUZZ_RUNS), then every test through CTest; beside
# all of that, at the lowest priority, it compiles every source of the
# fuzz tree alone with clang (scripts/clang-check.sh: no code generated,
# warnings as errors), whose result is said after the tests, before
# CTest's summary is said again.
#
# The clang check takes about three and a half minutes of one core's time.
# Run first, it would add them all to the run; run beside the rest at the
# lowest priority it takes only what the build and the tests leave idle (a
# link, the last long sources of the build, tests waiting on their display,
# their peers or a game's real-time ticks), and the rest of it after them.
# So the tests run as many at a time as there are cores: the check fills
# what their waits leave idle, and more tests than cores would only share
# the cores among them (on two cores, four at a time took 7 % more of the
# cores' time than two for the same tests).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
jobs=$(nproc)

mkdir -p build
clang_log=build/clang-check.log
# In a process group of its own, so that a run that stops early (a build
# that fails, an interrupt) takes the check and its compilers with it. Not
# in a session of its own: where the kernel groups processes by session for
# scheduling (autogroups), a new session would weigh as much as the whole
# run beside it, whatever its niceness.
set -m
nice -n 19 bash scripts/clang-check.sh "$jobs" >"$clang_log" 2>&1 &
clang=$!
set +m
trap 'kill -- "-$clang" 2>/dev/null || true' EXIT

cmake --preset test >/dev/null
cmake --build --preset test -j "$jobs"

# A brief pass from the test tree just built: every target replays all its
# seeds, then runs mutations of them up to 300 inputs in all, from a fixed
# random seed and with no coverage to steer it. The same inputs every run,
# so the pass fails only on a change that brings a fault to them, and a
# failure comes back when run again; the long, coverage-guided runs that
# look for new faults are scripts/fuzz.sh's own, with the seconds a target.
bash scripts/fuzz.sh --tree test --runs "${VEX_FUZZ_RUNS:-300}"

tests=0
ctest_log=build/ctest.log
ctest --preset test -j "$jobs" 2>&1 | tee "$ctest_log" || tests=$?

checked=0
wait "$clang" || checked=$?
trap - EXIT
if [ "$checked" -ne 0 ]; then
  cat "$clang_log"
  echo "clang check failed (above; its log: $clang_log)"
else
  tail -n 1 "$clang_log"
fi
# CTest's summary again, last, where a reader of the run looks for it.
sed -n '/tests passed, .* tests failed out of/,$p' "$ctest_log"
[ "$tests" -eq 0 ] && [ "$checked" -eq 0 ]
