#pragma once
// Value types of the physics kit's interface: rotations, rigid transforms,
// axis-aligned boxes. Points and directions are the engine's Vector.
//
// KitQuat is the kit's quaternion: x, y, z, w in that order (w last), a
// Hamilton quaternion whose rotation of v is q v q*, the convention of the
// physics library underneath. It is NOT laid out or signed like the engine's
// Quaternion (w first); the engine's physics layer converts at the crossing,
// by its own rule. Nothing here normalises implicitly.
//
// Plain values: no allocation, no failure.

#include <cmath>

#include "core/math/Finite.h"
#include "core/math/Vector.h"

struct KitQuat {
  float x = 0, y = 0, z = 0, w = 1;

  KitQuat() = default;
  constexpr KitQuat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}

  // The rotation by angle (radians) about a unit axis.
  static KitQuat FromAxisAngle(const Vector& axis, float angle) {
    const float s = std::sin(angle * 0.5f);
    return KitQuat(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
  }

  KitQuat operator*(const KitQuat& q) const {
    return KitQuat(w * q.x + x * q.w + y * q.z - z * q.y, w * q.y - x * q.z + y * q.w + z * q.x,
                   w * q.z + x * q.y - y * q.x + z * q.w, w * q.w - x * q.x - y * q.y - z * q.z);
  }
  KitQuat Conjugate() const { return KitQuat(-x, -y, -z, w); }
  bool operator==(const KitQuat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }

  Vector Rotate(const Vector& v) const {
    const Vector q(x, y, z);
    const Vector t = q.Cross(v) * 2.0f;
    return v + t * w + q.Cross(t);
  }
};

// A rigid placement: p -> rotation.Rotate(p) + translation.
struct KitTransform {
  KitQuat rotation;
  Vector translation{0, 0, 0};

  KitTransform() = default;
  KitTransform(const KitQuat& r, const Vector& t) : rotation(r), translation(t) {}

  Vector Apply(const Vector& p) const { return rotation.Rotate(p) + translation; }
  Vector Rotate(const Vector& d) const { return rotation.Rotate(d); }
  KitTransform Inverse() const {
    const KitQuat r = rotation.Conjugate();
    return KitTransform(r, -r.Rotate(translation));
  }
  // (a * b).Apply(p) == a.Apply(b.Apply(p)): b is applied first.
  KitTransform operator*(const KitTransform& b) const {
    return KitTransform(rotation * b.rotation, Apply(b.translation));
  }
};

struct KitAabb {
  Vector min{0, 0, 0};
  Vector max{0, 0, 0};

  bool Overlaps(const KitAabb& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y &&
           min.z <= o.max.z && o.min.z <= max.z;
  }
  bool Contains(const KitAabb& o) const {
    return min.x <= o.min.x && min.y <= o.min.y && min.z <= o.min.z && o.max.x <= max.x &&
           o.max.y <= max.y && o.max.z <= max.z;
  }
};

// Every component of a rotation or placement finite.
inline bool Finite(const KitQuat& q) {
  return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w);
}
inline bool Finite(const KitTransform& t) { return Finite(t.rotation) && Finite(t.translation); }
