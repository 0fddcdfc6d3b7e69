#pragma once
// Quaternion: a rotation as four floats in the order w, x, y, z (w first).
// Save games, network messages and animation files store them in this
// order, so the layout must not change.
//
// Products are Hamilton products; ToMatrix gives the row-vector rotation
// matrix of Matrix.h (p * ToMatrix() rotates p). FromMatrix inverts ToMatrix
// up to the sign of the quaternion, which is why SameRotation accepts
// q and -q. Nothing here normalises implicitly except Normalize itself.

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

struct Quaternion {
  float w, x, y, z;

  Quaternion() = default;
  constexpr Quaternion(float aw, float ax, float ay, float az) : w(aw), x(ax), y(ay), z(az) {}

  Quaternion operator*(const Quaternion& q) const {
    return Quaternion(w * q.w - x * q.x - y * q.y - z * q.z, w * q.x + x * q.w + y * q.z - z * q.y,
                      w * q.y - x * q.z + y * q.w + z * q.x, w * q.z + x * q.y - y * q.x + z * q.w);
  }

  float Dot(const Quaternion& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }

  Matrix ToMatrix() const;
  Vector Rotate(const Vector& v) const;
  static Quaternion FromMatrix(const Matrix& m);

  // Euler angles in radians; GetEuler returns the angles FromEuler takes.
  static Quaternion FromEuler(float ax, float ay, float az);
  Quaternion& SetEuler(float ax, float ay, float az);
  Vector GetEuler() const;

  // Returns the length it divided by; 1 when already exactly unit, and 0
  // (leaving the identity) for the zero quaternion.
  float Normalize();

  // Spherical blend along the shorter arc; the result is not normalised.
  static Quaternion Slerp(const Quaternion& q1, const Quaternion& q2, float t);

  // Exactly equal, or exactly opposite (q and -q are the same rotation).
  bool SameRotation(const Quaternion& q) const {
    return (w == q.w && x == q.x && y == q.y && z == q.z) ||
           (w == -q.w && x == -q.x && y == -q.y && z == -q.z);
  }

  // this * (cos(angle/2), sin(angle/2) * axis); the axis is used as given.
  Quaternion& RotateByAxisAngle(float angle, const Vector& axis);
};

static_assert(sizeof(Quaternion) == 16, "Quaternion is stored as four floats");
