/*
 * Builds and applies row-vector matrices: placements, camera views, projections and bases around a
 * normal. A builder such as Translation or LookAt replaces the previous contents, so combining two
 * takes a product. Determinant and Inverse share the cofactor helpers, and GetRotationPart runs
 * Orthonormalize on a copy.
 */
#include "core/math/Matrix.h"

#include <cmath>

constinit const Matrix GIdentityMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

Matrix::Matrix(const Vector& r0, const Vector& r1, const Vector& r2, const Vector& r3) {
  SetRow(0, r0, 0);
  SetRow(1, r1, 0);
  SetRow(2, r2, 0);
  SetRow(3, r3, 1);
}

void Matrix::SetRow(int r, const Vector& v, float w) {
  m[r][0] = v.x;
  m[r][1] = v.y;
  m[r][2] = v.z;
  m[r][3] = w;
}

Matrix& Matrix::Identity() {
  *this = Matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  return *this;
}

Matrix& Matrix::Translation(const Vector& v) {
  Identity();
  SetRow(3, v, 1);
  return *this;
}

Matrix& Matrix::SetRotationAxis(float angle, float x, float y, float z) {
  Identity();
  const float c = std::cos(angle), s = std::sin(angle);
  // An axis along one coordinate skips normalisation, so even (0, 0.00001, 0) rotates in full,
  // whereas the general path below would leave the identity for that length.
  if (x == 0 && y != 0 && z == 0) {
    const float signedSin = y > 0 ? s : -s;
    m[0][0] = m[2][2] = c;
    m[2][0] = signedSin;
    m[0][2] = -signedSin;
    return *this;
  }
  if (x == 0 && y == 0 && z != 0) {
    const float signedSin = z > 0 ? s : -s;
    m[0][0] = m[1][1] = c;
    m[1][0] = -signedSin;
    m[0][1] = signedSin;
    return *this;
  }
  if (x != 0 && y == 0 && z == 0) {
    const float signedSin = x > 0 ? s : -s;
    m[1][1] = m[2][2] = c;
    m[2][1] = -signedSin;
    m[1][2] = signedSin;
    return *this;
  }
  const float length = std::sqrt(x * x + y * y + z * z);
  if (length <= 0.0001f) return *this;
  x /= length;
  y /= length;
  z /= length;
  const float t = 1 - c;
  m[0][0] = c + t * x * x;
  m[0][1] = t * x * y + s * z;
  m[0][2] = t * x * z - s * y;
  m[1][0] = t * x * y - s * z;
  m[1][1] = c + t * y * y;
  m[1][2] = t * y * z + s * x;
  m[2][0] = t * x * z + s * y;
  m[2][1] = t * y * z - s * x;
  m[2][2] = c + t * z * z;
  return *this;
}

Matrix& Matrix::Scaling(const Vector& v) {
  Identity();
  m[0][0] = v.x;
  m[1][1] = v.y;
  m[2][2] = v.z;
  return *this;
}

Matrix& Matrix::UniformScaling(float s) { return Scaling(Vector(s, s, s)); }

Matrix& Matrix::RotationX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *this = Matrix(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
  return *this;
}

Matrix& Matrix::RotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *this = Matrix(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
  return *this;
}

Matrix& Matrix::RotationZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  *this = Matrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  return *this;
}

