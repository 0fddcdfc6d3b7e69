// A player's physics object: its character's commands (outside the
// single-player state) and the small player state the scripts reach.

#include <cmath>

#include "physics/actions/HavokBody.h"
#include "physics/character/CharacterEnvironment.h"
#include "physics/character/MPPlayerController.h"
#include "physics/object/PhysicsObject.h"
#include "physics/object/PlayerController.h"
#include "physics/world/PhysicsWorldImpl.h"

namespace {

// Radians to the commands' 16-bit units, truncated towards zero and held
// to the type's range. The factors are single-precision numbers and the
// product is taken in double precision: rounded to single precision, pi
// would come to 32767 units instead of 32766.
constexpr double kYawUnits = double(10430.06f);
constexpr double kPitchUnits = double(20860.4375f);

// Both callers must reject NaN first, since it would pass the two range tests and reach the cast.
// With the pitch factor, 1.0 radian gives 20860, and a quarter turn comes to about 32767.5 and is
// held at 32767.
int16_t Units(float radians, double perRadian) {
  const double scaled = std::trunc(double(radians) * perRadian);
  if (scaled >= 32767.0) return 32767;
  if (scaled <= -32768.0) return -32768;
  return int16_t(scaled);
}

}  // namespace

// Runs one command built from the angles, with the action bits gathered in actions as its buttons.
// The bits are cleared only after the command has run, so a call refused for a non-finite value or
// for want of a character leaves them pending.
void PhysicsObject::MultiPlayerActionNonPhysic(float yaw, float pitch, float dt) {
  MPPlayerController* character = CharacterController();
  if (!character || !std::isfinite(yaw) || !std::isfinite(pitch) || !std::isfinite(dt)) return;
  character->input.buttons = actions;
  character->AccumulateCommandTime(dt);
  character->input.pitch = Units(pitch, kPitchUnits);
  character->input.yaw = Units(yaw, kYawUnits);
  character->SetBody(GetHavokBody());
  // Taken before ExecuteCommand, so it keeps the place the command starts from, with the pivot
  // offset added.
  controller->storedPosition = character->state.position.Xyz() + GetPivotOffset();
  character->ExecuteCommand(false);
  actions = 0;
}

// Runs a command from a complete input; the buttons come from that input, and the gathered action
// bits are dropped unused. keepYaw and stampTime act after the command, so their values are the
// ones that remain.
void PhysicsObject::MultiPlayerActionNonPhysic(const PlayerInput* input, bool keepYaw,
                                               bool stampTime) {
  MPPlayerController* character = CharacterController();
  if (!character || !input) return;
  character->lastInput = *input;
  character->SetBody(GetHavokBody());
  controller->storedPosition = character->state.position.Xyz() + GetPivotOffset();
  character->ExecuteCommand(true);
  if (keepYaw) character->targetYaw = character->lastInput.yaw;
  if (stampTime) character->predictionTimeMs = character->Environment().NowMs();
  actions = 0;
}

void PhysicsObject::MultiPlayerActionSetupPredictionTime(uint32_t ms) {
  if (MPPlayerController* character = CharacterController()) character->predictionTimeMs = ms;
}

// Takes the yaw of the last complete input as the target yaw without running a command.
void PhysicsObject::MultiPlayerGetOrientFromController() {
  MPPlayerController* character = CharacterController();
  if (!character) return;
  character->SetBody(GetHavokBody());
  character->targetYaw = character->lastInput.yaw;
  character->AddVelocity(Vec4());
}

// Answers in the input's own units, not radians. 0 also stands for having no character.
int PhysicsObject::GetPlayerPitch() const {
  const MPPlayerController* character = CharacterController();
  return character ? character->lastInput.pitch : 0;
}

// Only a change counts as an influence: from 0, the calls 3, 3, 5 count two.
void PhysicsObject::SetMPByte(uint8_t value) {
  MPPlayerController* character = CharacterController();
  if (!character || character->mpByte == value) return;
  character->mpByte = value;
  character->CountInfluence();
}

uint8_t PhysicsObject::GetMPByte() const {
  const MPPlayerController* character = CharacterController();
  return character ? character->mpByte : 0;
}

void PhysicsObject::AddMPExternalInfluence() {
  if (MPPlayerController* character = CharacterController()) character->CountInfluence();
}

float PhysicsObject::GetCameraFix() const {
  const MPPlayerController* character = CharacterController();
  return character ? character->displayCameraFix : 0.0f;
}

// A non-finite factor or a missing character answers false, which a caller cannot tell from
// finding no floor.
bool PhysicsObject::FloorCheckMP(float factor) {
  MPPlayerController* character = CharacterController();
  if (!character || !std::isfinite(factor)) return false;
  character->SetBody(GetHavokBody());
  return character->FloorCheck(factor);
}

// With a multiplayer character the shock is handed to it; otherwise the controller's own timer is
// set to zero. The duration is left alone here and is set by the overload below.
void PhysicsObject::SetPlayerShocked() {
  if (!controller) return;
  if (MPPlayerController* character = controller->mpController.get())
    character->SetShocked();
  else
    controller->shockTimer = 0;
}

// Stores the duration without touching the timer. Zero is accepted; a negative or non-finite value
// keeps the former duration.
void PhysicsObject::SetPlayerShocked(float t) {
  if (controller && std::isfinite(t) && t >= 0) controller->shockDuration = t;
}

// No jump flag is kept: the answer is read from a timer that stands at zero, jumpHeldMs for a
// multiplayer character and airTimer otherwise.
bool PhysicsObject::JumpedInLastAction() const {
  if (!controller) return false;
  if (const MPPlayerController* character = controller->mpController.get())
    return character->jumpHeldMs == 0;
  return controller->airTimer == 0;
}

// Only leaves a request in the controller's flags; no underbody is chosen here.
void PhysicsObject::AttachPlayerToUnderbody() {
  if (controller) controller->Set(PlayerController::kAttachRequested, true);
}

// Clears the request along with the riding state, so an attachment asked for but not yet made is
// dropped too.
void PhysicsObject::DetachPlayerFromUnderbody() {
  if (!controller) return;
  controller->Set(PlayerController::kAttachRequested, false);
  controller->Set(PlayerController::kRiding, false);
  controller->underbody = nullptr;
}

void PhysicsObject::MPPredRemoveFromBatch(bool putBack) {
  if (KitBody* body = handle->Body(); body && world)
    world->RemoveFromPredictionBatch(*body, putBack);
}
