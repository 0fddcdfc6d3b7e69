/*
 * Each Import reads its block's keys in file order, resolves the bodies they name, carries pivots,
 * rotation or axis into the kit bodies' frames in params_, and creates the kit action from the
 * result. The name buffer holds whichever string was read last, so SetName must run before the
 * next key and FindBody straight after the body key it serves. An unknown body leaves through
 * Abandon with action_ still null, while a block read to its end leaves through Finish, which is
 * told whether the kit made an action.
 */
#include "physicskit/scene/actions/HkeActions.h"

#include "physicskit/scene/bodies/HkeRigidBody.h"
#include "physicskit/scene/reader/HkeKeywords.h"
#include "physicskit/scene/reader/HkeReport.h"

namespace {

// Null stands for the world's fixed anchor, so an action without a second body passes its null
// pointer on to Create.
KitBody* KitBodyOf(const RigidBody* body) { return body ? body->GetKitBody() : nullptr; }

}  // namespace

bool Spring::Import(HkeTokenReader& reader, HkeReport& report) {
  reader.ReadString(nameBuffer_);
  SetName(nameBuffer_);
  report.BeginSection("SPRING", GetName().c_str());
  static constexpr char kUnknown[] = "Unknown Rigidbody in Spring: %s";
  reader.ReadKey(hke::COLLECTION, nameBuffer_);
  reader.ReadKey(hke::BODY_A, nameBuffer_);
  // FindBody answers only with a body that has a kit body, which is why the Create call below can
  // dereference GetKitBody without a test.
  if (!(bodyA_ = FindBody())) return Abandon(kUnknown, false, reader, report);
  Vector pointA{0, 0, 0}, pointB{0, 0, 0};
  reader.ReadKey(hke::POINT_A, pointA);
  // The default matters: a file of version 1340 has no HAS_TWO_BODIES key, and its spring must go
  // on to read BODY_B.
  bool twoBodies = true;
  if (reader.GetVersion() >= 1350) reader.ReadKey(hke::HAS_TWO_BODIES, twoBodies);
  if (twoBodies) {
    reader.ReadKey(hke::BODY_B, nameBuffer_);
    if (!(bodyB_ = FindBody())) return Abandon(kUnknown, false, reader, report);
  }
  reader.ReadKey(hke::POINT_B, pointB);
  reader.ReadKey(hke::RESTITUTION, params_.strength);
  reader.ReadKey(hke::REST_LENGTH, params_.restLength);
  reader.ReadKey(hke::DAMPING, params_.damping);
  if (reader.GetVersion() >= 140) {
    // Read and not applied: the spring works both ways.
    bool ignored = false;
    // Both keys must be consumed from version 140 on, or Finish would meet them where it looks for
    // END_ACTION.
    reader.ReadKey(hke::ON_COMPRESSION, ignored);
    reader.ReadKey(hke::ON_EXTENSION, ignored);
  }
  params_.pivotA = AdjustPoint(bodyA_, pointA);
  // Without a second body, bodyB_ is null here and pointB is a point of the world, not of a body.
  params_.pivotB = AdjustPoint(bodyB_, pointB);
  action_ = KitSpringAction::Create(*bodyA_->GetKitBody(), KitBodyOf(bodyB_), params_);
  return Finish(bool(action_), reader, report);
}

