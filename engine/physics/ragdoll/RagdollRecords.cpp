// A ragdoll's two save records (RagdollPhysics::SaveRagdoll and LoadRagdoll,
// SaveCollisionGroups and LoadCollisionGroups), little-endian, inside the
// model's own record. Neither carries the description: the loading side has
// built the ragdoll from the same one and the record addresses its bodies,
// constraints and actions by their order.
//
// State record (a simulating ragdoll):
//   int16    tag 24137
//   int32    n, the number of bodies
//   n x 3 f  positions            n x 4 f  rotations (x, y, z, w; w minus the kit's)
//   n x 3 f  linear velocities    n x 3 f  angular velocities
//   n x u8   pinned (any non-zero reads as pinned)
//   n x body block:
//       u8 reporter; 3 f message interval, least speed, glass-breaking mass
//       (only when reporter is 1); f mass (0: pinned, kept on loading);
//       u8 remembered group; f friction; f restitution; 9 f inertia tensor
//       column by column; u8 awake
//   f linear damping; f angular damping; f inertia scale
//   one block per constraint, in order:
//       u8 kind (10 more for a breakable wrapper); for a wrapper u8 broken
//       flag and f threshold; for kinds 0, 1, 2 and 4 (or a wrapper of one)
//       8 f the pivots in A's and B's frames (x, y, z, 0); u8 in the world
//   one block per action, in order:
//       u8 kind; for a dashpot u8 body count and, with two bodies, 8 f its
//       points in A's and B's frames; u8 in the world
//   u8 flags (RagdollPhysics::Flag); 3 f gravity
//
// Group record (an inactive ragdoll):
//   int16 tag 24137; int32 n; per body: u8 reporter, its 3 f when 1, u8
//   remembered group.
//
// A record is read whole before anything of it is applied: a short one, one
// of another ragdoll (another number of bodies, a constraint or action block
// of another kind or body count) or one holding a number that is no finite
// float (or a negative mass or damping) is refused and the ragdoll keeps its
// state. Every write is checked; a failed one makes the save fail.

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/files/GFile.h"
#include "core/files/ReadRefusal.h"
#include "physics/engine/PhysicsTweaks.h"
#include "physics/ragdoll/RagdollData.h"
#include "physics/ragdoll/RagdollDescription.h"
#include "physics/ragdoll/RagdollPhysics.h"
#include "physics/world/PhysicsWorldImpl.h"
#include "physicskit/CollisionGroups.h"

namespace {

constexpr int16_t kTag = 24137;

class Writer {
 public:
  explicit Writer(GFile* file) : file(file), ok(file != nullptr) {}
  template <class T>
  void Value(const T& value) {
    ok = ok && file->Write(&value, int(sizeof value)) != 0;
  }
  void Byte(int value) { Value(uint8_t(value)); }
  void Float(float value) { Value(value); }
  void Vec(const Vector& v) {
    Float(v.x);
    Float(v.y);
    Float(v.z);
  }
  void Point(const Vector& v) {
    Vec(v);
    Float(0);
  }
  GFile* file;
  bool ok;
};

class Reader {
 public:
  explicit Reader(GFile* file) : file(file), ok(file != nullptr) {}
  template <class T>
  T Value() {
    T value{};
    ok = ok && file->Read(&value, int(sizeof value)) == int(sizeof value);
    return value;
  }
  uint8_t Byte() { return Value<uint8_t>(); }
  // A number that is not finite spoils the record.
  float Float() {
    const float value = Value<float>();
    ok = ok && FiniteOrNoted(value);
    return value;
  }
  Vector Vec() {
    const float x = Float(), y = Float(), z = Float();
    return Vector(x, y, z);
  }
  Vector Point() {
    const Vector v = Vec();
    Float();
    return v;
  }
  GFile* file;
  bool ok;
};

}  // namespace

