// The OpenGL module's compiled-shader path on a virtual display: shader
// containers compiled with the device's start and end, stream declarations
// fed to attributes, constants uploaded as changed ranges, the halves of
// compiled and fixed-function programs mixed, and a material pass applied
// again reaching nothing of the driver.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "render/materials/MaterialSystem.h"
#include "tests/rendmod/GlTestSupport.h"
#include "tools/scenes/SceneKit.h"

namespace {

constexpr uint32_t kShaderBackground = 0xFF000000;

// A vertex shader that passes clip-space positions (the kit's screen quads)
// through, and colours them from vertex register 5.
const char kPassThrough[] =
    "vexshader vertex\n"
    "void main() {\n"
    "  vPosition = vec4(v0.xyz, 1.0);\n"
    "  vDiffuse = vc[5];\n"
    "  vTex0 = vec4(v2.xy, 0.0, 1.0);\n"
    "  vTex1 = vec4(v2.yx, 0.0, 1.0);\n"
    "}\n";

class GlShaderTest : public GlDeviceTest {
 protected:
  int Load(int kind, const std::string& text, int format = 0x253) {
    return device->LoadShader(kind, text.data(), int(text.size()), &format,
                              kind == kVertexShader ? 1 : 0);
  }
  void Registers(int first, float r, float g, float b, float a, bool pixel = false) {
    const float value[4] = {r, g, b, a};
    if (pixel)
      device->SetPixelShaderConstants(first, value, 1);
    else
      device->SetVertexShaderConstants(first, value, 1);
  }
  // The kit's 2D states with the compiled shaders in place of its own.
  void Use(SceneKit& kit, int vertex, int pixel, uint8_t blend = kBlendNone) {
    kit.States2D(blend);
    device->SetShader(vertex, kVertexShader);
    device->SetShader(pixel, kPixelShader);
  }
  // A screen quad through the kit's ring with the shaders set now (the
  // kit's Quad would set its own vertex shader).
  void Quad(SceneKit& kit, float x, float y, float w, float h, uint32_t color = 0xFFFFFFFF) {
    const int first = kit.QuadVertices(x, y, w, h, color);
    device->Draw(kTriangleList, first, 2, -1, -1, 0);
  }
};

TEST_F(GlShaderTest, CompiledShadersDrawWithTheDevicesStartAndEnd) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  const int vertex = Load(kVertexShader, kPassThrough);
  const int tinted =
      Load(kPixelShader, "vexshader pixel\nvoid main() { oColor = vDiffuse * pc[0]; }\n");
  const int depth = Load(kVertexShader,
                         "vexshader vertex\n"
                         "void main() { vPosition = vec4(v0.xy * 2.0, vc[6].x * 2.0, 2.0); "
                         "vDiffuse = vc[5]; }\n");
  ASSERT_GT(vertex, 0);
  ASSERT_GT(tinted, 0);
  ASSERT_GT(depth, 0);
  ASSERT_TRUE(kit.Begin(kShaderBackground));
  Use(kit, vertex, tinted);
  Registers(5, 1, 1, 0, 1);
  Registers(0, 1, 0.5f, 1, 1, true);
  Quad(kit, 10, 20, 30, 40);  // pixels 10..39, 20..59, as the fixed-function path
  Registers(0, 1, 1, 1, 1, true);
  // Depth from 0 (near) to w (far) after the remap, and the alpha test of
  // the state block after the pixel shader.
  RenderStateBlock states;
  states.cull = kCullNone;
  device->SetRenderStates(&states);
  device->SetShader(depth, kVertexShader);
  Registers(6, 0.8f, 0, 0, 0);
  Registers(5, 0, 0, 1, 1);
  Quad(kit, 100, 100, 100, 100);  // far, blue
  Registers(6, 0.2f, 0, 0, 0);
  Registers(5, 0, 1, 0, 1);
  Quad(kit, 150, 150, 100, 100);  // near, green
  Registers(6, 0.5f, 0, 0, 0);
  Registers(5, 1, 0, 0, 1);
  Quad(kit, 125, 125, 100, 100);  // between: red, behind the green
  states.testFlags |= kStateAlphaTest;
  states.alphaFunc = kCompareGreater;
  states.alphaRef = 128;
  device->SetRenderStates(&states);
  Registers(6, 0.1f, 0, 0, 0);
  Registers(5, 1, 1, 1, 0.25f);
  Quad(kit, 300, 300, 50, 50);  // discarded
  Registers(5, 1, 1, 1, 0.75f);
  Quad(kit, 400, 300, 50, 50);  // kept
  kit.End();
  EXPECT_EQ(record->frame.skippedDraws, 0);
  for (const std::string& message : record->messages) ADD_FAILURE() << message;

