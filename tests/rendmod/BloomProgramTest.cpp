// The sample game's bloom programs (Data/shaders/bright.pso, gauss.vso and
// gauss.pso, with the HUD's vertex shader for the bright pass) through the
// OpenGL module on a virtual display: the bright pass keeps the texels whose
// luminance reaches the threshold, and the blur spreads a bright column by
// the weights of its registers along the axis its offsets name (and only
// that axis). The screen effects' programs below class 5 likewise: the
// accumulated blur's four taps and its centre, the demon effect's grey
// inverse and bump warp, and the world's weighted composition of up to
// four textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>

#include "render/materials/ScriptTokenizer.h"
#include "tests/rendmod/GlTestSupport.h"
#include "tools/scenes/SceneKit.h"

namespace {

constexpr int kSide = 64;  // texels; 10 pixels each across the picture

class BloomProgramTest : public GlDeviceTest {
 protected:
  // The programs of two sample files, or -1.
  void LoadPrograms(const char* vertexName, const char* pixelName) {
    const std::string vertexText = SampleShaderFile(vertexName);
    const std::string pixelText = SampleShaderFile(pixelName);
    ASSERT_FALSE(vertexText.empty()) << vertexName;
    ASSERT_FALSE(pixelText.empty()) << pixelName;
    // The screen quads' declaration in the materials ("def 3c2").
    const int declaration = ParseStreamFormat("3c2");
    vertex = device->LoadShader(kVertexShader, vertexText.data(), int(vertexText.size()),
                                &declaration, 1);
    pixel = device->LoadShader(kPixelShader, pixelText.data(), int(pixelText.size()), nullptr, 0);
    ASSERT_GT(vertex, 0) << vertexName;
    ASSERT_GT(pixel, 0) << pixelName;
  }
  void Register(bool pixelRegister, int index, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    if (pixelRegister)
      device->SetPixelShaderConstants(index, value, 1);
    else
      device->SetVertexShaderConstants(index, value, 1);
  }
  // The texture over the whole picture (coordinates 0 to 1), one frame.
  PngImage DrawOver(SceneKit& kit, const Texture& texture, const std::function<void()>& registers) {
    const SimpleVertex quad[4] = {{-1, 1, 0.1f, 0xFFFFFFFF, 0, 0},
                                  {1, 1, 0.1f, 0xFFFFFFFF, 1, 0},
                                  {-1, -1, 0.1f, 0xFFFFFFFF, 0, 1},
                                  {1, -1, 0.1f, 0xFFFFFFFF, 1, 1}};
    const int buffer = kit.MakeBuffer(quad, kFormatSimple, 4, int(sizeof(SimpleVertex)));
    EXPECT_TRUE(BeginProgramFrame(kit, *device, vertex, pixel, texture.handle));
    registers();
    device->SetStreams(&buffer, 1, -1, 0);
    device->Draw(kTriangleStrip, 0, 2, -1, -1, 0);
    kit.End();
    return Picture();
  }
  // The pixel at the centre of texel column x (row y).
  static int PixelOf(int texel, int size) { return texel * size / kSide + size / kSide / 2; }

  int vertex = -1;
  int pixel = -1;
};

TEST_F(BloomProgramTest, TheBrightPassKeepsWhatReachesTheThresholdAndBlacksTheRest) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  ASSERT_NO_FATAL_FAILURE(LoadPrograms("hud.vso", "bright.pso"));
  // Left half light grey (luminance about 0.75), right half dark (0.25).
  Texture* texture =
      kit.MakeTexture(kSide, kSide, [](int x, int) { return x < kSide / 2 ? 0xFFC0C0C0u : 0xFF404040u; });
  const PngImage picture =
      DrawOver(kit, *texture, [&] { Register(true, 0, 0.3f, 0.6f, 0.11f, 0.5f); });
  EXPECT_TRUE(Near(Rgb(picture, 160, 240), 0xC0C0C0)) << std::hex << Rgb(picture, 160, 240);
  EXPECT_EQ(Rgb(picture, 480, 240), 0u);
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
}

