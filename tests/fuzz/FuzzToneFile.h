#pragma once
// The sound file the sound engine's fuzz targets name in their seeds,
// "tone.wav": written into the process's scratch folder, where each input
// runs (tests/fuzz/FuzzScratch.h); by default a tenth of a second of a
// 16-bit mono tone at 22,050 Hz as a plain wave, written by hand (no
// library needed).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzEmptyCorpus.h"
#include "tests/fuzz/FuzzScratch.h"

namespace fuzztone {

// The name the seeds give the tone.
constexpr const char* kName = "tone.wav";

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
}

inline void WriteTone(const char* path) {
  const uint32_t frames = 2205;
  std::vector<uint8_t> wave;
  const auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) wave.push_back(uint8_t(v >> (8 * i)));
  };
  const auto u16 = [&](uint16_t v) {
    wave.push_back(uint8_t(v));
    wave.push_back(uint8_t(v >> 8));
  };
  const auto tag = [&](const char* t) { wave.insert(wave.end(), t, t + 4); };
  tag("RIFF");
  u32(36 + frames * 2);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(1);
  u32(22050);
  u32(22050 * 2);
  u16(2);
  u16(16);
  tag("data");
  u32(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) u16(uint16_t(int16_t(8000 * std::sin(i * 0.125))));
  WriteBytes(path, wave);
}

// The targets' start (their LLVMFuzzerInitialize): the artifacts' paths
// made absolute, the tone written by writeTone(path) into the scratch
// folder, and, when the corpus named on the command line starts empty, the
// seeds written into it by writeSeeds(corpus) from inside the scratch
// folder (the calls they record find the tone there).
template <class WriteToneAt, class WriteSeeds>
void Start(int* argc, char*** argv, WriteToneAt writeTone, WriteSeeds writeSeeds) {
  fuzzscratch::AbsoluteArtifactPaths(argc, argv);
  writeTone(fuzzscratch::Path(kName).c_str());
  const std::string corpus = fuzzscratch::Absolute(EmptyCorpus(*argc, *argv));
  if (corpus.empty()) return;
  const fuzzscratch::WorkIn scratch;
  writeSeeds(corpus);
}

}  // namespace fuzztone
