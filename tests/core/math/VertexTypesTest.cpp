/*
 * Pins down the exact bits and numbers that the vertex packing functions and vertex record
 * constructors give. The first tests call the packers directly; the record tests then build whole
 * vertices and compare fields that hold the same packed forms. The tests build their own values,
 * but the ScreenVertex screen size is static and shared, so the test that sets it puts it back to
 * zero.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/math/VertexTypes.h"

namespace {

// A component is scaled by 511, cut toward zero and kept in ten bits, x lowest. 0.5 gives 255, so
// the fields 0xFF, 0xFF << 10 and 0xFF << 20 add up to 0x0FF3FCFF; -1 gives -511, whose low ten
// bits are 0x201.
TEST(PackNormal, DocumentedValues) {
  const struct {
    Vector n;
    uint32_t packed;
  } cases[] = {
      {{1, 0, 0}, 0x000001FFu},          {{-1, 0, 0}, 0x00000201u}, {{0, 0, 1}, 0x1FF00000u},
      {{0.5f, 0.5f, 0.5f}, 0x0FF3FCFFu}, {{0, 0, 0}, 0u},
  };
  for (const auto& c : cases) EXPECT_EQ(PackNormal(c.n), c.packed) << c.n.x << c.n.y << c.n.z;
}

// The first argument lands in the highest byte. The range -1 to 1 maps onto 0 to 255, so 0 becomes
// 127.5 and is cut to 0x7F.
TEST(PackColor, DocumentedValues) {
  const struct {
    float a, b, c, d;
    uint32_t packed;
  } cases[] = {
      {1, 1, 1, 1, 0xFFFFFFFFu},
      {-1, -1, -1, -1, 0u},
      {0, 0, 0, 0, 0x7F7F7F7Fu},
      {0, 0, 1, 1, 0x7F7FFFFFu},
  };
  for (const auto& c : cases) EXPECT_EQ(PackColor(c.a, c.b, c.c, c.d), c.packed);
}

TEST(PackColor, WildInputsGiveDefinedBits) {
  // Out of range and NaN must not be undefined behaviour (the sanitizer
  // build checks); in range values keep only their low byte.
  EXPECT_EQ(PackColor(NAN, 0, 0, 0) >> 24, 0x7Fu & 0u);
  EXPECT_EQ(PackColor(1e30f, -1e30f, 0, 0) & 0xFFFF0000u, 0xFF000000u);
  EXPECT_EQ(PackNormal(Vector(INFINITY, -INFINITY, NAN)) >> 30, 0u);
}

TEST(UnpackColor, SplitsTheBytes) {
  float rgba[4];
  UnpackColor(0x80FF0000u, rgba);  // bytes in memory B 0, G 0, R 255, A 128
  EXPECT_EQ(rgba[0], 1.0f);
  EXPECT_EQ(rgba[1], 0.0f);
  EXPECT_EQ(rgba[2], 0.0f);
  EXPECT_FLOAT_EQ(rgba[3], 128.0f / 255.0f);
}

TEST(VertexRecords, MeshPackVertTU2QuantisesTheSecondCoordinates) {
  const MeshVertex source(Vector(1, 2, 3), 0xFF00FF00u, TexCoord(0.25f, 0.75f),
                          TexCoord(0.5f, -1.0f));
  const MeshPackVertTU2 packed(source, Vector(0, 0, 1));
  EXPECT_EQ(packed.position, Vector(1, 2, 3));
  EXPECT_EQ(packed.packed, 0x7F7FFFFFu);
  EXPECT_EQ(packed.zero, 0u);
  EXPECT_EQ(packed.u1, 0.25f);
  EXPECT_EQ(packed.v1, 0.75f);
  // 0.5 * 32767 is 16383.5, cut toward zero; rounding would give 16384.
  EXPECT_EQ(packed.u2, 16383);
  EXPECT_EQ(packed.v2, -32767);
}

TEST(VertexRecords, MeshPackVertNTUPacksNormalAndTangentPlane) {
  const MeshVertex source(Vector(1, 2, 3), Vector(1, 0, 0), TexCoord(0.5f, 0.5f));
  const MeshPackVertNTU packed(source, Plane(0, 0, 1, 1));
  EXPECT_EQ(packed.normal, 0x000001FFu);
  EXPECT_EQ(packed.tangent, 0x7F7FFFFFu);
  EXPECT_EQ(packed.zero, 0u);
  EXPECT_EQ(packed.tex, TexCoord(0.5f, 0.5f));
}

TEST(VertexRecords, ScreenVertexMapsPixelsToDeviceCoordinates) {
  // The constructor depends on this static size, so it is set first. Device y points up: pixel row
  // 0 becomes 1 and row 480 becomes -1.
  ScreenVertex::FX = 640;
  ScreenVertex::FY = 480;
  const ScreenVertex topLeft(0, 0, 0, 0, 0xFFFFFFFFu);
  EXPECT_EQ(topLeft.x, -1.0f);
  EXPECT_EQ(topLeft.y, 1.0f);
  EXPECT_EQ(topLeft.z, 0.0f);
  const ScreenVertex bottomRight(640, 480, 1, 1, 0);
  EXPECT_EQ(bottomRight.x, 1.0f);
  EXPECT_EQ(bottomRight.y, -1.0f);
  ScreenVertex::FX = ScreenVertex::FY = 0;
}

TEST(VertexRecords, ScreenVertexNDCIsOpaqueWhiteNearTheCamera) {
  const ScreenVertexNDC v(0.5f, -0.5f, 0, 1);
  uint32_t zBits;
  std::memcpy(&zBits, &v.z, 4);
  EXPECT_EQ(zBits, 0x3DCCCCCDu);
  EXPECT_EQ(v.color, 0xFFFFFFFFu);
}

TEST(VertexRecords, SmallIntegerFieldsKeepTheirLowBits) {
  const VertexWeights weights(0.5f, 0.25f, 0.25f, 300, 1, 2, 255);
  // A bone index keeps one byte: 300 - 256 = 44.
  EXPECT_EQ(weights.bones[0], 44);
  EXPECT_EQ(weights.bones[3], 255);
  EXPECT_EQ(weights.weights[1], 0.25f);

  const SimplePackedVertex packed(Vector(0, 0, 0), 0, -1.75f, 1.75f, 20000, 0, 2);
  // The last argument scales the values: -1.75 * 2 = -3.5 is cut to -3, and 20000 * 2 = 40000
  // wraps to -25536 in 16 bits.
  EXPECT_EQ(packed.values[0], -3);
  EXPECT_EQ(packed.values[1], 3);
  EXPECT_EQ(packed.values[2], int16_t(40000 - 65536));
}

TEST(VertexRecords, MeshVertexFormsShareTheMiddleBytes) {
  const MeshVertex lit(Vector(0, 0, 0), 0x11223344u, TexCoord(5, 6), TexCoord(7, 8));
  unsigned char bytes[32];
  std::memcpy(bytes, &lit, 32);
  uint32_t color;
  float u1, u2;
  std::memcpy(&color, bytes + 12, 4);
  std::memcpy(&u1, bytes + 16, 4);
  std::memcpy(&u2, bytes + 24, 4);
  EXPECT_EQ(color, 0x11223344u);
  EXPECT_EQ(u1, 5.0f);
  EXPECT_EQ(u2, 7.0f);
}

}  // namespace
