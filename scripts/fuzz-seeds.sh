#!/usr/bin/env bash
# Writes the fuzz targets' seeds under tests/fuzz/corpus/ again with the
# engine's own writers (tests/fuzz/seeds/MakeFuzzSeeds.cpp), over the files of
# the same names; seeds written elsewhere (fuzz_registry's) are left alone.
# The seeds are committed; run this when a format or a writer changes.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target make_fuzz_seeds
ASAN_OPTIONS=detect_leaks=0 build/fuzz/tests/fuzz/make_fuzz_seeds tests/fuzz/corpus
du -sh tests/fuzz/corpus