  const PngImage picture = Picture();
  EXPECT_TRUE(Near(Rgb(picture, 10, 20), 0xFF8000)) << std::hex << Rgb(picture, 10, 20);
  EXPECT_TRUE(Near(Rgb(picture, 39, 59), 0xFF8000));
  EXPECT_EQ(Rgb(picture, 9, 20), 0u);
  EXPECT_EQ(Rgb(picture, 40, 59), 0u);
  EXPECT_EQ(Rgb(picture, 39, 60), 0u) << "top row first, centres on whole pixels";
  EXPECT_EQ(Rgb(picture, 110, 110), 0x0000FFu) << "the far quad alone";
  EXPECT_EQ(Rgb(picture, 140, 140), 0xFF0000u) << "red in front of blue";
  EXPECT_EQ(Rgb(picture, 170, 170), 0x00FF00u) << "green in front of red";
  EXPECT_EQ(Rgb(picture, 320, 320), 0u) << "alpha 64 is not greater than 128";
  EXPECT_EQ(Rgb(picture, 420, 320), 0xFFFFFFu);
}

TEST_F(GlShaderTest, FogFollowsThePixelShaderFromTheVertexShaderOrTheDepth) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  const int vertex = Load(kVertexShader,
                          "vexshader vertex\n"
                          "void main() { vPosition = vec4(v0.xyz * vc[6].x, vc[6].x); "
                          "vDiffuse = vec4(1.0); vFog = vc[7].x; }\n");
  const int white = Load(kPixelShader, "vexshader pixel\nvoid main() { oColor = vDiffuse; }\n");
  ASSERT_GT(vertex, 0);
  ASSERT_GT(white, 0);
  ASSERT_TRUE(kit.Begin(kShaderBackground));
  Use(kit, vertex, white);
  FogSettings fog;
  fog.color = 0xFF0000FF;
  fog.mode = kFogByShader;
  device->SetFog(fog);
  device->EnableFog(true);
  Registers(6, 1, 0, 0, 0);
  Registers(7, 0.0f, 0, 0, 0);
  Quad(kit, 0, 0, 100, 100);  // all fog, from the vertex shader
  Registers(7, 0.5f, 0, 0, 0);
  Quad(kit, 100, 0, 100, 100);  // half
  // Linear fog the device computes from the depth (w): 10 lies halfway
  // between 0 and 20.
  fog.mode = kFogLinear;
  fog.start = 0.0f;
  fog.end = 20.0f;
  device->SetFog(fog);
  Registers(6, 10, 0, 0, 0);
  Quad(kit, 200, 0, 100, 100);
  device->EnableFog(false);
  Quad(kit, 300, 0, 100, 100);
  kit.End();
  const PngImage picture = Picture();
  EXPECT_TRUE(Near(Rgb(picture, 50, 50), 0x0000FF)) << std::hex << Rgb(picture, 50, 50);
  EXPECT_TRUE(Near(Rgb(picture, 150, 50), 0x8080FF)) << std::hex << Rgb(picture, 150, 50);
  EXPECT_TRUE(Near(Rgb(picture, 250, 50), 0x8080FF)) << std::hex << Rgb(picture, 250, 50);
  EXPECT_EQ(Rgb(picture, 350, 50), 0xFFFFFFu);
}

