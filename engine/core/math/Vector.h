#pragma once
// Vector: the engine's 3D point and direction, three single-precision floats
// x, y, z in that order (12 bytes, no padding). Level files, vertex buffers,
// network messages and the physics layer all hold Vectors as they lie, so
// the layout must not change.
//
// A plain value type: no allocation, no failure reporting. A default-made
// Vector is uninitialised (polygons and vertex arrays hold many of them);
// Vector{} is the zero vector. Arithmetic is in single precision.

#include <cmath>

struct Vector {
  float x, y, z;

  Vector() = default;
  constexpr Vector(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

  bool operator==(const Vector& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Vector& o) const { return !(*this == o); }

  Vector operator+(const Vector& o) const { return Vector(x + o.x, y + o.y, z + o.z); }
  Vector operator-(const Vector& o) const { return Vector(x - o.x, y - o.y, z - o.z); }
  Vector operator-() const { return Vector(-x, -y, -z); }
  Vector operator*(float s) const { return Vector(x * s, y * s, z * s); }
  Vector operator/(float s) const { return Vector(x / s, y / s, z / s); }
  Vector& operator+=(const Vector& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  Vector& operator-=(const Vector& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  Vector& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }

  float Dot(const Vector& o) const { return x * o.x + y * o.y + z * o.z; }
  Vector Cross(const Vector& o) const {
    return Vector(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
  }
  float LengthSq() const { return x * x + y * y + z * z; }
  float Length() const { return std::sqrt(x * x + y * y + z * z); }

  // Divides by the length and returns it. A vector of length 1e-7 or less is
  // left as it is and 0 is returned, so callers can tell a degenerate
  // direction from a real one.
  float Normalize() {
    const float length = Length();
    if (length > 1e-7f) {
      x /= length;
      y /= length;
      z /= length;
      return length;
    }
    return 0.0f;
  }

  Vector GetNormalized() const {
    Vector v = *this;
    v.Normalize();
    return v;
  }

  // The unit axis along which the vector is smallest in magnitude; ties go
  // to the later axis. Used to build a basis around a normal.
  Vector GetMinorAxis() const {
    const float ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
    if (ax < ay) return ax < az ? Vector(1, 0, 0) : Vector(0, 0, 1);
    return ay < az ? Vector(0, 1, 0) : Vector(0, 0, 1);
  }

  // A random direction from EngineRand: a point of the cube [-1, 1]^3,
  // drawn again once when it is not strictly inside the unit sphere, then
  // normalised (so after two misses the direction is slightly biased).
  void SetRandomDirection();

  // In double, for any finite points: the difference of two floats may
  // pass a float, and a float's square passes one from 1.8e19 on (and
  // vanishes below 1e-19). The distance, and the unit vector from `from`
  // towards `to` (the zero vector where they meet).
  static double Distance(const Vector& from, const Vector& to) {
    const double dx = double(to.x) - from.x, dy = double(to.y) - from.y, dz = double(to.z) - from.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  static Vector Direction(const Vector& from, const Vector& to) {
    const double length = Distance(from, to);
    if (!(length > 0)) return Vector(0, 0, 0);
    return Vector(float((double(to.x) - from.x) / length), float((double(to.y) - from.y) / length),
                  float((double(to.z) - from.z) / length));
  }

  // The point of the infinite line through start and end nearest to point
  // (not clamped to the segment).
  static Vector ClosestPointOnLine(const Vector& point, const Vector& start, const Vector& end) {
    Vector u = end - start;
    u.Normalize();
    return start + u * (point - start).Dot(u);
  }
};

inline Vector operator*(float s, const Vector& v) { return v * s; }

static_assert(sizeof(Vector) == 12, "Vector is stored as three floats");
