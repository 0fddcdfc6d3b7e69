// The sample game's program of the combined point-light pass
// (Data/shaders/uber.vso and uber_lit.pso) through the OpenGL module on a
// virtual display: the registers the level mesh sets for up to four point
// lights, each light adding its colour by distance and angle, and a slot
// whose boolean register is off adding nothing whatever its registers hold.
#include <gtest/gtest.h>

#include <string>

#include "tests/rendmod/GlTestSupport.h"
#include "tools/scenes/SceneKit.h"
#include "world/level/WorldMesh.h"

namespace {

// An "ntu" vertex as the level mesh's buffer holds it.
struct NtuVertex {
  float position[3];
  float normal[3];
  float uv[2];
};

class LightProgramTest : public GlDeviceTest {
 protected:
  void Vertex(int first, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    device->SetVertexShaderConstants(first, value, 1);
  }
  void Pixel(int first, float x, float y, float z, float w) {
    const float value[4] = {x, y, z, w};
    device->SetPixelShaderConstants(first, value, 1);
  }
};

TEST_F(LightProgramTest, EachEnabledLightAddsItsColourAndADisabledSlotNothing) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  const int format = 0x233;  // the "ntu" declaration: position, normal, coordinates
  const std::string vertexText = SampleShaderFile("uber.vso");
  const std::string pixelText = SampleShaderFile("uber_lit.pso");
  ASSERT_FALSE(vertexText.empty());
  ASSERT_FALSE(pixelText.empty());
  const int vertex =
      device->LoadShader(kVertexShader, vertexText.data(), int(vertexText.size()), &format, 1);
  const int pixel = device->LoadShader(kPixelShader, pixelText.data(), int(pixelText.size()),
                                       nullptr, 0);
  ASSERT_GT(vertex, 0);
  ASSERT_GT(pixel, 0);

  // A square over the whole picture facing +z: with identity matrices its
  // points are both clip-space and world positions, so pixel (x, y) lies
  // at about (x / 320 - 1, 1 - y / 240, 0) in the world.
  NtuVertex quad[6] = {};
  const float corners[6][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}, {1, -1}, {-1, 1}};
  for (int i = 0; i < 6; ++i) quad[i] = {{corners[i][0], corners[i][1], 0}, {0, 0, 1}, {0, 0}};
  const int buffer = kit.MakeBuffer(quad, WorldMesh::kFormatNtu, 6, int(sizeof(NtuVertex)));
  Texture* white = kit.MakeTexture(1, 1, [](int, int) { return 0xFFFFFFFFu; });

  PngImage pictures[2];
  for (int frame = 0; frame < 2; ++frame) {
    ASSERT_TRUE(BeginProgramFrame(kit, *device, vertex, pixel, white->handle));
    IdentityRegisters(*device, 4);
    // Red on the left, green on the right, blue in the middle, each 0.3
    // in front of the square with a range of 1; the fourth slot holds a
    // white light over everything. Only the blue slot's value changes
    // between the frames.
    Vertex(41, -0.6f, 0.0f, 0.3f, 1.0f);
    Vertex(42, 0.6f, 0.0f, 0.3f, 1.0f);
    Vertex(43, 0.0f, 0.0f, 0.3f, 1.0f);
    Vertex(44, 0.0f, 0.0f, 0.1f, 1.0f);
    for (int i = 0; i < 4; ++i) Pixel(i, 0, 0, 0, 1.0f);
    Pixel(4, 1, 0, 0, 20);
    Pixel(5, 0, 1, 0, 20);
    Pixel(6, 0, 0, 1, 20);
    Pixel(7, 1, 1, 1, 20);
    const int enabled[4] = {1, 1, frame, 0};
    device->SetShaderBoolConstants(8, enabled, 4);
    device->SetStreams(&buffer, 1, -1, 0);
    device->Draw(kTriangleList, 0, 2, -1, -1, 0);
    kit.End();
    pictures[frame] = Picture();
  }
  EXPECT_EQ(record->frame.skippedDraws, 0);
  for (const std::string& message : record->messages) ADD_FAILURE() << message;

  // Right under a light (0.3 away, facing it) 0.7 of its colour; 0.67
  // away, at 0.45 of the angle, about 0.15. Blue only while its slot is on.
  struct Expected {
    int x;
    uint32_t off, on;
  };
  for (const Expected& e : {Expected{128, 0xB20000, 0xB20026}, Expected{320, 0x262600, 0x2626B2},
                            Expected{512, 0x00B200, 0x00B226}}) {
    EXPECT_TRUE(Near(Rgb(pictures[0], e.x, 240), e.off, 6))
        << e.x << ": " << std::hex << Rgb(pictures[0], e.x, 240);
    EXPECT_TRUE(Near(Rgb(pictures[1], e.x, 240), e.on, 6))
        << e.x << ": " << std::hex << Rgb(pictures[1], e.x, 240);
  }
  // Out of every light's reach (the white slot is off in both).
  EXPECT_EQ(Rgb(pictures[0], 5, 5), 0u);
  EXPECT_EQ(Rgb(pictures[1], 5, 5), 0u);
}

}  // namespace
