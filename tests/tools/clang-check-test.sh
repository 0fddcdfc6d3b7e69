#!/usr/bin/env bash
# scripts/clang-check.py on a small tree of its own: a source that uses a
# type only a header it does not include defines, and a source with a
# warning, each fail the check and are named; the sources beside them, which
# share precompiled standard headers, pass. Both ways the check runs: through
# the libclang beside the compiler, and with a compiler that has none beside
# it (a source a process).
#
#   clang-check-test.sh <scripts/clang-check.py>
set -u
checker=$(realpath "$1")
python=${VEX_PYTHON:-python3}
clang=$(command -v clang++ || true)
if [ -z "$clang" ]; then
  echo "clang++ is not installed (scripts/deps.sh installs it): nothing to check"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir src bin

cat >src/thing.h <<'EOF'
#pragma once
struct Thing {
  int parts[4];
};
EOF
cat >src/other.h <<'EOF'
#pragma once
struct Thing;
EOF
standard='#include <string>
#include <vector>'
for n in 1 2 3 4 5; do
  printf '%s\n#include "thing.h"\nstd::size_t Size%s() { return sizeof(Thing) + std::vector<std::string>(2).size(); }\n' \
    "$standard" "$n" >"src/good$n.cpp"
done
printf '%s\n#include "other.h"\nstd::size_t Missing() { return sizeof(Thing); }\n' "$standard" >src/missing.cpp
printf '%s\nint Warns() {\n  int unused = 0;\n  return 1;\n}\n' "$standard" >src/warns.cpp

# A compiler with no libclang beside it: the same clang behind a script.
printf '#!/bin/sh\nexec %s "$@"\n' "$clang" >bin/clang++
chmod +x bin/clang++

database() {  # <compiler> <sources...>
  local compiler=$1 first=1
  shift
  printf '['
  for source in "$@"; do
    [ $first = 1 ] || printf ','
    first=0
    printf '{"directory": "%s", "file": "%s", "command": "%s -std=c++20 -Wall -Wextra -c %s -o %s.o"}' \
      "$work" "$work/src/$source" "$compiler" "$work/src/$source" "$source"
  done
  printf ']\n'
}

failed=0
said=0  # what the check said is shown once under the first failure of a run
fail() {
  echo "$*"
  failed=1
  [ "$said" = 1 ] || printf '%s\n' "$out"
  said=1
}
for compiler in "$clang" "$work/bin/clang++"; do
  way="with $compiler"
  if [ "$compiler" = "$clang" ]; then runs="libclang in a process a job"; else runs="a compiler process a source"; fi
  database "$compiler" good1.cpp good2.cpp missing.cpp good3.cpp warns.cpp good4.cpp good5.cpp >all.json
  status=0
  out=$("$python" "$checker" 2 all.json "$work/scratch-all" 2>&1) || status=$?
  said=0
  [ "$status" = 1 ] || fail "$way: the check ended with status $status on a missing include and a warning"
  grep -q -- "---- $work/src/missing.cpp" <<<"$out" || fail "$way: missing.cpp was not named"
  grep -q "incomplete type 'Thing'" <<<"$out" || fail "$way: the missing include's error was not said"
  grep -q -- "---- $work/src/warns.cpp" <<<"$out" || fail "$way: warns.cpp was not named"
  grep -q "unused variable 'unused'" <<<"$out" || fail "$way: the warning was not said"
  ! grep -q -- "---- $work/src/good" <<<"$out" || fail "$way: a good source was named"
  grep -q "2 of 7 sources failed" <<<"$out" || fail "$way: the count of failed sources was not said"

  database "$compiler" good1.cpp good2.cpp good3.cpp good4.cpp good5.cpp >good.json
  status=0
  out=$("$python" "$checker" 2 good.json "$work/scratch-good" 2>&1) || status=$?
  said=0
  [ "$status" = 0 ] || fail "$way: the check ended with status $status on good sources"
  grep -q "5 sources of the fuzz tree, each compiled alone, compile with clang without a warning" <<<"$out" ||
    fail "$way: the good sources were not said to compile"
  grep -q "5 of them shared 1 precompiled standard headers; $runs)" <<<"$out" ||
    fail "$way: the good sources did not share precompiled standard headers through $runs"
  rm -rf "$work/scratch-all" "$work/scratch-good"
done
[ "$failed" = 0 ] && echo "the clang check names a missing include and a warning, both ways it runs"
exit "$failed"
