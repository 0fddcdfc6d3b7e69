#pragma once
// Matrix: a 4x4 single-precision matrix, 16 floats row by row (element (r, c)
// is float 4r + c). Level files and the renderer hold it as it lies.
//
// Convention: points and directions are ROW vectors, p' = p * M. The
// translation lives in row 3, and a product A * B applies A first, then B.
// The rotation matrices below carry the signs that go with this convention;
// EulerToMatrix deliberately builds the transposed forms (callers depend on
// it). Setters and constructors return the matrix so they can be chained.
//
// A plain value type: nothing allocates and nothing fails; Inverse of a
// singular matrix gives the identity rather than an error.

#include "core/math/Plane.h"
#include "core/math/Vector.h"

struct Matrix {
  float m[4][4];

  Matrix() = default;
  Matrix(const Vector& r0, const Vector& r1, const Vector& r2, const Vector& r3);
  // constexpr so that GIdentityMatrix is ready before any static
  // initialiser of another file can read it.
  constexpr Matrix(float m00, float m01, float m02, float m03, float m10, float m11, float m12,
                   float m13, float m20, float m21, float m22, float m23, float m30, float m31,
                   float m32, float m33)
      : m{{m00, m01, m02, m03}, {m10, m11, m12, m13}, {m20, m21, m22, m23}, {m30, m31, m32, m33}} {}

  float& operator()(int r, int c) { return m[r][c]; }
  float operator()(int r, int c) const { return m[r][c]; }
  const float* Floats() const { return &m[0][0]; }

  Vector GetRow(int r) const { return Vector(m[r][0], m[r][1], m[r][2]); }
  void SetRow(int r, const Vector& v, float w);

  Matrix& Identity();
  Matrix& Translation(const Vector& v);
  Matrix& Scaling(const Vector& v);
  Matrix& UniformScaling(float s);
  Matrix& RotationX(float angle);
  Matrix& RotationY(float angle);
  Matrix& RotationZ(float angle);
  // A rotation by angle (radians) about the axis (x, y, z), which need not
  // be of unit length; an axis of length 0.0001 or less gives the identity.
  // A principal axis (one component non-zero) is taken by its sign alone.
  Matrix& SetRotationAxis(float angle, float x, float y, float z);
  // Orthographic projection onto the box [l, r] x [b, t] x [n, f].
  Matrix& Ortho(float l, float r, float b, float t, float n, float f);
  // View matrix of a camera at eye looking at target (right-handed look-at
  // with z mirrored, as the renderer expects).
  Matrix& LookAt(const Vector& eye, const Vector& target, const Vector& up);
  // Rows side, up, forward, position: places an object at position facing
  // target.
  Matrix& FaceTowards(const Vector& position, const Vector& target, const Vector& up);
  // Orthonormal bases with the given unit normal as row 0, 1 or 2.
  Matrix& BasisFromNormalX(const Vector& n);
  Matrix& BasisFromNormalY(const Vector& n);
  Matrix& BasisFromNormal(const Vector& n);
  // Perspective projection with the horizontal half angle a (radians).
  Matrix& SetPerspectiveFov(float a, float width, float height, float nearZ, float farZ);

  Matrix operator*(const Matrix& b) const;
  Matrix& operator*=(const Matrix& b);

  Matrix& Transpose();
  Matrix GetTransposed() const;
  float Determinant() const;
  // Adjugate over determinant; exactly singular matrices give the identity.
  Matrix Inverse() const;

  // (v, 0) * M and (p, 1) * M; inline, as the per-vertex and per-entity
  // loops call them.
  Vector RotateVector(const Vector& v) const {
    return Vector(v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0],
                  v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
                  v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]);
  }
  Vector TransformPoint(const Vector& p) const {
    return Vector(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                  p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                  p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]);
  }
  // (p, 1) * M divided by the resulting w (for projections).
  Vector TransformCoord(const Vector& p) const;
  // Carries a plane (value n . p - d) through the matrix: the result's value
  // at a point equals the original's value at the point seen through M.
  Plane TransformPlane(const Plane& p) const;

  // Normalises rows 0 and 1 and rebuilds row 2 as their cross product. Row 1
  // is not made perpendicular to row 0.
  Matrix& Orthonormalize();
  Matrix GetRotationPart() const;
};

static_assert(sizeof(Matrix) == 64, "Matrix is stored as 16 floats");

// Inline: the product sits in every transform chain of the frame.
inline Matrix Matrix::operator*(const Matrix& b) const {
  Matrix r;
  for (int i = 0; i < 4; ++i) {
    const float a0 = m[i][0], a1 = m[i][1], a2 = m[i][2], a3 = m[i][3];
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a0 * b.m[0][j] + a1 * b.m[1][j] + a2 * b.m[2][j] + a3 * b.m[3][j];
  }
  return r;
}

// Both operands are read in full before this is written, so a *= a works.
inline Matrix& Matrix::operator*=(const Matrix& b) {
  *this = *this * b;
  return *this;
}

// Rx * Ry * Rz with the transposed rotation forms (see the header comment).
Matrix EulerToMatrix(float ax, float ay, float az);

extern const Matrix GIdentityMatrix;