// The alpha test and the fog are compiled into a pixel shader's end only for
// the draws that need them: one shader drawn with each of the four ends in
// turn, twice over, tests and fogs exactly where its draw asked for it, and
// the second round makes no program the first did not.
TEST_F(GlShaderTest, EachDrawGetsTheAlphaTestAndFogItAsksForAndNoOther) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  const int vertex = Load(kVertexShader,
                          "vexshader vertex\n"
                          "void main() { vPosition = vec4(v0.xyz, 1.0); vDiffuse = vc[5]; "
                          "vFog = 0.5; }\n");
  const int pixel = Load(kPixelShader, "vexshader pixel\nvoid main() { oColor = vDiffuse; }\n");
  ASSERT_GT(vertex, 0);
  ASSERT_GT(pixel, 0);
  FogSettings fog;
  fog.color = 0xFF0000FF;
  fog.mode = kFogByShader;
  device->SetFog(fog);
  struct Case {
    bool test, fog;
    uint32_t kept, dropped;  // the quad of alpha 0.75, the one of 0.25
  };
  const Case cases[] = {
      {false, false, 0xFFFFFF, 0xFFFFFF},
      {true, false, 0xFFFFFF, 0},
      {false, true, 0x8080FF, 0x8080FF},
      {true, true, 0x8080FF, 0},
  };
  int builtAfterFirstRound = 0;
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(kit.Begin(kShaderBackground));
    Use(kit, vertex, pixel);
    for (size_t i = 0; i < std::size(cases); ++i) {
      RenderStateBlock states;
      states.cull = kCullNone;
      if (cases[i].test) {
        states.testFlags |= kStateAlphaTest;
        states.alphaFunc = kCompareGreater;
        states.alphaRef = 128;
      }
      device->SetRenderStates(&states);
      device->EnableFog(cases[i].fog);
      const float x = 100.0f * float(i);
      Registers(5, 1, 1, 1, 0.75f);
      Quad(kit, x, 0, 50, 50);
      Registers(5, 1, 1, 1, 0.25f);
      Quad(kit, x, 100, 50, 50);
    }
    device->EnableFog(false);
    kit.End();
    EXPECT_EQ(record->frame.skippedDraws, 0);
    const PngImage picture = Picture();
    for (size_t i = 0; i < std::size(cases); ++i) {
      const int x = 100 * int(i) + 25;
      EXPECT_TRUE(Near(Rgb(picture, x, 25), cases[i].kept))
          << "round " << round << " case " << i << ": " << std::hex << Rgb(picture, x, 25);
      EXPECT_TRUE(Near(Rgb(picture, x, 125), cases[i].dropped))
          << "round " << round << " case " << i << ": " << std::hex << Rgb(picture, x, 125);
    }
    if (round == 0) builtAfterFirstRound = record->programsBuilt;
  }
  EXPECT_EQ(record->programsBuilt, builtAfterFirstRound) << "each end is compiled once";
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
}

TEST_F(GlShaderTest, DeclarationsFeedTheirStreamsAndHalvesMixWithTheStages) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  // Two streams: positions (three floats) and a packed colour with four
  // normalised unsigned bytes.
  const int formats[2] = {0x3, 0xD5};
  const std::string twoStreams =
      "vexshader vertex\n"
      "void main() { vPosition = vec4(v0.xyz, 1.0); vDiffuse = v1 * v2; }\n";
  const int vertex =
      device->LoadShader(kVertexShader, twoStreams.data(), int(twoStreams.size()), formats, 2);
  ASSERT_GT(vertex, 0);
  const float positions[6][3] = {
      {kit.ScreenX(0), kit.ScreenY(100), 0},   {kit.ScreenX(0), kit.ScreenY(0), 0},
      {kit.ScreenX(100), kit.ScreenY(100), 0}, {kit.ScreenX(100), kit.ScreenY(0), 0},
      {kit.ScreenX(100), kit.ScreenY(100), 0}, {kit.ScreenX(0), kit.ScreenY(0), 0}};
  struct Colors {
    uint32_t packed;  // blue, green, red, alpha in memory
    uint8_t bytes[4];
  };
  Colors colors[6];
  for (Colors& c : colors) c = {0xFFFF0080u, {255, 255, 255, 255}};
  colors[0].bytes[0] = 0;  // a corner without red
  const int streams[2] = {kit.MakeBuffer(positions, 0x2, 6, 12),
                          kit.MakeBuffer(colors, 0x106, 6, 8)};
  // The fixed-function stages after a compiled vertex shader read the
  // output of their coordinate set; the fixed-function vertex half before a
  // compiled pixel shader feeds every output.
  const int textured = Load(kVertexShader, kPassThrough);
  const int sampled = Load(kPixelShader,
                           "vexshader pixel\nuniform sampler2D s0;\n"
                           "void main() { oColor = texture(s0, vTex0.xy); }\n");
  ASSERT_GT(textured, 0);
  ASSERT_GT(sampled, 0);
  Texture* halves = kit.MakeTexture(2, 2, [](int x, int y) {
    return x == 0 ? (y == 0 ? 0xFFFF0000u : 0xFF00FF00u) : (y == 0 ? 0xFF0000FFu : 0xFFFFFFFFu);
  });

  ASSERT_TRUE(kit.Begin(kShaderBackground));
  Use(kit, vertex, -1);
  device->SetUntexturedStages();
  kit.Stage(0, kStageOpSelectDiffuse, 0, kStageOpSelectDiffuse, 0);
  device->SetStreams(streams, 2, -1, 0);
  device->Draw(kTriangleList, 0, 2, -1, -1, 0);

  Use(kit, textured, -1);
  Registers(5, 1, 1, 1, 1);
  kit.Stage(0, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, halves->handle, kFilterPoint);
  TextureStage stage;
  InitTextureStage(stage, 0, halves->handle);
  stage.colorOp = stage.alphaOp = kStageOpSelectTexture;
  stage.filter = kFilterPoint;
  stage.address = kAddressClamp;
  stage.coordinates = 1;  // vTex1: u and v swapped
  device->SetTextureStages(&stage, 1);
  kit.DisableStage(1);
  Quad(kit, 200, 0, 100, 100);

  Use(kit, kit.shaderSimple, sampled);
  kit.Stage(0, kStageOpSelectTexture, 0, kStageOpSelectTexture, 0, halves->handle, kFilterPoint);
  Quad(kit, 400, 0, 100, 100);
  kit.End();
  EXPECT_EQ(record->frame.skippedDraws, 0);
  for (const std::string& message : record->messages) ADD_FAILURE() << message;

  const PngImage picture = Picture();
  EXPECT_TRUE(Near(Rgb(picture, 90, 10), 0xFF0080)) << std::hex << Rgb(picture, 90, 10);
  EXPECT_LT(Rgb(picture, 3, 96) >> 16, 0x30u) << "the corner's bytes reach it";
  EXPECT_EQ(Rgb(picture, 290, 10), 0x00FF00u) << "texel (0, 1): the swapped coordinates";
  EXPECT_EQ(Rgb(picture, 210, 90), 0x0000FFu);
  EXPECT_EQ(Rgb(picture, 490, 10), 0x0000FFu) << "texel (1, 0) through the compiled pixel shader";
  EXPECT_EQ(Rgb(picture, 410, 90), 0x00FF00u);
}

