// The sample game's skinning programs (Data/shaders/palskin*.vso and
// skinned.vso with their pixel shaders) through the OpenGL module on a
// virtual display: each compiles with the streams the skinned materials
// declare, and palskin.vso moves a vertex by the palette entries its
// weights stream names. The weights stream's palette indices are packed as
// a colour, which the module reads blue first: the program must take the
// bytes in their stored order, or a vertex would follow another entry.
#include <gtest/gtest.h>

#include <string>

#include "core/math/VertexTypes.h"
#include "tests/rendmod/GlTestSupport.h"
#include "tools/scenes/SceneKit.h"

namespace {

constexpr int kFormatNtu = 0x233;
constexpr int kFormatWeights = 0x53;  // three floats, four packed bytes

struct SkinVertex {
  float position[3];
  float normal[3];
  float uv[2];
};

class SkinProgramTest : public GlDeviceTest {
 protected:
  int LoadVertex(const std::string& name, bool palette) {
    const std::string text = SampleShaderFile(name);
    const int formats[2] = {kFormatNtu, kFormatWeights};
    return device->LoadShader(kVertexShader, text.data(), int(text.size()), formats,
                              palette ? 2 : 1);
  }
  int LoadPixel(const std::string& name) {
    const std::string text = SampleShaderFile(name);
    return device->LoadShader(kPixelShader, text.data(), int(text.size()), nullptr, 0);
  }
  // Palette entry i (registers 27 + 3i): the first three columns of a
  // translation by (x, y, 0) as rows.
  void Entry(int i, float x, float y) {
    const float rows[12] = {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, 0};
    device->SetVertexShaderConstants(27 + 3 * i, rows, 3);
  }
  void Register(int first, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    device->SetVertexShaderConstants(first, value, 1);
  }
};

TEST_F(SkinProgramTest, EveryProgramCompilesWithItsStreams) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  for (const char* name : {"palskin.vso", "palskinflat.vso", "palskinpp.vso"})
    EXPECT_GT(LoadVertex(name, true), 0) << name;
  EXPECT_GT(LoadVertex("skinned.vso", false), 0);
  for (const char* name : {"palskin_lit.pso", "palskin_water.pso", "skinned_lit.pso", "color.pso"})
    EXPECT_GT(LoadPixel(name), 0) << name;
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
}

// A square over the middle of the picture whose vertices follow palette
// entry 2 alone, or half entry 1 and half entry 3. Entries 0 and 1 throw
// what follows them off the picture; entry 2 leaves it, entry 3 moves it
// up by twice the distance entry 1 moves it down. A program that read the
// indices in the module's order (2, 0, 0, 0 taken as 0, 0, 2, 0) would
// follow entry 0.
TEST_F(SkinProgramTest, VerticesFollowThePaletteEntriesTheirWeightsName) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  const int vertex = LoadVertex("palskin.vso", true);
  const int pixel = LoadPixel("ntu_lit.pso");
  ASSERT_GT(vertex, 0);
  ASSERT_GT(pixel, 0);

  SkinVertex quad[6] = {};
  const float corners[6][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, -0.5f},
                               {0.5f, 0.5f},   {0.5f, -0.5f}, {-0.5f, 0.5f}};
  for (int i = 0; i < 6; ++i) quad[i] = {{corners[i][0], corners[i][1], 0.5f}, {0, 0, 1}, {0, 0}};
  const int positions = kit.MakeBuffer(quad, kFormatNtu, 6, int(sizeof(SkinVertex)));
  VertexWeights alone[6], shared[6];
  for (int i = 0; i < 6; ++i) {
    alone[i] = VertexWeights(1, 0, 0, 2, 0, 0, 0);
    shared[i] = VertexWeights(0.5f, 0.5f, 0, 1, 3, 0, 0);
  }
  const int weights[2] = {kit.MakeBuffer(alone, 0, 6, int(sizeof(VertexWeights))),
                          kit.MakeBuffer(shared, 0, 6, int(sizeof(VertexWeights)))};
  Texture* white = kit.MakeTexture(1, 1, [](int, int) { return 0xFFFFFFFFu; });

  PngImage pictures[2];
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(BeginProgramFrame(kit, *device, vertex, pixel, white->handle));
    Register(11, 1, 1, 1, 1);  // ambient white, no light
    for (int light = 0; light < 4; ++light) Register(12 + 3 * light, 0, 0, 0, 0);
    Entry(0, 5, 5);
    Entry(1, 0, -0.5f);
    Entry(2, 0, 0);
    Entry(3, 0, 1.0f);
    const int streams[2] = {positions, weights[frame]};
    device->SetStreams(streams, 2, -1, 0);
    device->Draw(kTriangleList, 0, 2, -1, -1, 0);
    kit.End();
    pictures[frame] = Picture();
  }
  EXPECT_EQ(record->frame.skippedDraws, 0);
  for (const std::string& message : record->messages) ADD_FAILURE() << message;

  // Entry 2: the square where it was, over the picture's middle half.
  EXPECT_EQ(Rgb(pictures[0], 320, 240), 0xFFFFFFu);
  EXPECT_EQ(Rgb(pictures[0], 200, 150), 0xFFFFFFu);
  EXPECT_EQ(Rgb(pictures[0], 100, 240), 0u);
  // Half of entry 1 and half of entry 3: a quarter of the picture up.
  EXPECT_EQ(Rgb(pictures[1], 320, 100), 0xFFFFFFu);
  EXPECT_EQ(Rgb(pictures[1], 320, 400), 0u);
}

}  // namespace
