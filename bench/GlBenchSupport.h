#pragma once
// What the OpenGL benchmarks share: a window for one side of a benchmark,
// the sample textures read as the baselines read them, and the comparison
// of both sides' pictures.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sdl/SdlVideo.h"

// A shown window, closed with it; window is null without a display.
struct BenchWindow {
  BenchWindow(const char* title, int width, int height) {
    window = sdlvideo::CreateWindow(title, 0, 0, width, height, true, &id);
    if (window) sdlvideo::ShowWindow(window);
  }
  ~BenchWindow() {
    if (window) sdlvideo::DestroyWindow(window);
  }
  BenchWindow(const BenchWindow&) = delete;
  BenchWindow& operator=(const BenchWindow&) = delete;
  sdlvideo::NativeWindow* window = nullptr;
  uint32_t id = 0;
};

// A 24- or 32-bit uncompressed TGA as 0xAARRGGBB texels, top row first.
inline bool ReadTga(const std::string& path, int& width, int& height,
                    std::vector<uint32_t>& texels) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 18 || bytes[2] != 2) return false;
  const auto byte = [&](size_t i) { return uint32_t(uint8_t(bytes[i])); };
  width = int(byte(12) | byte(13) << 8);
  height = int(byte(14) | byte(15) << 8);
  const int bits = int(byte(16));
  const bool topFirst = (byte(17) & 0x20) != 0;
  const size_t step = size_t(bits / 8), start = 18 + byte(0);
  if ((bits != 24 && bits != 32) || bytes.size() < start + step * size_t(width * height))
    return false;
  texels.assign(size_t(width * height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const size_t at = start + step * size_t((topFirst ? y : height - 1 - y) * width + x);
      const uint32_t alpha = bits == 32 ? byte(at + 3) : 0xFF;
      texels[size_t(y * width + x)] = alpha << 24 | byte(at + 2) << 16 | byte(at + 1) << 8 | byte(at);
    }
  return true;
}

// Whether two RGB pictures (width x height, 3 bytes a pixel) are the same:
// a pixel may differ by levelsAllowed in each channel (the module's shaders
// are not the baseline's texts), and at most pixelsAllowed of the pixels by
// more. Prints the verdict under name; VEX_BENCH_DUMP=<dir> writes both as
// <name>-ours.ppm and <name>-theirs.ppm.
inline bool SamePixels(const char* name, int width, int height, const std::vector<uint8_t>& ours,
                       const std::vector<uint8_t>& theirs, int levelsAllowed,
                       double pixelsAllowed) {
  if (const char* dump = std::getenv("VEX_BENCH_DUMP")) {
    for (auto [side, rgb] : {std::pair{"ours", &ours}, std::pair{"theirs", &theirs}}) {
      std::ofstream out(std::string(dump) + "/" + name + "-" + side + ".ppm", std::ios::binary);
      out << "P6 " << width << " " << height << " 255\n";
      out.write(reinterpret_cast<const char*>(rgb->data()), std::streamsize(rgb->size()));
    }
  }
  if (ours.empty() || ours.size() != theirs.size() || ours.size() != size_t(width) * height * 3) {
    std::printf("%s: the pictures differ in size\n", name);
    return false;
  }
  int largest = 0;
  size_t beyond = 0;
  for (size_t i = 0; i < ours.size(); i += 3) {
    int pixel = 0;
    for (size_t k = 0; k < 3; ++k) pixel = std::max(pixel, std::abs(ours[i + k] - theirs[i + k]));
    largest = std::max(largest, pixel);
    if (pixel > levelsAllowed) ++beyond;
  }
  const bool same = double(beyond) <= pixelsAllowed * width * height;
  std::printf("%s: same picture on both sides: %s (largest difference %d levels, %zu pixels "
              "beyond %d)\n",
              name, same ? "yes" : "NO", largest, beyond, levelsAllowed);
  return same;
}
