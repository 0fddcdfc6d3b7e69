// The image decoder against plain reference decoders of the same files, whose
// output must equal ours byte for byte (checked before timing):
//   DecodeDxt5/ours       a 1024 x 1024 DXT5 DDS with its 11 mip levels
//                         decoded to 32-bit texels;
//   DecodeDxt5/baseline   a textbook DXT5 decoder: the header's sides and
//                         level count, then texel by texel, each block's
//                         colours and alphas worked out from its end points
//                         and the texel's indices;
//   DecodeRleTga/ours     a 1024 x 1024 32-bit run-length TGA, bottom row
//                         first: half of it runs of 8 equal texels, half
//                         texels that never repeat (raw packets);
//   DecodeRleTga/baseline a plain packet loop writing texels into their
//                         rows, the bottom row last.
// Both report the decoded bytes per second; the output image is reused
// between iterations as a device reusing its upload buffer would.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "render/image/Image.h"
#include "tests/support/ImageFiles.h"

// Goals (BenchRatio.h).
VEX_BENCH_GOAL("DecodeDxt5", 1.3);
VEX_BENCH_GOAL("DecodeRleTga", 1.3);

namespace {

constexpr int kSide = 1024;

const std::string& Dxt5File() {
  static const std::string file =
      testimage::DxtDdsFile(5, testimage::Pattern(kSide, kSide), kSide, kSide, 11);
  return file;
}

const std::string& RleTgaFile() {
  static const std::string file = [] {
    testimage::Tga tga;
    tga.runLength = true;
    tga.width = tga.height = kSide;
    tga.texels = testimage::Pattern(kSide, kSide);
    for (int y = 0; y < kSide / 2; ++y)
      for (int x = 0; x < kSide; ++x)
        tga.texels[size_t(y) * kSide + size_t(x)] = 0xFF000000u | uint32_t(x / 8 * 2654435761u + y);
    return testimage::TgaFile(tga);
  }();
  return file;
}

std::span<const uint8_t> Bytes(const std::string& file) {
  return {reinterpret_cast<const uint8_t*>(file.data()), file.size()};
}

uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Le32(const uint8_t* p) { return Le16(p) | Le16(p + 2) << 16; }

// DXT5 in a DDS: 128 bytes of header (height at 12, width at 16, level count
// at 28), then the levels from the largest down, each in 4 x 4 blocks of 16
// bytes (8 of alpha, 8 of colour). Texels come out blue, green, red, alpha.
void ReferenceDxt5(const std::string& file, std::vector<uint8_t>& out) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  const int height = int(Le32(bytes + 12)), width = int(Le32(bytes + 16));
  const int levels = int(Le32(bytes + 28));
  out.clear();
  const uint8_t* block = bytes + 128;
  for (int level = 0; level < levels; ++level) {
    const int w = std::max(1, width >> level), h = std::max(1, height >> level);
    const size_t base = out.size();
    out.resize(base + size_t(w) * size_t(h) * 4);
    for (int by = 0; by < (h + 3) / 4; ++by) {
      for (int bx = 0; bx < (w + 3) / 4; ++bx, block += 16) {
        const uint32_t a0 = block[0], a1 = block[1];
        const uint32_t c0 = Le16(block + 8), c1 = Le16(block + 10);
        for (int y = 0; y < 4; ++y) {
          for (int x = 0; x < 4; ++x) {
            const int px = bx * 4 + x, py = by * 4 + y;
            if (px >= w || py >= h) continue;
            const int i = y * 4 + x;
            // Alpha: a 3-bit index into 8 values between the end points.
            uint64_t alphaBits = 0;
            for (int k = 0; k < 6; ++k) alphaBits |= uint64_t(block[2 + k]) << (8 * k);
            const uint32_t ai = uint32_t(alphaBits >> (3 * i)) & 7;
            uint32_t alpha;
            if (ai == 0) {
              alpha = a0;
            } else if (ai == 1) {
              alpha = a1;
            } else if (a0 > a1) {
              alpha = ((8 - ai) * a0 + (ai - 1) * a1) / 7;
            } else if (ai < 6) {
              alpha = ((6 - ai) * a0 + (ai - 1) * a1) / 5;
            } else {
              alpha = ai == 6 ? 0 : 255;
            }
            // Colour: a 2-bit index into the end points and two thirds.
            const uint32_t ci = Le32(block + 12) >> (2 * i) & 3;
            uint8_t* texel = out.data() + base + (size_t(py) * size_t(w) + size_t(px)) * 4;
            for (int channel = 0; channel < 3; ++channel) {
              // Blue, green, red: 5, 6 and 5 bits at 0, 5 and 11.
              const int shift = channel == 0 ? 0 : channel == 1 ? 5 : 11;
              const uint32_t top = channel == 1 ? 63 : 31;
              const uint32_t e0 = ((c0 >> shift & top) * 255 + top / 2) / top;
              const uint32_t e1 = ((c1 >> shift & top) * 255 + top / 2) / top;
              const uint32_t values[4] = {e0, e1, (2 * e0 + e1) / 3, (e0 + 2 * e1) / 3};
              texel[channel] = uint8_t(values[ci]);
            }
            texel[3] = uint8_t(alpha);
          }
        }
      }
    }
  }
}