// Each factor equals RotationX, RotationY or RotationZ of the negated angle. With az a quarter
// turn, (1, 0, 0) goes to (0, -1, 0), where RotationZ would give (0, 1, 0).
Matrix EulerToMatrix(float ax, float ay, float az) {
  const float cx = std::cos(ax), sx = std::sin(ax);
  const float cy = std::cos(ay), sy = std::sin(ay);
  const float cz = std::cos(az), sz = std::sin(az);
  const Matrix rx(1, 0, 0, 0, 0, cx, -sx, 0, 0, sx, cx, 0, 0, 0, 0, 1);
  const Matrix ry(cy, 0, sy, 0, 0, 1, 0, 0, -sy, 0, cy, 0, 0, 0, 0, 1);
  const Matrix rz(cz, -sz, 0, 0, sz, cz, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  return rx * ry * rz;
}

Matrix& Matrix::Ortho(float l, float r, float b, float t, float n, float f) {
  *this = Matrix(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, -2 / (f - n), 0,
                 -(r + l) / (r - l), -(t + b) / (t - b), -(f + n) / (f - n), 1);
  return *this;
}

// The last row holds minus the eye's coordinates along the three axes, which moves the eye to the
// origin. up must not be parallel to the line of sight, or the cross product leaves side without a
// direction.
Matrix& Matrix::LookAt(const Vector& eye, const Vector& target, const Vector& up) {
  Vector back = eye - target;
  back.Normalize();
  Vector side = up.Cross(back);
  side.Normalize();
  const Vector upPrime = back.Cross(side);
  *this = Matrix(side.x, upPrime.x, back.x, 0, side.y, upPrime.y, back.y, 0, side.z, upPrime.z,
                 back.z, 0, -side.Dot(eye), -upPrime.Dot(eye), -back.Dot(eye), 1);
  Matrix mirror;
  // Multiplied on the right, this acts after the view transform and flips z: a target 5 units
  // ahead lands at z = 5 instead of -5.
  mirror.Scaling(Vector(1, 1, -1));
  *this *= mirror;
  return *this;
}

Matrix& Matrix::FaceTowards(const Vector& position, const Vector& target, const Vector& up) {
  Vector forward = target - position;
  forward.Normalize();
  Vector side = up.Cross(forward);
  side.Normalize();
  const Vector upPrime = forward.Cross(side);
  *this = Matrix(side, upPrime, forward, position);
  return *this;
}

namespace {

// side = normalised (minor axis x n), up = normalised (n x side).
void BasisAround(const Vector& n, Vector& side, Vector& up) {
  side = n.GetMinorAxis().Cross(n);
  side.Normalize();
  up = n.Cross(side);
  up.Normalize();
}

}  // namespace

// All three bases list n, side and up in cyclic order; as n x side = up, they stay right-handed,
// and exchanging two rows would mirror them. n is stored as given, so it must already have unit
// length.
Matrix& Matrix::BasisFromNormalX(const Vector& n) {
  Vector side, up;
  BasisAround(n, side, up);
  *this = Matrix(n, side, up, Vector(0, 0, 0));
  return *this;
}

Matrix& Matrix::BasisFromNormalY(const Vector& n) {
  Vector side, up;
  BasisAround(n, side, up);
  *this = Matrix(up, n, side, Vector(0, 0, 0));
  return *this;
}

Matrix& Matrix::BasisFromNormal(const Vector& n) {
  Vector side, up;
  BasisAround(n, side, up);
  *this = Matrix(side, up, n, Vector(0, 0, 0));
  return *this;
}

Matrix& Matrix::SetPerspectiveFov(float a, float width, float height, float nearZ, float farZ) {
  // w comes out as the incoming z, and z / w runs from 0 at nearZ to 1 at farZ. With nearZ 1 and
  // farZ 101, z = 101 gives 1.01 * 101 - 1.01 = 101, which divided by w is 1.
  const float xs = 1 / std::tan(a);
  *this = Matrix(xs, 0, 0, 0, 0, xs * width / height, 0, 0, 0, 0, farZ / (farZ - nearZ), 1, 0, 0,
                 -nearZ * farZ / (farZ - nearZ), 0);
  return *this;
}

Matrix& Matrix::Transpose() {
  for (int r = 0; r < 4; ++r)
    for (int c = r + 1; c < 4; ++c) {
      const float t = m[r][c];
      m[r][c] = m[c][r];
      m[c][r] = t;
    }
  return *this;
}

Matrix Matrix::GetTransposed() const {
  Matrix t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[c][r] = m[r][c];
  return t;
}

namespace {

// Determinant of the 3x3 minor that leaves out row r and column c.
float Minor(const Matrix& a, int r, int c) {
  int rows[3], cols[3];
  for (int i = 0, k = 0; i < 4; ++i)
    if (i != r) rows[k++] = i;
  for (int i = 0, k = 0; i < 4; ++i)
    if (i != c) cols[k++] = i;
  const auto e = [&](int i, int j) { return a.m[rows[i]][cols[j]]; };
  return e(0, 0) * (e(1, 1) * e(2, 2) - e(1, 2) * e(2, 1)) -
         e(0, 1) * (e(1, 0) * e(2, 2) - e(1, 2) * e(2, 0)) +
         e(0, 2) * (e(1, 0) * e(2, 1) - e(1, 1) * e(2, 0));
}

float Cofactor(const Matrix& a, int r, int c) {
  const float minor = Minor(a, r, c);
  return ((r + c) & 1) ? -minor : minor;
}

}  // namespace

float Matrix::Determinant() const {
  float det = 0;
  for (int c = 0; c < 4; ++c) det += m[0][c] * Cofactor(*this, 0, c);
  return det;
}

Matrix Matrix::Inverse() const {
  const float det = Determinant();
  // Only an exact zero is caught; a nearly singular matrix is still divided by its tiny
  // determinant and can give huge elements.
  if (det == 0.0f) return GIdentityMatrix;
  Matrix inverse;
  // The indices are exchanged on writing because the adjugate is the transposed cofactor matrix.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) inverse.m[c][r] = Cofactor(*this, r, c) / det;
  return inverse;
}

Vector Matrix::TransformCoord(const Vector& p) const {
  // An affine matrix gives w = 1, so the result equals TransformPoint. Under SetPerspectiveFov w
  // is p.z, so a point with z = 0 has no projection.
  const float w = p.x * m[0][3] + p.y * m[1][3] + p.z * m[2][3] + m[3][3];
  return TransformPoint(p) / w;
}

Plane Matrix::TransformPlane(const Plane& p) const {
  // Multiplies the row (n, -d) by the matrix, hence the minus before the row 3 terms and the
  // negated last component. The plane that follows points moved by M comes from the transposed
  // inverse of M, which for a pure rotation is M itself.
  const Vector& n = p.normal;
  return Plane(m[0][0] * n.x + m[1][0] * n.y + m[2][0] * n.z - m[3][0] * p.d,
               m[0][1] * n.x + m[1][1] * n.y + m[2][1] * n.z - m[3][1] * p.d,
               m[0][2] * n.x + m[1][2] * n.y + m[2][2] * n.z - m[3][2] * p.d,
               -(m[0][3] * n.x + m[1][3] * n.y + m[2][3] * n.z - m[3][3] * p.d));
}

Matrix& Matrix::Orthonormalize() {
  Vector r0 = GetRow(0), r1 = GetRow(1);
  r0.Normalize();
  r1.Normalize();
  // The old row 2 is ignored, so a mirrored basis comes back right-handed. Row 3 and column 3 stay
  // untouched.
  Vector r2 = r0.Cross(r1);
  r2.Normalize();
  m[0][0] = r0.x, m[0][1] = r0.y, m[0][2] = r0.z;
  m[1][0] = r1.x, m[1][1] = r1.y, m[1][2] = r1.z;
  m[2][0] = r2.x, m[2][1] = r2.y, m[2][2] = r2.z;
  return *this;
}

Matrix Matrix::GetRotationPart() const {
  Matrix r = *this;
  r.SetRow(3, Vector(0, 0, 0), 1);
  return r.Orthonormalize();
}
