// The render scenes through the OpenGL module, on Xvfb with Mesa's software
// rasterizer, against their golden images.
//
// The golden images in tests/rendmod/golden/ were rendered once by this
// module, looked at as PNG pictures, and checked in. They catch any later
// change of what a scene draws. A picture matches when almost every pixel
// (all but 0.5 %) is within a small tolerance per channel: enough for edges
// that rasterize a little differently across Mesa versions, not enough to
// hide a wrong colour, a flip or a missing shape. What the scenes must show
// for sure is pinned independently by the probes of GlDeviceTest.cpp.
//
// VEX_WRITE_GOLDENS=1 writes the pictures into the source tree instead (do
// it only after looking at every changed picture); a failing comparison
// leaves the picture it got beside the test program.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "tests/rendmod/GlTestSupport.h"
#include "tools/scenes/RenderScenes.h"

namespace {

constexpr int kTolerance = 6;
constexpr double kAllowedOff = 0.005;

std::string GoldenPath(const std::string& name) {
  return std::string(VEX_SOURCE_DIR) + "/tests/rendmod/golden/" + name + ".png";
}

class GoldenSceneTest : public GlDeviceTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(GoldenSceneTest, MatchesItsGoldenImage) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  const RenderScene* scene = FindRenderScene(GetParam().c_str());
  ASSERT_NE(scene, nullptr);
  scene->draw(*device);
  EXPECT_EQ(record->frame.skippedDraws, 0) << "some draws were refused";
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
  const PngImage picture = Picture();
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 480);

  if (std::getenv("VEX_WRITE_GOLDENS")) {
    std::ofstream(GoldenPath(scene->name), std::ios::binary) << PngImage::Encode(picture);
    GTEST_SKIP() << "wrote " << GoldenPath(scene->name);
  }
  PngImage golden;
  ASSERT_TRUE(PngImage::Decode(TempFolder::Read(GoldenPath(scene->name)), golden))
      << "no golden image " << GoldenPath(scene->name);
  ASSERT_EQ(golden.width, picture.width);
  ASSERT_EQ(golden.height, picture.height);
  int off = 0, firstX = -1, firstY = -1;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      if (!Near(Rgb(picture, x, y), Rgb(golden, x, y), kTolerance) && off++ == 0)
        firstX = x, firstY = y;
  const int allowed = int(kAllowedOff * picture.width * picture.height);
  if (off > allowed) {
    const std::string got = std::string(scene->name) + ".got.png";
    std::ofstream(got, std::ios::binary) << PngImage::Encode(picture);
    ADD_FAILURE() << scene->name << " (" << scene->what << "): " << off
                  << " pixels differ from the golden image, first at (" << firstX << ", " << firstY
                  << "): got " << std::hex << Rgb(picture, firstX, firstY) << ", golden "
                  << Rgb(golden, firstX, firstY) << "; the picture is " << got;
  }
}

std::vector<std::string> SceneNames() {
  int count = 0;
  const RenderScene* scenes = RenderScenes(&count);
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(scenes[i].name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenSceneTest, ::testing::ValuesIn(SceneNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           return info.param;
                         });

}  // namespace
