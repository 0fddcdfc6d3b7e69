#!/usr/bin/env bash
# Writes the fuzz targets' seeds under tests/fuzz/corpus/ again with the
# engine's own writers (tests/fuzz/seeds/MakeFuzzSeeds.cpp), over the files of
# the same names; seeds written elsewhere (fuzz_registry's) are left alone.
# The targets that write their own seeds when their corpus starts empty (the
# sound files libsndfile writes, the audio recorder's calls, the saved audio
# states) are run once into an empty folder and their seeds taken from
# there.
# The seeds are committed; run this when a format or a writer changes.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target make_fuzz_seeds fuzz_sound fuzz_audiorecorder fuzz_audiostate
ASAN_OPTIONS=detect_leaks=0 build/fuzz/tests/fuzz/make_fuzz_seeds tests/fuzz/corpus
for target in fuzz_sound fuzz_audiorecorder fuzz_audiostate; do
  scratch=$(mktemp -d)
  ASAN_OPTIONS=detect_leaks=0 "build/fuzz/tests/fuzz/$target" "$scratch" -runs=0 >/dev/null 2>&1
  mkdir -p "tests/fuzz/corpus/$target"
  cp "$scratch"/seed_* "tests/fuzz/corpus/$target/"
  rm -rf "$scratch"
done
du -sh tests/fuzz/corpus
