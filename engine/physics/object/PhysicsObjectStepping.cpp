// A physics object's work around each kit step: Tick before it (queued
// impulses, waking, monster steering), UpdateEntity after it (the entity
// follows the body or the body the entity, the death zone, a grenade's
// reflections).

#include <cmath>

#include "core/script/Script.h"
#include "core/system/engine/EngineContext.h"
#include "net/device/NetworkDevice2.h"
#include "physics/actions/HavokBody.h"
#include "physics/character/CharacterEnvironment.h"
#include "physics/character/MPPlayerController.h"
#include "physics/collide/RayCollectors.h"
#include "physics/engine/PhysicsTweaks.h"
#include "physics/object/HiddenFromRays.h"
#include "physics/object/MissileFlight.h"
#include "physics/object/PhysicsObject.h"
#include "physics/object/PlayerController.h"
#include "physics/world/PhysicsObjectLink.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/CollisionGroups.h"
#include "world/entities/Entity.h"

namespace {

// Bounds the rays FixGrenadeFlight casts in one update, so a grenade caught between close surfaces
// cannot keep the loop going.
constexpr int kMaxReflections = 10;

}  // namespace

// The controller's step time grows even when the body is missing or disabled; everything after
// that needs an enabled body. The steering at the end is for monsters that their entity does not
// steer.
void PhysicsObject::Tick(float dt) {
  if (controller && std::isfinite(dt) && dt > 0) controller->stepTime += dt;
  KitBody* body = handle->Body();
  if (!body || !IsEnabled()) return;
  pendingYaw = 0;
  if (!forces.empty()) EffectForces();
  // A sleeping body in group 4 or 23 is woken at each tick. One in group 8 ends the tick here, so
  // the steering below cannot wake it.
  if (!body->IsActive()) {
    const int group = GetCollisionGroup();
    if (group == 4 || group == 23) body->Activate();
    if (group == 8) return;
  }
  // Holds only with the monster bit set and the entity-steered bit clear.
  if ((flags & (kMonster | kEntitySteered)) != kMonster) return;
  Entity* entity = GetEntity();
  if (!entity) return;
  // Cleared before the ragdoll test, so a ragdoll counts as off the floor.
  onFloor = false;
  if (GetPhysicsObjectLink().IsRagdoll(entity)) return;
  const Vector v = body->GetLinearVelocity();
  // MonsterFloorCheck scales both reaches by size * 0.2, so the ray runs from 0.9 * size above the
  // body's position to 1.1 * size + 1.5 below it. At size 2 that is 1.8 up and 3.7 down. With
  // alwaysOnFloor no ray is cast and floorNormal keeps its old value.
  onFloor = alwaysOnFloor || MonsterFloorCheck(-5.5f - 7.5f / size, 4.5f, nullptr, false);
  if (!onFloor && v.y < -0.01f) moveVector = Vector(0, 0, 0);
  if (flags & kFlying) return;
  // What the velocity holds beyond the last steering came from outside, such as pushes, and is
  // scaled by monsterMoveConst. With 0.5, a velocity of 5 after steering 3 leaves 2, cut to 1, and
  // steering 3 again gives 4. Downward speed under gravity is not scaled, so falls keep building
  // up.
  Vector external = v - lastMoveVector;
  external.x *= monsterMoveConst;
  external.z *= monsterMoveConst;
  if (external.y > 0 || GetGravity().y == 0) external.y *= monsterMoveConst;
  WakeIfAsleep();
  body->SetLinearVelocity(moveVector + external);
  // Only the steering part is remembered; storing the sum would make the next tick take the
  // outside part for steering.
  lastMoveVector = moveVector;
}

// The body is hidden from the ray, which would otherwise find the monster itself. fraction runs
// from 0 at the upper end to 1 at the lower; on a miss both it and floorNormal stay unchanged.
bool PhysicsObject::MonsterFloorCheck(float down, float up, float* fraction, bool fixedOnly) {
  KitBody* body = handle->Body();
  if (!body || !world) return false;
  HiddenFromRays hidden(*body);
  const Vector origin = body->GetPosition();
  const Vector from = origin + Vector(0, up * size * 0.2f, 0);
  const Vector to = origin + Vector(0, down * size * 0.2f, 0);
  RayCollector collector(RayCollectorKind::MonsterFloorCheck);
  collector.fixedOnly = fixedOnly;
  HitData hit;
  if (!TraceRay(world->GetKitWorld(), from, to, collector, hit)) return false;
  const float length = (to - from).Length();
  if (fraction) *fraction = length > 0 ? hit.distance / length : 0.0f;
  floorNormal = hit.normal.GetNormalized();
  return true;
}

