// The sample game's textures the texture tool writes at build time
// (data/textures.txt): the ones the engine asks for by name are there, in
// the form their users read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// An uncompressed 24-bit TGA's size and texels (blue, green, red; bottom
// row first), or false.
bool ReadTga(const std::string& path, int& width, int& height, std::string& texels) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 18 || bytes[2] != 2 || bytes[16] != 24) return false;
  width = uint8_t(bytes[12]) | uint8_t(bytes[13]) << 8;
  height = uint8_t(bytes[14]) | uint8_t(bytes[15]) << 8;
  texels = bytes.substr(18 + uint8_t(bytes[0]));
  return texels.size() == size_t(width) * size_t(height) * 3;
}

// The demon effect's bump-warp map: red and green (the offsets along u
// and v) swing both ways around the middle, so the warp pushes the picture
// every way and, on the whole, nowhere; blue stays full.
TEST(SampleTextures, TheWarpMapOffsetsEitherWayAroundTheMiddle) {
  int width = 0, height = 0;
  std::string texels;
  ASSERT_TRUE(ReadTga(VEX_BIN_DIR "/../Data/textures/special/warp_dudv.tga", width, height,
                      texels))
      << "written by the build from data/textures.txt";
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 64);
  for (int channel : {1, 2}) {
    SCOPED_TRACE(channel == 2 ? "red" : "green");
    int low = 255, high = 0;
    long sum = 0;
    for (size_t i = 0; i < texels.size(); i += 3) {
      const int value = uint8_t(texels[i + size_t(channel)]);
      low = std::min(low, value);
      high = std::max(high, value);
      sum += value;
    }
    EXPECT_LT(low, 128 - 40);
    EXPECT_GT(high, 128 + 40);
    EXPECT_NEAR(double(sum) / double(texels.size() / 3), 128.0, 4.0);
  }
  for (size_t i = 0; i < texels.size(); i += 3) ASSERT_EQ(uint8_t(texels[i]), 255) << i / 3;
}

}  // namespace
