#!/usr/bin/env bash
# Builds the game tree (Release) on a fresh Debian 12 machine and runs the
# engine's main job on the sample game. Extra arguments go to VexEditor.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

cd build/release/Bin
exec ./VexEditor "$@"