// The first matching correction runs before anything is copied, so the entity receives the
// corrected position. Without kEntitySteered the entity then follows the body; with it the body
// follows the entity.
void PhysicsObject::UpdateEntity(float) {
  KitBody* body = handle->Body();
  Entity* entity = GetEntity();
  if (!body || !entity) return;
  if (flight) {
    flight->UpdateEntity();
  } else if (flags & kGrenade) {
    FixGrenadeFlight(entity);
  } else if (MPPlayerController* character = CharacterController()) {
    character->SetBody(body);
    character->UpdateDisplay(world && world->Tweaks().netcodeEnemyPredictionInterpolation);
  } else if (controller && !(EngineNetwork() && Engine()->state == kStateClient) &&
             GetCollisionGroup() != 7) {
    FixPlayerMovement(entity);
  }
  const bool inWorld = IsEnabled();
  if (!(flags & kEntitySteered)) {
    // An entity bound to a parent joint is not moved by its body.
    if (!inWorld || entity->parentJoint != -1) return;
    const Vector position = GetPosition();
    if (body->GetPosition().Length() > kDeathZoneDistance) {
      GScript.QueueMessage("IN_DEATH_ZONE", "%e,%f,%f,%f,%s", entity, position.x, position.y,
                           position.z, "havok");
      entity->deathZoneTest = false;
      world->AddOutOfWorldBody(*body);
    }
    entity->SetPositionAndRotation(position, GetRotQuaternion());
    return;
  }
  if (!inWorld) return;
  const Quaternion rotation = entity->GetWorldRotation();
  WakeIfAsleep();
  body->SetRotation(ToKitRotation(rotation));
  body->SetPosition(entity->GetWorldPosition() - GetPivotOffset());
}

// Traces from where the entity was last placed to where the step left the body, and folds the path
// back at each surface hit. With a floor at y = 0, an end at -0.3 becomes 0.3 and a vertical speed
// of -4 becomes 4.
void PhysicsObject::FixGrenadeFlight(Entity* entity) {
  KitBody* body = handle->Body();
  if (!entity || !body || !IsEnabled()) return;
  Vector start = entity->GetWorldPosition();
  Vector end = GetPosition();
  if (start == end) return;
  Vector velocity = body->GetLinearVelocity();
  HiddenFromRays hidden(*body);
  bool reflected = false;
  for (int i = 0; i < kMaxReflections; ++i) {
    RayCollector collector(RayCollectorKind::GrenadeFlight);
    collector.skipGroup6 = Engine() && Engine()->state == kStateClient;
    HitData hit;
    if (!TraceRay(world->GetKitWorld(), start, end, collector, hit)) {
      hidden.Restore();
      SetPosition(end);
      // Applied once however many surfaces were hit; a friction of 1 leaves 0.6 of the speed.
      if (reflected) velocity = velocity * (1.6f - body->GetFriction());
      WakeIfAsleep();
      body->SetLinearVelocity(velocity);
      return;
    }
    const Vector at = hit.point;
    const Vector n = hit.normal.GetNormalized();
    if (flags & kCollisionCallbacks)
      GScript.QueueMessage("COLLISION_WITH_OTHER_ENTITY", "%e,%f,%f,%f,%f,%f,%f,%e,%p,%p", entity,
                           at.x, at.y, at.z, n.x, n.y, n.z, hit.entity, body, hit.body);
    velocity = velocity - n * (2 * velocity.Dot(n));
    end = end - n * (2 * (end - at).Dot(n));
    Vector rest = end - at;
    // The next ray starts at most 0.002 along the remaining path, clear of the surface just hit.
    if (rest.Length() > 0.002f) rest = rest.GetNormalized() * 0.002f;
    start = at + rest;
    reflected = true;
  }
  // Every allowed ray hit something: the grenade rests at the last mirrored end point.
  hidden.Restore();
  SetPosition(end);
  body->SetLinearVelocity(Vector(0, 0, 0));
}

// Undoes a step that carried the player through something. A hit between the stored and the
// present position puts the player back at the stored one, not at the hit point, and stops the
// body.
void PhysicsObject::FixPlayerMovement(Entity*) {
  KitBody* body = handle->Body();
  if (!controller || !body || !world) return;
  PlayerController& c = *controller;
  const int32_t frame = GetCharacterEnvironment().FrameCounter();
  // The stored position is compared only when the previous call was one frame ago: 41 then 42 goes
  // on, 41 then 43 just records the frame. Unsigned subtraction keeps this right when the counter
  // wraps.
  const bool consecutive = uint32_t(frame) - uint32_t(c.frameNumber) == 1;
  c.frameNumber = frame;
  if (!consecutive) return;
  const Vector previous = c.storedPosition - GetPivotOffset();
  const Vector current = body->GetPosition();
  const auto finite = [](const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
  };
  if (!finite(previous) || !finite(current)) return;
  const Vector d = current - previous;
  if (std::fabs(d.x) <= 0.001f && std::fabs(d.y) <= 0.001f && std::fabs(d.z) <= 0.001f) return;
  HiddenFromRays hidden(*body);
  RagdollHiddenFromRays ragdoll(GetEntity());
  RayCollector collector(RayCollectorKind::PlayerMovement);
  HitData hit;
  if (!TraceRay(world->GetKitWorld(), previous, current, collector, hit)) return;
  ragdoll.Restore();
  hidden.Restore();
  SetPosition(c.storedPosition);
  body->SetLinearVelocity(Vector(0, 0, 0));
}
