#!/usr/bin/env bash
# cmake/CopyGameData.cmake: a change made in data/ reaches Data/, and a file
# changed in Data/ is never overwritten. Prints "N passed, N failed".
set -u
script="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/lscripts" "$work/Data"
copy() { cmake -DSOURCE="$work/data" -DTARGET="$work/Data" -DCOPIED="$work/copied" -P "$script" 2>"$work/said"; }
passed=0 failed=0
check() {
  if [ "$(cat "$work/Data/$1")" = "$2" ]; then passed=$((passed + 1)); else
    failed=$((failed + 1)); echo "FAILED: $3: Data/$1 holds '$(cat "$work/Data/$1")', not '$2'"; fi
}
echo one > "$work/data/lscripts/game.lua"; echo cfg > "$work/data/sample.ini"
copy
check lscripts/game.lua one "a first copy"
echo two > "$work/data/lscripts/game.lua"; copy
check lscripts/game.lua two "a change in data/ arrives"
echo saved > "$work/Data/sample.ini"; copy
check sample.ini saved "a file changed in Data/ is kept"
echo cfg2 > "$work/data/sample.ini"; copy
check sample.ini saved "changed in both: Data/'s is kept"
if grep -q "changed both in data/ and in" "$work/said"; then passed=$((passed + 1)); else
  failed=$((failed + 1)); echo "FAILED: no line says that both changed"; fi
rm "$work/Data/sample.ini"; copy
check sample.ini cfg2 "a deleted file is taken from data/ again"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
