#!/usr/bin/env bash
# Builds the game tree (Release) on a fresh Debian 12 machine and starts the
# host, VexEditor, from Bin/ on the sample game in Data/. Arguments go to
# VexEditor; without any, it runs a line of Lua through "-script" (the host
# cannot run frames yet).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

cd build/release/Bin
if [ $# -eq 0 ]; then
  set -- -script "print('constant while: ' .. tostring(table.isconstant('while')) .. ', first math.random(6): ' .. math.random(6))"
fi
exec ./VexEditor "$@"
