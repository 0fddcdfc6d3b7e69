/*
 * Converts rotations between quaternions, matrices and Euler angles, and blends and accumulates
 * them. Rotate goes through ToMatrix, and FromEuler is SetEuler on a fresh value. The conversions
 * and Slerp assume unit quaternions, so long chains of products need Normalize in between.
 */
#include "core/math/Quaternion.h"

#include <cmath>

Matrix Quaternion::ToMatrix() const {
  return Matrix(1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y), 0,
                2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x), 0,
                2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1);
}

Vector Quaternion::Rotate(const Vector& v) const { return ToMatrix().TransformPoint(v); }

Quaternion Quaternion::FromMatrix(const Matrix& m) {
  Quaternion q;
  // For a unit quaternion the trace is 4w^2 - 1, so s is 2w, and a difference such as 4wx times
  // 1/(4w) gives x.
  const float t = m.m[0][0] + m.m[1][1] + m.m[2][2];
  if (t > 0) {
    const float s = std::sqrt(t + 1);
    q.w = s / 2;
    const float k = 0.5f / s;
    q.x = (m.m[2][1] - m.m[1][2]) * k;
    q.y = (m.m[0][2] - m.m[2][0]) * k;
    q.z = (m.m[1][0] - m.m[0][1]) * k;
    return q;
  }
  static const int next[3] = {1, 2, 0};
  // Dividing by a small w would lose precision, so the largest of x, y, z is solved first. A half
  // turn about x has diagonal 1, -1, -1: i is 0, s is 2, x is 1, w is 0.
  int i = m.m[1][1] > m.m[0][0] ? 1 : 0;
  if (m.m[2][2] > m.m[i][i]) i = 2;
  const int j = next[i], k = next[j];
  const float s = std::sqrt(m.m[i][i] - m.m[j][j] - m.m[k][k] + 1);
  float xyz[3];
  xyz[i] = s / 2;
  const float h = 0.5f / s;
  q.w = (m.m[k][j] - m.m[j][k]) * h;
  xyz[j] = (m.m[i][j] + m.m[j][i]) * h;
  xyz[k] = (m.m[k][i] + m.m[i][k]) * h;
  q.x = xyz[0];
  q.y = xyz[1];
  q.z = xyz[2];
  return q;
}

Quaternion Quaternion::FromEuler(float ax, float ay, float az) {
  Quaternion q;
  q.SetEuler(ax, ay, az);
  return q;
}

Quaternion& Quaternion::SetEuler(float ax, float ay, float az) {
  const float cx = std::cos(ax / 2), sx = std::sin(ax / 2);
  const float cy = std::cos(ay / 2), sy = std::sin(ay / 2);
  const float cz = std::cos(az / 2), sz = std::sin(az / 2);
  // The product qz * qy * qx of the three single-axis rotations.
  w = cx * cy * cz + sx * sy * sz;
  x = sx * cy * cz - cx * sy * sz;
  y = cx * sy * cz + sx * cy * sz;
  z = cx * cy * sz - sx * sy * cz;
  return *this;
}

Vector Quaternion::GetEuler() const {
  const float s = 2 * w * y - 2 * x * z;
  const float rest = 1 - s * s;
  const float c = rest > 0 ? std::sqrt(rest) : 0.0f;
  const float second = std::atan2(s, c);
  // With the second angle at 90 degrees the other two turn about one axis: the third becomes 0 and
  // the first ax - az (ax + az at -90).
  if (c == 0) {
    return Vector(std::atan2(2 * x * w - 2 * z * y, 1 - 2 * x * x - 2 * z * z), second,
                  std::atan2(0.0f, 1.0f));
  }
  return Vector(std::atan2((2 * z * y + 2 * x * w) / c, (1 - 2 * x * x - 2 * y * y) / c), second,
                std::atan2((2 * w * z + 2 * x * y) / c, (1 - 2 * y * y - 2 * z * z) / c));
}

float Quaternion::Normalize() {
  const float n2 = w * w + x * x + y * y + z * z;
  if (n2 == 1.0f) return 1.0f;
  if (n2 == 0.0f) {
    *this = Quaternion(1, 0, 0, 0);
    return 0.0f;
  }
  const float n = std::sqrt(n2);
  w /= n;
  x /= n;
  y /= n;
  z /= n;
  return n;
}

Quaternion Quaternion::Slerp(const Quaternion& q1, const Quaternion& q2, float t) {
  const float d = q1.Dot(q2);
  const float a = std::fabs(d);
  float k1, k2;
  // Near-equal rotations blend linearly: sinTheta nears 0, and rounding can lift a past 1, where
  // acos gives NaN.
  if (1 - a < 0.001f) {
    k1 = 1 - t;
    k2 = t;
  } else {
    const float theta = std::acos(a);
    const float sinTheta = std::sin(theta);
    k1 = std::sin((1 - t) * theta) / sinTheta;
    k2 = std::sin(t * theta) / sinTheta;
  }
  // q and -q are one rotation; flipping q2's weight takes the shorter arc.
  if (d < 0) k2 = -k2;
  return Quaternion(k1 * q1.w + k2 * q2.w, k1 * q1.x + k2 * q2.x, k1 * q1.y + k2 * q2.y,
                    k1 * q1.z + k2 * q2.z);
}

Quaternion& Quaternion::RotateByAxisAngle(float angle, const Vector& axis) {
  const float s = std::sin(angle / 2);
  *this = *this * Quaternion(std::cos(angle / 2), s * axis.x, s * axis.y, s * axis.z);
  return *this;
}
