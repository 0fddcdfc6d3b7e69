// The image decoder against copying the bytes it produces:
//   DecodeDxt5/ours       a 1024 x 1024 DXT5 DDS with its 11 mip levels
//                         decoded to 32-bit texels;
//   DecodeDxt5/baseline   memcpy of as many bytes as that decode writes;
//   DecodeRleTga/ours     a 1024 x 1024 32-bit run-length TGA, bottom row
//                         first: half of it runs of 8 equal texels, half
//                         texels that never repeat (raw packets);
//   DecodeRleTga/baseline memcpy of its 4 MiB of texels.
// Both report the decoded bytes per second; the output image is reused
// between iterations as a device reusing its upload buffer would.
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "render/image/Image.h"
#include "tests/support/ImageFiles.h"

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

void Decode(benchmark::State& state, const std::string& file) {
  image::Image out;
  if (image::Decode(Bytes(file), out) != image::Result::kOk) {
    state.SkipWithError("the benchmark's image does not decode");
    return;
  }
  for (auto _ : state) {
    image::Decode(Bytes(file), out);
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.bytes.size()));
}

void Copy(benchmark::State& state, const std::string& file) {
  image::Image decoded;
  image::Decode(Bytes(file), decoded);
  const std::vector<uint8_t> source = decoded.bytes;
  std::vector<uint8_t> target(source.size());
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}

void DecodeDxt5Ours(benchmark::State& state) { Decode(state, Dxt5File()); }
void DecodeDxt5Baseline(benchmark::State& state) { Copy(state, Dxt5File()); }
void DecodeRleTgaOurs(benchmark::State& state) { Decode(state, RleTgaFile()); }
void DecodeRleTgaBaseline(benchmark::State& state) { Copy(state, RleTgaFile()); }

}  // namespace

BENCHMARK(DecodeDxt5Ours)->Name("DecodeDxt5/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeDxt5Baseline)->Name("DecodeDxt5/baseline")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeRleTgaOurs)->Name("DecodeRleTga/ours")->Unit(benchmark::kMicrosecond);
BENCHMARK(DecodeRleTgaBaseline)->Name("DecodeRleTga/baseline")->Unit(benchmark::kMicrosecond);

VEX_BENCH_MAIN();