// A state record as read, before anything of it is applied.
struct RagdollPhysics::StateRecord {
  struct Reporter {
    bool on = false;
    float interval = 0, minSpeed = 0, glassBreakMass = 0;
  };
  struct Body {
    Reporter reporter;
    float mass = 0;
    uint8_t group = 0;
    float friction = 0, restitution = 0;
    float inertia[3][3] = {};
    bool awake = false;
  };
  struct Constraint {
    float threshold = 0;
    bool hasPivots = false;
    Vector pivotA, pivotB;
    bool inWorld = false;
  };
  struct Action {
    bool hasPoints = false;
    Vector pointA, pointB;
    bool inWorld = false;
  };

  RagdollData data;
  std::vector<Body> bodies;
  float inertiaScale = 1;
  std::vector<Constraint> constraints;
  std::vector<Action> actions;
  uint8_t flags = 0;
  Vector gravity;
};

namespace {

using ReporterBlock = RagdollPhysics::StateRecord::Reporter;

void WriteReporter(Writer& out, const RagdollBody& body) {
  out.Byte(body.reporter ? 1 : 0);
  if (!body.reporter) return;
  float interval, minSpeed, glassBreakMass;
  body.reporter->GetSettings(interval, minSpeed, glassBreakMass);
  out.Float(interval);
  out.Float(minSpeed);
  out.Float(glassBreakMass);
}

ReporterBlock ReadReporter(Reader& in) {
  ReporterBlock block;
  const uint8_t on = in.Byte();
  in.ok = in.ok && on <= 1;
  block.on = on == 1;
  if (block.on) {
    block.interval = in.Float();
    block.minSpeed = in.Float();
    block.glassBreakMass = in.Float();
  }
  return block;
}

float RecordedMass(const KitBody& body) {
  const float inverse = body.GetInverseMass();
  return inverse > 0 ? 1 / inverse : 0;
}

// The body count of a record, when it is the ragdoll's.
bool ReadBodyCount(Reader& in, size_t bodies) {
  if (in.Value<int16_t>() != kTag || !in.ok) return in.ok = false;
  const int32_t n = in.Value<int32_t>();
  return in.ok = in.ok && n >= 0 && size_t(n) == bodies;
}

}  // namespace

// --- The state record --------------------------------------------------------------------

bool RagdollPhysics::SaveRagdoll(GFile* file) const {
  Writer out(file);
  out.Value(kTag);
  if (!out.ok) return false;
  RagdollData data;
  FillRagdollData(data);
  out.Value(int32_t(bodies.size()));
  for (const Vector& p : data.positions) out.Vec(p);
  for (const Quaternion& q : data.rotations) {
    out.Float(q.x);
    out.Float(q.y);
    out.Float(q.z);
    out.Float(q.w);
  }
  for (const Vector& v : data.linearVelocities) out.Vec(v);
  for (const Vector& w : data.angularVelocities) out.Vec(w);
  for (uint8_t pinned : data.pinned) out.Byte(pinned);
  for (const RagdollBody& entry : bodies) {
    const KitBody& body = *entry.body;
    WriteReporter(out, entry);
    out.Float(RecordedMass(body));
    out.Byte(entry.RememberedGroup());
    out.Float(body.GetFriction());
    out.Float(body.GetRestitution());
    const KitMassProperties& mass = body.GetMassProperties();
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) out.Float(mass.inertia[r][c]);
    out.Byte(body.IsActive() ? 1 : 0);
  }
  out.Float(linearDamping);
  out.Float(angularDamping);
  out.Float(inertiaScale);
  for (const RagdollConstraintEntry& entry : constraints) {
    out.Byte(entry.kind);
    if (entry.kind >= kBreakableKind) {
      const auto& wrapper = static_cast<const KitBreakableConstraint&>(*entry.constraint);
      out.Byte(wrapper.IsBroken() ? 1 : 0);
      out.Float(std::sqrt(wrapper.GetThresholdSquared()));
    }
    Vector a, b;
    if (HasPivots(entry.kind) && GetPivots(entry, a, b)) {
      out.Point(a);
      out.Point(b);
    }
    out.Byte(entry.constraint->GetWorld() ? 1 : 0);
  }
  for (const RagdollActionEntry& entry : actions) {
    out.Byte(entry.kind);
    if (entry.kind == uint8_t(RagdollActionKind::Dashpot)) {
      const auto& dashpot = static_cast<const KitDashpotAction&>(*entry.action);
      const int count = dashpot.GetBody(1) ? 2 : 1;
      out.Byte(count);
      if (count == 2) {
        out.Point(dashpot.GetParams().pivotA);
        out.Point(dashpot.GetParams().pivotB);
      }
    }
    out.Byte(entry.action->GetWorld() ? 1 : 0);
  }
  out.Byte(flags);
  out.Vec(GetGravity());
  return out.ok;
}