TEST_F(GlShaderTest, ConstantsGoUpAsTheRangesThatChanged) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  const int first = Load(kVertexShader, kPassThrough);
  const int second = Load(kVertexShader,
                          "vexshader vertex\n"
                          "void main() { vPosition = vec4(v0.xyz, 1.0); vDiffuse = vc[9]; }\n");
  const int white = Load(kPixelShader, "vexshader pixel\nvoid main() { oColor = vDiffuse; }\n");
  ASSERT_TRUE(kit.Begin(kShaderBackground));
  Use(kit, first, white);
  Registers(5, 1, 0, 0, 1);
  Quad(kit, 0, 0, 10, 10);
  const int uploads = record->frame.constantUploads;
  Quad(kit, 10, 0, 10, 10);
  Registers(5, 1, 0, 0, 1);  // the value it holds
  Quad(kit, 20, 0, 10, 10);
  EXPECT_EQ(record->frame.constantUploads, uploads) << "nothing changed";
  Registers(5, 0, 1, 0, 1);
  Quad(kit, 30, 0, 10, 10);
  EXPECT_EQ(record->frame.constantUploads, uploads + 1);
  // A register changed while another program draws reaches the first one
  // when it draws again.
  device->SetShader(second, kVertexShader);
  Registers(9, 0, 0, 1, 1);
  Quad(kit, 40, 0, 10, 10);
  Registers(5, 1, 1, 0, 1);
  Registers(9, 1, 0, 1, 1);
  Quad(kit, 50, 0, 10, 10);
  device->SetShader(first, kVertexShader);
  Quad(kit, 60, 0, 10, 10);
  kit.End();
  const PngImage picture = Picture();
  const uint32_t expected[7] = {0xFF0000, 0xFF0000, 0xFF0000, 0x00FF00,
                                0x0000FF, 0xFF00FF, 0xFFFF00};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Rgb(picture, 10 * i + 5, 5), expected[i]) << i;
}

