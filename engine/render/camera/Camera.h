#pragma once
// Camera: where a view looks from and how it is turned. Every view holds one
// with its Viewport (render/device/RenderDevice.h); the viewport takes the camera's
// orientation matrix as its view matrix (Viewport::Update).
//
// Conventions (those of the math types): points are row vectors, a product
// A * B applies A first. Angles are degrees, in the order yaw (about y),
// pitch (about x), roll (about z). The eye is the position plus the
// displacement position, the angles the rotation plus the displacement
// rotation; the displacements let shakes and recoil move the picture without
// touching where the game thinks the camera is.
//
// The orientation matrix is the world-to-camera (view) matrix. It changes
// only when asked: InverseTransform rebuilds it from the eye and the angles,
// LookAt, SetViewMatrix and the Lua library's SetTransform set it directly,
// so setting a position or a displacement shows in the picture after the
// next rebuild only. The view looks along +z of camera space (the projection
// puts w = z), which the mirror Scale(1, 1, -1) at the end of
// InverseTransform turns into world -z at rest: at yaw, pitch and roll 0 the
// camera looks toward -z with +x to its right and +y up.
//
// A plain value type with public copy: nothing allocates or fails. LookAt of
// a point straight above or below the eye (no right axis) keeps the camera's
// yaw for the right axis instead of dividing by zero.

#include "core/math/Matrix.h"
#include "core/math/Vector.h"

class Camera {
 public:
  // Field of view 90, every vector zero, the additional rotation identity,
  // interpolation off. The orientation (and its cube-map copy) starts as
  // that of the unturned camera at the origin, Scale(1, 1, -1), rather than
  // undefined.
  Camera();

  void SetFOV(float degrees) { fieldOfView = degrees; }
  float GetFOV() const { return fieldOfView; }

  void SetPosition(const Vector& p) { position = p; }
  void SetRotation(const Vector& anglesDegrees) { rotation = anglesDegrees; }
  void SetDispPosition(const Vector& p) { dispPosition = p; }
  void SetDispRotation(const Vector& anglesDegrees) { dispRotation = anglesDegrees; }
  // With the displacements.
  Vector GetPosition() const { return position + dispPosition; }
  Vector GetRotation() const { return rotation + dispRotation; }
  // Without them.
  const Vector& GetRawPosition() const { return position; }
  const Vector& GetRawRotation() const { return rotation; }

  void SetViewMatrix(const Matrix& m) { orientation = m; }
  const Matrix& GetViewMatrix() const { return orientation; }

  // Columns 0, 1 and 2 of the orientation's rotation part: the world
  // directions of the camera's x (right), y (up) and z (view) axes.
  Vector GetRightVector() const { return Column(orientation, 0); }
  Vector GetUpVector() const { return Column(orientation, 1); }
  Vector GetForwardVector() const { return Column(orientation, 2); }
  // The same of the copy UpdateCubemapViewMatrix took.
  Vector GetCubemapRightVector() const { return Column(cubemap, 0); }
  Vector GetCubemapUpVector() const { return Column(cubemap, 1); }
  Vector GetCubemapForwardVector() const { return Column(cubemap, 2); }
  void UpdateCubemapViewMatrix() { cubemap = orientation; }

  // orientation = Translate(-eye) * RotY(yaw) * RotZ(roll) * RotX(pitch)
  //               * Scale(1, 1, -1)
  void InverseTransform();
  // The rotation with columns x, y, z: z = normalise(eye - target),
  // x = normalise((0, 1, 0) x z), y = z x x; no translation. Note that z,
  // and so GetForwardVector, points from the target back to the eye here.
  void LookAt(const Vector& target);
  // RotX(-pitch) [* RotZ(-roll) when roll is not 0] * RotY(-yaw)
  //   * additional rotation * Translate(eye)
  Matrix WorldToCamera() const;
  // The same from the raw position and rotation, without the additional
  // rotation.
  Matrix RawWorldToCamera() const;

  void SetAdditionalRotation(const Matrix& m) { additionalRotation = m; }
  const Matrix& GetAdditionalRotation() const { return additionalRotation; }
  // InverseTransform with the additional rotation's inverse (its transpose)
  // turning the camera first:
  // orientation = Translate(-eye) * transpose(additional) * RotY(yaw)
  //               * RotZ(roll) * RotX(pitch) * Scale(1, 1, -1)
  void InverseTransformWithAdditionalRotation();

  // Read by the demo player and the network's player-view update.
  bool interpolation = false;

 private:
  static Vector Column(const Matrix& m, int c) { return Vector(m.m[0][c], m.m[1][c], m.m[2][c]); }
  // Translate(-eye) [* turn] * RotY(yaw) * RotZ(roll) * RotX(pitch) * Scale(1, 1, -1)
  static Matrix Orientation(const Vector& eye, const Vector& angles, const Matrix* turn);
  static Matrix ToCamera(const Vector& eye, const Vector& angles, const Matrix* additional);

  float fieldOfView = 90.0f;
  Vector position{0, 0, 0};
  Vector dispPosition{0, 0, 0};
  Vector dispRotation{0, 0, 0};
  Vector rotation{0, 0, 0};
  Matrix orientation;
  Matrix cubemap;
  Matrix additionalRotation;
};
