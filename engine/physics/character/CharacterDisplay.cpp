// Drawing a character between its commands: the drawn position eases
// towards the authoritative one, the drawn yaw turns towards the last
// received one, and the camera fix of a recent step up decays with the time
// since the last command (a prediction on a copy of the state). The state
// itself is left alone.

#include <cmath>

#include "physics/character/CharacterEnvironment.h"
#include "physics/character/MPPlayerController.h"
#include "physics/object/PhysicsObject.h"
#include "platform/physics/KitWorld.h"

namespace {

constexpr uint32_t kMaxPredictionMs = 500;
constexpr float kSnapBelow = 0.003f;
constexpr float kSnapAbove = 3.0f;
constexpr float kDisplayYawUnit = 9.5873802e-05f;  // pi / 32768

int WrapYaw(int yaw) {
  if (yaw > 32767) yaw -= 65535;
  if (yaw < -32768) yaw += 65535;
  return yaw;
}

}  // namespace

void MPPlayerController::PinBody() {
  if (!body_ || body_->GetMotion() == KitMotion::Keyframed) return;
  if (!body_->SetMotion(KitMotion::Keyframed)) return;
  body_->SetLinearVelocity(Vector(0, 0, 0));
  body_->SetAngularVelocity(Vector(0, 0, 0));
}

void MPPlayerController::UpdateDisplay(bool smooth) {
  if (predictionTimeMs == 0 || !body_ || body_->GetWorld() != &world_) return;
  const uint32_t now = environment_.NowMs();
  if (now <= predictionTimeMs) return;
  uint32_t elapsed = now - predictionTimeMs;
  if (elapsed > kMaxPredictionMs) elapsed = 1;

  MoveState copy = state;
  predicting = 1;
  {
    MovementFloatScope scope;
    PredictMove(copy, elapsed);
  }

  Vec4 p = state.position;
  if (smooth) {
    const float dist = (displayPosition - p).Length3();
    if (dist > kSnapBelow && dist < kSnapAbove) p = displayPosition * 0.66f + p * 0.34f;
  }
  displayPosition = p;

  if (targetYaw != displayYaw) {
    const int diff = WrapYaw(int(targetYaw) - int(displayYaw));
    const int y = WrapYaw(int(std::trunc(float(diff) * 0.33f + float(displayYaw))));
    displayYaw = int16_t(y);
  }
  Quaternion rotation(1, 0, 0, 0);
  rotation.RotateByAxisAngle(float(displayYaw) * kDisplayYawUnit, Vector(0, 1, 0));
  displayCameraFix = copy.cameraFix;
  body_->Activate();
  body_->SetTransform(KitTransform(ToKitRotation(rotation), displayPosition.Xyz()));
}
