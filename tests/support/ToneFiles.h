#pragma once
// Test sounds, written at test time with libsndfile: a sine tone over part
// of a file of silence, in any format libsndfile writes. Tests and
// benchmarks that include this link libsndfile themselves.

#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

struct ToneSpec {
  int rate = 44100;
  int channels = 1;
  int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  int64_t frames = 44100;
  double frequency = 440;
  double amplitude = 0.5;
  // The tone sounds from toneStart to toneEnd (frames; -1: to the end).
  int64_t toneStart = 0;
  int64_t toneEnd = -1;
};

// False when libsndfile refuses the format or the path.
inline bool WriteTone(const std::string& path, const ToneSpec& spec) {
  SF_INFO info = {};
  info.samplerate = spec.rate;
  info.channels = spec.channels;
  info.format = spec.format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  const int64_t end = spec.toneEnd < 0 ? spec.frames : spec.toneEnd;
  std::vector<double> block;
  const int64_t kBlock = 65536;
  for (int64_t at = 0; at < spec.frames; at += kBlock) {
    const int64_t n = std::min(kBlock, spec.frames - at);
    block.assign(size_t(n * spec.channels), 0.0);
    for (int64_t i = 0; i < n; ++i) {
      const int64_t frame = at + i;
      if (frame < spec.toneStart || frame >= end) continue;
      const double v =
          spec.amplitude * std::sin(2 * M_PI * spec.frequency * double(frame) / spec.rate);
      for (int c = 0; c < spec.channels; ++c) block[size_t(i * spec.channels + c)] = v;
    }
    sf_writef_double(file, block.data(), n);
  }
  sf_close(file);
  return true;
}

// Power of one frequency in a run of mono samples (Goertzel), normalised so
// that a full-scale sine gives about 0.25.
inline double TonePower(const float* samples, int count, double frequency, int rate) {
  const double w = 2 * M_PI * frequency / rate;
  const double k = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (int i = 0; i < count; ++i) {
    const double s0 = samples[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return power / (double(count) * count);
}
