// The contract's records: the defaults a device may rely on and the helpers
// that fill them.

#include <gtest/gtest.h>

#include <cstring>

#include "render/device/RenderDevice.h"

namespace {

TEST(TextureStageRecord, InitTextureStageFillsTheBindOnlyRecord) {
  TextureStage stage;
  stage.colorOp = kStageOpAdd;
  stage.panU = 3.0f;
  stage.matrix.m[3][0] = 2.0f;
  InitTextureStage(stage, 2, 42);
  TextureStage expected;
  expected.unit = 2;
  expected.texture = 42;
  EXPECT_EQ(std::memcmp(&stage, &expected, sizeof(stage)), 0);
  EXPECT_EQ(expected.tileU, 1.0f);
  EXPECT_EQ(expected.tileV, 1.0f);
  EXPECT_EQ(std::memcmp(&expected.baseMatrix, &GIdentityMatrix, sizeof(Matrix)), 0);
  EXPECT_EQ(std::memcmp(&expected.matrix, &GIdentityMatrix, sizeof(Matrix)), 0);
}

TEST(RenderRecords, DefaultsKeepEveryShaderConstantFinite) {
  // The fog registers hold end / (end - start), -1 / (end - start) and
  // 1 / divisor.
  const FogSettings fog;
  EXPECT_NE(fog.end - fog.start, 0.0f);
  EXPECT_EQ(fog.divisor, 1.0f);
  FogSettings linear = fog;
  linear.mode = kFogLinear;
  EXPECT_EQ(linear.WithoutFog().mode, kFogByShader);
  EXPECT_EQ(linear.WithoutFog().divisor, fog.divisor);

  RenderStateBlock block;
  const uint8_t defaults[16] = {7, 1, 3, 7, 0, 7, 0, 255, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::memcmp(&block, defaults, 16), 0);
  block.SetDefault2D();
  EXPECT_EQ(block.testFlags, kStateColorWrite);
  EXPECT_EQ(block.stencilMask, 255);
}

}  // namespace