bool RagdollPhysics::LoadRagdoll(GFile* file, RecordPass pass) {
  // Read and checked whole first.
  Reader in(file);
  if (!ReadBodyCount(in, bodies.size())) return false;
  const size_t n = bodies.size();
  StateRecord record;
  RagdollData& data = record.data;
  for (size_t i = 0; i < n; ++i) data.positions.push_back(in.Vec());
  for (size_t i = 0; i < n; ++i) {
    const float x = in.Float(), y = in.Float(), z = in.Float(), w = in.Float();
    data.rotations.push_back(Quaternion(w, x, y, z));
  }
  for (size_t i = 0; i < n; ++i) data.linearVelocities.push_back(in.Vec());
  for (size_t i = 0; i < n; ++i) data.angularVelocities.push_back(in.Vec());
  for (size_t i = 0; i < n; ++i) data.pinned.push_back(in.Byte() ? 1 : 0);
  for (size_t i = 0; i < n && in.ok; ++i) {
    StateRecord::Body block;
    block.reporter = ReadReporter(in);
    block.mass = in.Float();
    block.group = in.Byte();
    block.friction = in.Float();
    block.restitution = in.Float();
    for (int c = 0; c < 3; ++c)
      for (int r = 0; r < 3; ++r) block.inertia[r][c] = in.Float();
    block.awake = in.Byte() != 0;
    in.ok = in.ok && block.mass >= 0 && block.group < 32;
    record.bodies.push_back(block);
  }
  data.linearDamping = in.Float();
  data.angularDamping = in.Float();
  record.inertiaScale = in.Float();
  in.ok = in.ok && data.linearDamping >= 0 && data.angularDamping >= 0;
  for (const RagdollConstraintEntry& entry : constraints) {
    StateRecord::Constraint block;
    in.ok = in.ok && in.Byte() == entry.kind;
    if (entry.kind >= kBreakableKind) {
      in.Byte();
      block.threshold = in.Float();
    }
    Vector a, b;
    block.hasPivots = HasPivots(entry.kind) && GetPivots(entry, a, b);
    if (block.hasPivots) {
      block.pivotA = in.Point();
      block.pivotB = in.Point();
    }
    block.inWorld = in.Byte() != 0;
    if (!in.ok) return false;
    record.constraints.push_back(block);
  }
  for (const RagdollActionEntry& entry : actions) {
    StateRecord::Action block;
    in.ok = in.ok && in.Byte() == entry.kind;
    if (entry.kind == uint8_t(RagdollActionKind::Dashpot)) {
      const int count = entry.action->GetBody(1) ? 2 : 1;
      in.ok = in.ok && in.Byte() == count;
      block.hasPoints = count == 2;
      if (block.hasPoints) {
        block.pointA = in.Point();
        block.pointB = in.Point();
      }
    }
    block.inWorld = in.Byte() != 0;
    if (!in.ok) return false;
    record.actions.push_back(block);
  }
  record.flags = in.Byte();
  record.gravity = in.Vec();
  if (!in.ok) return false;
  if (pass == RecordPass::kApply) ApplyStateRecord(record);
  return true;
}

