#!/usr/bin/env bash
# Builds the game tree (Release) on a fresh Debian 12 machine and starts the
# host, VexEditor, from Bin/ on the sample game in Data/. Arguments go to
# VexEditor; without any, the sample game runs 300 ticks at 60 per second
# (the settings file Data/sample.ini and "+maxfps 60") and closes. Without a
# display (or with SDL_VIDEODRIVER=dummy) it runs headless.
#
#   --gl   (first argument) draws through the OpenGL module, rendmod_gl.so
#          (VEX_RENDER_MODULE), whatever the settings file says; it needs a
#          display: under a desktop, or "xvfb-run -a bash scripts/run.sh --gl".
#
# The sample game is edited in data/: each build copies its changes into
# build/release/Data/, and keeps a file that was changed there instead
# (cmake/CopyGameData.cmake says so when both changed).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = "--gl" ]; then
  shift
  export VEX_RENDER_MODULE=rendmod_gl.so
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh --gl: no display to draw on (DISPLAY is not set);" \
         "run it on a desktop, or as: xvfb-run -a bash scripts/run.sh --gl" >&2
    exit 1
  fi
fi

bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

cd build/release/Bin
if [ $# -eq 0 ]; then
  set -- -cfg ../Data/sample.ini +maxfps 60
fi
exec ./VexEditor "$@"
