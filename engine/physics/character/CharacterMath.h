#pragma once
// Small value types of the character movement: four-float vectors (the
// fourth component is carried along by the movement rules, as the
// recordings keep it) and the floating-point environment the movement runs
// in. Plain values; no allocation.

#include <cfenv>
#include <cmath>
#include <cstdint>

#include "core/math/Vector.h"

struct Vec4 {
  float x = 0, y = 0, z = 0, w = 0;

  Vec4() = default;
  constexpr Vec4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
  explicit Vec4(const Vector& v, float aw = 0) : x(v.x), y(v.y), z(v.z), w(aw) {}

  Vector Xyz() const { return Vector(x, y, z); }
  Vec4 operator+(const Vec4& o) const { return Vec4(x + o.x, y + o.y, z + o.z, w + o.w); }
  Vec4 operator-(const Vec4& o) const { return Vec4(x - o.x, y - o.y, z - o.z, w - o.w); }
  Vec4 operator*(float s) const { return Vec4(x * s, y * s, z * s, w * s); }
  Vec4& operator+=(const Vec4& o) { return *this = *this + o; }
  Vec4& operator-=(const Vec4& o) { return *this = *this - o; }
  Vec4& operator*=(float s) { return *this = *this * s; }
  bool operator==(const Vec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  // Over x, y and z only.
  float Dot3(const Vec4& o) const { return x * o.x + y * o.y + z * o.z; }
  float Length3() const { return std::sqrt(Dot3(*this)); }
  bool Finite() const {
    return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w);
  }
};

// (1 - f) a + f b on all four components.
inline Vec4 Lerp(const Vec4& a, const Vec4& b, float f) { return a * (1.0f - f) + b * f; }

// Velocities between movement steps, as the network carries them: each
// component x kVelocityUnitsPerMetre, truncated toward zero and held to
// int16 (not a number: 0); read back x kVelocityUnit. A server and its
// clients step on from the same units, so they must agree to the bit.
constexpr float kVelocityUnitsPerMetre = 172.46317f;
constexpr float kVelocityUnit = 0.0057983394f;
inline int16_t VelocityUnits(float v) {
  const float scaled = v * kVelocityUnitsPerMetre;
  if (!(scaled == scaled)) return 0;
  if (scaled >= 32767.0f) return 32767;
  if (scaled <= -32768.0f) return -32768;
  return int16_t(std::trunc(scaled));
}
inline float VelocityOfUnits(int16_t units) { return float(units) * kVelocityUnit; }

// Runs the movement in a fixed floating-point environment and puts the
// caller's back on leaving: rounding to nearest, and on x86 the x87 unit's
// full 64-bit mantissa, so that a server and its clients round alike
// whatever the host program set. (The movement itself computes in SSE
// single precision, which the compiler is told not to contract or reorder:
// -ffp-contract=off -fno-fast-math.)
class MovementFloatScope {
 public:
  MovementFloatScope();
  ~MovementFloatScope();
  MovementFloatScope(const MovementFloatScope&) = delete;
  MovementFloatScope& operator=(const MovementFloatScope&) = delete;

 private:
  std::fenv_t saved_;
  unsigned short savedControl_ = 0;
};