// The stages read the state block's colour constant from the vertex half
// when that is generated and from the fragment half behind a compiled
// vertex shader: either way each draw shows its own colour, through every
// operation that reads it, also when only the colour changes between draws.
TEST_F(GlShaderTest, EachDrawsColourConstantReachesItsStagesWhicheverVertexHalfRuns) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  SceneKit kit(*device);
  const int compiled = Load(kVertexShader, kPassThrough);
  ASSERT_GT(compiled, 0);
  const uint32_t texel = 0xC0804020, diffuse = 0xFF206090;
  const uint32_t factors[3] = {0xFFFF8000, 0x4000FF80, 0xC08040FF};
  const auto channel = [](uint32_t argb, int shift) { return float((argb >> shift) & 0xFF) / 255; };
  // Each channel of the expected colour from the texel's, the diffuse
  // colour's and the factor's (a: the factor's alpha).
  using Rule = float (*)(float t, float v, float f, float a);
  struct Case {
    const char* name;
    uint8_t op, arg;
    Rule rule;
  };
  const Case cases[] = {
      {"select", kStageOpSelectColor, 0, [](float, float, float f, float) { return f; }},
      {"modulate", kStageOpModulate, kStageArgColor,
       [](float t, float, float f, float) { return t * f; }},
      {"blend by its alpha", kStageOpBlendColor, kStageArgDiffuse,
       [](float t, float v, float, float a) { return t * a + v * (1 - a); }},
  };
  const int texture = kit.MakeTexture(2, 2, [&](int, int) { return texel; })->handle;
  ASSERT_TRUE(kit.Begin(kBackground));
  int row = 0;
  for (const int vertex : {kit.shaderSimple, compiled}) {
    for (const Case& c : cases) {
      Use(kit, vertex, -1);
      Registers(5, channel(diffuse, 16), channel(diffuse, 8), channel(diffuse, 0), 1);
      kit.Stage(0, c.op, c.arg, kStageOpSelectTexture, 0, texture);
      kit.DisableStage(1);
      for (int i = 0; i < 3; ++i) {
        kit.States2D(kBlendNone, factors[i]);
        Quad(kit, 10 + 40.0f * float(i), 10 + 40.0f * float(row), 30, 30, diffuse);
      }
      ++row;
    }
  }
  kit.End();
  EXPECT_EQ(record->frame.skippedDraws, 0);
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
  const PngImage picture = Picture();
  row = 0;
  for (const char* half : {"generated", "compiled"}) {
    for (const Case& c : cases) {
      for (int i = 0; i < 3; ++i) {
        uint32_t expected = 0;
        for (int shift : {16, 8, 0}) {
          const float value = c.rule(channel(texel, shift), channel(diffuse, shift),
                                     channel(factors[i], shift), channel(factors[i], 24));
          expected |= uint32_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)) << shift;
        }
        const uint32_t got = Rgb(picture, 25 + 40 * i, 25 + 40 * row);
        EXPECT_TRUE(Near(got, expected)) << c.name << " after the " << half << " vertex half, draw "
                                         << i << ": got " << std::hex << got << ", expected "
                                         << expected;
      }
      ++row;
    }
  }
}

TEST_F(GlShaderTest, AShaderThatDoesNotCompileIsMinusOneWithItsLogOnce) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::string broken = "vexshader pixel\nvoid main() { oColor = undefinedThing; }\n";
  EXPECT_EQ(Load(kPixelShader, broken), -1);
  ASSERT_EQ(record->messages.size(), 1u);
  EXPECT_NE(record->messages[0].find("does not compile"), std::string::npos);
  EXPECT_NE(record->messages[0].find("undefinedThing"), std::string::npos)
      << "the driver's log: " << record->messages[0];
  EXPECT_EQ(Load(kPixelShader, broken), -1);
  EXPECT_EQ(record->messages.size(), 1u);
  EXPECT_EQ(Load(kPixelShader, "vexshader vertex\nvoid main() { }\n"), -1) << "a vertex shader";
  EXPECT_EQ(Load(kPixelShader, "#version 330\nvoid main() { }\n"), -1) << "no container";
  const int tooMany[3] = {0x44444444, 0x44444444, 0x4};
  const std::string vertex = kPassThrough;
  EXPECT_EQ(device->LoadShader(kVertexShader, vertex.data(), int(vertex.size()), tooMany, 3), -1);
  const std::string text = std::string("vexeffect\n@technique t\n@pass p\n") + kPassThrough;
  RenderEffect* effect = device->LoadEffect(0, text.data(), int(text.size()));
  ASSERT_NE(effect, nullptr);
  DynamicArray<EffectTechnique> techniques;
  ASSERT_TRUE(effect->ListTechniques(techniques));
  ASSERT_EQ(techniques.Size(), 1);
  const int format = 0x253;
  EXPECT_GT(device->LoadShader(kVertexShader, techniques[0].passes[0].vertexCode,
                               techniques[0].passes[0].vertexCodeSize, &format, 1),
            0);
  delete effect;
  EXPECT_EQ(device->LoadEffect(0, "vexeffect\n@pass p\n", 18), nullptr);
}