void RagdollPhysics::ApplyStateRecord(const StateRecord& record) {
  KitWorld* kitWorld = world ? &world->GetKitWorld() : nullptr;
  for (size_t i = 0; i < bodies.size(); ++i) {
    RagdollBody& entry = bodies[i];
    KitBody& body = *entry.body;
    const StateRecord::Body& block = record.bodies[i];
    RemoveReporter(entry);
    if (block.reporter.on)
      AddReporter(entry, block.reporter.interval, block.reporter.minSpeed,
                  block.reporter.glassBreakMass);
    KitMassProperties mass = body.GetMassProperties();
    if (block.mass != 0 && block.mass != RecordedMass(body)) mass.mass = block.mass;
    std::copy(&block.inertia[0][0], &block.inertia[0][0] + 9, &mass.inertia[0][0]);
    body.SetMassProperties(mass);
    if (block.group != entry.RememberedGroup()) GiveGroup(entry, block.group, true);
    body.SetFriction(block.friction);
    body.SetRestitution(block.restitution);
    if (block.awake)
      body.Activate();
    else
      body.Deactivate();
  }
  inertiaScale = record.inertiaScale;

  const RagdollData& data = record.data;
  flags |= kActive;
  for (RagdollBody& entry : bodies)
    if (!entry.body->GetWorld()) Enter(entry);
  if (data.linearDamping != linearDamping) SetLinearDamping(data.linearDamping);
  if (data.angularDamping != angularDamping) SetAngularDamping(data.angularDamping);
  PlaceBodies(data);
  const float angular = AppliedAngularDamping();
  for (RagdollBody& entry : bodies) entry.body->SetDamping(linearDamping, angular);

  for (size_t i = 0; i < constraints.size(); ++i) {
    RagdollConstraintEntry& entry = constraints[i];
    const StateRecord::Constraint& block = record.constraints[i];
    if (kitWorld && entry.constraint->GetWorld() == kitWorld)
      kitWorld->RemoveConstraint(*entry.constraint);
    if (block.hasPivots) SetPivots(entry, block.pivotA, block.pivotB);
    if (entry.kind >= kBreakableKind)
      static_cast<KitBreakableConstraint&>(*entry.constraint)
          .SetThresholdSquared(block.threshold * block.threshold);
    if (kitWorld && block.inWorld) kitWorld->AddConstraint(*entry.constraint);
  }
  for (size_t i = 0; i < actions.size(); ++i) {
    RagdollActionEntry& entry = actions[i];
    const StateRecord::Action& block = record.actions[i];
    if (kitWorld && entry.action->GetWorld() == kitWorld) kitWorld->RemoveAction(*entry.action);
    if (block.hasPoints) SetDashpotPoints(entry, block.pointA, block.pointB);
    if (kitWorld && block.inWorld) kitWorld->AddAction(*entry.action);
  }

  constexpr uint8_t kTaken = kMovedByExplosions | kParked | kEternallyFrozen;
  flags = uint8_t((flags & ~kTaken) | (record.flags & kTaken));
  if ((record.flags & kHardDeactivated) && !(flags & kHardDeactivated)) SetHardDeactivator();
  const Vector g = GetGravity();
  if (g.x != record.gravity.x || g.y != record.gravity.y || g.z != record.gravity.z)
    SetGravity(record.gravity);
  WriteJointMatrices();
}

// --- The group record ----------------------------------------------------------------------

bool RagdollPhysics::SaveCollisionGroups(GFile* file) const {
  Writer out(file);
  out.Value(kTag);
  if (!out.ok) return false;
  out.Value(int32_t(bodies.size()));
  for (const RagdollBody& entry : bodies) {
    WriteReporter(out, entry);
    out.Byte(entry.RememberedGroup());
  }
  return out.ok;
}

bool RagdollPhysics::LoadCollisionGroups(GFile* file, RecordPass pass) {
  Reader in(file);
  if (!ReadBodyCount(in, bodies.size())) return false;
  std::vector<ReporterBlock> reporters;
  std::vector<uint8_t> groups;
  for (size_t i = 0; i < bodies.size() && in.ok; ++i) {
    reporters.push_back(ReadReporter(in));
    groups.push_back(in.Byte());
    in.ok = in.ok && groups.back() < 32;
  }
  if (!in.ok) return false;
  if (pass == RecordPass::kCheck) return true;
  for (size_t i = 0; i < bodies.size(); ++i) {
    RagdollBody& entry = bodies[i];
    RemoveReporter(entry);
    if (reporters[i].on)
      AddReporter(entry, reporters[i].interval, reporters[i].minSpeed, reporters[i].glassBreakMass);
    if (groups[i] != entry.RememberedGroup()) GiveGroup(entry, groups[i], true);
  }
  return true;
}
