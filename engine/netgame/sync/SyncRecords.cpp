/*
 * Turns a physics object's state into wire records and back. Creation goes through WriteRigidBody,
 * ReadRigidBody and BuildRigidBody, with the parameter set passed through a PhysicsParamTable that
 * both ends fill in step. Later changes go as deltas: Capture fills a record, RigidBodyDeltaFlags
 * compares it with a base, and ReadRigidBodyDelta rebuilds it from the same base for
 * ApplyRigidBodyRecord. Readers decode into locals and assign their output only after the checks
 * pass, and each write order must match its reader field by field.
 */
#include "netgame/sync/SyncRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/math/Finite.h"
#include "net/UdpMessage.h"
#include "physics/object/PhysicsObject.h"
#include "physics/world/PhysicsWorld.h"
#include "platform/physics/KitBody.h"
#include "world/entities/Entity.h"

namespace {

// The largest value six bits hold, which is the room PhysicsParams::Write gives the group.
constexpr uint8_t kMostGroup = 63;
// A table never holds more entries than 16-bit indices can name.
constexpr size_t kMostEntries = 0x10000;

// Exact comparison, with no tolerance: the smallest change counts as a difference and is sent.
bool Differ(const Vector& a, const Vector& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

// Clamped here because Write masks with 0x3F: a group of 70 would otherwise arrive as 6, where the
// clamp makes it 63. Negative groups become 0.
uint8_t GroupOf(const PhysicsObject& o) {
  return uint8_t(std::clamp(o.GetCollisionGroup(), 0, int(kMostGroup)));
}

// Gravity counts as on while the body falls with any.
uint8_t GravityOf(const PhysicsObject& o) {
  const Vector g = o.GetGravity();
  return (g.x != 0 || g.y != 0 || g.z != 0) ? 1 : 0;
}

}  // namespace

bool PhysicsParams::operator==(const PhysicsParams& o) const {
  return flags == o.flags && kind == o.kind && size == o.size && freedom == o.freedom &&
         mass == o.mass && friction == o.friction && restitution == o.restitution &&
         damping == o.damping && group == o.group && gravity == o.gravity && pinned == o.pinned;
}

void PhysicsParams::Write(UdpMessage& m) const {
  m.WriteUShort(flags);
  m.WriteFloat(mass);
  m.WriteFloat(friction);
  m.WriteFloat(restitution);
  m.WriteFloat(damping);
  m.WriteFloat(size);
  m.WriteByte(kind);
  m.WriteByte(freedom);
  // Group 7, pinned and with gravity, packs as 7 + 64 + 128 = 199.
  m.WriteByte(uint8_t((group & 0x3F) | (pinned ? 0x40 : 0) | (gravity ? 0x80 : 0)));
}

// On failure the object keeps its old values, since the fields go into a local first. The single
// overrun check at the end covers all the reads before it.
bool PhysicsParams::Read(UdpMessage& m) {
  PhysicsParams p;
  p.flags = m.ReadUShort();
  p.mass = m.ReadFloat();
  p.friction = m.ReadFloat();
  p.restitution = m.ReadFloat();
  p.damping = m.ReadFloat();
  p.size = m.ReadFloat();
  p.kind = m.ReadByte();
  p.freedom = m.ReadByte();
  const uint8_t bits = m.ReadByte();
  p.group = bits & 0x3F;
  p.pinned = (bits & 0x40) ? 1 : 0;
  p.gravity = (bits & 0x80) ? 1 : 0;
  if (m.Overrun() || !Finite(p.mass) || !Finite(p.friction) || !Finite(p.restitution) ||
      !Finite(p.damping) || !Finite(p.size))
    return false;
  *this = p;
  return true;
}

PhysicsParams PhysicsParams::Of(const PhysicsObject& o) {
  PhysicsParams p;
  p.flags = uint16_t(o.Flags());
  p.kind = uint8_t(o.GetType());
  p.size = o.GetSize();
  p.freedom = uint8_t(o.GetFreedomOfRotation());
  p.mass = o.GetMass();
  p.friction = o.GetFriction();
  p.restitution = o.GetRestitution();
  p.damping = o.GetLinearDamping();
  p.group = GroupOf(o);
  p.gravity = GravityOf(o);
  p.pinned = o.IsPinned() ? 1 : 0;
  return p;
}

// A linear search for an equal set. With five entries and a send boundary of 3, a set found at
// index 1 costs only its 2 index bytes, while one at index 4 costs 2 + 25 = 27, because its record
// is repeated until the boundary passes it.
void PhysicsParamTable::Write(UdpMessage& m, const PhysicsParams& params) {
  size_t at = 0;
  while (at < entries.size() && !(entries[at].known && entries[at].params == params)) ++at;
  if (at == entries.size()) {
    if (entries.size() >= kMostEntries) {
      // Every index is taken: the record goes with the last one, which the
      // reader replaces. (A level never holds that many distinct bodies.)
      at = kMostEntries - 1;
      entries[at].params = params;
    } else {
      entries.push_back({params, true});
    }
    m.WriteUShort(uint16_t(at));
    params.Write(m);
    return;
  }
  m.WriteUShort(uint16_t(at));
  if (at >= sendBoundary) params.Write(m);
}

bool PhysicsParamTable::Read(UdpMessage& m, PhysicsParams& out) {
  const uint16_t index = m.ReadUShort();
  if (m.Overrun()) return false;
  const bool held = index < entries.size() && entries[index].known;
  // A record follows for an index at or above the receive boundary, and
  // for every index the table does not hold yet.
  if (index >= receiveBoundary || !held) {
    // The 25 bytes are consumed even when the index is already held, or the fields after them
    // would be read from the wrong offset.
    PhysicsParams p;
    if (!p.Read(m)) return false;
    if (!held) {
      // Index 5 in a table of three grows it to six; entries 3 and 4 stay unknown, and naming one
      // fails until its own record arrives. The 16-bit index limits the growth to 65536 entries.
      if (entries.size() <= index) entries.resize(size_t(index) + 1);
      entries[index] = {p, true};
    }
    out = held ? entries[index].params : p;
    return true;
  }
  out = entries[index].params;
  return true;
}

// The boundaries must fall with the entries: an old send boundary of 10 would let a refilled entry
// 0 go out as a bare index before the reader is known to hold it.
void PhysicsParamTable::Clear() {
  entries.clear();
  sendBoundary = 0;
  receiveBoundary = 0;
}

// The binary search relies on the records being sorted by number, which Put keeps; pushing into
// the vector directly could break it.
const NetEntityRecord* NetSnapshot::Find(uint32_t number) const {
  auto it = std::lower_bound(records.begin(), records.end(), number,
                             [](const NetEntityRecord& r, uint32_t n) { return r.number < n; });
  return it != records.end() && it->number == number ? &*it : nullptr;
}

void NetSnapshot::PutAmong(const NetEntityRecord& record) {
  auto it = std::lower_bound(records.begin(), records.end(), record.number,
                             [](const NetEntityRecord& r, uint32_t n) { return r.number < n; });
  if (it != records.end() && it->number == record.number)
    *it = record;
  else
    records.insert(it, record);
}

namespace syncrecords {

// A quaternion and its negation describe the same turn, so a mere sign flip is not sent as a
// change. All four components must flip together.
bool SameRotation(const Quaternion& a, const Quaternion& b) {
  const bool equal = a.w == b.w && a.x == b.x && a.y == b.y && a.z == b.z;
  const bool opposite = a.w == -b.w && a.x == -b.x && a.y == -b.y && a.z == -b.z;
  return equal || opposite;
}

// Number, physics kind and movement are left as they were; the caller has to fill them.
void Capture(const PhysicsObject& o, NetEntityRecord& r) {
  o.GetPositionAndRotation(r.position, r.rotation);
  r.velocity = o.GetVel();
  r.angularVelocity = o.GetAngularVel();
  r.group = GroupOf(o);
  r.gravity = GravityOf(o);
}

// withPlace is not written to the message, so the reader has to be called with the same value. The
// place comes from the entity, the velocities from the physics object.
void WriteRigidBody(UdpMessage& m, PhysicsParamTable& table, const PhysicsObject& object,
                    const Entity& entity, bool withPlace) {
  table.Write(m, PhysicsParams::Of(object));
  if (withPlace) {
    m.WritePositionOptimized(entity.GetPosition());
    Quaternion q = entity.GetRotation();
    m.WriteQuaternionOptimized(q);
  }
  m.WriteLinearVelocityOptimized(object.GetVel());
  m.WriteAngularVelocityOptimized(object.GetAngularVel());
}

// Without a place, position and rotation keep their defaults and hasPlace is false, which makes
// BuildRigidBody use the entity's own place.
bool ReadRigidBody(UdpMessage& m, PhysicsParamTable& table, bool withPlace, RigidBodyState& out) {
  RigidBodyState s;
  if (!table.Read(m, s.params)) return false;
  s.hasPlace = withPlace;
  if (withPlace) {
    s.position = m.ReadPositionOptimized();
    s.rotation = m.ReadQuaternionOptimized();
  }
  s.velocity = m.ReadLinearVelocityOptimized();
  s.angularVelocity = m.ReadAngularVelocityOptimized();
  if (m.Overrun() || !Finite(s.position) || !Finite(s.rotation) || !Finite(s.velocity) ||
      !Finite(s.angularVelocity))
    return false;
  out = s;
  return true;
}

// If only the linear velocity and gravity changed, the result is 0x04 | 0x20 = 0x24.
uint8_t RigidBodyDeltaFlags(const NetEntityRecord& now, const NetEntityRecord& base) {
  uint8_t flags = 0;
  if (Differ(now.position, base.position)) flags |= 0x01;
  if (!SameRotation(now.rotation, base.rotation)) flags |= 0x02;
  if (Differ(now.velocity, base.velocity)) flags |= 0x04;
  if (Differ(now.angularVelocity, base.angularVelocity)) flags |= 0x08;
  if (now.group != base.group) flags |= 0x10;
  if (now.gravity != base.gravity) flags |= 0x20;
  return flags;
}

// Fields follow in ascending bit order, as the reader expects. For flags 0x24 that is the flags
// byte and the linear velocity; the gravity bit is its own message.
void WriteRigidBodyDeltaFields(UdpMessage& m, const NetEntityRecord& now, uint8_t flags) {
  m.WriteByte(flags);
  if (flags & 0x01) m.WritePositionOptimized(now.position);
  if (flags & 0x02) {
    Quaternion q = now.rotation;
    m.WriteQuaternionOptimized2(q);
  }
  if (flags & 0x04) m.WriteLinearVelocityOptimized(now.velocity);
  if (flags & 0x08) m.WriteAngularVelocityOptimized(now.angularVelocity);
  if (flags & 0x10) m.WriteByte(now.group);
}

bool ReadRigidBodyDelta(UdpMessage& m, const NetEntityRecord& base, NetEntityRecord& out) {
  NetEntityRecord r = base;
  const uint8_t flags = m.ReadByte();
  if (flags & 0x01) r.position = m.ReadPositionOptimized();
  if (flags & 0x02) r.rotation = m.ReadQuaternionOptimized2();
  if (flags & 0x04) r.velocity = m.ReadLinearVelocityOptimized();
  if (flags & 0x08) r.angularVelocity = m.ReadAngularVelocityOptimized();
  if (flags & 0x10) r.group = m.ReadByte();
  // The bit means "switched", not "on": with a base gravity of 1 it gives 0. The result is right
  // only if base is the record the sender compared against.
  if (flags & 0x20) r.gravity = base.gravity ? 0 : 1;
  // Bits 6 and 7 have no meaning in this form, so a record that sets them is refused. The group
  // arrives here as a whole byte, unlike the masked one in PhysicsParams, and so needs its own
  // range check.
  if (m.Overrun() || (flags & 0xC0) || r.group > kMostGroup || !Finite(r.position) ||
      !Finite(r.rotation) || !Finite(r.velocity) || !Finite(r.angularVelocity))
    return false;
  out = r;
  return true;
}

// With no underlying body, only the flag and the pin are set and the velocities are dropped.
void FollowServer(PhysicsObject& o, const Vector& velocity, const Vector& angularVelocity) {
  o.followsServer = true;
  o.SetPinned(true);
  if (KitBody* body = o.GetHavokBody()) {
    body->SetLinearVelocity(velocity);
    body->SetAngularVelocity(angularVelocity);
  }
}

// Mass, friction and the other parameters are not part of a record, so they stay as they were.
void ApplyRigidBodyRecord(PhysicsObject& o, const NetEntityRecord& r) {
  o.SetRotQuaternion(r.rotation);
  o.SetPosition(r.position);
  FollowServer(o, r.velocity, r.angularVelocity);
  // Setting a group filters the body's contacts again, whole: only when
  // it changed (a client applies every record it holds, every frame).
  if (o.GetCollisionGroup() != int(r.group)) o.SetCollisionGroup(r.group);
  o.EnableGravity(r.gravity != 0);
}

PhysicsObject* BuildRigidBody(PhysicsWorld& world, Entity& entity, const RigidBodyState& s) {
  const Vector position = s.hasPlace ? s.position : entity.GetPosition();
  const Quaternion rotation = s.hasPlace ? s.rotation : entity.GetRotation();
  // The entity is moved before a body is looked for or made, so it stays at the new place even
  // when creation fails and null is returned.
  entity.SetPositionAndRotation(position, rotation);
  PhysicsObject* o = entity.GetPhysicsObject();
  if (!o) {
    o = world.CreatePhysicsObject(position, rotation, s.params.kind, &entity, s.params.size,
                                  s.params.group, false);
    if (!o) return nullptr;
    entity.SetPhysicsObject(o);
  }
  o->SetFreedomOfRotation(s.params.freedom, 1.0f);
  if (o->GetMass() != s.params.mass) o->SetMass(s.params.mass);
  if (o->GetFriction() != s.params.friction) o->SetFriction(s.params.friction);
  if (o->GetRestitution() != s.params.restitution) o->SetRestitution(s.params.restitution);
  o->EnableGravity(s.params.gravity != 0);
  // Pins the body whatever the pinned parameter says, since the server's frames drive it from here
  // on.
  FollowServer(*o, s.velocity, s.angularVelocity);
  return o;
}

}  // namespace syncrecords
