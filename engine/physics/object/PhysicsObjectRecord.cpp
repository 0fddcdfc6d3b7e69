// A physics object's save record (save games and entity records).
//
//   size    content (little-endian, floats IEEE single, bools one byte 0/1)
//   4       int32 kind
//   4       float size (-1 when the object took its size from its entity)
//   2       tag 0x5E46 (24134)
//   4       uint32 flags (PhysicsObject's bits; 0x4000: kept awake)
//   1       int8 freedom of rotation
//   12, 12  linear and angular velocity
//   1       collision group (low byte)
//   1, 1, 1 active, in the kit world, seen by line traces
//   4 x 5   mass (0: infinitely heavy), friction, restitution, linear and
//           angular damping (as the getters answer them)
//   1       pinned
//   4       inertia scale
//   36      inertia tensor, row by row
//   45      monsters only (flag 0x2): four sight values, move vector,
//           floor normal, monster move constant, always on floor, on floor
//   1       has a player controller
//   120     only then: the controller's record
//   ...     the body's actions (HavokBody.h)
//
// Kind and size are read by the caller, which makes the object with them;
// LoadPO reads from the tag on. It reads the whole record (the actions
// included) before it changes anything, and refuses a record that runs
// short, a bool that is not 0 or 1, a value that is not finite, a mass that
// is negative or too large or small to invert, or an inertia tensor the kit
// cannot take: the object stays as it was. A player's controller record
// (PlayerController.h) goes into the object's controller; one in the
// record of an object that is no player is read and passed over.

#include <cmath>
#include <cstring>

#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "physicskit/CollisionGroups.h"
#include "physics/actions/HavokBody.h"
#include "physics/character/CharacterEnvironment.h"
#include "physics/object/PhysicsObject.h"
#include "physics/object/PlayerController.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "platform/physics/KitBody.h"

namespace {

template <class T>
bool Put(GFile* file, const T& value) {
  return file->Write(&value, int(sizeof value)) != 0;
}
bool PutVector(GFile* file, const Vector& v) { return Put(file, v.x) && Put(file, v.y) && Put(file, v.z); }

template <class T>
bool Get(GFile* file, T& value) {
  return file->Read(&value, int(sizeof value)) == int(sizeof value);
}
bool GetFloat(GFile* file, float& value) { return Get(file, value) && FiniteOrNoted(value); }
bool GetVector(GFile* file, Vector& v) {
  return GetFloat(file, v.x) && GetFloat(file, v.y) && GetFloat(file, v.z);
}
bool GetBool(GFile* file, bool& value) {
  uint8_t byte = 0;
  if (!Get(file, byte) || byte > 1) return false;
  value = byte != 0;
  return true;
}

struct Record {
  uint32_t flags = 0;
  int8_t freedom = 0;
  Vector linear, angular;
  uint8_t group = 0;
  bool active = false, inWorld = false, visible = false;
  float mass = 0, friction = 0, restitution = 0, linearDamping = 0, angularDamping = 0;
  bool pinned = false;
  float inertiaScale = 1;
  float inertia[3][3] = {};
  float sight[4] = {};
  Vector moveVector, floorNormal;
  float monsterMoveConst = 0;
  bool alwaysOnFloor = false, onFloor = false;
  bool hasController = false;
  PlayerController::Record controller;
};

bool ReadRecord(GFile* file, Record& r) {
  bool ok = Get(file, r.flags) && Get(file, r.freedom) && GetVector(file, r.linear) &&
            GetVector(file, r.angular) && Get(file, r.group) && GetBool(file, r.active) &&
            GetBool(file, r.inWorld) && GetBool(file, r.visible) && GetFloat(file, r.mass) &&
            GetFloat(file, r.friction) && GetFloat(file, r.restitution) &&
            GetFloat(file, r.linearDamping) && GetFloat(file, r.angularDamping) &&
            GetBool(file, r.pinned) && GetFloat(file, r.inertiaScale);
  for (int i = 0; ok && i < 9; ++i) ok = GetFloat(file, r.inertia[i / 3][i % 3]);
  // A mass whose inverse the body cannot hold would be answered back as
  // infinite (or as zero, infinitely heavy) and never read again.
  if (!ok || r.mass < 0 || (r.mass > 0 && !std::isnormal(1.0f / r.mass))) return false;
  if (r.flags & PhysicsObject::kMonster) {
    for (float& value : r.sight) ok = ok && GetFloat(file, value);
    ok = ok && GetVector(file, r.moveVector) && GetVector(file, r.floorNormal) &&
         GetFloat(file, r.monsterMoveConst) && GetBool(file, r.alwaysOnFloor) &&
         GetBool(file, r.onFloor);
  }
  ok = ok && GetBool(file, r.hasController);
  if (ok && r.hasController) ok = PlayerController::Read(file, r.controller);
  return ok;
}

// A tensor the kit can take: a positive diagonal, symmetric.
bool InertiaFits(const float inertia[3][3]) {
  bool fits = true;
  for (int i = 0; i < 3; ++i) fits = fits && inertia[i][i] > 0;
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) fits = fits && inertia[i][j] == inertia[j][i];
  return fits;
}

}  // namespace