// A run-length true-colour TGA of 32 bits: an 18-byte header (sides at 12
// and 14, bit 5 of byte 17 set when the top row comes first), the image ID,
// then packets: a byte whose bit 7 says run (one texel, repeated) or raw
// (that many texels), and whose low 7 bits are the count less one.
void ReferenceRleTga(const std::string& file, std::vector<uint8_t>& out) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  const int width = int(Le16(bytes + 12)), height = int(Le16(bytes + 14));
  const bool topFirst = (bytes[17] & 0x20) != 0;
  const uint8_t* in = bytes + 18 + bytes[0];
  out.resize(size_t(width) * size_t(height) * 4);
  int x = 0, row = 0;
  while (row < height) {
    const uint8_t header = *in++;
    const int count = (header & 127) + 1;
    const bool run = (header & 128) != 0;
    for (int k = 0; k < count && row < height; ++k) {
      const int y = topFirst ? row : height - 1 - row;
      std::memcpy(out.data() + (size_t(y) * size_t(width) + size_t(x)) * 4, in, 4);
      if (!run) in += 4;
      if (++x == width) {
        x = 0;
        ++row;
      }
    }
    if (run) in += 4;
  }
}

using Reference = void (*)(const std::string&, std::vector<uint8_t>&);

void Decode(benchmark::State& state, const std::string& file, Reference reference) {
  image::Image out;
  std::vector<uint8_t> expected;
  reference(file, expected);
  if (image::Decode(Bytes(file), out) != image::Result::kOk || out.bytes != expected) {
    FailBenchmark(state, "the decoder and the reference disagree");
    return;
  }
  for (auto _ : state) {
    image::Decode(Bytes(file), out);
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.bytes.size()));
}

void DecodeReference(benchmark::State& state, const std::string& file, Reference reference) {
  std::vector<uint8_t> out;
  for (auto _ : state) {
    reference(file, out);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void DecodeDxt5Ours(benchmark::State& state) { Decode(state, Dxt5File(), ReferenceDxt5); }
void DecodeDxt5Baseline(benchmark::State& state) {
  DecodeReference(state, Dxt5File(), ReferenceDxt5);
}
void DecodeRleTgaOurs(benchmark::State& state) { Decode(state, RleTgaFile(), ReferenceRleTga); }
void DecodeRleTgaBaseline(benchmark::State& state) {
  DecodeReference(state, RleTgaFile(), ReferenceRleTga);
}

}  // namespace

BENCHMARK(DecodeDxt5Ours)->Name("DecodeDxt5/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeDxt5Baseline)->Name("DecodeDxt5/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeRleTgaOurs)->Name("DecodeRleTga/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeRleTgaBaseline)->Name("DecodeRleTga/baseline")->Unit(benchmark::kMicrosecond);

VEX_BENCH_MAIN();
