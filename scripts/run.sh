#!/usr/bin/env bash
# Builds the game tree (Release) on a fresh Debian 12 machine and starts the
# host, VexEditor, from Bin/ on the sample game in Data/. Arguments go to
# VexEditor; without any, the sample game runs 300 ticks at 60 per second
# (the settings file Data/sample.ini and "+maxfps 60") and closes. Without a
# display (or with SDL_VIDEODRIVER=dummy) it runs headless.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

cd build/release/Bin
if [ $# -eq 0 ]; then
  set -- -cfg ../Data/sample.ini +maxfps 60
fi
exec ./VexEditor "$@"
