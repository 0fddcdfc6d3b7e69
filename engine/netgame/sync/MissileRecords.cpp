/*
 * Turns a missile in flight into a record, reads that record back and rebuilds the missile from
 * it. Writer and reader must keep the same field order, since the flags byte alone tells which
 * optional fields follow it. The sending side reads the controller's state, the reader fills a
 * plain MissileRecord without touching the world, and the build step makes a new body, loads the
 * controller and then simulates the catch-up. Each function finds its controller through the
 * object's flight.
 */
#include "netgame/sync/MissileRecords.h"

#include <algorithm>
#include <cmath>

#include "net/UdpMessage.h"
#include "physics/object/MPMissileController.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "platform/physics/KitBody.h"
#include "world/entities/Entity.h"

namespace {

constexpr uint8_t kAngularFollows = 0x80;

MPMissileController* ControllerOf(const PhysicsObject& object) {
  MissileFlight* flight = object.Flight();
  return flight ? flight->Controller() : nullptr;
}

// High bounce wins when both flags are set. This is the inverse of the flag choice in
// WriteMissile, so the two must change together.
float BouncinessOf(uint8_t flags) {
  if (flags & MissileFlags::kHighBounce) return 1.5f;
  if (flags & MissileFlags::kNoBounce) return 0.0f;
  return 1.0f;
}

}  // namespace

namespace syncrecords {

bool IsMissile(const PhysicsObject& object) { return ControllerOf(object) != nullptr; }

Vector MissilePosition(const PhysicsObject& object) {
  const MPMissileController* c = ControllerOf(object);
  return c ? c->state.position.Xyz() : object.GetPosition();
}

// Writes nothing at all for an object without a controller, so a caller has to test IsMissile
// before it announces a record.
void WriteMissile(UdpMessage& m, PhysicsParamTable& table, const PhysicsObject& object,
                  const Entity& entity, bool full) {
  const MPMissileController* c = ControllerOf(object);
  if (!c) return;
  PhysicsParams params = PhysicsParams::Of(object);
  // These three places of the generic parameters are overwritten with the controller's values
  // before the table sees them; BuildMissile takes them back out of the same places.
  params.friction = c->bounceFriction;
  params.damping = c->linearDamping;
  params.gravity = (c->state.flags & MissileFlags::kGravity) ? 1 : 0;
  table.Write(m, params);
  if (full) {
    Quaternion q = entity.GetRotation();
    m.WriteQuaternionOptimized(q);
    m.WriteVector(c->state.position.Xyz());
  }
  for (int16_t v : c->state.velocity) m.WriteShort(v);
  const Vector spin = c->GetAngularVelocity();
  const bool spinning = spin.x != 0 || spin.y != 0 || spin.z != 0;
  // Bit 7 is cleared from the controller's flags first, so on the wire it tells only whether a
  // spin follows.
  uint8_t flags = uint8_t((c->state.flags & ~kAngularFollows) | (spinning ? kAngularFollows : 0));
  // A receiver knows bounciness only by these two flags (none: 1.0); a
  // kind that sets neither but bounces otherwise (kind 6 slides, with 0)
  // goes with the flag of its bounciness, so that every peer flies it alike.
  if (!(flags & (MissileFlags::kHighBounce | MissileFlags::kNoBounce))) {
    if (c->bounciness == 0.0f) flags |= MissileFlags::kNoBounce;
    if (c->bounciness == 1.5f) flags |= MissileFlags::kHighBounce;
  }
  m.WriteByte(flags);
  if (spinning) m.WriteAngularVelocityOptimized(spin);
  if (flags & MissileFlags::kFacesVelocity) m.WriteUShort(c->state.ageMs);
}

bool ReadMissile(UdpMessage& m, PhysicsParamTable& table, bool full, MissileRecord& out) {
  // Decoding into a local leaves out untouched on failure. On success the whole record is
  // replaced, catchUpSteps and stepMs going back to 0, so a caller sets those two after the read.
  MissileRecord r;
  if (!table.Read(m, r.params)) return false;
  r.full = full;
  if (full) {
    r.rotation = m.ReadQuaternionOptimized();
    r.position = m.ReadVector();
  }
  for (int16_t& v : r.velocity) v = m.ReadShort();
  const uint8_t flags = m.ReadByte();
  if (flags & kAngularFollows) r.angularVelocity = m.ReadAngularVelocityOptimized();
  if (flags & MissileFlags::kFacesVelocity) r.age = m.ReadUShort();
  r.flags = flags & ~kAngularFollows;
  if (m.Overrun() || !Finite(r.rotation) || !Finite(r.position) || !Finite(r.angularVelocity))
    return false;
  out = r;
  return true;
}

PhysicsObject* BuildMissile(PhysicsWorld& world, Entity& entity, const MissileRecord& r,
                            const Vector& position, const Quaternion& rotation) {
  entity.SetPositionAndRotation(position, rotation);
  // The old body goes before the new one is made: if creation fails, the entity has already moved
  // and is left without its former body.
  entity.RemovePhysicsObject();
  PhysicsObject* o = world.CreatePhysicsObject(position, rotation, r.params.kind, &entity,
                                               r.params.size, r.params.group, false);
  if (!o) return nullptr;
  entity.SetPhysicsObject(o);
  o->SetFreedomOfRotation(r.params.freedom, 1.0f);
  o->SetAngularVel(Vector(0, 0, 0));
  if (o->GetMass() != r.params.mass) o->SetMass(r.params.mass);
  o->SetMPMissileController(0);
  MPMissileController* c = ControllerOf(*o);
  if (!c) return o;
  c->bounceFriction = r.params.friction;
  c->linearDamping = r.params.damping;
  // Gravity comes from the parameters and overrides the bit in the flags byte.
  c->state.flags = uint8_t((r.flags & ~MissileFlags::kGravity) |
                           (r.params.gravity ? MissileFlags::kGravity : 0));
  c->bounciness = BouncinessOf(r.flags);
  for (int i = 0; i < 3; ++i) c->state.velocity[i] = r.velocity[i];
  if (r.flags & MissileFlags::kFacesVelocity) c->state.ageMs = r.age;
  // The flight starts where the server's stood (the body's origin).
  c->state.position = Vec4(position, c->state.position.w);
  c->state.lastFreePosition = c->state.position;
  c->Body().SetPosition(position);
  c->SetAngularVelocity(r.angularVelocity);
  // The time the frame took to come, in the server's steps, bounded.
  const uint32_t steps = std::min(r.catchUpSteps, kMostCatchUpSteps);
  // Simulation comes last because it starts from all the state set above. With 100 steps asked for
  // at 16 ms, 64 run, which is 1024 ms of flight; a step of 0 ms or less runs none.
  if (r.stepMs > 0)
    for (uint32_t i = 0; i < steps; ++i) c->Simulate(r.stepMs);
  return o;
}

}  // namespace syncrecords