TEST_F(BloomProgramTest, TheBlurSpreadsAColumnByItsWeightsAlongItsAxisOnly) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  ASSERT_NO_FATAL_FAILURE(LoadPrograms("gauss.vso", "gauss.pso"));
  // One white column, texel 32.
  Texture* texture =
      kit.MakeTexture(kSide, kSide, [](int x, int) { return x == 32 ? 0xFFFFFFFFu : 0xFF000000u; });
  const float weights[7] = {0.4f, 0.2f, 0.1f, 0.08f, 0.06f, 0.04f, 0.02f};
  const float step = 1.0f / float(kSide);  // one texel a tap
  for (const int axis : {0, 1}) {
    SCOPED_TRACE(axis == 0 ? "across" : "down");
    const PngImage picture = DrawOver(kit, *texture, [&] {
      for (int i = 0; i < 7; ++i) Register(true, i, weights[i], weights[i], weights[i], 1.0f);
      for (int k = 0; k < 3; ++k) {
        const float near = float(k + 1) * step, far = float(k + 4) * step;
        Register(false, 20 + k, axis == 0 ? near : 0, axis == 1 ? near : 0, 0, 0);
        Register(true, 7 + k, axis == 0 ? far : 0, axis == 1 ? far : 0, 0, 0);
      }
    });
    const int y = PixelOf(20, 480);
    for (int d = 0; d <= 8; ++d) {
      // Across, the texels d away get weight d (none past six); down, the
      // column sums every weight and its neighbours get nothing.
      uint32_t expected = 0;
      if (axis == 0 && d <= 6) {
        const uint32_t grey = uint32_t(weights[d] * 255.0f + 0.5f);
        expected = grey << 16 | grey << 8 | grey;
      }
      if (axis == 1 && d == 0) expected = 0xFFFFFF;
      for (const int texel : {32 + d, 32 - d}) {
        const uint32_t got = Rgb(picture, PixelOf(texel, 640), y);
        EXPECT_TRUE(Near(got, expected, 3)) << "texel " << texel << ": " << std::hex << got;
      }
    }
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
}

TEST_F(BloomProgramTest, TheAccumulatedBlurWeighsItsFourTapsAndItsCentre) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  Texture* texture =
      kit.MakeTexture(kSide, kSide, [](int x, int) { return x == 32 ? 0xFFFFFFFFu : 0xFF000000u; });
  const float weights[5] = {0.4f, 0.3f, 0.2f, 0.15f, 0.1f};
  const float step = 1.0f / float(kSide);
  struct Case {
    const char* vertexName;
    const char* pixelName;
    int firstOffset;  // texels of register 20; 21 to 23 one more each
  };
  for (const Case& c : {Case{"gauss_accum.vso", "gauss_accum.pso", 1},
                        Case{"gauss_accum.vso", "gauss_accum.pso", -1},
                        Case{"hud.vso", "gauss_center.pso", 0}}) {
    SCOPED_TRACE(testing::Message() << c.pixelName << " from " << c.firstOffset);
    ASSERT_NO_FATAL_FAILURE(LoadPrograms(c.vertexName, c.pixelName));
    const PngImage picture = DrawOver(kit, *texture, [&] {
      for (int k = 0; k < 5; ++k) Register(true, k, weights[k], weights[k], weights[k], 1.0f);
      for (int j = 0; j < 4; ++j) Register(false, 20 + j, float(c.firstOffset + j) * step, 0, 0, 0);
    });
    const int y = PixelOf(20, 480);
    for (int texel = 26; texel <= 38; ++texel) {
      // The pixel whose tap j lands on the column takes that tap's weight;
      // the centre program keeps the column alone at weight 0.
      float weight = 0.0f;
      if (std::string(c.pixelName) == "gauss_center.pso") {
        if (texel == 32) weight = weights[0];
      } else {
        for (int j = 0; j < 4; ++j)
          if (texel + c.firstOffset + j == 32) weight += weights[j + 1];
      }
      const uint32_t grey = uint32_t(weight * 255.0f + 0.5f);
      const uint32_t got = Rgb(picture, PixelOf(texel, 640), y);
      EXPECT_TRUE(Near(got, grey << 16 | grey << 8 | grey, 3)) << "texel " << texel << ": " << std::hex
                                                               << got;
    }
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
}

TEST_F(BloomProgramTest, TheGreyInverseIsOneLessTheShiftLessTheScaledLuminance) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  ASSERT_NO_FATAL_FAILURE(LoadPrograms("hud.vso", "grayinv.pso"));
  // Left half light grey (luminance 0.75), right half dark (0.25).
  Texture* texture =
      kit.MakeTexture(kSide, kSide, [](int x, int) { return x < kSide / 2 ? 0xFFBFBFBFu : 0xFF404040u; });
  struct Case {
    float p1, p2;
  };
  for (const Case& c : {Case{1.0f, 0.0f}, Case{0.5f, 0.2f}, Case{2.0f, -0.6f}}) {
    SCOPED_TRACE(testing::Message() << "p1 " << c.p1 << ", p2 " << c.p2);
    // The demon effect's registers: k = p1 / 4, m = 1/4 - p2 / 4 - k.
    const float k = 0.25f * c.p1, m = 0.25f - 0.25f * c.p2 - k;
    const PngImage picture = DrawOver(kit, *texture, [&] {
      Register(true, 0, 0.3f, 0.59f, 0.11f, 0.0f);
      Register(true, 1, k, k, k, k);
      Register(true, 2, m, m, m, m);
    });
    for (const auto& [x, luminance] : {std::pair{160, 191.0f / 255.0f}, std::pair{480, 64.0f / 255.0f}}) {
      const float g = std::clamp(1.0f - c.p2 - c.p1 * luminance, 0.0f, 1.0f);
      const uint32_t grey = uint32_t(g * 255.0f + 0.5f);
      const uint32_t got = Rgb(picture, x, 240);
      EXPECT_TRUE(Near(got, grey << 16 | grey << 8 | grey, 3)) << "x " << x << ": " << std::hex << got;
    }
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
}