bool Dashpot::Import(HkeTokenReader& reader, HkeReport& report) {
  reader.ReadString(nameBuffer_);
  SetName(nameBuffer_);
  report.BeginSection("LINEAR DASHPOT", GetName().c_str());
  static constexpr char kUnknown[] = "Unknown Rigidbody in Dashpot: %s";
  reader.ReadKey(hke::COLLECTION, nameBuffer_);
  // Strength and damping come before the bodies in this block, so GetParams holds them even when a
  // body turns out to be unknown.
  reader.ReadKey(hke::STRENGTH, params_.strength);
  reader.ReadKey(hke::DAMPING, params_.damping);
  bool twoBodies = false;
  reader.ReadKey(hke::TWO_BODIES, twoBodies);
  reader.ReadKey(hke::BODY_A, nameBuffer_);
  if (!(bodyA_ = FindBody())) return Abandon(kUnknown, true, reader, report);
  Vector pointA{0, 0, 0}, pointB{0, 0, 0};
  reader.ReadKey(hke::LOCAL_POINT_A, pointA);
  if (twoBodies) {
    reader.ReadKey(hke::BODY_B, nameBuffer_);
    if (!(bodyB_ = FindBody())) return Abandon(kUnknown, true, reader, report);
    reader.ReadKey(hke::LOCAL_POINT_B, pointB);
  } else {
    // Despite its A, this key gives the anchor's side: it fills pointB, and bodyB_ stays null.
    reader.ReadKey(hke::WORLD_POINT_A, pointB);
  }
  params_.pivotA = AdjustPoint(bodyA_, pointA);
  params_.pivotB = AdjustPoint(bodyB_, pointB);
  action_ = KitDashpotAction::Create(*bodyA_->GetKitBody(), KitBodyOf(bodyB_), params_);
  return Finish(bool(action_), reader, report);
}

bool AngularDashpot::Import(HkeTokenReader& reader, HkeReport& report) {
  reader.ReadString(nameBuffer_);
  SetName(nameBuffer_);
  report.BeginSection("ANGULAR DASHPOT", GetName().c_str());
  static constexpr char kUnknown[] = "Unknown Rigidbody in AngularDashpot: %s";
  reader.ReadKey(hke::COLLECTION, nameBuffer_);
  // Crossed: the value after STRENGTH damps, the one after DAMPING pulls.
  reader.ReadKey(hke::STRENGTH, params_.damping);
  reader.ReadKey(hke::DAMPING, params_.strength);
  bool twoBodies = false;
  reader.ReadKey(hke::TWO_BODIES, twoBodies);
  reader.ReadKey(hke::BODY_A, nameBuffer_);
  if (!(bodyA_ = FindBody())) return Abandon(kUnknown, false, reader, report);
  if (twoBodies) {
    reader.ReadKey(hke::BODY_B, nameBuffer_);
    if (!(bodyB_ = FindBody())) return Abandon(kUnknown, false, reader, report);
  }
  KitQuat rotation;
  reader.ReadKey(hke::ROTATION, rotation);
  // The rotation between the two scene frames, carried into the kit
  // bodies' frames: R_B * R * R_A^T.
  const KitQuat adjustA = bodyA_->GetFrameAdjustment().rotation;
  // The anchor has no frame adjustment, so a default quaternion takes the place of R_B.
  const KitQuat adjustB = bodyB_ ? bodyB_->GetFrameAdjustment().rotation : KitQuat();
  // The conjugate of a unit quaternion is its inverse. Read from the right, the product undoes A's
  // adjustment, applies the file's rotation, then applies B's adjustment.
  params_.rotation = adjustB * rotation * adjustA.Conjugate();
  action_ = KitAngularDashpotAction::Create(*bodyA_->GetKitBody(), KitBodyOf(bodyB_), params_);
  return Finish(bool(action_), reader, report);
}

bool Motor::Import(HkeTokenReader& reader, HkeReport& report) {
  reader.ReadString(nameBuffer_);
  SetName(nameBuffer_);
  report.BeginSection("MOTOR ACTION", GetName().c_str());
  reader.ReadKey(hke::RIGID_BODY, nameBuffer_);
  if (!(body_ = FindBody()))
    return Abandon("Unknown rigid body in motor: %s", true, reader, report);
  Vector axis{0, 0, 0};
  reader.ReadKey(hke::AXIS, axis);
  reader.ReadKey(hke::ANGULAR_SPEED, params_.angularSpeed);
  reader.ReadKey(hke::GAIN, params_.gain);
  // Normalizing comes last, so the length of the file's axis has no effect: (0, 0, 1) and (0, 0,
  // 2) give the same motor, and speed comes from ANGULAR_SPEED alone.
  params_.axis = AdjustDirection(body_, axis).GetNormalized();
  // The block has no key for this; every imported motor starts active.
  params_.active = true;
  action_ = KitMotorAction::Create(*body_->GetKitBody(), params_);
  return Finish(bool(action_), reader, report);
}
