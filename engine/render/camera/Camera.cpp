#include "render/camera/Camera.h"

#include <cmath>

#include "core/math/Degrees.h"

namespace {

Matrix RotX(float degrees) { return Matrix().RotationX(degrees * kRadiansPerDegree); }
Matrix RotY(float degrees) { return Matrix().RotationY(degrees * kRadiansPerDegree); }
Matrix RotZ(float degrees) { return Matrix().RotationZ(degrees * kRadiansPerDegree); }
Matrix Translate(const Vector& v) { return Matrix().Translation(v); }
// Camera space looks along +z; the world's cameras look along -z at rest.
Matrix Mirror() { return Matrix().Scaling(Vector(1, 1, -1)); }

}  // namespace

Camera::Camera() {
  additionalRotation.Identity();
  orientation = Mirror();
  cubemap = orientation;
}

Matrix Camera::Orientation(const Vector& eye, const Vector& angles, const Matrix* turn) {
  Matrix m = Translate(-eye);
  if (turn) m *= *turn;
  // angles are (yaw, pitch, roll)
  return m * RotY(angles.x) * RotZ(angles.z) * RotX(angles.y) * Mirror();
}

void Camera::InverseTransform() {
  orientation = Orientation(GetPosition(), GetRotation(), nullptr);
}

void Camera::InverseTransformWithAdditionalRotation() {
  const Matrix turn = additionalRotation.GetTransposed();
  orientation = Orientation(GetPosition(), GetRotation(), &turn);
}

void Camera::LookAt(const Vector& target) {
  Vector z = GetPosition() - target;
  if (z.Normalize() == 0.0f) return;  // the target is the eye: no direction
  Vector x = Vector(0, 1, 0).Cross(z);
  if (x.Normalize() == 0.0f) {
    // Straight up or down: (0, 1, 0) x z vanishes. Keep the right axis the
    // camera's yaw gives it (column 0 of RotY(yaw)), which is perpendicular
    // to a vertical z.
    const float yaw = GetRotation().x * kRadiansPerDegree;
    x = Vector(std::cos(yaw), 0, std::sin(yaw));
  }
  const Vector y = z.Cross(x);
  orientation = Matrix(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, 0, 0, 0, 1);
}

Matrix Camera::ToCamera(const Vector& eye, const Vector& angles, const Matrix* additional) {
  Matrix m = RotX(-angles.y);
  if (angles.z != 0.0f) m *= RotZ(-angles.z);
  m *= RotY(-angles.x);
  if (additional) m *= *additional;
  return m * Translate(eye);
}

Matrix Camera::WorldToCamera() const {
  return ToCamera(GetPosition(), GetRotation(), &additionalRotation);
}

Matrix Camera::RawWorldToCamera() const { return ToCamera(position, rotation, nullptr); }
