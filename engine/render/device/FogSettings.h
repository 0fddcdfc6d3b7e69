#pragma once
// FogSettings: the fog block RenderDevice::SetFog takes (worlds hold one),
// 32 bytes.
//
//   offset  field
//   0       mode: 0 fog computed by the vertex shaders, 3 linear fog computed
//           by the device
//   1       three bytes, carried unchanged
//   4, 8    start, end distance (float)
//   12      density (float)
//   16      colour, ARGB
//   20      float, carried unchanged
//   24      divisor (float; its inverse goes to the shaders)
//   28      word, carried unchanged
//
// A default block is fog off with a non-zero span (end - start) and divisor,
// so the shader constants computed from it never divide by zero.

#include <cstddef>
#include <cstdint>

enum FogMode : uint8_t {
  kFogByShader = 0,
  kFogLinear = 3,
};

struct FogSettings {
  uint8_t mode = kFogByShader;
  uint8_t carried[3] = {0, 0, 0};
  float start = 0.0f;
  float end = 1.0f;
  float density = 0.0f;
  uint32_t color = 0;
  float carried20 = 0.0f;
  float divisor = 1.0f;
  uint32_t carried28 = 0;

  // A copy with the mode 0: what shader-drawn geometry gets.
  FogSettings WithoutFog() const {
    FogSettings copy = *this;
    copy.mode = kFogByShader;
    return copy;
  }
};

static_assert(sizeof(FogSettings) == 32 && offsetof(FogSettings, start) == 4 &&
              offsetof(FogSettings, color) == 16 && offsetof(FogSettings, divisor) == 24);