bool PhysicsObject::SavePO(GFile* file) {
  if (!file) return false;
  KitBody* body = handle->Body();
  bool ok = Put(file, int32_t(kind)) &&
            Put(file, (flags & kSizeFromEntity) ? -1.0f : size);
  if (!ok || !Put(file, kSaveTag)) return false;
  const KitMassProperties mass =
      body ? body->GetMassProperties() : KitMassProperties();
  ok = Put(file, flags) && Put(file, freedom) && PutVector(file, GetVel()) &&
       PutVector(file, GetAngularVel()) && Put(file, uint8_t(GetCollisionGroup() & 0xFF)) &&
       Put(file, uint8_t(IsActive())) && Put(file, uint8_t(IsEnabled())) &&
       Put(file, uint8_t(CanLineTraceCollision())) && Put(file, GetMass()) &&
       Put(file, GetFriction()) && Put(file, GetRestitution()) && Put(file, GetLinearDamping()) &&
       Put(file, GetAngularDamping()) && Put(file, uint8_t(IsPinned())) &&
       Put(file, inertiaScale);
  for (int i = 0; ok && i < 9; ++i) ok = Put(file, mass.inertia[i / 3][i % 3]);
  if (ok && (flags & kMonster)) {
    for (float value : sight) ok = ok && Put(file, value);
    ok = ok && PutVector(file, moveVector) && PutVector(file, floorNormal) &&
         Put(file, monsterMoveConst) && Put(file, uint8_t(alwaysOnFloor)) &&
         Put(file, uint8_t(onFloor));
  }
  ok = ok && Put(file, uint8_t(controller != nullptr));
  if (ok && controller) ok = controller->Save(file, GetCharacterEnvironment().FrameCounter());
  return ok && handle->Save(file);
}

bool PhysicsObject::LoadPO(GFile* file, RecordPass pass) {
  if (!file) return false;
  uint16_t tag = 0;
  if (!Get(file, tag) || tag != kSaveTag) return false;
  Record r;
  if (!ReadRecord(file, r)) return false;
  KitBody* body = handle->Body();
  // The tensor must be one the kit can take before anything changes.
  if (body) {
    const float mass = r.mass > 0 ? r.mass : body->GetMassProperties().mass;
    if (!(mass > 0) || !InertiaFits(r.inertia)) return false;
  }
  if (pass == RecordPass::kCheck) return HavokBody::Check(file);
  if (!handle->Load(file)) return false;

  // A body kept awake goes on so (records written before the flag existed
  // have it clear: the body may sleep).
  const bool keepAwake = (r.flags & kNeverSleeps) != 0;
  if (keepAwake != KeptAwake()) KeepAwake(keepAwake);
  if (!keepAwake && (r.flags & kHardDeactivated) && !(flags & kHardDeactivated))
    SetHardDeactivator();
  // Registration with the deactivator is not undone by a record, and an
  // object is a player by the way it was made.
  constexpr uint32_t kOwn = kHardDeactivated | kPlayer | kNeverSleeps;
  flags = (r.flags & ~kOwn) | (flags & kOwn);
  if (!body) return true;
  if (r.mass > 0 && r.mass != GetMass()) SetMass(r.mass);
  if (r.friction != GetFriction()) SetFriction(r.friction);
  if (r.restitution != GetRestitution()) SetRestitution(r.restitution);
  if (r.linearDamping != GetLinearDamping()) SetLinearDamping(r.linearDamping);
  if (r.angularDamping != GetAngularDamping()) SetAngularDamping(r.angularDamping);
  EnableLineTraceCollision(r.visible);
  if ((GetCollisionGroup() & 0xFF) != r.group) SetCollisionGroup(r.group);
  if (r.inWorld && !IsEnabled()) Enable(true);
  if (r.freedom != freedom) SetFreedomOfRotation(r.freedom, 1.0f);
  if (r.pinned != IsPinned()) SetPinned(r.pinned);
  if (r.linear != GetVel()) SetVel(r.linear);
  if (r.angular != GetAngularVel()) SetAngularVel(r.angular);
  inertiaScale = r.inertiaScale;
  KitMassProperties props = body->GetMassProperties();
  std::memcpy(props.inertia, r.inertia, sizeof props.inertia);
  body->SetMassProperties(props);
  if (r.flags & kMonster) {
    std::memcpy(sight, r.sight, sizeof sight);
    moveVector = r.moveVector;
    floorNormal = r.floorNormal;
    monsterMoveConst = r.monsterMoveConst;
    alwaysOnFloor = r.alwaysOnFloor;
    onFloor = r.onFloor;
  }
  if (controller && r.hasController) {
    controller->Apply(r.controller, GetCharacterEnvironment().FrameCounter());
    LoadGravityCancel(r.controller.HasGravityCancel());
    controller->storedPosition = GetPosition();
  }
  if (r.active)
    body->Activate();
  else
    body->Deactivate();
  return true;
}

bool PhysicsObject::CheckPO(GFile* file) {
  if (!file) return false;
  uint16_t tag = 0;
  Record r;
  return Get(file, tag) && tag == kSaveTag && ReadRecord(file, r) && InertiaFits(r.inertia) &&
         HavokBody::Check(file);
}

void PhysicsObject::LoadGravityCancel(bool wanted) {
  KitBody* body = handle->Body();
  GravityAction* cancel = controller->gravityCancel.Get();
  if (cancel && !wanted) {
    if (KitWorld* kitWorld = cancel->GetWorld()) kitWorld->RemoveAction(*cancel);
    controller->gravityCancel = nullptr;
  }
  if (wanted && !cancel && body && world) {
    // The whole of the world's gravity for now; the next movement step
    // sets the share it cancels.
    controller->gravityCancel = KitRef<GravityAction>::Adopt(
        new GravityAction(*body, world->GetKitWorld().GetGravity()));
    world->GetKitWorld().AddAction(*controller->gravityCancel);
  }
}