// The demon effect's warp: its picture (stage 0) times register 0 plus the
// picture of the frame before (stage 1) times register 1, read where the
// warp map (stage 2) moves it: the map's red moves along u, its green along
// v, 0.5 not at all, 1 a whole step on and 0 a whole step back, the step
// register 2's x and y. An edge of the frame before shows moved by the step.
TEST_F(BloomProgramTest, TheWarpMovesThePictureOfTheFrameBeforeByTheMapTimesTheStep) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  ASSERT_NO_FATAL_FAILURE(LoadPrograms("hud.vso", "embm.pso"));
  Texture* effect = kit.MakeTexture(kSide, kSide, [](int, int) { return 0xFF404040u; });
  // White before texel 32 and black from it, across or down.
  Texture* edges[2] = {
      kit.MakeTexture(kSide, kSide, [](int x, int) { return x < 32 ? 0xFFFFFFFFu : 0xFF000000u; }),
      kit.MakeTexture(kSide, kSide, [](int, int y) { return y < 32 ? 0xFFFFFFFFu : 0xFF000000u; })};
  struct Case {
    uint32_t map;  // the warp map's one colour
    int axis;      // 0 u, 1 v
    float step;    // texels
    int moved;     // texels the edge moves back (the picture is read that far on)
  };
  const Case cases[] = {
      {0xFFFF8080u, 0, 8.0f, 8},   // red 1: read 8 texels on along u
      {0xFF008080u, 0, 8.0f, -8},  // red 0: 8 back
      {0xFF80FF80u, 1, 4.0f, 4},   // green 1: along v
      {0xFFFF8080u, 0, 0.0f, 0},   // no step, no move
      {0xFF808080u, 0, 8.0f, 0},   // the map's middle: (almost) no move
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.map << std::dec << " axis " << c.axis
                                    << " step " << c.step);
    Texture* map = kit.MakeTexture(kSide, kSide, [&](int, int) { return c.map; });
    const float step = c.step / float(kSide);
    const PngImage picture = DrawOver(kit, *effect, [&] {
      kit.Stage(1, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, edges[c.axis]->handle);
      kit.Stage(2, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, map->handle);
      Register(true, 0, 0.5f, 0.5f, 0.5f, 0.5f);
      Register(true, 1, 0.5f, 0.5f, 0.5f, 0.5f);
      Register(true, 2, step, step, 0.0f, 0.0f);
    });
    // Two texels either side of where the edge lands: half the effect's
    // grey plus half the white, or the grey alone.
    const int edge = 32 - c.moved;
    for (const auto& [texel, lit] : {std::pair{edge - 2, true}, std::pair{edge + 1, false}}) {
      const int x = c.axis == 0 ? PixelOf(texel, 640) : 320;
      const int y = c.axis == 1 ? PixelOf(texel, 480) : 240;
      const uint32_t got = Rgb(picture, x, y);
      const uint32_t expected = lit ? 0xA0A0A0u : 0x202020u;
      EXPECT_TRUE(Near(got, expected, 3)) << "texel " << texel << ": " << std::hex << got;
    }
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
}

TEST_F(BloomProgramTest, CompositionAddsItsSourcesByTheirWeights) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  ASSERT_NO_FATAL_FAILURE(LoadPrograms("hud.vso", "compose.pso"));
  const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF808080u};
  Texture* sources[4];
  for (int i = 0; i < 4; ++i)
    sources[i] = kit.MakeTexture(kSide, kSide, [&](int, int) { return colours[i]; });
  struct Case {
    float weights[4];
    uint32_t expected;
  };
  const Case cases[] = {
      {{0.2f, 0.8f, 0.0f, 0.0f}, 0x33CC00},  // the ghost's blend of two
      {{1.0f, 0.0f, 0.0f, 0.0f}, 0xFF0000},  // a copy
      {{0.5f, 0.5f, 0.5f, 0.5f}, 0xBFBFBF},  // four halves, the grey's added
      {{1.0f, 1.0f, 0.0f, 1.0f}, 0xFFFF80},  // clamped at white
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.expected);
    const PngImage picture = DrawOver(kit, *sources[0], [&] {
      for (int i = 1; i < 4; ++i)
        kit.Stage(i, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, sources[i]->handle);
      for (int i = 0; i < 4; ++i) Register(true, i, c.weights[i], c.weights[i], c.weights[i], c.weights[i]);
    });
    const uint32_t got = Rgb(picture, 320, 240);
    EXPECT_TRUE(Near(got, c.expected, 3)) << std::hex << got;
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
}

}  // namespace