// A material's pass applied again as it was, and drawn again: not one state
// call or upload reaches the driver, at every class of the sample data.
// The driver's messages about an effect's shader count the effect file's
// lines (they counted from the shader's own section).
TEST_F(GlShaderTest, AnEffectsShaderErrorNamesItsLineInTheFile) {
  VEX_ON_VIRTUAL_DISPLAY();
  ASSERT_NO_FATAL_FAILURE(Open());
  const std::string text = std::string("vexeffect\n@technique t\n@pass p\n") + kPassThrough +
                           "vexshader pixel\n"         // line 11
                           "void main() {\n"           // line 12
                           "  oColor = vec4(1.0);\n"   // line 13
                           "  oColor = brokenHere;\n"  // line 14
                           "}\n";
  RenderEffect* effect = device->LoadEffect(0, text.data(), int(text.size()));
  ASSERT_NE(effect, nullptr);
  DynamicArray<EffectTechnique> techniques;
  ASSERT_TRUE(effect->ListTechniques(techniques));
  ASSERT_EQ(techniques.Size(), 1);
  const EffectPassCode& pass = techniques[0].passes[0];
  const int format = 0x253;
  EXPECT_GT(device->LoadShader(kVertexShader, pass.vertexCode, pass.vertexCodeSize, &format, 1), 0);
  EXPECT_EQ(device->LoadShader(kPixelShader, pass.pixelCode, pass.pixelCodeSize, nullptr, 0), -1);
  ASSERT_EQ(record->messages.size(), 1u);
  EXPECT_NE(record->messages[0].find("brokenHere"), std::string::npos) << record->messages[0];
  EXPECT_NE(record->messages[0].find(":14("), std::string::npos) << record->messages[0];
  delete effect;
}

TEST_F(GlShaderTest, AnUnchangedPassReachesNothingOfTheDriver) {
  VEX_ON_VIRTUAL_DISPLAY();
  GlDeviceConfig config;
  config.verifyState = true;
  ASSERT_NO_FATAL_FAILURE(Open(config));
  for (int hwClass = kHwClassFixedFunction; hwClass <= kHwClassNV40; ++hwClass) {
    device->hwClass = hwClass;
    MaterialSystem materials(device);
    materials.Init();
    for (int i = 0; i < materials.Messages().Size(); ++i)
      ADD_FAILURE() << materials.Messages()[i].AsChar();
    SceneKit kit(*device);
    Texture* icon = kit.MakeTexture(4, 4, [](int, int) { return 0x80FFFFFFu; });
    ASSERT_TRUE(kit.Begin(kShaderBackground));
    MaterialInput input;
    input.textures[0] = icon;
    Material* hud = materials.FindMaterial("hud_trans");
    ASSERT_NE(hud, nullptr);
    MaterialPass& pass = hud->passes[0];
    for (int draw = 0; draw < 3; ++draw) {
      const GlFrameCounters before = record->frame;
      const int first = kit.QuadVertices(10.0f * float(draw), 0, 10, 10, 0xFFFFFFFF);
      pass.ApplyStates(materials);
      pass.BindTextures(materials, &input);
      device->Draw(kTriangleList, first, 2, -1, -1, 0);
      if (draw == 0) continue;
      EXPECT_EQ(record->frame.stateChanges, before.stateChanges) << hwClass;
      EXPECT_EQ(record->frame.constantUploads, before.constantUploads) << hwClass;
      EXPECT_EQ(record->frame.textureBinds, before.textureBinds) << hwClass;
      EXPECT_EQ(record->frame.draws, before.draws + 1) << hwClass;
    }
    kit.End();
    EXPECT_EQ(record->frame.redundantCalls, 0) << hwClass;
    EXPECT_EQ(record->frame.skippedDraws, 0) << hwClass;
  }
  for (const std::string& message : record->messages) ADD_FAILURE() << message;
}

}  // namespace
